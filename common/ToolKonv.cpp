/*
 * Reads hex numbers from text and turns bytes into text. HexToByte and HexToLongWord differ just
 * in the limit they hand to ParseHex, which does the reading. Failure is reported by the return
 * value, and the output is written even then.
 */
#include "common/ToolKonv.h"

#include "platform/bytes/codepage.h"

std::string StripLeadingBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return std::string(text.substr(i));
}

std::string ByteToHex(std::uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool ParseHex(std::string_view text, std::uint32_t& value, unsigned limit) {
    value = 0;
    std::string s = StripLeadingBlanks(text);
    if (s.empty()) return false;
    bool dollar = s[0] == '$';
    std::size_t i = dollar ? 1 : 0;
    if (i >= s.size()) return false;
    bool anyDigit = false;
    for (; i < s.size(); ++i) {
        int d = hexDigit(s[i]);
        if (d < 0) {
            char c = s[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            // What follows the terminator is not looked at, so "1F xyz" gives 1F. An "h" ends a
            // number only without the dollar sign: "$1Fh" is refused.
            bool terminator = c == ',' || c == ';' || c == ' ' || c == '\t' || (!dollar && c == 'H');
            return anyDigit && terminator;
        }
        // A shift of 32 or more bits would leave nothing: the 32-bit value cannot grow further.
        std::uint32_t rest = limit >= 32 ? 0 : value >> limit;
        // With limit 4, "1FF" is refused at its third digit, as 1F shifted right by 4 leaves 1;
        // "001F" passes because leading zeros add nothing.
        if (rest != 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
        anyDigit = true;
    }
    return anyDigit;
}

bool HexToByte(std::string_view text, std::uint8_t& b) {
    std::uint32_t v = 0;
    bool ok = ParseHex(text, v, 4);
    // Limit 4 keeps v within FF even on failure, so the mask drops nothing.
    b = static_cast<std::uint8_t>(v & 0xFF);
    return ok;
}

bool HexToLongWord(std::string_view text, std::uint32_t& value) {
    return ParseHex(text, value, 28);
}

std::string ByteToChar(std::uint8_t b) {
    // The result can be longer than one byte: 0x80, the euro sign, takes three in UTF-8.
    return platform::bytes::cp1252ToUtf8(std::string(1, static_cast<char>(b)));
}
