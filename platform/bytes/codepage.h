// Windows-1252 in files, UTF-8 in the programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::bytes {

std::string cp1252ToUtf8(std::string_view s);
// Characters that Windows-1252 cannot hold become '?'. Invalid UTF-8 bytes are taken as Windows-1252.
std::string utf8ToCp1252(std::string_view s);
bool isValidUtf8(std::string_view s);

// One code point appended to out as UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// One UTF-8 sequence at s[i]: its length, 0 when it is not valid UTF-8 (overlong, surrogate, cut short).
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp);

// UTF-16 (surrogate pairs joined; a lone surrogate becomes U+FFFD) as UTF-8.
std::string utf16ToUtf8(std::u16string_view s);
// UTF-8 as UTF-16 (code points above U+FFFF as surrogate pairs); a byte that is not valid UTF-8 is
// taken as the character of its value.
std::u16string utf8ToUtf16(std::string_view s);

} // namespace platform::bytes
