/*
 * Runs address strings through ParseItemAddress and then builds access blocks from the parsed
 * items. One table compares the parser's result code and filled fields, and a second probes the
 * numeric limits of the range classes. The block tests go from MakeAccessBlock to AllocBlockBuffer
 * and MergeAccessBlock. A merge that widens a block drops its buffer, so the buffer has to be
 * allocated again before use. Lengths count the units of the area: bytes for flags, 16-bit words
 * for data blocks.
 */
#include "protocol/s5/ItemAddress.h"
#include "dataserver/S5Zugr.h"

#include <gtest/gtest.h>

#include <string>

using namespace dataserver;

namespace {

struct Case {
    const char* address;
    // 0 accepts the address. The negative codes tell the refusals apart: -2 for a number out of
    // range, -3 for a format the element does not take, -4 for unreadable trailing text, -1 for no
    // matching pattern.
    int result;
    ItemAddress want; // type, area, db, start, length, bit, element, format
};

// Rows in table order: every pattern family, the examples of the address syntax and its refusals.
const Case kCases[] = {
    {"db10dw4", 0, {2, 1, 10, 4, 1, 0, 27, 0}},
    {"DB10DW4", 0, {2, 1, 10, 4, 1, 0, 27, 0}},
    {"MW100KF", 0, {2, 2, 0, 100, 2, 0, 8, 4}},
    {"M10.3", 0, {1, 2, 0, 10, 1, 3, 6, 0}},
    {"F10.3", 0, {1, 2, 0, 10, 1, 3, 6, 0}},
    {"MB5", 0, {2, 2, 0, 5, 1, 0, 7, 0}},
    {"MD8", 0, {2, 2, 0, 8, 4, 0, 9, 0}},
    {"FD252", 0, {2, 2, 0, 252, 4, 0, 9, 0}},
    {"S4095.7", 0, {1, 13, 0, 4095, 1, 7, 6, 0}},
    {"SB10", 0, {2, 13, 0, 10, 1, 0, 7, 0}},
    {"SW4094", 0, {2, 13, 0, 4094, 2, 0, 8, 0}},
    {"SD4092", 0, {2, 13, 0, 4092, 4, 0, 9, 0}},
    {"E0.0", 0, {1, 3, 0, 0, 1, 0, 10, 0}},
    {"I1.2", 0, {1, 3, 0, 1, 1, 2, 10, 0}},
    {"EB127", 0, {2, 3, 0, 127, 1, 0, 11, 0}},
    {"IW126", 0, {2, 3, 0, 126, 2, 0, 12, 0}},
    {"ED124", 0, {2, 3, 0, 124, 4, 0, 13, 0}},
    {"A4.5", 0, {1, 4, 0, 4, 1, 5, 14, 0}},
    {"QB1", 0, {2, 4, 0, 1, 1, 0, 15, 0}},
    {"AW2", 0, {2, 4, 0, 2, 2, 0, 16, 0}},
    {"QD4", 0, {2, 4, 0, 4, 4, 0, 17, 0}},
    {"P3.1", 0, {1, 5, 0, 3, 1, 1, 18, 0}},
    {"PB3", 0, {2, 5, 0, 3, 1, 0, 19, 0}},
    {"PW4", 0, {2, 5, 0, 4, 2, 0, 20, 0}},
    {"PD8", 0, {2, 5, 0, 8, 4, 0, 21, 0}},
    {"O3.1", 0, {1, 11, 0, 3, 1, 1, 22, 0}},
    {"OB3", 0, {2, 11, 0, 3, 1, 0, 23, 0}},
    {"OW4", 0, {2, 11, 0, 4, 2, 0, 24, 0}},
    {"OD8", 0, {2, 11, 0, 8, 4, 0, 25, 0}},
    {"DB2D3.15", 0, {1, 1, 2, 3, 1, 15, 26, 0}},
    {"DX2D3.4", 0, {1, 10, 2, 3, 1, 4, 26, 0}},
    {"DB5S10.20", 0, {4, 1, 5, 10, 20, 0, 29, 0}},
    {"DX5S10.20", 0, {4, 10, 5, 10, 20, 0, 29, 0}},
    {"DB1DL2", 0, {2, 1, 1, 2, 1, 0, 30, 0}},
    {"DX1DR2", 0, {2, 10, 1, 2, 1, 0, 31, 0}},
    {"DB1DD8", 0, {2, 1, 1, 8, 2, 0, 28, 0}},
    {"DX1DW0BCD", 0, {2, 10, 1, 0, 1, 0, 27, 1}},
    {"BS3", 0, {2, 8, 0, 3, 1, 0, 32, 0}},
    {"AS32767", 0, {2, 9, 0, 32767, 1, 0, 33, 0}},
    {"T5", 0, {2, 6, 0, 5, 1, 0, 34, 0}},
    {"Z7", 0, {2, 7, 0, 7, 1, 0, 35, 0}},
    {"C7", 0, {2, 7, 0, 7, 1, 0, 35, 0}},
    {"MW10BCD", 0, {2, 2, 0, 10, 2, 0, 8, 1}},
    {"MW10KC", 0, {2, 2, 0, 10, 2, 0, 8, 3}},
    {"MW10KT", 0, {2, 2, 0, 10, 2, 0, 8, 5}},
    {"MD10KG", 0, {3, 2, 0, 10, 4, 0, 9, 2}},
    {"DB1DD2KG", 0, {3, 1, 1, 2, 2, 0, 28, 2}},
    // A KG value needs four bytes: shorter items are read as the double word at their address.
    {"MW10KG", 0, {3, 2, 0, 10, 4, 0, 8, 2}},
    {"DB1DW2KG", 0, {3, 1, 1, 2, 2, 0, 27, 2}},
    // Refusals; -2 and -3 still fill the fields.
    {"E128.0", -2, {1, 3, 0, 128, 1, 0, 10, 0}},
    {"M5.8", -2, {1, 2, 0, 5, 1, 8, 6, 0}},
    {"MW255", -2, {2, 2, 0, 255, 2, 0, 8, 0}},
    {"DB256DW0", -2, {2, 1, 0, 0, 1, 0, 27, 0}},
    {"DB1DW70000", -2, {2, 1, 1, 0xFFFF, 1, 0, 27, 0}},
    {"T5KF", -3, {2, 6, 0, 5, 1, 0, 34, 0}},
    {"M1.1KF", -3, {1, 2, 0, 1, 1, 1, 6, 0}},
    {"PW4BCD", -3, {2, 5, 0, 4, 2, 0, 20, 0}},
    {"MW10XY", -4, {2, 2, 0, 10, 2, 0, 8, 0}},
    {"MW10-5", -4, {2, 2, 0, 10, 2, 0, 8, 0}},
    {"MW", -1, {}},
    {"XW10", -1, {}},
    {"", -1, {}},
};

} // namespace

TEST(ItemAddress, EveryPatternFamilyParses) {
    for (const auto& c : kCases) {
        ItemAddress item;
        EXPECT_EQ(ParseItemAddress(c.address, item), c.result) << c.address;
        // With -1 there is no pattern to take fields from, so nothing is compared. A -4 row is
        // compared like -2 and -3: MW10XY still yields the fields of MW10.
        if (c.result == -1) continue;
        EXPECT_EQ(item.type, c.want.type) << c.address;
        EXPECT_EQ(item.area, c.want.area) << c.address;
        // A data block number out of range is not kept: DB256DW0 gives -2 with db 0, while its
        // other fields are filled.
        EXPECT_EQ(item.db, c.want.db) << c.address;
        // A start too large for the field is held at 0xFFFF instead of wrapping: 70000 would
        // otherwise turn into 4464, which looks like a valid word number.
        EXPECT_EQ(item.start, c.want.start) << c.address;
        // The same four bytes are length 4 for MD8 but length 2 for DB1DD8, which counts words. KG
        // widens MW10 from 2 to 4 while its element stays 8, so length cannot be derived from
        // element alone.
        EXPECT_EQ(item.length, c.want.length) << c.address;
        EXPECT_EQ(item.bit, c.want.bit) << c.address;
        EXPECT_EQ(item.element, c.want.element) << c.address;
        EXPECT_EQ(item.format, c.want.format) << c.address;
    }
}

// The pairs sit on both sides of each limit, such as 4095 and 4096 for class 13. Class 10 also has
// a lower limit: 1 is refused and 2 accepted. Class 0 lets even 99999 through.
TEST(ItemAddress, RangeClassesBoundTheirNumbers) {
    struct Case {
        std::uint32_t n;
        int cls;
        bool ok;
    } cases[] = {{7, 1, true},      {8, 1, false},     {15, 2, true},      {16, 2, false},
                 {124, 3, true},    {125, 3, false},   {255, 9, true},     {256, 9, false},
                 {1, 10, false},    {2, 10, true},     {255, 10, true},    {4095, 13, true},
                 {4096, 13, false}, {32767, 14, true}, {32768, 14, false}, {99999, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckAddressRange(c.n, c.cls), c.ok) << c.n << " class " << c.cls;
}

TEST(AccessBlock, ItemsOfOneAreaShareTheHullOfTheirRanges) {
    ItemAddress mw10, mw20, db3, mw12;
    ParseItemAddress("MW10", mw10);
    ParseItemAddress("MW20", mw20);
    ParseItemAddress("DB3DW0", db3);
    ParseItemAddress("MW12", mw12);

    S5Zugr block = MakeAccessBlock(mw10);
    ASSERT_NE(AllocBlockBuffer(block), nullptr);
    EXPECT_EQ(block.buffer.size(), 3u); // two bytes and the spare byte

    // The hull includes the gap between the items: bytes 10 to 11 and 20 to 21 become 10 to 21, so
    // the block also covers bytes that neither item asked for.
    EXPECT_EQ(MergeAccessBlock(block, mw20), 1);
    EXPECT_TRUE(block.buffer.empty()) << "a widened block gets a new buffer";
    EXPECT_EQ(block.start, 10);
    EXPECT_EQ(block.length, 12); // flags 10 to 21
    ASSERT_NE(AllocBlockBuffer(block), nullptr);
    EXPECT_EQ(block.buffer.size(), 13u);

    EXPECT_EQ(MergeAccessBlock(block, mw12), 1);
    EXPECT_FALSE(block.buffer.empty()) << "an item inside the block changes nothing";
    // A return of 0 means the item was not taken in, here because data block 3 is another area
    // than the flags.
    EXPECT_EQ(MergeAccessBlock(block, db3), 0);

    S5Zugr words = MakeAccessBlock(db3);
    ASSERT_NE(AllocBlockBuffer(words), nullptr);
    EXPECT_EQ(words.buffer.size(), 3u); // one data word and the spare byte
    EXPECT_EQ(ItemOffsetInBlock(block, mw20), 10u);
}

// The limit is counted in bytes while the block length is in words. Word 4095 makes 4096 words, or
// 8192 bytes, and still fits; word 4096 would make 8194 bytes, so that merge is refused and must
// leave the block as it was.
TEST(AccessBlock, MergingNeverOutgrowsTheFetchDataArea) {
    ItemAddress first, near, far;
    ParseItemAddress("DB1DW0", first);
    ParseItemAddress("DB1DW4095", near); // words 0 to 4095: exactly 8192 bytes
    ParseItemAddress("DB1DW4096", far);
    S5Zugr block = MakeAccessBlock(first);
    EXPECT_EQ(MergeAccessBlock(block, near), 1);
    EXPECT_EQ(block.length, 4096);
    EXPECT_EQ(MergeAccessBlock(block, far), 0) << "the item gets a block of its own";
    EXPECT_EQ(block.length, 4096);

    // A single item larger than the data area gets no buffer, so it is never fetched.
    ItemAddress text;
    // 5000 words are 10000 bytes, beyond the 8192 that one block may hold.
    ParseItemAddress("DB1S0.5000", text);
    S5Zugr big = MakeAccessBlock(text);
    EXPECT_EQ(AllocBlockBuffer(big), nullptr);
}
