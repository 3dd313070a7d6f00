/*
 * Checks and converts text and bytes for the connection descriptor; a symbol passes through the
 * address book before its dotted address is parsed into four bytes.
 */
#include "vartable/MUtil.h"

#include "vartable/MSymManager.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

int GetProc(const platform::dynlib::Library* module, const char* name, void*& proc) {
    proc = module ? module->symbol(name) : nullptr;
    return proc ? 0 : 5333;
}

void StrToBuffer(const std::string& text, std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

namespace {
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
} // namespace

int ParseIpAddress(const std::string& text, std::uint8_t bytes[4]) {
    return ParseDottedAddress(ResolveIpSymbolOfBook(text), bytes);
}

int ParseDottedAddress(const std::string& text, std::uint8_t bytes[4]) {
    const std::string t = trim(text);
    // Three points mean that the searches below find one for each of the first three parts.
    if (std::count(t.begin(), t.end(), '.') != 3) return 101;
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? t.find('.', from) : t.size();
        const std::string part = trim(t.substr(from, dot - from));
        // At most three digits, so std::stoi can neither throw nor overflow.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return 101;
        const int v = std::stoi(part);
        if (v > 255) return 101;
        bytes[i] = static_cast<std::uint8_t>(v);
        from = dot + 1;
    }
    return 0;
}

void ReverseBytes(std::uint8_t* buffer, int n) {
    // A length outside 1 to 4 leaves the buffer unchanged.
    if (n < 1 || n > 4) return;
    std::reverse(buffer, buffer + n);
}

} // namespace TUtils
