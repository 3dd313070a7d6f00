/*
 * Checks the conversions between hexadecimal text, numbers and characters, including what they
 * leave behind on bad input.
 */
#include "common/ToolKonv.h"

#include <gtest/gtest.h>

// The limit bounds the value, not the digit count: 4 admits up to FF, 28 up to FFFFFFFF, and
// leading zeros are free. A "$" in front or an "h" behind is accepted, but not both. A comma ends
// the number, so "12,34" reads as hexadecimal 12, which is 18.
TEST(ToolKonv, ParseHexCases) {
    struct Case {
        const char* text;
        unsigned limit;
        bool ok;
        std::uint32_t value; // checked only when ok
    } cases[] = {
        {"FF", 4, true, 255},
        {"$ff", 4, true, 255},
        {"0ffh", 4, true, 255},
        {"100", 4, false, 0},
        {"", 4, false, 0},
        {"$", 4, false, 0},
        {"12,34", 4, true, 18},
        {"12X", 4, false, 0},
        {"H", 4, false, 0},
        {"  7", 4, true, 7},
        {"$1FH", 4, false, 0},
        {"1F;", 4, true, 31},
        {"1f\t", 4, true, 31},
        {"00FF", 4, true, 255},
        {"\t7", 4, false, 0},
        {"$1F ", 4, true, 31},
        {"FFFFFFFF", 28, true, 0xFFFFFFFF},
        {"1FFFFFFFF", 28, false, 0},
        {"00000000FFFFFFFF", 28, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        std::uint32_t v = 99;
        EXPECT_EQ(ParseHex(c.text, v, c.limit), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ToolKonv, ByteHelpers) {
    EXPECT_EQ(ByteToHex(10), "0A");
    EXPECT_EQ(ByteToHex(255), "FF");
    std::uint8_t b = 0;
    EXPECT_FALSE(HexToByte("1G", b));
    EXPECT_EQ(b, 1); // what was read is stored even on failure
    EXPECT_TRUE(HexToByte("7f", b));
    EXPECT_EQ(b, 0x7F);
    std::uint32_t v = 0;
    EXPECT_TRUE(HexToLongWord("DEADBEEF", v));
    EXPECT_EQ(v, 0xDEADBEEFu);
    // Only blanks are stripped; the tab stops it.
    EXPECT_EQ(StripLeadingBlanks("  \tx "), "\tx ");
    EXPECT_EQ(ByteToChar('A'), "A");
    // Byte E4 comes back as the two-byte UTF-8 text.
    EXPECT_EQ(ByteToChar(0xE4), "ä");
}
