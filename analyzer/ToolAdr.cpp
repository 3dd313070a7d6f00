/*
 * Converts addresses between text and bytes, with a replaceable symbol list in front. Text to be
 * parsed first passes through the list in use, which turns a name into its address; the opposite
 * functions ask the same list for the name of an address. One pointer shared by these functions
 * selects the list. Parsing and checking return 0 or the number of a message. The binary search
 * over a text column at the end is independent of the rest.
 */
#include "analyzer/ToolAdr.h"

#include "common/MMessage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace qevano {

namespace {
const AddressSymbols defaultSymbols;
const AddressSymbols* currentSymbols = &defaultSymbols;

std::string trimBlanks(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

int checkMacText(const std::string& text) {
    if (text.size() != 12) return MsgNo(5822);
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return MsgNo(5821);
    return 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Expects a digit that checkMacText has accepted: 'c' becomes 'C' - 'A' + 10 = 12.
    return (std::toupper(static_cast<unsigned char>(c)) - 'A') + 10;
}

// A part of a dotted address: 1 to 3 decimal digits worth 0 to 255.
bool partValue(const std::string& part, std::uint8_t& value) {
    if (part.empty() || part.size() > 3) return false;
    unsigned v = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // The end test refuses digits followed by something else, such as "1a". Leading zeros pass, so
    // "007" is 7.
    if (ec != std::errc() || p != part.data() + part.size() || v > 255) return false;
    value = static_cast<std::uint8_t>(v);
    return true;
}
} // namespace

const AddressSymbols& Symbols() {
    return *currentSymbols;
}

void SetSymbols(const AddressSymbols* symbols) {
    // The address is kept, not a copy: a list must stay alive until another one or nullptr
    // replaces it.
    currentSymbols = symbols ? symbols : &defaultSymbols;
}

std::string MacAddressToSymbol(const std::string& address) {
    auto name = Symbols().MacName(address);
    return name.empty() ? address : name;
}

std::string IpAddressToSymbol(const std::string& address) {
    auto name = Symbols().IpName(address);
    return name.empty() ? address : name;
}

std::string FormatHexBytes(ByteSpan bytes, std::size_t n, std::size_t offset) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n && offset + i < bytes.size(); ++i) {
        out += digits[bytes[offset + i] >> 4];
        out += digits[bytes[offset + i] & 0x0F];
    }
    return out;
}

int ParseMacAddress(const std::string& text, std::uint8_t* bytes, std::size_t n) {
    const std::string mac = trimBlanks(Symbols().ResolveMacSymbol(text));
    if (int status = checkMacText(mac)) return status;
    // Two digits make a byte, the high one first: "1F" gives 1 << 4 | 15 = 31.
    for (std::size_t i = 0; i < n && i < 6; ++i)
        bytes[i] = static_cast<std::uint8_t>(hexValue(mac[2 * i]) << 4 | hexValue(mac[2 * i + 1]));
    return 0;
}

int CheckMacAddress(const std::string& text) {
    return checkMacText(Symbols().ResolveMacSymbol(text));
}

int ParseIpAddress(const std::string& text, std::uint8_t bytes[4]) {
    const std::string ip = trimBlanks(Symbols().ResolveIpSymbol(text));
    std::size_t p = 0;
    std::string part;
    // A byte is written as soon as its dot is reached, so a text refused later may already have
    // changed the first bytes.
    for (char c : ip) {
        if (c == '.') {
            if (p >= 3 || !partValue(part, bytes[p])) return MsgNo(5820); // a fifth part has no room
            part.clear();
            ++p;
        } else {
            part += c;
            std::uint8_t scratch;
            if (!partValue(part, scratch)) return MsgNo(5820);
        }
    }
    // The last part has no dot behind it and is stored here. A text ending in a dot leaves it
    // empty and is refused.
    if (!partValue(part, bytes[p])) return MsgNo(5820);
    return 0;
}

int CheckIpAddress(const std::string& text) {
    if (text.empty()) return MsgNo(5820);
    std::uint8_t scratch[4];
    return ParseIpAddress(text, scratch);
}

std::string FormatIpAddress(ByteSpan bytes, std::size_t offset) {
    auto at = [&](std::size_t k) { return k < bytes.size() ? bytes[k] : 0; };
    char buf[20];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", at(offset), at(offset + 1), at(offset + 2), at(offset + 3));
    return buf;
}

int FindGridRow(const std::vector<std::string>& column, int count, long number) {
    // The smaller of count and column size keeps mid inside the column. In 1, 3, 5, 7 the search
    // for 5 probes row 1, reads 3, moves lo to 2 and finds it there.
    int lo = 0, hi = std::min<int>(count, static_cast<int>(column.size())) - 1;
    long c = 0;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        const std::string& cell = column[mid];
        if (!cell.empty()) {
            auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), c);
            if (ec != std::errc() || p != cell.data() + cell.size()) return -1;
        }
        if (number < c)
            hi = mid - 1;
        else if (number == c)
            return mid;
        else
            lo = mid + 1;
    }
    return -1;
}

} // namespace qevano
