// printf-style formatting into a std::string, for the fixed row and line formats of the decoders.
#pragma once

#include <string>

namespace qevano {

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace qevano
