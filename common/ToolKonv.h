// Hex and text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text without its leading blanks (code 32 only; tabs stay).
std::string StripLeadingBlanks(std::string_view text);
// Two upper-case hex digits, high nibble first.
std::string ByteToHex(std::uint8_t b);
// True when the text begins with a hex number ("1F", "$1F", "1Fh") that fits in the width given by
// `limit` (the value shifted right by `limit` bits must be 0 before each digit: 4 for a byte, 28 for a
// 32-bit value), ended by the end of the text or a terminator. On false, value keeps what was read.
bool ParseHex(std::string_view text, std::uint32_t& value, unsigned limit);
// ParseHex with limit 4; the low eight bits go to `b` whatever the result.
bool HexToByte(std::string_view text, std::uint8_t& b);
// ParseHex with limit 28.
bool HexToLongWord(std::string_view text, std::uint32_t& value);
// The byte as a character (trace bytes shown as text). Bytes of 0x80 and above are taken as Windows-1252.
std::string ByteToChar(std::uint8_t b);
