// Windows-1252 in files, UTF-8 in the programs.
#pragma once

#include <string>
#include <string_view>

namespace platform::bytes {

std::string cp1252ToUtf8(std::string_view s);
// Characters that Windows-1252 cannot hold become '?'. Invalid UTF-8 bytes are taken as Windows-1252.
std::string utf8ToCp1252(std::string_view s);
bool isValidUtf8(std::string_view s);

} // namespace platform::bytes
