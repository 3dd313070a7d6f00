#include "protocol/kg/KGFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace valfmt;

namespace {

struct RealCase {
    std::uint32_t word;
    double value;
};

// Words in normalised form and their values, both ways.
const RealCase kExact[] = {
    {0x01400000u, 1.0},   // 0.5 * 2^1
    {0x00800000u, -1.0},  // mantissa -1, exponent 0
    {0xFF800000u, -0.5},  // -0.5 is stored as -1 * 2^-1
    {0x02500000u, 2.5},   // 0.625 * 2^2
    {0x02B00000u, -2.5},  // (-1 + 0.375) * 2^2
    {0x07780000u, 120.0}, // 0.9375 * 2^7
    {0x00400000u, 0.5},   // 0.5 * 2^0
    {0x80400000u, std::ldexp(1.0, -129)},
};

} // namespace

TEST(KGFormat, ConvertsNormalisedWordsBothWays) {
    for (const auto& c : kExact) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KgToReal(c.word), c.value);
        EXPECT_EQ(RealToKg(c.value), c.word);
    }
}

TEST(KGFormat, ZeroIsTheS5Zero) {
    EXPECT_EQ(RealToKg(0.0), kKgZero);
    EXPECT_EQ(RealToKg(-0.0), kKgZero);
    EXPECT_EQ(RealToKg(std::numeric_limits<double>::quiet_NaN()), kKgZero);
    EXPECT_EQ(KgToReal(kKgZero), 0.0);
    EXPECT_EQ(KgToReal(0), 0.0);
}

TEST(KGFormat, SaturatesBeyondItsRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::uint32_t word;
    } cases[] = {
        {1.7014110631780597e38, 0x7F7FFFFFu},  {1e39, 0x7F7FFFFFu},          {inf, 0x7F7FFFFFu},
        {-1.7014110631780597e38, 0x7F800000u}, {-1e39, 0x7F800000u},         {-inf, 0x7F800000u},
        {1.469367093852786e-39, 0x80400000u},  {1e-45, 0x80400000u},         {-1e-45, 0x80BFFFFFu},
        {-1.469367093852786e-39, 0x80BFFFFFu}, {1.4693675e-39, 0x80400000u}, // between the limit and 2^-129
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RealToKg(c.value), c.word);
    }
    EXPECT_NEAR(KgToReal(0x7F7FFFFFu), 1.7014116e38, 1e32);
    EXPECT_EQ(KgToReal(0x7F800000u), -std::ldexp(1.0, 127));
}

TEST(KGFormat, RoundsTheMantissaHalfDown) {
    const double ulp = std::ldexp(1.0, -23);            // one mantissa step of a value in [0.5, 1)
    EXPECT_EQ(RealToKg(0.5 + ulp / 2), 0x00400000u);    // exactly one half: down
    EXPECT_EQ(RealToKg(0.5 + ulp * 0.75), 0x00400001u); // above one half: up
    // A negative value rounds its stored f + 1 the same way: half a step goes to the lower word.
    EXPECT_EQ(RealToKg(-0.75 - ulp / 2), 0x009FFFFFu);
    EXPECT_EQ(RealToKg(-0.75 - ulp / 4), 0x00A00000u);
}

TEST(KGFormat, MantissaRoundingUpToOneMovesToTheNextExponent) {
    const double belowOne = 1.0 - std::ldexp(1.0, -26);
    EXPECT_EQ(RealToKg(belowOne), 0x01400000u);                  // 1.0, not a negative mantissa
    EXPECT_EQ(RealToKg(std::ldexp(belowOne, 127)), 0x7F7FFFFFu); // no exponent left: the largest value
    EXPECT_EQ(RealToKg(-std::ldexp(1.0, -129)), 0x80C00000u);    // -0.5 * 2^-128 keeps its form
}

TEST(KGFormat, EveryNormalisedWordSurvivesARoundTrip) {
    for (int e : {-128, -127, -100, -1, 0, 1, 23, 100, 127}) {
        for (std::uint32_t m = 0x400000u; m <= 0xBFFFFFu; m += 0x1357u) {
            if (m == 0xC00000u) continue; // -0.5 has the form -1 * 2^(e-1)
            std::uint32_t w = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(e)) << 24) | m;
            ASSERT_EQ(RealToKg(KgToReal(w)), w) << std::hex << w;
        }
    }
}

TEST(KGFormat, WritesTheKgText) {
    struct Case {
        std::uint32_t word;
        const char* text;
    } cases[] = {
        {0x01400000u, "+1000000+01"}, {0x80000000u, "+000000+00"},  {0x02B00000u, "-2500000+01"},
        {0x00400000u, "+5000000+00"}, {0x07780000u, "+1200000+03"}, {0x7F7FFFFFu, "+1701412+39"},
        {0x7F800000u, "-1701412+39"}, {0x80400000u, "+1469368-38"}, {0xFD666666u, "+9999999-01"},
        {0x0A7D0000u, "+1000000+04"}, // 1000: a power of ten keeps seven digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KgToText(c.word), c.text);
    }
}

TEST(KGFormat, ReadsKgTextsAndFreerForms) {
    struct Case {
        const char* text;
        std::uint32_t word;
    } cases[] = {
        {"+1000000+01", 0x01400000u},
        {"-2500000+01", 0x02B00000u},
        {"+000000+00", kKgZero},
        {"12+3", 0x07780000u},              // 0.12 * 10^3
        {"+1200000+03  tail", 0x07780000u}, // cut at the first pair of blanks
        {"120", 0x07780000u},               // an integer keeps its value
        {"0120", 0x07780000u},              // leading zeros too
        {"-0", kKgZero},
        {"+5+39", 0x7F7FFFFFu},
        {"+5-40", 0x80400000u},
        {"1+999999999", 0x7F7FFFFFu}, // the exponent is limited to 99
        // refused
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"++", 0},
        {"--", 0},
        {"+-", 0},
        {"-+", 0},
        {"5+", 0},
        {"1 2", 0},
        {"1.5", 0},
        {"+1+2+3", 0},
        {"1e5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KgFromText(c.text), c.word);
    }
}

TEST(KGFormat, TextOfAWordReadsBackToTheSameWord) {
    // Seven decimal digits carry a 24-bit mantissa closely enough for these values.
    for (std::uint32_t w : {0x01400000u, 0x02B00000u, 0x07780000u, 0x00400000u, 0x0A7D0000u, 0x80000000u})
        EXPECT_EQ(KgFromText(KgToText(w)), w) << KgToText(w);
}
