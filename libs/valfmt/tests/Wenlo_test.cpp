// The value formatting library as its callers use it: loaded by file name, bound by entry-point name.
#include "libs/valfmt/include/Wenlo.h"

#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One library object and its four entry points sit in static members, so the tests share a single
// load. show and read wrap the two general converters, while the KG pair is called directly. The
// names are looked up at run time, so a missing or renamed export fails at setup rather than at
// link time.
class WenloTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lib_ = new platform::dynlib::Library(platform::dynlib::Library::load(SUITE_DIR, "wenlo.dll"));
        // A fatal assertion leaves the function at once, so nothing is bound from a library that
        // failed to load.
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
        hexToStr_ = lib_->bind<HexToStrFn>("HexToStr");
        strToHex_ = lib_->bind<StrToHexFn>("StrToHex");
        kgHexToStr_ = lib_->bind<KG_HexToStrFn>("KG_HexToStr");
        kgStrToHex_ = lib_->bind<KG_StrToHexFn>("KG_StrToHex");
        // The tests call these pointers without checking them, so a null one has to be caught
        // here.
        ASSERT_TRUE(hexToStr_ && strToHex_ && kgHexToStr_ && kgStrToHex_);
    }
    static void TearDownTestSuite() {
        delete lib_;
        lib_ = nullptr;
    }

    struct Shown {
        std::string display, companion;
    };
    static Shown show(int type, std::uint32_t value, int bit, int size) {
        // Each buffer is eight characters longer than WENLO_TEXT_SIZE and starts full of 'X'. A
        // string built from it ends at the first zero byte, so a converter that leaves a text
        // untouched cannot pass for one that wrote an empty text.
        char display[WENLO_TEXT_SIZE + 8], companion[WENLO_TEXT_SIZE + 8];
        std::fill(std::begin(display), std::end(display), 'X');
        std::fill(std::begin(companion), std::end(companion), 'X');
        // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that
        // returns void.
        EXPECT_EQ(hexToStr_(type, value, bit, size, display, companion), 0);
        return {display, companion};
    }
    // The companion text is passed as std::string so that it may hold a byte 0 inside.
    static std::int32_t read(int width, int type, const std::string& display, std::uint32_t& value,
                             const char* companion = nullptr) {
        // Without a companion the display serves as both texts. The result is -1 for an accepted
        // text, otherwise the zero-based position at which it is refused.
        return strToHex_(width, type, display.c_str(), companion ? companion : display.c_str(), &value);
    }

    static platform::dynlib::Library* lib_;
    static HexToStrFn hexToStr_;
    static StrToHexFn strToHex_;
    static KG_HexToStrFn kgHexToStr_;
    static KG_StrToHexFn kgStrToHex_;
};

platform::dynlib::Library* WenloTest::lib_ = nullptr;
HexToStrFn WenloTest::hexToStr_ = nullptr;
StrToHexFn WenloTest::strToHex_ = nullptr;
KG_HexToStrFn WenloTest::kgHexToStr_ = nullptr;
KG_StrToHexFn WenloTest::kgStrToHex_ = nullptr;

} // namespace

TEST_F(WenloTest, ShowsEveryFormat) {
    // A bit of -1 shows the whole operand, while 0 or more picks one bit: 0x81 with bit 7 gives
    // "1". For 'j' the low three nibbles are decimal digits and the top one is the time base, so
    // 0x2123 gives "123.2"; the display keeps the low two bits of the base, so 0xC123 ends in ".0"
    // while its companion carries byte 0x0C. 'l' is binary instead: 0x3E7 is 999, and one more
    // gives placeholders with 999 in the companion.
    struct Case {
        int type;
        std::uint32_t value;
        int bit, size;
        std::string display, companion; // companion empty: same as display
    } cases[] = {
        {'e', 0x4107, -1, 2, "A\xFE", std::string("A\x07")},
        {'e', 0x41424344, -1, 4, "ABCD", ""},
        {'e', 0x7E, -1, 1, "\xFE", "\x7E"},
        {'f', 0xFF, -1, 1, "-1", ""},
        {'f', 0x8000, -1, 2, "-32768", ""},
        {'f', 0x0005, -1, 2, "5", ""},
        {'f', 0xFFFFFFFF, -1, 4, "-1", ""},
        {'f', 0x7FFFFFFF, -1, 4, "2147483647", ""},
        {'g', 0x01400000, -1, 4, "+1000000+01", ""},
        {'g', 0x80000000, -1, 4, "+000000+00", ""},
        {'h', 0x0012ABCD, -1, 4, "0012 ABCD", ""},
        {'h', 0x0A, -1, 1, "0A", ""},
        {'h', 0xBEEF, -1, 2, "BEEF", ""},
        {'i', 0x81, -1, 1, "10000001", ""},
        {'i', 0x81, 7, 1, "1", ""},
        {'i', 0x80, 0, 1, "0", ""},
        {'i', 0x12AB, -1, 2, "00010010 10101011", ""},
        {'i', 0x80000001, -1, 4, "10000000 00000000 00000000 00000001", ""},
        {'j', 0x2123, -1, 2, "123.2", "123.\x02"},
        {'j', 0x3ABC, -1, 2, "\xFE\xFE\xFE.3", "999.\x03"},
        {'j', 0xC123, -1, 2, "123.0", "123.\x0C"},
        {'k', 0x05, -1, 1, "005", ""},
        {'k', 0x1234, -1, 2, "018,052", ""},
        {'k', 0x01020304, -1, 4, "001,002 , 003,004", ""},
        {'l', 0x3E7, -1, 2, "999", ""},
        {'l', 0x005, -1, 2, "005", ""},
        {'l', 0x3E8, -1, 2, "\xFE\xFE\xFE", "999"},
        {'m', 0x0F81, -1, 2, "0F,10000001", ""},
        {'n', 0x9AFF, -1, 2, "9A,255", ""},
        {'o', 0x412C, -1, 2, "41,\xFE", "41,,"},
        {'s', 0xFF0F, -1, 2, "255,00001111", ""},
        {'v', 0x41FF4201, -1, 4, "A,11111111,B,00000001", ""},
        {'x', 0x0741, -1, 2, "\xFE,065", std::string("\x07,065")},
        {'p', 0xFFFFFFFF, -1, 4, "11111111,FF,11111111,FF", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " " + c.display);
        Shown s = show(c.type, c.value, c.bit, c.size);
        EXPECT_EQ(s.display, c.display);
        // An empty companion in the table means "same as the display", so a row cannot ask for an
        // empty companion; the test for unknown types checks that directly.
        EXPECT_EQ(s.companion, c.companion.empty() ? c.display : c.companion);
    }
}

// The converter still returns 0 for these, as show expects, so the empty texts are the sign that
// nothing was shown. The rows sit just outside what is accepted: bit 32 is one past the last bit
// of four bytes, -2 is one below the "whole operand" mark, and a byte pair does not fit size 1 or
// 3.
TEST_F(WenloTest, LeavesBothTextsEmptyForAnUnknownTypeOrSize) {
    struct Case {
        int type, bit, size;
    } cases[] = {{100, -1, 2}, {121, -1, 2}, {0, -1, 2},   {'h', -1, 3}, {'f', -1, 0}, {'e', -1, 8},
                 {'m', -1, 1}, {'x', -1, 3}, {'i', 32, 4}, {'i', -2, 4}, {'k', -1, 5}};
    for (const auto& c : cases) {
        Shown s = show(c.type, 0x41424344, c.bit, c.size);
        EXPECT_EQ(s.display, "") << c.type << " " << c.size;
        EXPECT_EQ(s.companion, "");
    }
}

TEST_F(WenloTest, ReadsEveryFormatAndRefusesAtTheOffendingPosition) {
    // A result of -1 means accepted; otherwise it is the index of the refused character, or the
    // text's length when it stops too early, as "12" without a time base gives 2. A number is
    // refused at the digit that takes it out of range: in 16 bits, 3276 fits and the 8 of "32768"
    // does not, hence 4. For 'g' a range refusal is reported as 10 even when the text is shorter,
    // as with "+5+39".
    struct Case {
        int width, type;
        std::string display;
        std::int32_t result;
        std::uint32_t value;
    } cases[] = {
        // characters
        {32, 'e', "AB", -1, 0x41420000},
        {24, 'e', "AB", -1, 0x414200}, // a three-character KC value of which two are passed
        {16, 'e', "AB  ", -1, 0x4142},
        {16, 'e', "ABC", 2, 0},
        {16, 'e', "A\xFE", -1, 0x41FE},
        {32, 'e', "", 0, 0},
        {0, 'e', "A", 0, 0},
        // a width beyond the 32-bit value: the character that would push another out is refused
        {40, 'e', "ABCDE", 4, 0},
        {40, 'e', "ABCD", 4, 0},
        {40, 'e', "A", 1, 0},
        // signed integers
        {16, 'f', "-5", -1, 0xFFFB},
        {16, 'f', "32768", 4, 0},
        {16, 'f', "-32768", -1, 0x8000},
        {16, 'f', "-0", -1, 0},
        {16, 'f', "", -1, 0},
        {16, 'f', "12a", 2, 0},
        {16, 'f', "123456", 5, 0},
        {8, 'f', "-128", -1, 0x80},
        {8, 'f', "128", 2, 0},
        {8, 'f', "+127", -1, 0x7F},
        {32, 'f', "-2147483648", -1, 0x80000000},
        {32, 'f', "2147483648", 9, 0},
        {24, 'f', "1", 0, 0},
        // KG
        {0, 'g', "12+3", -1, 0x07780000},
        {0, 'g', "-25+1", -1, 0x02B00000},
        {0, 'g', "1234567", 7, 0},
        {0, 'g', "12345678+1", 7, 0},
        {0, 'g', "+5+39", 10, 0},
        {0, 'g', "", 0, 0},
        {0, 'g', "1+123", 4, 0},
        {0, 'g', "1+2+", 3, 0},
        {0, 'g', "1.5+1", 1, 0},
        {0, 'g', "+1701412+39", -1, 0x7F7FFFFF},
        {0, 'g', "+1701413+39", 10, 0},
        // beyond the range at either end, by the magnitude the text means (leading zeros lower it); only
        // a zero mantissa is zero
        {0, 'g', "+5-40", 10, 0},
        {0, 'g', "+1000000-38", 10, 0},
        {0, 'g', "-1-99", 10, 0},
        {0, 'g', "+1469367-38", 10, 0},
        {0, 'g', "+0001469-35", 10, 0},
        {0, 'g', "+1469368-38", -1, 0x80400000},
        {0, 'g', "+0-99", -1, 0x80000000},
        {0, 'g', "+0100000+40", -1, 0x7F4B3B4D},
        {0, 'g', "+0000002+45", 10, 0},
        {0, 'g', "+-1", -1, 0x80000000},
        // hexadecimal
        {16, 'h', "1a", 1, 0},
        {16, 'h', "12AB", -1, 0x12AB},
        {16, 'h', "", -1, 0},
        {16, 'h', "12ABC", 4, 0},
        {0, 'h', "", 0, 0},
        {32, 'h', "DEADBEEF", -1, 0xDEADBEEF},
        // more digits than 32 bits hold: refused at the digit that would carry the number beyond them
        {36, 'h', "123456789", 8, 0},
        {48, 'h', "1234567890AB", 8, 0},
        {36, 'h', "012345678", -1, 0x12345678},
        // bits
        {8, 'i', "10000001", -1, 0x81},
        {8, 'i', "102", 2, 0},
        {8, 'i', "", -1, 0},
        {2, 'i', "101", 2, 0},
        {33, 'i', "100000000000000000000000000000000", 32, 0},
        {33, 'i', "011111111111111111111111111111111", -1, 0xFFFFFFFF},
        // timer
        {0, 'j', "12.3", -1, 0x3012},
        {0, 'j', ".1", 0, 0},
        {0, 'j', "123.0", -1, 0x0123},
        {0, 'j', "1234.0", 3, 0},
        {0, 'j', "12.4", 3, 0},
        {0, 'j', "12.", 3, 0},
        {0, 'j', "12.3x", 4, 0},
        {0, 'j', "12", 2, 0},
        {0, 'j', "", 0, 0},
        {0, 'j', "\xFE\xFE\xFE.3", 0, 0},
        // bytes
        {56, 'k', "018,052", -1, 0x1234},
        {40, 'k', "1,2,3", 3, 0},
        {24, 'k', "256", 2, 0},
        {0, 'k', "", 0, 0},
        {16, 'k', ",5", -1, 0x0005},
        {32, 'k', "1234", 3, 0},
        {8, 'k', "5", -1, 5},
        // counter
        {0, 'l', "999", -1, 999},
        {0, 'l', "1000", 3, 0},
        {0, 'l', "", -1, 0},
        {0, 'l', "9a", 1, 0},
        // byte pairs
        {16, 'n', "9A,255", -1, 0x9AFF},
        {16, 'n', "9A255", 2, 0},
        {16, 'n', "9A,256", 5, 0},
        {16, 'n', ",", -1, 0},
        {16, 'n', "9A", 2, 0},
        {32, 'n', "01,002,03,004", -1, 0x01020304},
        {8, 'n', "9A,255", 0, 0},
        {16, 'n', "", 0, 0},
        {16, 'n', "9A,255,", 6, 0},
        {16, 'n', "9a,1", 1, 0},
        {16, 'm', "0F,100000011", 11, 0},
        {16, 'w', "AB,00", 1, 0},
        {16, 'w', "A,4F", -1, 0x414F},
        {48, 'n', "01,002,03,004", -1, 0x01020304},
        // unknown type
        {16, 99, "1", 0, 0},
        {16, 121, "1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " '" + c.display + "'");
        // Starting from all ones shows that an accepted text which means zero, such as "-0", was
        // really written to value.
        std::uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(read(c.width, c.type, c.display, value), c.result);
        // Refused rows carry 0 as a filler, and what the converter leaves in value then is not
        // checked.
        if (c.result == -1) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(WenloTest, TakesFromTheCompanionWhereTheDisplayShowsThePlaceholder) {
    std::uint32_t value = 0;
    // The time base: the display's digit plus bit 3 of the companion's nibble, or the whole nibble.
    EXPECT_EQ(read(0, 'j', "123.0", value, "123.\x0C"), -1);
    // The nibble 0x0C has bit 3 set, worth 8, and the display's digit adds 0, so the top nibble
    // becomes 8; bit 2 of the companion is dropped because the display gave a readable digit.
    EXPECT_EQ(value, 0x8123u);
    EXPECT_EQ(read(0, 'j', "123.\xFE", value, "123.\x0C"), -1);
    EXPECT_EQ(value, 0xC123u);
    // A character field: "," and unprintable bytes come from the companion.
    EXPECT_EQ(read(16, 'o', "41,\xFE", value, "41,,"), -1);
    EXPECT_EQ(value, 0x412Cu);
    // Braces add no terminator to a character array, so the closing 0 is written out.
    const char companion[] = {'\x07', ',', '0', '6', '5', 0};
    EXPECT_EQ(read(16, 'x', "\xFE,065", value, companion), -1);
    // The first byte, 0x07, comes from the companion and the second from the display, where
    // decimal 065 is 0x41.
    EXPECT_EQ(value, 0x0741u);
    // A companion shorter than the display gives 0 for the missing byte, never a read beyond it.
    EXPECT_EQ(read(16, 'x', "\xFE,065", value, ""), -1);
    EXPECT_EQ(value, 0x0041u);
}

TEST_F(WenloTest, WhatIsShownReadsBackToTheSameValue) {
    // size counts the operand's bytes for show, and width is what read is given. They are listed
    // separately because one does not follow from the other: 'j' and 'l' pass 0, and the two bytes
    // of 'k' pass 56.
    struct Format {
        int type, size, width;
    } formats[] = {{'f', 1, 8}, {'f', 2, 16}, {'f', 4, 32}, {'h', 1, 8}, {'h', 2, 16},
                   {'i', 1, 8}, {'j', 2, 0},  {'l', 2, 0},  {'k', 2, 56}};
    const std::uint32_t values[] = {0,      1,      0x41,   0x7F,   0x80,       0xFF,       0x0123,    0x2999,
                                    0x3456, 0x7FFF, 0x8000, 0xFFFF, 0x12345678, 0x80000000, 0xFFFFFFFF};
    for (const auto& f : formats) {
        for (std::uint32_t v : values) {
            // Four bytes are taken as they are because shifting a 32-bit one by 32 is undefined.
            // For two bytes the mask is 0xFFFF, so 0x12345678 is tested as 0x5678.
            std::uint32_t operand = f.size == 4 ? v : v & ((1u << (8 * f.size)) - 1u);
            if (f.type == 'j' && (operand & 0xFFF) > 0x999) continue; // shown as placeholders
            if (f.type == 'j' && ((operand & 0xF) > 9 || (operand >> 4 & 0xF) > 9)) continue; // not BCD
            // Bit 0x4000 is bit 2 of the time base, which the display does not show: 0xC123 would
            // come back as 0x8123.
            if (f.type == 'j' && (operand & 0x4000)) continue; // only bit 3 of the nibble comes back
            if (f.type == 'l' && (operand & 0x3FF) > 999) continue;
            // The counter is tested on its low ten bits, so 0x3456 becomes 0x056, shown as "086";
            // the check above has already dropped remainders over 999.
            if (f.type == 'l') operand &= 0x3FF;
            Shown s = show(f.type, operand, -1, f.size);
            std::uint32_t back = 0;
            // The companion has to go along, since the time base's bit 3 is found there and not in
            // the display. A refusal ends the test, as back would then hold nothing worth
            // comparing.
            ASSERT_EQ(read(f.width, f.type, s.display, back, s.companion.c_str()), -1)
                << static_cast<char>(f.type) << " " << s.display;
            EXPECT_EQ(back, operand) << static_cast<char>(f.type) << " " << s.display;
        }
    }
    // Every byte-pair type, words and double words, printable or not.
    for (int type = 'm'; type <= 'x'; ++type) {
        // The bytes cover the awkward cases: 0, the comma that also separates fields, the control
        // byte 7, 0xFE which is the placeholder itself, and 0x7E which is displayed as that
        // placeholder.
        for (std::uint32_t v : {0x00000000u, 0x4142432Cu, 0x07FE7E20u, 0xFFFFFFFFu}) {
            for (int size : {2, 4}) {
                // For two bytes the low word is used, so 0x4142432C is tested as 0x432C and
                // 0x07FE7E20 as 0x7E20.
                std::uint32_t operand = size == 4 ? v : v & 0xFFFF;
                Shown s = show(type, operand, -1, size);
                std::uint32_t back = 0;
                // A byte 0 ends the companion early; the reader then takes 0 for it, which is right.
                ASSERT_EQ(read(8 * size, type, s.display, back, s.companion.c_str()), -1)
                    << static_cast<char>(type) << " " << s.display;
                EXPECT_EQ(back, operand) << static_cast<char>(type) << " " << s.display;
            }
        }
    }
}

TEST_F(WenloTest, KgEntryPointsAgreeWithTheExamples) {
    char text[WENLO_KG_TEXT_SIZE];
    EXPECT_EQ(kgHexToStr_(0x01400000, text), 0);
    // The top byte is the exponent, 1, and the mantissa 0x400000 is half of 2^23, so the value is
    // 0.5 * 2 = 1, written as .1000000 times ten to the power 1.
    EXPECT_STREQ(text, "+1000000+01");
    EXPECT_EQ(kgHexToStr_(0x80000000, text), 0);
    EXPECT_STREQ(text, "+000000+00");
    EXPECT_EQ(kgHexToStr_(0x7F800000, text), 0);
    // Mantissa 0x800000 is -1 in two's complement and the exponent 0x7F is 127, giving -2^127,
    // about -1.701412e38.
    EXPECT_STREQ(text, "-1701412+39");
    EXPECT_EQ(kgStrToHex_("+1000000+01"), 0x01400000u);
    // This entry point has no position to report, so malformed and null texts both give 0. A zero
    // mantissa reads as 0x80000000 through StrToHex, a different word.
    EXPECT_EQ(kgStrToHex_("-"), 0u);
    EXPECT_EQ(kgStrToHex_("1 2"), 0u);
    EXPECT_EQ(kgStrToHex_(nullptr), 0u);
}
