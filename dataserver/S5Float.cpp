#include "dataserver/S5Float.h"

#include <cmath>

namespace dataserver {

namespace {

// The limits of the format: the smallest magnitude is 0.5 * 2^-128, the largest just below 2^127.
constexpr double kSmallest = 1.469367093852786e-39;
constexpr double kLargest = 1.7014110631780597e38;

// Rounds a non-negative value to an integer: a fraction above one half rounds up, exactly one half
// rounds down, as the CP's own converter does.
std::uint32_t roundHalfDown(double v) {
    double whole = std::floor(v);
    return static_cast<std::uint32_t>(v - whole > 0.5 ? whole + 1 : whole);
}

} // namespace

double KgToReal(std::uint32_t kg) {
    int exponent = static_cast<std::int8_t>(kg >> 24);
    std::uint32_t mantissa = kg & 0x7FFFFF;
    double f = std::ldexp(static_cast<double>(mantissa), -23);
    // Bit 23 is the sign of the two's-complement mantissa: 0x800000 alone is exactly -1.
    if (kg & 0x800000) f -= 1.0;
    return std::ldexp(f, exponent);
}

std::uint32_t RealToKg(double x) {
    if (x == 0.0 || std::isnan(x)) return 0;
    if (x > 0 && x <= kSmallest) return 0x80400000;
    if (x >= kLargest) return 0x7F7FFFFF;
    if (x < 0 && x >= -kSmallest) return 0x80BFFFFF;
    if (x <= -kLargest) return 0x7F800000;

    int e = 0;
    double f = std::frexp(x, &e); // 0.5 <= |f| < 1
    std::uint32_t m = 0;
    if (f > 0) {
        m = roundHalfDown(std::ldexp(f, 23));
        // A fraction just below 1 rounds up to 2^23, which would run into the sign bit: it is 0.5 of the
        // next exponent instead.
        if (m >= 0x800000) {
            m = 0x400000;
            ++e;
            if (e > 127) return 0x7F7FFFFF;
        }
    } else {
        m = roundHalfDown(std::ldexp(f + 1.0, 23));
        // -0.5 * 2^e is kept as the mantissa -1 with the exponent one lower.
        while ((m & 0x400000) && e >= -126) {
            m <<= 1;
            --e;
        }
        m = (m | 0x800000) & 0xFFFFFF;
    }
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(e))) << 24) |
           (m & 0xFFFFFF);
}

} // namespace dataserver
