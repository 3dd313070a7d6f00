#include "protocol/kg/KGFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace valfmt {

namespace {

constexpr double kTwo23 = 8388608.0;
// Magnitudes at the edges of the format: anything at or above kKgMax saturates, anything at or below
// kKgMin (about 2^-129) becomes the smallest value of its sign.
constexpr double kKgMax = 1.7014110631780597e38;
constexpr double kKgMin = 1.469367093852786e-39;
constexpr std::uint32_t kKgLargest = 0x7F7FFFFFu;
constexpr std::uint32_t kKgMostNegative = 0x7F800000u;
constexpr std::uint32_t kKgSmallest = 0x80400000u;
constexpr std::uint32_t kKgSmallestNegative = 0x80BFFFFFu;

// Rounds half down: the S5 tools round a mantissa up only when its fraction exceeds one half.
std::uint32_t roundMantissa(double m) {
    double i = std::floor(m);
    if (m - i > 0.5) i += 1.0;
    return static_cast<std::uint32_t>(i);
}

std::uint32_t word(int exponent, std::uint32_t mantissa) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(exponent))) << 24) |
           (mantissa & 0xFFFFFFu);
}

bool isSign(char c) {
    return c == '+' || c == '-';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double KgToReal(std::uint32_t w) {
    int e = static_cast<std::int8_t>(w >> 24);
    double f = static_cast<double>(w & 0x7FFFFFu) / kTwo23;
    if (w & 0x800000u) f -= 1.0;
    return std::ldexp(f, e);
}

std::uint32_t RealToKg(double x) {
    if (std::isnan(x) || x == 0.0) return kKgZero;
    if (x > 0 && x <= kKgMin) return kKgSmallest;
    if (x >= kKgMax) return kKgLargest;
    if (x < 0 && x >= -kKgMin) return kKgSmallestNegative;
    if (x <= -kKgMax) return kKgMostNegative;

    int e = 0;
    double f = std::frexp(x, &e); // 0.5 <= |f| < 1
    if (f > 0) {
        std::uint32_t m = roundMantissa(f * kTwo23);
        if (m >= 0x800000u) { // just below a power of two: 1.0 * 2^e is 0.5 * 2^(e+1)
            m = 0x400000u;
            ++e;
        }
        if (e > 127) return kKgLargest;
        if (e < -128) return kKgSmallest;
        return word(e, m);
    }
    // Negative: the mantissa holds f + 1 below the sign bit. -0.5 * 2^e has no normalised form of its
    // own and is stored as -1 * 2^(e-1).
    std::uint32_t m = roundMantissa((f + 1.0) * kTwo23);
    while ((m & 0x400000u) && e > -127) {
        m <<= 1;
        --e;
    }
    if (e > 127) return kKgMostNegative;
    if (e < -128) return kKgSmallestNegative;
    return word(e, 0x800000u | m);
}

std::string KgToText(std::uint32_t w) {
    double x = KgToReal(w);
    int e = 0;
    if (x != 0.0) {
        e = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
        // log10 may land a hair beside an integer: keep 0.1 <= |x| / 10^e < 1.
        if (std::fabs(x) * std::pow(10.0, -e) >= 1.0) ++e;
        if (std::fabs(x) * std::pow(10.0, -e) < 0.1) --e;
    }
    int shift = 7 - e;
    double y = shift >= 0 ? x * std::pow(10.0, shift) : x / std::pow(10.0, -shift);
    double i = std::trunc(y);
    if (std::fabs(y - i) >= 0.5) i += (y < 0 ? -1.0 : 1.0);
    if (std::fabs(i) >= 1e7) {
        i = std::round(i * 0.1);
        ++e;
    }
    std::array<char, 32> buf{};
    std::snprintf(buf.data(), buf.size(), "%+07.0f%+.2d", i, e);
    return buf.data();
}

std::uint32_t KgFromText(std::string_view text) {
    std::string t(text.substr(0, text.find("  ")));
    if (t.empty() || t == "+" || t == "-" || t == "++" || t == "--" || t == "+-" || t == "-+") return 0;
    if (isSign(t.back())) return 0;
    int signs = 0;
    for (char c : t) {
        if (isSign(c))
            ++signs;
        else if (!isDigit(c))
            return 0;
    }
    if (signs > 2) return 0;

    std::string mantissa;
    long exponent = 0;
    std::size_t last = t.find_last_of("+-");
    if (last != std::string::npos && last > 0) {
        mantissa = t.substr(0, last);
        std::string digits = t.substr(last + 1, 9);
        exponent = std::strtol(digits.c_str(), nullptr, 10);
        if (t[last] == '-') exponent = -exponent;
    } else {
        // A plain integer: its significant digits become the fraction and their count the exponent,
        // so "0012" keeps its value 12 just as "12" does.
        bool hasSign = isSign(t[0]);
        std::string digits = t.substr(hasSign ? 1 : 0);
        std::size_t firstSignificant = digits.find_first_not_of('0');
        digits = firstSignificant == std::string::npos ? "0" : digits.substr(firstSignificant);
        exponent = static_cast<long>(digits.size());
        mantissa = (hasSign ? t.substr(0, 1) : std::string()) + digits;
    }
    if (exponent > 99) exponent = 99;
    if (exponent < -99) exponent = -99;

    std::size_t mantissaSign = mantissa.find_last_of("+-");
    std::string fraction = mantissaSign == std::string::npos ? mantissa : mantissa.substr(mantissaSign + 1);
    char sign = mantissaSign == std::string::npos ? '+' : mantissa[mantissaSign];
    // from_chars, not strtod: a host program's locale must not change what a KG text means.
    std::string decimal = "0." + fraction + "e" + std::to_string(exponent);
    double v = 0.0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
    return RealToKg(sign == '-' ? -v : v);
}

} // namespace valfmt
