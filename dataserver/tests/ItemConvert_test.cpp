/*
 * Converts between raw block bytes and point values in both directions, for integers, single bits,
 * KG reals and strings. Each test parses an address into an item and gives it an allocated block;
 * ReadConvert then sets the item's value and quality from that block. WriteConvert gets no block,
 * only the item, so elements smaller than the unit sent rely on an earlier read. A zero return
 * from ReadConvert means the conversion was carried out, not that the value is good: quality has
 * to be checked as well.
 */
#include "dataserver/ItemConvert.h"
#include "dataserver/S5Item.h"
#include "dataserver/S5Zugr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dataserver;

namespace {

// An item of the address with a block that holds exactly its data.
struct Fixture {
    S5Item item;
    S5Zugr block;
    // Bytes are given in the order they lie in the block, high byte first. Leaving them out suits
    // tests that only write.
    explicit Fixture(const char* address, std::vector<std::uint8_t> data = {}) {
        // A fatal ASSERT cannot be used in a constructor because it returns from the function, so
        // a bad address is reported here and the test goes on.
        EXPECT_EQ(ParseItemAddress(address, item.address), 0) << address;
        // The conversions go by the type in the item, not the one in the address, so it has to be
        // copied over.
        item.type = static_cast<PointType>(item.address.type);
        block = MakeAccessBlock(item.address);
        // The buffer must exist before the copy, since the loop stops at its size and would
        // otherwise copy nothing.
        AllocBlockBuffer(block);
        for (std::size_t i = 0; i < data.size() && i < block.buffer.size(); ++i)
            block.buffer[i] = data[i];
    }
};

} // namespace

TEST(ItemConvert, ReadingGivesTheValueOfEachElementAndFormat) {
    struct Case {
        const char* address;
        std::vector<std::uint8_t> data;
        // Sign depends on element and format: a plain byte is signed, so 0x81 gives 129 - 256 =
        // -127, but a plain word is unsigned and needs KF to turn 0xFFFE into -2. BCD weighs each
        // nibble by its decimal place, so 0x1A34 gives 1000 + 10 * 100 + 30 + 4 = 2034.
        std::int32_t value;
    } cases[] = {
        {"MB5", {0x81}, -127},
        {"MB5KF", {0x81}, -127},
        {"MB5BCD", {0x81}, 81},
        {"MW10", {0x12, 0x34}, 4660},
        {"MW10BCD", {0x12, 0x34}, 1234},
        {"MW10KF", {0xFF, 0xFE}, -2},
        {"MW10", {0xFF, 0xFE}, 0xFFFE},
        {"MD10BCD", {0x12, 0x34, 0x56, 0x78}, 12345678},
        {"MD10", {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"MW10BCD", {0x1A, 0x34}, 2034}, // digit values above 9 are used as they are
        {"M10.3", {0x08}, 1},
        {"M10.3", {0xF7}, 0},
        {"DB1D0.0", {0x00, 0x01}, 1}, // bit 0 is the low bit of the word, in its second byte
        {"DB1D0.15", {0x80, 0x00}, 1},
        {"DB1DL2", {0x12, 0x34}, 0x12},
        {"DB1DR2", {0x12, 0xF4}, -12},
        {"DB1DR2BCD", {0x12, 0x34}, 34},
        {"T5", {0x21, 0x23}, 0x2123},
        {"DB1DD0", {0x80, 0, 0, 0}, static_cast<std::int32_t>(0x80000000)},
    };
    for (const auto& c : cases) {
        Fixture f(c.address, c.data);
        ASSERT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), 0) << c.address;
        EXPECT_EQ(f.item.value.integer, c.value) << c.address;
        EXPECT_EQ(f.item.quality, QualityGood) << c.address;
    }
}

// The same bytes give 1234 in the Tcp form, where BCD is applied. Here the format is ignored,
// giving 0x1234, and the quality set beforehand must survive the read.
TEST(ItemConvert, TheReducedFormReadsPlainlyAndKeepsABadQuality) {
    Fixture f("MW10BCD", {0x12, 0x34});
    f.item.quality = QualityBad;
    ASSERT_EQ(ReadConvert(ChannelForm::Reduced, f.item, f.block), 0);
    EXPECT_EQ(f.item.value.integer, 0x1234);
    EXPECT_EQ(f.item.quality, QualityBad);
}

TEST(ItemConvert, RealsAndStringsAreRead) {
    // The first byte is the exponent and the other three a signed fraction of 2^23: 0x400000 is
    // 0.5, and 0.5 * 2^1 = 1.0.
    Fixture real("MD10KG", {0x01, 0x40, 0x00, 0x00});
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, real.item, real.block), 0);
    EXPECT_EQ(real.item.value.real, 1.0f);

    // Three words hold six characters. The zero byte ends the text, so E and F behind it are
    // dropped.
    Fixture text("DB5S10.3", {'A', 'B', 'C', 0, 'E', 'F'});
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, text.item, text.block), 0);
    EXPECT_EQ(text.item.value.text, "ABC");
    Fixture full("DB5S10.2", {'A', 'B', 'C', 'D'});
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, full.item, full.block), 0);
    EXPECT_EQ(full.item.value.text, "ABCD") << "a string without a zero byte ends with the item";
}

TEST(ItemConvert, AShortKgItemNeverReadsPastItsBlock) {
    // MB5KG is read as the double word MD5: its block holds four bytes, not one.
    Fixture f("MB5KG", {0x01, 0x40, 0x00, 0x00});
    EXPECT_EQ(f.block.buffer.size(), 5u);
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), 0);
    EXPECT_EQ(f.item.value.real, 1.0f);

    // An item whose data lie outside its block (a block from an older, smaller range) is bad, not read.
    S5Item item;
    ParseItemAddress("MD10", item.address);
    item.type = PtInteger;
    S5Zugr small = MakeAccessBlock(item.address);
    // The block now covers only bytes 10 and 11, while MD10 needs 10 to 13. The length must be cut
    // before the allocation, so that the buffer is short too.
    small.length = 2;
    AllocBlockBuffer(small);
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, item, small), 0);
    EXPECT_EQ(item.quality, QualityBad);
}

TEST(ItemConvert, ABlockWithAnErrorMakesItsItemsBad) {
    Fixture f("MW10", {0x12, 0x34});
    f.block.status = 5;
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), 0);
    EXPECT_EQ(f.item.quality, QualityBad);
    // In the Tcp form a good read lifts an earlier bad quality, so the item recovers once its
    // block does.
    f.block.status = 0;
    ASSERT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), 0);
    EXPECT_EQ(f.item.quality, QualityGood);
}

TEST(ItemConvert, ElementsThatDoNotBelongToTheTypeAreRefused) {
    Fixture f("MW10", {0x12, 0x34});
    // Element 8 is a flag word, which a discrete point cannot take. The element is refused for a
    // known type, whereas the type 7 below is refused itself.
    f.item.type = PtDiscrete;
    EXPECT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), ConvBadElement);
    f.item.type = static_cast<PointType>(7);
    EXPECT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), ConvBadType);
}

TEST(ItemConvert, WritingGivesTheRawDataOfEachElementAndFormat) {
    struct Case {
        const char* address;
        // A bit is sent with its whole byte or data word, and DL or DR with the whole word, so the
        // neighbours must come from here. For M10.3, 0x80 with bit 3 set becomes 0x88.
        std::vector<std::uint8_t> kept; // the block data read before the write
        std::int32_t value;
        std::vector<std::uint8_t> sent;
    } cases[] = {
        {"MW10BCD", {}, 1234, {0x12, 0x34}},
        {"MW10", {}, 0x1234, {0x12, 0x34}},
        {"MW10KF", {}, -2, {0xFF, 0xFE}},
        {"MB5BCD", {}, 81, {0x81}},
        {"MD10BCD", {}, 12345678, {0x12, 0x34, 0x56, 0x78}},
        {"MD10", {}, 0x01020304, {0x01, 0x02, 0x03, 0x04}},
        {"M10.3", {0x80}, 1, {0x88}},
        {"M10.7", {0x88}, 2, {0x08}}, // an even value clears the bit
        {"DB1D0.0", {0x12, 0x34}, 1, {0x12, 0x35}},
        {"DB1DL2", {0x12, 0x34}, 0x41, {0x41, 0x34}},
        {"DB1DR2", {0x12, 0x34}, 0x41, {0x12, 0x41}},
        {"DB1DR2BCD", {0x12, 0x34}, 41, {0x12, 0x41}},
        {"DB1DW0BCD", {}, 12345, {0xC3, 0x45}}, // beyond four digits the top nibble goes above 9
    };
    for (const auto& c : cases) {
        Fixture f(c.address, c.kept);
        // Leaves the raw data in the item, where WriteConvert finds the bits and bytes it has to
        // preserve.
        ReadConvert(ChannelForm::Tcp, f.item, f.block);
        std::vector<std::uint8_t> out;
        PointValue v;
        v.integer = c.value;
        ASSERT_EQ(WriteConvert(f.item, v, out), 0) << c.address;
        EXPECT_EQ(out, c.sent) << c.address;
        EXPECT_EQ(f.item.value.integer, c.value) << "the current value is the written one";
    }
}

TEST(ItemConvert, RealsAndStringsAreWrittenToTheItemsLength) {
    Fixture real("DB1DD0KG");
    PointValue v;
    v.real = 2.5f;
    // One vector serves several writes, so each call must replace its contents rather than append
    // to them.
    std::vector<std::uint8_t> out;
    ASSERT_EQ(WriteConvert(real.item, v, out), 0);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x02, 0x50, 0x00, 0x00}));

    // -1.0 is the mantissa -1 exactly, and comes back exactly; 0.0 is written as the word 0.
    struct RealCase {
        float value;
        std::vector<std::uint8_t> sent;
    } reals[] = {{-1.0f, {0x00, 0x80, 0x00, 0x00}},
                 {0.0f, {0, 0, 0, 0}},
                 {-2.5f, {0x02, 0xB0, 0x00, 0x00}},
                 {1.0f, {0x01, 0x40, 0x00, 0x00}}};
    // A float carries one mantissa bit more than KG: the write rounds, an exact half downwards (so the
    // float just below 1.0 keeps the largest mantissa rather than running into the sign bit).
    struct Rounding {
        // Downwards means towards minus infinity, not towards zero: -0.5 - 2^-24 is the mantissa
        // -0x400000.8, which becomes -0x400001 and is sent as 0xBFFFFF.
        float value;
        std::vector<std::uint8_t> sent;
    } rounding[] = {
        {1.0f - 0x1p-24f, {0x00, 0x7F, 0xFF, 0xFF}},  {0.5f + 0x1p-24f, {0x00, 0x40, 0x00, 0x00}},
        {0.5f + 0x1p-23f, {0x00, 0x40, 0x00, 0x01}},  {0.5f + 0x3p-24f, {0x00, 0x40, 0x00, 0x01}},
        {0.75f + 0x3p-25f, {0x00, 0x60, 0x00, 0x01}}, {-0.5f - 0x1p-24f, {0x00, 0xBF, 0xFF, 0xFF}}};
    // These rows compare only the bytes sent, since a rounded value would not read back equal.
    for (const auto& c : rounding) {
        Fixture f("DB1DD0KG");
        v.real = c.value;
        ASSERT_EQ(WriteConvert(f.item, v, out), 0);
        EXPECT_EQ(out, c.sent) << c.value;
    }
    for (const auto& c : reals) {
        Fixture f("DB1DD0KG");
        v.real = c.value;
        ASSERT_EQ(WriteConvert(f.item, v, out), 0);
        EXPECT_EQ(out, c.sent) << c.value;
        // Feeds the written bytes back as block data, so the read below proves that both
        // directions agree on the layout.
        std::copy(out.begin(), out.end(), f.block.buffer.begin());
        ASSERT_EQ(ReadConvert(ChannelForm::Tcp, f.item, f.block), 0);
        EXPECT_EQ(f.item.value.real, c.value);
    }

    v.real = 2.5f;
    // A flag word is two bytes, but KG widened the item to four, and the write must fill them all.
    Fixture shortReal("MW10KG");
    ASSERT_EQ(WriteConvert(shortReal.item, v, out), 0);
    EXPECT_EQ(out.size(), 4u);

    Fixture text("DB5S10.3");
    PointValue s;
    // This flag separates a missing text from an empty one: with it set, an empty string gives
    // ConvEmptyString, while the default PointValue gives ConvNoString.
    s.hasText = true;
    s.text = "AB";
    ASSERT_EQ(WriteConvert(text.item, s, out), 0);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{'A', 'B', 0, 0, 0, 0}));
    s.text = "ABCDEFGH";
    ASSERT_EQ(WriteConvert(text.item, s, out), 0);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F'})) << "cut to the item";
    s.text.clear();
    EXPECT_EQ(WriteConvert(text.item, s, out), ConvEmptyString);
    EXPECT_EQ(WriteConvert(text.item, PointValue{}, out), ConvNoString);
}

TEST(ItemConvert, BcdCodecsFollowTheirDigitRules) {
    struct Case {
        int size;
        std::uint32_t value, raw;
    } cases[] = {{1, 81, 0x81},
                 {1, 99, 0x99},
                 {2, 1234, 0x1234},
                 {2, 9999, 0x9999},
                 {4, 12345678, 0x12345678},
                 {4, 99999999, 0x99999999}};
    for (const auto& c : cases) {
        EXPECT_EQ(BcdEncode(c.size, c.value), c.raw);
        EXPECT_EQ(BcdDecode(c.size, c.raw), c.value);
    }
    // The top digit is not reduced modulo 10: 123 splits into 12 and 3, giving 0xC3. Decoding is
    // just as lenient.
    EXPECT_EQ(BcdEncode(1, 123), 0xC3u);
    EXPECT_EQ(BcdDecode(1, 0xAB), 10u * 10 + 11);
}
