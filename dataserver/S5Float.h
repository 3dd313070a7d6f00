// The S5 floating-point format KG: a 32-bit word with the exponent as a signed byte in bits 24-31 and the
// mantissa as a 24-bit two's-complement fraction in bits 0-23 (value = mantissa / 2^23 * 2^exponent).
// One codec for the whole suite: the data server converts item values with it and the value formatting
// library builds its KG texts on it.
#pragma once

#include <cstdint>

namespace dataserver {

// The real value of a KG word. 0x80000000 (the text form's zero) and 0 both give 0.
double KgToReal(std::uint32_t kg);

// The KG word of a real value: 0 for 0.0; magnitudes beyond the format's range give its extreme words
// (0x7F7FFFFF, 0x7F800000) and magnitudes below it its smallest words (0x80400000, 0x80BFFFFF). The
// mantissa is rounded to 24 bits, an exact half downwards.
std::uint32_t RealToKg(double x);

} // namespace dataserver
