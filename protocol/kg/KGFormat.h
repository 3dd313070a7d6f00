// The S5 floating-point format KG, the one codec of the suite: a 32-bit word with the exponent E as a
// signed byte in bits 24-31 and the mantissa M as a 24-bit two's-complement fraction in bits 0-23, the
// value being M / 2^23 * 2^E. The value formatting library and the data server's value conversion both
// use it, so a value written as text and a value written to a PLC agree to the bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace valfmt {

// The S5's zero: exponent -128, mantissa 0. Any word with mantissa 0 and bit 23 clear also reads as 0.
inline constexpr std::uint32_t kKgZero = 0x80000000u;

// The value of a KG word. Exact: every KG word is a double.
double KgToReal(std::uint32_t word);

// The KG word nearest to x: the mantissa is rounded half down, a mantissa that rounds up to 1 moves to
// the next exponent, and values beyond the format's range give its extremes (0x7F7FFFFF, 0x7F800000,
// 0x80400000, 0x80BFFFFF). Zero (and NaN, which has no KG form) give kKgZero.
std::uint32_t RealToKg(double x);

// The KG text '±ddddddd±ee' of a word: a sign, seven digits, a sign and two exponent digits, meaning
// ±0.ddddddd * 10^±ee ("+1000000+01" is 1.0; zero is "+000000+00").
std::string KgToText(std::uint32_t word);

// The KG word of a text: the KG text form above, or a freer one ("12+3", "-25", "+5-1"). The text is cut
// at its first pair of blanks. 0 when the text is refused; 0 is never the word of a valid text, since
// zero is kKgZero.
std::uint32_t KgFromText(std::string_view text);

} // namespace valfmt
