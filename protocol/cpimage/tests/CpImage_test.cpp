// The CP image container: layout of a new image, blocks and records, checksums, the walk over damaged
// blocks and the image file.
#include "protocol/cpimage/CpImage.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace cpimage;
using platform::bytes::le16At;
using platform::bytes::le32At;

namespace {

// System block 1 data as ready-made sub-records: a station record (tag 17, 9 data bytes).
Bytes stationRecords() {
    // The length byte counts the whole sub-record: tag, length byte and 9 data bytes make 11. The
    // MAC is written as six raw bytes here, while the header carries it as text.
    Bytes d{kTagStation, 11, 0x02, 0xA0, 0xB4, 0x00, 0x00, 0x01, 0, 0, 1};
    return d;
}

Bytes header() {
    // The MAC goes in as a pointer because it is optional (a serial image passes nullptr), so the
    // string has to outlive the call.
    const std::string mac = "02A0B4000001";
    return MakeImageHeader({"V1.0", "Station", "01.01.2000", "0", &mac});
}

// The buffer has the Ethernet size whatever `size` is, so a serial image sits in a larger buffer.
// The checks are EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used in
// a function that returns an image.
CpImage newImage(std::size_t size = kEthernetImageSize) {
    CpImage img;
    EXPECT_EQ(img.AllocImage(kEthernetImageSize), kStatusOk);
    img.InvalidateImage();
    EXPECT_EQ(img.InitImage(size, header(), stationRecords()), kStatusOk);
    return img;
}

std::uint16_t word(const CpImage& img, std::size_t off) {
    // The result is dereferenced unchecked, so both bytes at `off` must lie inside the buffer.
    return *le16At(img.buffer(), off);
}

void writeFile(const std::filesystem::path& p, const Bytes& b) {
    // Binary mode keeps 0x0A bytes from being translated on Windows. Opening truncates the file,
    // so one path can serve several cases, and the stream is flushed and closed when the function
    // returns.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace

TEST(CpImage, NewImageHasHeaderDirectoryAndFreePageMarks) {
    CpImage img = newImage();
    ByteSpan b = img.buffer();
    EXPECT_EQ(*le32At(b, kValidityOffset), kImageValid);
    EXPECT_EQ(b[196], 2);
    // System block 1 starts at 1024 and takes one page of 256 bytes, which gives 1280. The next
    // block would start there, so the free pointer has the same value.
    EXPECT_EQ(word(img, kUsedLengthOffset), 1280);
    EXPECT_EQ(word(img, kFreePointerOffset), 1280);
    for (std::size_t i = 199; i < 256; ++i)
        ASSERT_EQ(b[i], 0xFF) << i;
    // Eight 16-byte entries from 256 to 383, each 8 blanks followed by 8 bytes of 0xFF.
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 8; ++j)
            EXPECT_EQ(b[256 + 16 * i + j], ' ');
        for (std::size_t j = 8; j < 16; ++j)
            EXPECT_EQ(b[256 + 16 * i + j], 0xFF);
    }
    // The entry of block n is a 16-bit word at base + 2 * n holding the offset of the block in the
    // image; 0xFFFF means there is no such block.
    EXPECT_EQ(word(img, kSystemDirectoryBase + 2), 1024);   // system block 1
    EXPECT_EQ(word(img, kSystemDirectoryBase + 4), 0xFFFF); // no system block 2
    EXPECT_EQ(word(img, kConnectionDirectoryBase + 2), 0xFFFF);
    for (std::size_t i = 768; i < 1024; ++i)
        ASSERT_EQ(b[i], 0) << i;
    // Unused pages carry the free-page mark; the last page (65280) links to nothing.
    EXPECT_EQ(b[1280], 0xFF);
    EXPECT_EQ(b[1281], 0x00);
    // Bytes 2 and 3 of a free page hold the offset of the next free page, so the chain runs 1280,
    // 1536 and so on to 65280, where the link 0 ends it.
    EXPECT_EQ(word(img, 1282), 1536);
    EXPECT_EQ(word(img, 65280 + 2), 0);
    EXPECT_EQ(word(img, 65024 + 2), 65280);
    // System block 1: head, the station record, the end record.
    EXPECT_EQ(b[1024], kBlockSystem);
    EXPECT_EQ(b[1025], 6);
    EXPECT_EQ(b[1026], 1);
    // The length word counts the 6 head bytes and the 11 bytes of the station record, but not the
    // end record, which follows at 1024 + 17.
    EXPECT_EQ(word(img, 1028), 6 + 11);
    EXPECT_EQ(b[1024 + 17], kTagEnd);
    EXPECT_EQ(b[1024 + 18], 2);
    // Byte 3 of the block head is chosen so that head and records add up to 0 modulo 256. The end
    // record stays outside the sum, hence 17 bytes and not 19.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 17; ++i)
        sum = static_cast<std::uint8_t>(sum + b[1024 + i]);
    EXPECT_EQ(sum, 0);
}

TEST(CpImage, HeaderTextsStandWhereTheCpExpectsThem) {
    const std::string mac = "02A0B40000"; // 10 characters: followed by a zero byte
    // Texts that are too long are cut to the width of their field: the version to 8 characters,
    // the station name to 19, the date to 8, which turns 01.01.2000 into 01.01.20.
    Bytes h = MakeImageHeader({"Version12", "A station name longer than 19", "01.01.2000", "16", &mac});
    ASSERT_EQ(h.size(), kHeaderSize);
    auto at = [&](std::size_t off, std::size_t n) {
        return std::string(h.begin() + off, h.begin() + off + n);
    };
    EXPECT_EQ(at(0, 2), "pp");
    EXPECT_EQ(h[2], 0xC1);
    EXPECT_EQ(h[4], 0x0C);
    EXPECT_EQ(h[8], 0x00);
    EXPECT_EQ(h[9], 0x60);
    EXPECT_EQ(at(10, 7), "EPROM  ");
    EXPECT_EQ(h[17], 0);
    EXPECT_EQ(at(18, 5), "64KB\r");
    EXPECT_EQ(at(23, 9), "CP143   \r");
    EXPECT_EQ(at(32, 9), "Version1\r");
    EXPECT_EQ(at(41, 20), "A station name long\r");
    EXPECT_EQ(at(61, 9), "01.01.20\r");
    EXPECT_EQ(at(70, 13), "            \r");
    // The MAC text has 12 places, 83 to 94. Ten characters end at 92, a zero byte follows at 93, a
    // blank fills 94 and the CR keeps its place at 95.
    EXPECT_EQ(at(83, 10), "02A0B40000");
    EXPECT_EQ(h[93], 0);
    EXPECT_EQ(h[94], ' ');
    EXPECT_EQ(h[95], '\r');
    EXPECT_EQ(at(96, 17), "12345\rabcdefgh\r \r");
    EXPECT_EQ(at(113, 4), " 16\r");
    EXPECT_EQ(h[117], 3);
    // These blanks run from 118 to 191 and end right before byte 192, which belongs to the
    // validity word.
    EXPECT_EQ(at(118, 74), std::string(74, ' '));

    // Serial images have no MAC text; a short date is followed by one zero byte.
    Bytes s = MakeImageHeader({"V", "S", "1.1.00", "0", nullptr});
    // A missing MAC is laid out like an empty text: the zero byte comes first and blanks fill the
    // rest. The date below follows the same pattern, with 6 characters, a zero at 67 and blanks
    // from 68.
    EXPECT_EQ(s[83], 0);
    EXPECT_EQ(std::string(s.begin() + 84, s.begin() + 96), std::string(12, ' '));
    EXPECT_EQ(std::string(s.begin() + 61, s.begin() + 67), "1.1.00");
    EXPECT_EQ(s[67], 0);
    EXPECT_EQ(s[68], ' ');
}

TEST(CpImage, EachBlockTakesWholePagesAndTheUsedLengthFollows) {
    CpImage img = newImage();
    // Even a block with nothing but its head and end record, 8 bytes in all, takes a full page, so
    // the used length goes from 1280 to 1536.
    img.AddEndRecord(img.NewBlock(kBlockSystem, 4, {}));
    EXPECT_EQ(word(img, kUsedLengthOffset), 1536);
    for (int n = 1; n <= 3; ++n) {
        RecordCursor c = img.NewBlock(kBlockTcp, n, {});
        ASSERT_FALSE(c.empty());
        // Head 6, record 2 + 76 and end record 2 make 86 bytes, so each connection fits one page
        // and three of them add 768.
        img.AddRecord(kTagConnectionHead, Bytes(76, 1), c);
        img.AddEndRecord(c);
    }
    EXPECT_EQ(word(img, kUsedLengthOffset), 1536 + 3 * 256);
    EXPECT_EQ(img.usedBytes().size(), 1536u + 3 * 256);

    // A serial image without connections.
    CpImage serial = newImage(kSerialImageSize);
    EXPECT_EQ(word(serial, kUsedLengthOffset), 1280);
    // The page chain ends at 3840 although the buffer goes on behind it: the size given to
    // InitImage sets the end, not the size of the buffer.
    EXPECT_EQ(word(serial, 3840 + 2), 0);
}

TEST(CpImage, ConnectionNumbersRunFrom1To127) {
    CpImage img = newImage();
    // The upper limit depends on the kind: 127 for connections, 63 for system blocks. Number 0 is
    // refused, and so are 5 and 200, which are not block kinds.
    struct Case {
        std::uint8_t kind;
        int number;
        bool created;
    } cases[] = {{kBlockH1, 127, true},    {kBlockH1, 128, false},    {kBlockTcp, 0, false},
                 {kBlockSystem, 63, true}, {kBlockSystem, 64, false}, {5, 1, false},
                 {200, 1, false}};
    for (const Case& c : cases) {
        RecordCursor b = img.NewBlock(c.kind, c.number, {});
        EXPECT_EQ(!b.empty(), c.created) << int(c.kind) << "/" << c.number;
        // This also runs with the empty cursor of a refused block. The lookup of connection 127
        // after the loop shows that such calls leave the existing blocks intact.
        img.AddEndRecord(b);
    }
    RecordCursor found = img.FindBlock(kConnectionDirectory, 127);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.tag, kBlockH1);
    EXPECT_TRUE(img.FindBlock(kConnectionDirectory, 128).empty());
}

TEST(CpImage, LongRecordsFrom254BytesKeepTheChecksum) {
    CpImage img = newImage();
    // A record that would pass the page reserved for the block is refused.
    RecordCursor small = img.NewBlock(kBlockSystem, 2, {});
    // Created without data, the block has one page. Head 6 and record 2 + 253 come to 261 bytes,
    // more than 256, so nothing is added and the search for tag 40 below ends with an empty
    // cursor.
    img.AddRecord(40, Bytes(253, 0x37), small);
    img.AddEndRecord(small);
    RecordCursor c = img.FindBlock(kSystemDirectory, 2);
    img.FindRecord(40, c);
    EXPECT_TRUE(c.empty());

    // Records of 253 and 254 data bytes handed in with the block: short form with length byte 255, long
    // form with the 32-bit total 260.
    platform::bytes::Writer d;
    // The length byte includes tag and length byte, so 253 data bytes give 255, the largest short
    // record. With 254 it would have to hold 256, so the long form puts 0 there and a 32-bit total
    // behind it: 2 + 4 + 254 = 260.
    d.u8(40).u8(255).raw(Bytes(253, 0x37));
    d.u8(41).u8(0).le32(260).raw(Bytes(254, 0x9A));
    // Data handed in here counts when pages are reserved: 6 + 255 + 260 = 521 bytes need three
    // pages. That leaves room for record 42 and the end record, unlike in the block above.
    RecordCursor big = img.NewBlock(kBlockSystem, 3, d.bytes());
    ASSERT_FALSE(big.empty());
    img.AddRecord(42, Bytes(3, 0x11), big);
    img.AddEndRecord(big);
    c = img.FindBlock(kSystemDirectory, 3);
    ASSERT_FALSE(c.empty());
    // The searches run on copies so that `c` stays on the block head, where the checksum walk at
    // the end has to start.
    RecordCursor shortForm = c;
    img.FindRecord(40, shortForm);
    ASSERT_FALSE(shortForm.empty());
    EXPECT_EQ(shortForm.length, 253);
    RecordCursor longForm = c;
    img.FindRecord(41, longForm);
    ASSERT_FALSE(longForm.empty());
    EXPECT_EQ(longForm.length, 254);
    EXPECT_EQ(img.data(longForm)[253], 0x9A);
    img.NextRecord(longForm);
    EXPECT_EQ(longForm.tag, 42);
    // Starting from 1 shows that chainSum sets the sum itself: if it left the variable alone or
    // added to it, the result would not be 0.
    std::uint8_t sum = 1;
    EXPECT_TRUE(img.walker().chainSum(c.record, sum));
    EXPECT_EQ(sum, 0);
}

TEST(CpImage, DamagedBlocksAreInvisibleAndTheWalkGoesOn) {
    CpImage img = newImage();
    for (int n = 1; n <= 3; ++n) {
        RecordCursor c = img.NewBlock(kBlockTcp, n, {});
        img.AddRecord(kTagConnectionHead, Bytes(76, static_cast<std::uint8_t>(n)), c);
        img.AddEndRecord(c);
    }
    Bytes bytes(img.buffer().begin(), img.buffer().end());
    // Connection n stands at 1280 + 256 * (n - 1) here, because the blocks were created in order
    // behind system block 1. One flipped bit in byte 3 is enough to spoil the sum.
    bytes[1280 + 256 + 3] ^= 1; // checksum of connection block 2
    ImageWalker w(bytes);
    EXPECT_FALSE(w.FindBlock(kConnectionDirectory, 1).empty());
    EXPECT_TRUE(w.FindBlock(kConnectionDirectory, 2).empty());
    RecordCursor c;
    // FindBlock gives an empty cursor in both cases; only blockAt tells a damaged block from one
    // that does not exist.
    EXPECT_EQ(w.blockAt(kConnectionDirectory, 2, c), BlockState::Damaged);
    EXPECT_EQ(w.blockAt(kConnectionDirectory, 9, c), BlockState::Absent);

    // `number` is the last number tried plus one, and 0 once the walk is over. An empty cursor
    // alone does not mean the end: for damaged block 2 the cursor is empty while `number` moves on
    // to 3. A loop therefore has to test the number.
    int number = 0;
    EXPECT_FALSE(w.NextBlock(kConnectionDirectory, number).empty());
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(w.NextBlock(kConnectionDirectory, number).empty());
    EXPECT_EQ(number, 3); // a bad checksum keeps the number
    EXPECT_FALSE(w.NextBlock(kConnectionDirectory, number).empty());
    EXPECT_TRUE(w.NextBlock(kConnectionDirectory, number).empty());
    EXPECT_EQ(number, 0);

    // A wrong kind ends the walk.
    bytes[1280 + 256 + 3] ^= 1;
    // Byte 0 of the block head is its kind. The checksum no longer fits either, yet the walk ends
    // with 0 instead of going on to 3, so the kind is judged before the sum and block 3 is not
    // reached.
    bytes[1280 + 256] = 77;
    ImageWalker w2(bytes);
    number = 2;
    EXPECT_TRUE(w2.NextBlock(kConnectionDirectory, number).empty());
    EXPECT_EQ(number, 0);
    // The data server's reader does not take serial blocks.
    bytes[1280 + 256] = kBlockSerial;
    // The checksum takes up the difference between the two kinds, so the sum stays 0 and only the
    // walker's second argument decides whether the block is seen.
    bytes[1280 + 256 + 3] = static_cast<std::uint8_t>(bytes[1280 + 256 + 3] + kBlockTcp - kBlockSerial);
    EXPECT_FALSE(ImageWalker(bytes).FindBlock(kConnectionDirectory, 2).empty());
    EXPECT_TRUE(ImageWalker(bytes, false).FindBlock(kConnectionDirectory, 2).empty());
}

TEST(CpImage, RecordWalkStopsAtTheEndRecord) {
    CpImage img = newImage();
    RecordCursor b = img.NewBlock(kBlockH1, 1, {});
    img.AddRecord(kTagConnectionHead, Bytes(65, 0), b);
    img.AddRecord(kTagJobS, Bytes(16, 1), b);
    img.AddRecord(kTagJobS, Bytes(16, 2), b);
    img.AddEndRecord(b);

    RecordCursor c = img.FindBlock(kConnectionDirectory, 1);
    // FindBlock leaves the cursor on the block head; one step is needed to reach the first record.
    img.NextRecord(c);
    ASSERT_EQ(c.tag, kTagConnectionHead);
    const std::size_t head = c.record;
    img.FindRecord(kTagConnectionHead, c); // already there: does not move
    EXPECT_EQ(c.record, head);
    // The search begins with the record the cursor stands on. Repeating it would stay on this job
    // record, so the second one with the same tag is reached by NextRecord.
    img.FindRecord(kTagJobS, c);
    EXPECT_EQ(img.data(c)[0], 1);
    img.NextRecord(c);
    EXPECT_EQ(img.data(c)[0], 2);
    // The end record is still delivered, with its own tag. Only the step after it empties the
    // cursor and sets the length to -1.
    img.NextRecord(c);
    EXPECT_EQ(c.tag, kTagEnd);
    img.NextRecord(c);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.length, -1);
    // An emptied cursor has no position to go on from, so the next search starts again at the
    // block.
    c = img.FindBlock(kConnectionDirectory, 1);
    img.FindRecord(kTagJobV, c);
    EXPECT_TRUE(c.empty());
}

TEST(CpImage, ContinuationRecordsAreFollowedButNeverInACircle) {
    CpImage img = newImage();
    Bytes bytes(img.buffer().begin(), img.buffer().end());
    // A block at 2048 whose head is followed by a continuation to 3000, where a record and the end
    // record stand. The continuation is not summed.
    platform::bytes::Writer w(std::move(bytes));
    w.putLe16(kConnectionDirectoryBase + 2, 2048);
    // Kind, head length, block number, checksum (0 for now) and the length word 6 + 5, which
    // covers the head and the 5-byte record at 3000 but not the continuation.
    const std::uint8_t head[] = {kBlockTcp, 6, 1, 0, 6 + 5, 0};
    for (std::size_t i = 0; i < 6; ++i)
        w.putU8(2048 + i, head[i]);
    w.putU8(2054, kTagContinuation);
    w.putU8(2055, 0x33);
    w.putLe16(2056, 3000);
    // A 5-byte record with the data 7, 8, 9, followed by the end record (tag and length 2).
    const std::uint8_t rec[] = {kTagConnectionHead, 5, 7, 8, 9, kTagEnd, 2};
    for (std::size_t i = 0; i < sizeof rec; ++i)
        w.putU8(3000 + i, rec[i]);
    std::uint8_t sum = 0;
    for (std::uint8_t v : head)
        sum = static_cast<std::uint8_t>(sum + v);
    for (std::size_t i = 0; i < 5; ++i)
        sum = static_cast<std::uint8_t>(sum + rec[i]);
    // The checksum byte was 0 while adding up, so storing the negative sum brings the total to 0
    // modulo 256. The bytes of the continuation and of the end record were left out.
    w.putU8(2048 + 3, static_cast<std::uint8_t>(-sum));
    Bytes image = w.take();

    ImageWalker walker(image);
    RecordCursor c = walker.FindBlock(kConnectionDirectory, 1);
    ASSERT_FALSE(c.empty());
    // One step from the block head lands on the record at 3000: the continuation is passed over
    // and never shows up as a record of its own.
    walker.NextRecord(c);
    ASSERT_EQ(c.tag, kTagConnectionHead);
    EXPECT_EQ(c.record, 3000u);
    EXPECT_EQ(walker.data(c)[2], 9);

    // The continuation pointing back at itself: the block is damaged, not an endless walk.
    platform::bytes::Writer loop(image);
    // Bytes 2 and 3 of the continuation hold its target, so it now leads from 2054 to 2054. Both
    // the block lookup and the direct recordAt must give up with an empty cursor.
    loop.putLe16(2056, 2054);
    Bytes looped = loop.take();
    EXPECT_TRUE(ImageWalker(looped).FindBlock(kConnectionDirectory, 1).empty());
    RecordCursor r = ImageWalker(looped).recordAt(2054);
    EXPECT_TRUE(r.empty());
}

TEST(CpImage, StatusOtherThanOkHidesEveryBlock) {
    CpImage img = newImage();
    img.InvalidateImage();
    EXPECT_EQ(img.status(), kStatusUnderConstruction);
    EXPECT_EQ(*le32At(img.buffer(), kValidityOffset), kImageUnderConstruction);
    EXPECT_TRUE(img.FindBlock(kSystemDirectory, 1).empty());
    // System block 1 is still in the buffer, but with this status the walk reports its end at once
    // by setting the number to 0.
    int number = 1;
    EXPECT_TRUE(img.NextBlock(kSystemDirectory, number).empty());
    EXPECT_EQ(number, 0);
    EXPECT_EQ(img.ValidateImage(), kStatusInvalid);
}

TEST(CpImage, ImageFilesAreReadAndValidated) {
    platform::fs::TempDir dir("cpimage");
    CpImage img = newImage();
    // The extra block brings the used length to 1536, which is also the file size: the free pages
    // behind it are not written.
    img.AddEndRecord(img.NewBlock(kBlockSystem, 4, {}));
    const auto file = dir.path() / "station.tpx";
    ASSERT_EQ(img.WriteImageFile(file), kStatusOk);
    EXPECT_EQ(std::filesystem::file_size(file), 1536u);

    CpImage back;
    ASSERT_EQ(back.ReadImageFile(file, kEthernetImageSize), kStatusOk);
    // Reading checks only the size of the file; the validity word and system block 1 are checked
    // in this separate step.
    EXPECT_EQ(back.ValidateImage(), kStatusOk);
    EXPECT_FALSE(back.FindBlock(kSystemDirectory, 4).empty());

    Bytes good(img.usedBytes().begin(), img.usedBytes().end());
    struct Case {
        const char* what;
        Bytes bytes;
        int read;
        int validate;
    };
    Bytes wrongWord = good;
    wrongWord[192] = 0;
    Bytes noStation = good;
    // With the checksum adjusted the block itself stays intact, so the status can only come from
    // the missing station record.
    noStation[1024 + 6] = 18;                                                 // tag 17 becomes 18 ...
    noStation[1024 + 3] = static_cast<std::uint8_t>(noStation[1024 + 3] - 1); // ... checksum kept
    Bytes noBlock = good;
    // Bytes 386 and 387 are the directory entry of system block 1. An offset of 0 counts as no
    // block, just like 0xFFFF.
    noBlock[386] = 0;
    noBlock[387] = 0;
    // A file may fill the buffer completely. The zeros behind the used length replace the
    // free-page marks, and validation still accepts the image.
    Bytes exact(kEthernetImageSize, 0);
    std::copy(good.begin(), good.end(), exact.begin());
    const Case cases[] = {
        {"1023 bytes", Bytes(1023, 0), kStatusBadFileSize, 0},
        {"longer than the buffer", Bytes(kEthernetImageSize + 1, 0), kStatusBadFileSize, 0},
        {"exactly the buffer", exact, kStatusOk, kStatusOk},
        {"wrong validity word", wrongWord, kStatusOk, kStatusInvalid},
        {"no sub-record 17", noStation, kStatusOk, kStatusNoSystemBlock},
        {"no system block 1", noBlock, kStatusOk, kStatusNoSystemBlock},
    };
    for (const Case& c : cases) {
        writeFile(file, c.bytes);
        CpImage r;
        EXPECT_EQ(r.ReadImageFile(file, kEthernetImageSize), c.read) << c.what;
        // The `validate` column has no meaning for files that were refused on reading.
        if (c.read == kStatusOk) {
            EXPECT_EQ(r.ValidateImage(), c.validate) << c.what;
        }
    }
    CpImage none;
    EXPECT_EQ(none.ReadImageFile(dir.path() / "missing.tpx", kEthernetImageSize), kStatusCannotOpen);
    EXPECT_EQ(img.WriteImageFile(dir.path() / "no" / "such" / "dir.tpx"), kStatusCannotOpen);
}

TEST(CpImage, StatusesMapToExportResults) {
    // Statuses 254 down to 250 map to 255 minus the status, so 252 gives 3; the two negative ones
    // share result 10.
    const std::pair<int, int> cases[] = {{0, 0},   {254, 1}, {253, 2}, {252, 3},
                                         {251, 4}, {250, 5}, {-2, 10}, {-4, 10}};
    for (auto [status, result] : cases)
        EXPECT_EQ(MapImageStatus(status), result) << status;
}
