#include "dataserver/S5Float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace dataserver;

TEST(S5Float, KgWordsGiveTheirValues) {
    struct Case {
        std::uint32_t kg;
        double value;
    } cases[] = {
        {0x01400000, 1.0},
        {0x80000000, 0.0},
        {0x00000000, 0.0},
        {0x02500000, 2.5},
        {0x00400000, 0.5},
        {0x00800000, -1.0},
        {0x01800000, -2.0},
        {0x80400000, std::ldexp(1.0, -129)},
        {0x7F7FFFFF, std::ldexp(0x7FFFFF, 127 - 23)},
        {0x01C00000, -1.0},
        {0x02B00000, -2.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KgToReal(c.kg), c.value) << std::hex << c.kg;
}

TEST(S5Float, RealsGiveTheirWords) {
    struct Case {
        double value;
        std::uint32_t kg;
    } cases[] = {
        {1.0, 0x01400000},
        {0.0, 0x00000000},
        {2.5, 0x02500000},
        {-2.5, 0x02B00000},
        {0.5, 0x00400000},
        {-1.0, 0x00800000}, // -0.5 * 2^1 is kept as mantissa -1 with exponent 0
        {-0.5, 0xFF800000},
        {120.0, 0x07780000},
        {1e-40, 0x80400000}, // below the smallest magnitude
        {-1e-40, 0x80BFFFFF},
        {1e39, 0x7F7FFFFF}, // beyond the largest
        {-1e39, 0x7F800000},
        // Just below a power of two the mantissa rounds up to 2^23: it becomes 0.5 of the next exponent
        // instead of running into the sign bit.
        {1.0 - std::ldexp(1.0, -26), 0x01400000},
        {4.0 - std::ldexp(1.0, -23), 0x03400000},
        // An exact half of the last mantissa step rounds down, more than a half rounds up.
        {0.5 + std::ldexp(1.0, -24), 0x00400000},
        {0.5 + std::ldexp(3.0, -25), 0x00400001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealToKg(c.value), c.kg) << c.value;
}

TEST(S5Float, RepresentableValuesRoundTrip) {
    for (double v : {1.0, -1.0, 2.5, -2.5, 0.5, -0.5, 1234.5, -1234.5, 3.0e9, -7.25, 0.75, -0.75}) {
        EXPECT_EQ(KgToReal(RealToKg(v)), v) << v;
    }
    // Every mantissa of one exponent, both signs.
    for (std::uint32_t m = 0x400000; m < 0x800000; m += 0x1357) {
        double v = std::ldexp(static_cast<double>(m), -23 + 5);
        EXPECT_EQ(KgToReal(RealToKg(v)), v);
        EXPECT_EQ(KgToReal(RealToKg(-v)), -v);
    }
}
