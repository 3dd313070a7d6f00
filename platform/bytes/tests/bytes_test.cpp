#include "platform/bytes/bytes.h"

#include <gtest/gtest.h>

using namespace platform::bytes;

TEST(Bytes, ReadsBothByteOrders) {
    Bytes b{0x12, 0x34, 0x56, 0x78};
    Reader r(b);
    EXPECT_EQ(r.le16(), 0x3412);
    EXPECT_EQ(r.be16(), 0x5678);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(*le32At(b, 0), 0x78563412u);
    EXPECT_EQ(*be32At(b, 0), 0x12345678u);
}

TEST(Bytes, ReadPastEndFailsAndStaysFailed) {
    Bytes b{1, 2, 3};
    Reader r(b);
    EXPECT_EQ(r.le16(), 0x0201);
    EXPECT_EQ(r.le16(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0); // the byte that was there is not handed out after a failure
    EXPECT_FALSE(le32At(b, 0).has_value());
    EXPECT_FALSE(u8At(b, 3).has_value());
    EXPECT_FALSE(le16At(b, SIZE_MAX).has_value()); // no wrap-around of offset + size
}

TEST(Bytes, TakeAndSeekAreChecked) {
    Bytes b(10, 7);
    Reader r(b);
    EXPECT_EQ(r.take(10).size(), 10u);
    EXPECT_TRUE(r.take(0).empty());
    EXPECT_TRUE(r.ok());
    r.seek(11);
    EXPECT_FALSE(r.ok());
}

TEST(Bytes, WriterRoundTripsAndPatches) {
    Writer w;
    w.u8(1).le16(0x0203).be32(0x04050607).fixedString("AB", 4);
    w.putLe16(0, 0xBEEF);
    EXPECT_EQ(toHex(w.bytes()), "EF BE 02 04 05 06 07 41 42 00 00");
    w.putBe16(12, 0x0102);    // beyond the end grows with zeros
    EXPECT_EQ(w.size(), 14u); // 11 bytes, then a gap of zeros up to the patch
    Reader r(w.bytes(), 7);
    EXPECT_EQ(r.fixedString(4), "AB");
}

TEST(Bytes, HexTextRoundTrip) {
    EXPECT_EQ(*fromHex("0a ff 10"), (Bytes{0x0A, 0xFF, 0x10}));
    EXPECT_FALSE(fromHex("0g").has_value());
    EXPECT_FALSE(fromHex("abc").has_value());
}

#include "platform/bytes/codepage.h"

TEST(Codepage, Windows1252RoundTrip) {
    std::string cp = "Gr\xFC\xDF"
                     "e \x80 \x84x\x93";
    std::string utf = cp1252ToUtf8(cp);
    EXPECT_EQ(utf, "Grüße € „x“");
    EXPECT_TRUE(isValidUtf8(utf));
    EXPECT_FALSE(isValidUtf8(cp));
    EXPECT_EQ(utf8ToCp1252(utf), cp);
    EXPECT_EQ(utf8ToCp1252("日"), "?");
}

TEST(Codepage, Utf16BothWays) {
    using platform::bytes::utf16ToUtf8;
    using platform::bytes::utf8ToUtf16;
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"Topic!DB10DW4", "Topic!DB10DW4"},
        {u"Gr\u00fc\u00dfe \u20ac", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"}, // a surrogate pair is one code point
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    }
    // A lone surrogate becomes U+FFFD; a byte that is not UTF-8 is the character of its value.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
    EXPECT_EQ(utf8ToUtf16("a\xe9"), u"a\u00e9");
}
