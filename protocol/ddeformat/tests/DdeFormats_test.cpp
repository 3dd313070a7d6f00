// The DDE data formats against bytes written by hand from the format tables.
#include "protocol/ddeformat/DdeFormats.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ddeformat;
namespace blk = ddeformat::blocked;

namespace {
// Takes ints so that characters and numbers can share one list; each is reduced to its low byte.
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v)
        out.push_back(static_cast<std::uint8_t>(x));
    return out;
}
// The first argument is a copy, so the shared table and header constants stay unchanged between
// cases.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(XlTable, FloatAndStringRecordsCarryTheirCountedSizes) {
    // Table record: type 0x10, size 4, one row, one column.
    const Bytes table = B({0x10, 0, 4, 0, 1, 0, 1, 0});
    // Float record: type 1, size 8, 1.5 as a little-endian double.
    EXPECT_EQ(XlTableNumber(1.5), Cat(table, B({1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})));
    // String record: type 2, size length + 1, the length byte, the characters.
    EXPECT_EQ(XlTableString("AB"), Cat(table, B({2, 0, 3, 0, 2, 'A', 'B'})));
    // The 300 characters are cut to 255, giving 8 + 4 + 1 + 255 = 268 bytes; a cut that missed the
    // length byte would show here.
    EXPECT_EQ(XlTableString(std::string(300, 'x')).size(), table.size() + 4 + 1 + 255);
    // A DDEDATA block of 26 bytes: flags, format, the float table, zeros to its size.
    auto block = MakeDdeBlock(0x2000, 0xC003, XlTableNumber(2), 26);
    // The flags and format take 4 bytes and the float table 20, so the last two bytes are padding.
    ASSERT_EQ(block.size(), 26u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), B({0x00, 0x20, 0x03, 0xC0}));
}

// Each refused case breaks one rule of the reader, from a wrong record type to empty data, so a
// failure points to the check that was lost.
TEST(XlTable, PokedCellsReadAsTextAndEverythingElseIsRefused) {
    const Bytes table = B({0x10, 0, 4, 0, 1, 0, 1, 0});
    struct Case {
        Bytes data;
        std::optional<std::string> text;
    };
    // The format "%-80.40f" writes 43 characters for 12.5, two digits, the point and 40 decimals,
    // and pads on the right with blanks to 80.
    std::string f80 = "12.5000000000000000000000000000000000000000";
    f80.resize(80, ' ');
    const Case cases[] = {
        {XlTableNumber(12.5), f80},
        {XlTableString("Hallo"), "Hallo"},
        {Cat(table, B({3, 0, 2, 0, 1, 0})), "1"},                 // boolean
        {Cat(table, B({6, 0, 2, 0, 0xFF, 0xFF})), "65535"},       // integer, unsigned
        {Cat(table, B({4, 0, 2, 0, 1, 0})), std::nullopt},        // another record type
        {Cat(table, B({2, 0, 3, 0, 9, 'A', 'B'})), std::nullopt}, // a length past its record
        {Cat(table, B({1, 0, 8, 0, 0, 0})), std::nullopt},        // a size past the block
        {Cat(B({0x10, 0, 4, 0, 2, 0, 1, 0}), B({3, 0, 2, 0, 1, 0})), std::nullopt}, // two rows
        {B({0x10, 0, 4}), std::nullopt},
        {Bytes{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XlTableToText(c.data), c.text);
}

TEST(BlockedFormat, EntriesShareRecordsAndTheBlockIsTrimmedToItsLength) {
    // The flags 0xA000 combine the acknowledgement request, 0x8000, with the release bit, 0x2000.
    blk::BlockBuilder b(0xA000, 0xC001, 8192);
    b.Append(blk::kNewItem, blk::NewItemBytes(0x11, 7));
    // Same code as the entry before, so it raises that record's count to 2 and adds no header of
    // its own.
    b.Append(blk::kNewItem, blk::NewItemBytes(0x12, 8));
    blk::ValueEntry v;
    v.handle = 7;
    v.type = blk::kInteger;
    v.integer = -2;
    b.Append(blk::kData, blk::ValueBytes(v));
    // The new-item record takes 3 + 2 * 8 = 19 bytes and the data record 3 + 9 = 12, which makes
    // the 31 bytes of records in the length.
    const Bytes expected = B({
        0x00, 0xA0, 0x01, 0xC0, // flags (acknowledgement requested, release), format
        44,   0,    0,    0,    // length: 13 + 31 bytes of records
        8,    2,    0,          // new-item record, two entries
        0x11, 0,    0,    0,    7, 0,    0,    0,    0x12, 0, 0, 0,
        8,    0,    0,    0,    6, 1,    0,                         // data record, one entry
        7,    0,    0,    0,    2, 0xFE, 0xFF, 0xFF, 0xFF, 9, 0, 0, // end record
        0,    0, // the two bytes the length counts beyond it
    });
    EXPECT_EQ(b.Finish(), expected);
}

// Checks the bytes and the size of each sample together, because ValueBytes and ValueSize hold the
// layout separately and could drift apart.
TEST(BlockedFormat, ValueEntriesOfEveryTypeHaveTheirSizes) {
    struct Case {
        blk::ValueEntry v;
        Bytes bytes;
    };
    auto make = [](std::uint8_t type) {
        blk::ValueEntry v;
        v.handle = 1;
        v.type = type;
        return v;
    };
    auto s = make(blk::kString);
    s.text = "ab";
    auto r = make(blk::kReal);
    r.real = 1.0f;
    auto d = make(blk::kDiscrete);
    // The value shows up only as bit 7 of the type byte, so the entry stays at 5 bytes.
    d.discrete = true;
    auto tb = make(blk::kTimeBase);
    tb.handle = 0;
    // Eight different byte values, so that any swap in the byte order shows.
    tb.time = 0x0102030405060708ull;
    auto itq = make(blk::kIntegerTQ);
    // A negative offset goes out in two's complement as 0xFF, 0xFF.
    itq.offset = -1;
    itq.quality = 192;
    itq.integer = 5;
    auto dtq = make(blk::kDiscreteTQ);
    // 300 is 0x012C and needs both bytes, sent as 0x2C, 0x01.
    dtq.offset = 300;
    dtq.quality = 0;
    auto stq = make(blk::kStringTQ);
    stq.text = "x";
    const Case cases[] = {
        {s, B({1, 0, 0, 0, 1, 2, 0, 'a', 'b', 0})},
        {r, B({1, 0, 0, 0, 3, 0, 0, 0x80, 0x3F})},
        {d, B({1, 0, 0, 0, 0x84})},
        {tb, B({0, 0, 0, 0, 0x10, 8, 7, 6, 5, 4, 3, 2, 1})},
        {itq, B({1, 0, 0, 0, 0x12, 0xFF, 0xFF, 192, 0, 5, 0, 0, 0})},
        {dtq, B({1, 0, 0, 0, 0x14, 0x2C, 0x01, 0, 0})},
        {stq, B({1, 0, 0, 0, 0x11, 0, 0, 0, 0, 1, 0, 'x', 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blk::ValueBytes(c.v), c.bytes);
        // The length passed is that of the uncut text, which equals the written length here
        // because the samples stay far below 255 characters.
        EXPECT_EQ(blk::ValueSize(c.v.type, c.v.text.size()), c.bytes.size());
    }
}

// Builds a block and walks it again, so the writer and the reader are tested against each other
// rather than against fixed bytes.
TEST(BlockedFormat, TheWalkReadsEveryRecordAndStopsAtTheEnd) {
    blk::BlockBuilder b(0, 0xC001, 8192);
    b.Append(blk::kAdvise, blk::AdviseNewBytes(42, "DB1,DW0"));
    b.Append(blk::kAdvise, blk::HandleBytes(0x1234));
    b.Append(blk::kUnadvise, blk::HandleBytes(0x1234));
    blk::ValueEntry v;
    v.handle = 0x1234;
    v.type = blk::kString;
    v.text = "text";
    b.Append(blk::kPoke, blk::ValueBytes(v));
    b.Append(blk::kAck, blk::HandleBytes(9));
    auto walk = blk::WalkBlock(b.Finish());
    EXPECT_EQ(walk.end, blk::WalkEnd::End);
    // Five entries were added but only four records result, since the two advises share one.
    ASSERT_EQ(walk.records.size(), 4u);
    ASSERT_EQ(walk.records[0].entries.size(), 2u);
    // The first advise is for a new item and brings its client id and name; the second names a
    // known handle and has nothing else.
    EXPECT_EQ(walk.records[0].entries[0].handle, blk::kNewItemHandle);
    EXPECT_EQ(walk.records[0].entries[0].clientId, 42u);
    EXPECT_EQ(walk.records[0].entries[0].name, "DB1,DW0");
    EXPECT_EQ(walk.records[0].entries[1].handle, 0x1234u);
    EXPECT_EQ(walk.records[2].entries[0].value.text, "text");
    EXPECT_EQ(walk.records[3].entries[0].handle, 9u);
}

// Every case is cut or falsified in one place. The expected count of whole records shows that
// those completed before the fault are kept and the faulty one is left out.
TEST(BlockedFormat, ALyingBlockStopsTheWalkInsideItsRealSize) {
    // The length field is 0 on purpose of the layout alone: the walk still reads the records, as
    // it goes by the real size.
    const Bytes header = B({0, 0, 1, 0xC0, 0, 0, 0, 0});
    struct Case {
        const char* what;
        Bytes records;
        blk::WalkEnd end;
        std::size_t whole;
    };
    const Case cases[] = {
        {"truncated entry", B({2, 1, 0, 0x34, 0x12}), blk::WalkEnd::Truncated, 0},
        {"name past the end", B({1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 200, 0, 'a', 'b', 0}),
         blk::WalkEnd::Truncated, 0},
        {"count past the end", B({4, 0xFF, 0xFF, 1, 0, 0, 0}), blk::WalkEnd::Truncated, 0},
        {"no end record", B({4, 1, 0, 1, 0, 0, 0}), blk::WalkEnd::NoEnd, 1},
        {"unknown code", B({4, 1, 0, 1, 0, 0, 0, 7, 0, 0, 9, 0, 0}), blk::WalkEnd::UnknownCode, 1},
        {"poke of an unknown value type", B({3, 1, 0, 1, 0, 0, 0, 0x55, 9, 0, 0}), blk::WalkEnd::Truncated,
         0},
        {"record header cut", B({4, 1}), blk::WalkEnd::Truncated, 0},
    };
    for (const auto& c : cases) {
        // The count 0xFFFF is refused before any entry is read, as 4 bytes left admit 2 at most;
        // the name of 200 characters fails against the 3 bytes that remain.
        auto walk = blk::WalkBlock(Cat(header, c.records));
        EXPECT_EQ(walk.end, c.end) << c.what;
        EXPECT_EQ(walk.records.size(), c.whole) << c.what;
    }
    // Three bytes are less than the 8-byte header, so the walk ends before it reads anything.
    EXPECT_EQ(blk::WalkBlock(B({0, 0, 1})).end, blk::WalkEnd::Truncated);
    // Code 7 lies between the data and new-item codes; the walk reports it so that the caller can
    // tell which code stopped it.
    EXPECT_EQ(blk::WalkBlock(Cat(header, B({7, 0, 0}))).unknownCode, 7);
}
