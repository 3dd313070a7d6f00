// TUtils: the entry-point lookup, the copy of a text into a fixed descriptor field, the IPv4 parser of the
// connection descriptor and the byte-order reversal of the variable table program.
#pragma once

#include "platform/dynlib/dynlib.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace TUtils {
// The entry point `name` of the module into `proc`; 0, or 5333 when the module is not loaded or the name
// is not exported (`proc` is then nullptr).
int GetProc(const platform::dynlib::Library* module, const char* name, void*& proc);
// Copies at most `size` characters of the text and a terminating zero into the buffer (a field of
// size + 1 bytes).
void StrToBuffer(const std::string& text, std::uint8_t* buffer, std::size_t size);
// A symbolic name is replaced by its address from the address book first; then exactly four points-
// separated decimal numbers from 0 to 255 (each part trimmed) go into the four bytes in order. 0 or 101;
// on 101 the bytes parsed before the fault are written and nothing beyond the fourth byte.
int ParseIpAddress(const std::string& text, std::uint8_t bytes[4]);
// The same without symbol resolution: four dotted decimal numbers from 0 to 255.
int ParseDottedAddress(const std::string& text, std::uint8_t bytes[4]);
// Reverses the first n bytes (1 to 4) in place.
void ReverseBytes(std::uint8_t* buffer, int n);
} // namespace TUtils
