/*
 * Formats through a fixed 512-byte buffer, cutting a longer result to 511 characters.
 */
#include "analyzer/QevText.h"

#include <cstdarg>
#include <cstdio>

namespace qevano {

std::string Fmt(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

} // namespace qevano
