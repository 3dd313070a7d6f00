/*
 * Builds, reads, checks and saves a binary image made of numbered blocks, each a chain of tagged
 * records reached through a directory of 16-bit offsets. ImageWalker reads a byte span without
 * changing it and hands out cursors that step from record to record; CpImage owns the buffer,
 * allocates and fills blocks, and lends its walker for lookups. CpImage lookups and AddRecord work
 * only while the status is kStatusOk. Building runs AllocImage, InitImage, then NewBlock and
 * AddRecord; loading runs ReadImageFile or ReadImageBytes, then ValidateImage, which sets the
 * status and the allocation bounds.
 */
#include "protocol/cpimage/CpImage.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>

namespace cpimage {

using platform::bytes::le16At;
using platform::bytes::le32At;
using platform::bytes::u8At;

// The count includes slot 0, which directoryEntry and NewBlock refuse, so the usable numbers are 1
// to 63 and 1 to 127. An unknown directory has 0 entries, which makes every number in it out of
// range.
int directoryEntries(int directoryIndex) {
    switch (directoryIndex) {
    case kSystemDirectory:
        return 64;
    case kConnectionDirectory:
        return 128;
    default:
        return 0;
    }
}

std::size_t directoryBase(int directoryIndex) {
    switch (directoryIndex) {
    case kSystemDirectory:
        return kSystemDirectoryBase;
    case kConnectionDirectory:
        return kConnectionDirectoryBase;
    default:
        return 0;
    }
}

bool isConnectionKind(std::uint8_t kind) {
    return kind == kBlockH1 || kind == kBlockTcp || kind == kBlockSerial || kind == kBlockIcp;
}

// The connection kinds share one directory and therefore one range of numbers. Any other kind
// serves as its own directory index, and NewBlock rejects the result when it reaches
// kDirectoryCount.
int directoryIndexOfKind(std::uint8_t kind) {
    return isConnectionKind(kind) ? kConnectionDirectory : kind;
}

// Statuses without a case here, such as kStatusBadFileSize or kStatusShortRead, come out as 10.
int MapImageStatus(int status) {
    switch (status) {
    case kStatusOk:
        return 0;
    case kStatusInvalid:
        return 1;
    case kStatusNoSystemBlock:
        return 2;
    case kStatusNoMemory:
        return 3;
    case kStatusUnderConstruction:
        return 4;
    case kStatusCannotOpen:
        return 5;
    default:
        return 10;
    }
}

// ---------------------------------------------------------------------------------------------------
// ImageWalker

std::uint32_t ImageWalker::validityWord() const {
    return le32At(image_, kValidityOffset).value_or(0);
}

std::uint16_t ImageWalker::usedLength() const {
    return le16At(image_, kUsedLengthOffset).value_or(0);
}

// Returns the block's offset in the image, or 0 for a number out of range or an entry past the end
// of the image. Number 3, for example, is read from the directory base plus 6.
std::uint16_t ImageWalker::directoryEntry(int directoryIndex, int number) const {
    if (number <= 0 || number >= directoryEntries(directoryIndex)) return 0;
    return le16At(image_, directoryBase(directoryIndex) + 2 * static_cast<std::size_t>(number)).value_or(0);
}

ByteSpan ImageWalker::header() const {
    return image_.first(std::min(image_.size(), kHeaderSize));
}

// Serial blocks count as known only when the walker has serial_ set; otherwise blockAt reports
// them as damaged.
bool ImageWalker::knownKind(std::uint8_t kind) const {
    return kind == kBlockSystem || kind == kBlockH1 || kind == kBlockTcp || kind == kBlockIcp ||
           (serial_ && kind == kBlockSerial);
}

// Decodes the record at an offset, following continuations first, so a returned cursor never
// stands on a continuation tag. An empty cursor means the record does not fit in the image or the
// hop limit was passed. The caller passes in the hops used so far, which keeps the limit in force
// across a whole chain rather than per record.
RecordCursor ImageWalker::recordAt(std::size_t offset, int hops) const {
    const std::size_t size = image_.size();
    while (true) {
        if (offset >= size || size - offset < 2) return {};
        const std::uint8_t tag = image_[offset];
        if (tag == kTagContinuation) {
            // A continuation holds the 16-bit image offset of the next record in its bytes 2 and
            // 3. Counting hops ends a continuation that points back to itself.
            auto next = le16At(image_, offset + 2);
            if (!next || ++hops > kMaxChainHops) return {};
            offset = *next;
            continue;
        }
        RecordCursor c;
        c.tag = tag;
        c.record = offset;
        c.hops = hops;
        // The end record carries no data, and its second byte is not checked.
        if (tag == kTagEnd) {
            c.data = offset + 2;
            c.length = 0;
            return c;
        }
        const std::uint8_t lengthByte = image_[offset + 1];
        // A zero length byte marks the long form: a 32-bit total follows that includes the 6 bytes
        // of tag, zero and total. A total of 306 gives 300 data bytes starting at offset + 6.
        if (lengthByte == 0) {
            auto total = le32At(image_, offset + 2);
            if (!total || *total < 6 || *total > size - offset) return {};
            c.data = offset + 6;
            c.length = static_cast<std::int32_t>(*total - 6);
        } else {
            // The short form counts its own 2 bytes, so a length byte of 10 means 8 data bytes,
            // and 255 gives the maximum of 253.
            if (lengthByte < 2 || lengthByte > size - offset) return {};
            c.data = offset + 2;
            c.length = lengthByte - 2;
        }
        return c;
    }
}

// Adds up the bytes of each record from the block head to the end record, modulo 256. The end
// record and the continuations are left out of the sum. Returns false if the chain breaks off
// before an end record.
bool ImageWalker::chainSum(std::size_t blockOffset, std::uint8_t& sum) const {
    sum = 0;
    // A chain that sums more bytes than the image holds has looped through its continuations.
    std::size_t visited = 0;
    RecordCursor c = recordAt(blockOffset);
    while (!c.empty() && c.tag != kTagEnd) {
        const std::size_t full = c.data + static_cast<std::size_t>(c.length) - c.record;
        visited += full;
        if (visited > image_.size()) return false;
        for (std::size_t i = 0; i < full; ++i)
            sum = static_cast<std::uint8_t>(sum + image_[c.record + i]);
        c = recordAt(c.data + static_cast<std::size_t>(c.length), c.hops);
    }
    return !c.empty();
}

// Tells an unused directory slot (0 or 0xFFFF) from a block that is there but unreadable. The
// cursor is filled only for Present and then stands on the block head, which is itself laid out as
// a record with the kind as its tag.
BlockState ImageWalker::blockAt(int directoryIndex, int number, RecordCursor& cursor) const {
    cursor.clear();
    const std::uint16_t entry = directoryEntry(directoryIndex, number);
    if (entry == 0 || entry == 0xFFFF) return BlockState::Absent;
    auto kind = u8At(image_, entry);
    auto headLength = u8At(image_, entry + 1u);
    if (!kind || !headLength || !knownKind(*kind) || *headLength != kBlockHeadLength)
        return BlockState::Damaged;
    std::uint8_t sum = 0;
    // The checksum byte in the head is chosen so that the whole chain sums to 0.
    if (!chainSum(entry, sum) || sum != 0) return BlockState::Damaged;
    cursor = recordAt(entry);
    return cursor.empty() ? BlockState::Damaged : BlockState::Present;
}

RecordCursor ImageWalker::FindBlock(int directoryIndex, int number) const {
    RecordCursor c;
    blockAt(directoryIndex, number, c);
    return c;
}

// Iterates over a directory: number is the slot to start from and comes back as the slot to try
// next, or 0 when the walk is over. If slot 5 is the next one in use, the caller gets its block
// and number 6. Passing the final 0 back in starts again from slot 1.
RecordCursor ImageWalker::NextBlock(int directoryIndex, int& number) const {
    const int count = directoryEntries(directoryIndex);
    if (number <= 0) number = 1;
    while (number < count) {
        const std::uint16_t entry = directoryEntry(directoryIndex, number);
        if (entry != 0 && entry != 0xFFFF) break;
        ++number;
    }
    if (number >= count) {
        number = 0;
        return {};
    }
    const std::uint16_t entry = directoryEntry(directoryIndex, number);
    auto kind = u8At(image_, entry);
    auto headLength = u8At(image_, entry + 1u);
    // A bad head ends the walk, whereas a block that fails only its checksum gives an empty cursor
    // with number already advanced. Callers must therefore test number, not the cursor, to know
    // when to stop.
    if (!kind || !headLength || !knownKind(*kind) || *headLength != kBlockHeadLength) {
        number = 0;
        return {};
    }
    RecordCursor c;
    const BlockState state = blockAt(directoryIndex, number, c);
    ++number;
    return state == BlockState::Present ? c : RecordCursor{};
}

// The current record is tested first, so to find a second record with the same tag, call
// NextRecord before searching again. Without a match the cursor ends up empty.
void ImageWalker::FindRecord(std::uint8_t tag, RecordCursor& cursor) const {
    while (!cursor.empty()) {
        if (cursor.tag == tag) return;
        if (cursor.tag == kTagEnd) {
            cursor.clear();
            return;
        }
        NextRecord(cursor);
    }
}

void ImageWalker::NextRecord(RecordCursor& cursor) const {
    if (cursor.empty() || cursor.tag == kTagEnd || cursor.length < 0) {
        cursor.clear();
        return;
    }
    // The new cursor comes from recordAt, which does not set blockEnd, so a cursor that has moved
    // on cannot be relied on for AddRecord.
    cursor = recordAt(cursor.data + static_cast<std::size_t>(cursor.length), cursor.hops);
}

ByteSpan ImageWalker::data(const RecordCursor& cursor) const {
    // The length is compared with what remains after the data offset, because adding the two could
    // wrap around.
    if (cursor.empty() || cursor.length <= 0 || cursor.data > image_.size() ||
        static_cast<std::size_t>(cursor.length) > image_.size() - cursor.data)
        return {};
    return image_.subspan(cursor.data, static_cast<std::size_t>(cursor.length));
}

// ---------------------------------------------------------------------------------------------------
// Header

Bytes MakeImageHeader(const HeaderTexts& t) {
    // Blanks fill every position not written below. The fields sit at fixed offsets, so changing a
    // width means moving what follows it.
    platform::bytes::Writer w(Bytes(kHeaderSize, ' '));
    auto text = [&w](std::size_t off, std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            w.putU8(off + i, static_cast<std::uint8_t>(s[i]));
    };
    // A text of at most `width` characters; a shorter one is followed by one zero byte.
    auto cut = [&](std::size_t off, std::string_view s, std::size_t width) {
        s = s.substr(0, width);
        text(off, s);
        if (s.size() < width) w.putU8(off + s.size(), 0);
    };
    // Cuts or pads to exactly the given width; with right set the blanks go in front, so "2" in
    // width 3 becomes two blanks and "2".
    auto padded = [](std::string_view s, std::size_t width, bool right) {
        std::string out(s.substr(0, width));
        out.insert(right ? out.begin() : out.end(), width - out.size(), ' ');
        return out;
    };
    text(0, "pp");
    w.putU8(2, 0xC1);
    w.putU8(3, 0x00);
    w.putU8(4, 0x0C);
    for (std::size_t i = 5; i < 8; ++i)
        w.putU8(i, 0);
    w.putLe16(8, 0x6000);
    text(10, "EPROM  ");
    w.putU8(17, 0);
    text(18, "64KB\r");
    text(23, "CP143   \r");
    text(32, padded(t.version, 8, false));
    w.putU8(40, '\r');
    text(41, padded(t.stationName, 19, false));
    w.putU8(60, '\r');
    cut(61, t.date, 8);
    w.putU8(69, '\r');
    w.putU8(82, '\r');
    if (t.mac) {
        cut(83, *t.mac, 12);
        w.putU8(95, '\r');
    } else {
        w.putU8(83, 0);
    }
    text(96, "12345\r");
    text(102, "abcdefgh\r");
    text(111, " \r");
    text(113, padded(t.tileBase, 3, true));
    w.putU8(116, '\r');
    w.putU8(117, 3);
    return w.take();
}

// ---------------------------------------------------------------------------------------------------
// CpImage

ByteSpan CpImage::usedBytes() const {
    // The used length is read from the image itself and may exceed the buffer, so it is capped
    // here; WriteImageFile returns an error in that case instead.
    const std::size_t used = std::min<std::size_t>(walker().usedLength(), size_);
    return buffer().first(used);
}

int CpImage::AllocImage(std::size_t size) {
    try {
        buf_ = platform::bytes::Writer(Bytes(size, 0));
    } catch (const std::bad_alloc&) {
        FreeImage();
        return kStatusNoMemory;
    }
    size_ = size;
    limit_ = size;
    // With free_ at 0, allocBlockSpace refuses every request until SetupDirectory has loaded the
    // free pointer.
    free_ = 0;
    return kStatusOk;
}

void CpImage::FreeImage() {
    buf_ = platform::bytes::Writer();
    size_ = limit_ = free_ = 0;
}

// Marks both the object and the stored validity word, so lookups stop at once and ValidateImage
// rejects the bytes if they are loaded later.
void CpImage::InvalidateImage() {
    status_ = kStatusUnderConstruction;
    if (size_ >= kValidityOffset + 4) buf_.putLe32(kValidityOffset, kImageUnderConstruction);
}

void CpImage::SetupDirectory(std::size_t limit) {
    free_ = le16At(buffer(), kFreePointerOffset).value_or(0);
    limit_ = std::min(limit, size_);
}

// Lays out an empty image in a buffer that must already be at least this large, then adds system
// block 1 with the given data. The data must be a run of encoded records, since readers walk it as
// such.
int CpImage::InitImage(std::size_t size, ByteSpan header, ByteSpan data) {
    if (size > buf_.size() || size < kFirstPage) {
        status_ = kStatusNoSystemBlock;
        return status_;
    }
    size_ = size;
    // Any directory entry within the 0xFF range reads as 0xFFFF, which counts as unused.
    for (std::size_t i = 0; i < size; ++i)
        buf_.putU8(i, i < 768 ? 0xFF : 0x00);
    for (std::size_t i = 0; i < kHeaderSize && i < header.size(); ++i)
        buf_.putU8(i, header[i]);
    buf_.putLe32(kValidityOffset, kImageValid);
    buf_.putU8(kFormatByteOffset, 2);
    buf_.putLe16(kFreePointerOffset, kFirstPage);
    buf_.putLe16(kUsedLengthOffset, kFirstPage);
    // The status must be good before the blocks are written, because AddRecord and FindBlock do
    // nothing otherwise. SetupDirectory in turn reads the free pointer stored just above.
    status_ = kStatusOk;
    SetupDirectory(size);
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 8; ++j)
            buf_.putU8(256 + 16 * i + j, ' ');
    // Free-page marks: 0xFF, 0x00 and the offset of the next page (0 on the last one).
    for (std::size_t page = kFirstPage; page + 4 <= size; page += kPageSize) {
        const std::size_t next = page + kPageSize;
        buf_.putU8(page, 0xFF);
        buf_.putU8(page + 1, 0x00);
        buf_.putLe16(page + 2, next >= size ? 0 : static_cast<std::uint16_t>(next));
    }
    RecordCursor block = NewBlock(kBlockSystem, 1, data);
    // A chain without an end record fails the checksum walk, so the read-back below depends on
    // this one.
    AddEndRecord(block);
    // Read the system block back as a reader would find it.
    RecordCursor check = FindBlock(kSystemDirectory, 1);
    FindRecord(kTagStation, check);
    if (check.empty()) status_ = kStatusNoSystemBlock;
    return status_;
}

// Takes whole pages from the free pointer upwards; space is never given back, even when the number
// already had a block. Everything is checked before the first write, so a refusal leaves the image
// unchanged. Offsets are stored in 16 bits, hence the 0xFFFF bound.
bool CpImage::allocBlockSpace(int directoryIndex, int number, std::size_t size, std::size_t& offset) {
    const std::size_t newFree = (free_ + size + kPageSize - 1) / kPageSize * kPageSize;
    if (free_ < kFirstPage || newFree > limit_ || newFree > 0xFFFF) return false;
    offset = free_;
    free_ = newFree;
    buf_.putLe16(kFreePointerOffset, static_cast<std::uint16_t>(free_));
    buf_.putLe16(kUsedLengthOffset, static_cast<std::uint16_t>(free_));
    buf_.putLe16(directoryBase(directoryIndex) + 2 * static_cast<std::size_t>(number),
                 static_cast<std::uint16_t>(offset));
    return true;
}

// Sums the block's stored length, skipping the checksum byte itself, and stores the negative. A
// sum of 0xF0 stores 0x10, and together they make 0 modulo 256. It must run again after any change
// to the block's bytes or length.
void CpImage::storeChecksum(std::size_t block) {
    const std::size_t length = le16At(buffer(), block + 4).value_or(0);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length && block + i < size_; ++i)
        if (i != 3) sum = static_cast<std::uint8_t>(sum + byte(block + i));
    buf_.putU8(block + 3, static_cast<std::uint8_t>(-sum));
}

// Returns a cursor on the new block's head, or an empty one if the kind, number or space does not
// allow it. This cursor carries blockEnd, which AddRecord needs in order to append.
RecordCursor CpImage::NewBlock(std::uint8_t kind, int number, ByteSpan data) {
    const int index = directoryIndexOfKind(kind);
    if (index >= kDirectoryCount || number <= 0 || number >= directoryEntries(index) || size_ == 0) return {};
    std::size_t offset = 0;
    // The 2 extra bytes keep room for the end record, which the stored block length does not
    // count.
    const std::size_t need = data.size() + kBlockHeadLength + 2;
    if (data.size() > 0xFFFF - kBlockHeadLength || !allocBlockSpace(index, number, need, offset)) return {};
    buf_.putU8(offset, kind);
    buf_.putU8(offset + 1, kBlockHeadLength);
    buf_.putU8(offset + 2, static_cast<std::uint8_t>(number));
    buf_.putU8(offset + 3, 0);
    buf_.putLe16(offset + 4, static_cast<std::uint16_t>(kBlockHeadLength + data.size()));
    for (std::size_t i = 0; i < data.size(); ++i)
        buf_.putU8(offset + kBlockHeadLength + i, data[i]);
    storeChecksum(offset);
    RecordCursor c = walker().recordAt(offset);
    c.blockEnd = offset + (need + kPageSize - 1) / kPageSize * kPageSize;
    return c;
}

// Appends at the end of the block's stored length. A record that does not fit is dropped without
// any signal to the caller.
void CpImage::AddRecord(std::uint8_t tag, ByteSpan data, const RecordCursor& block) {
    if (status_ != kStatusOk || block.empty() || block.blockEnd == 0) return;
    const std::size_t length = le16At(buffer(), block.record + 4).value_or(0);
    const std::size_t at = block.record + length;
    const std::size_t n = data.size();
    const std::size_t recordSize = n == 0 ? 2 : n <= 253 ? n + 2 : n + 6;
    // A record with data must leave 2 bytes behind it for the end record.
    const std::size_t withEnd = recordSize + (n == 0 ? 0 : 2);
    if (at + withEnd > block.blockEnd || at + withEnd > size_ || length + recordSize > 0xFFFF) return;
    buf_.putU8(at, tag);
    // An empty record is written but not added to the length or checksum, so the next AddRecord
    // overwrites it. This suits the end record, which chainSum does not sum either.
    if (n == 0) {
        buf_.putU8(at + 1, 2);
        return;
    }
    std::size_t dataAt = at + 2;
    // 253 data bytes give the largest length byte, 255; 254 bytes need the long form, with a total
    // of 260.
    if (n <= 253) {
        buf_.putU8(at + 1, static_cast<std::uint8_t>(n + 2));
    } else {
        buf_.putU8(at + 1, 0);
        buf_.putLe32(at + 2, static_cast<std::uint32_t>(n + 6));
        dataAt = at + 6;
    }
    for (std::size_t i = 0; i < n; ++i)
        buf_.putU8(dataAt + i, data[i]);
    buf_.putLe16(block.record + 4, static_cast<std::uint16_t>(length + recordSize));
    storeChecksum(block.record);
}

RecordCursor CpImage::FindBlock(int directoryIndex, int number) const {
    if (status_ != kStatusOk) return {};
    return walker().FindBlock(directoryIndex, number);
}

RecordCursor CpImage::NextBlock(int directoryIndex, int& number) const {
    if (status_ != kStatusOk) {
        number = 0;
        return {};
    }
    return walker().NextBlock(directoryIndex, number);
}

void CpImage::FindRecord(std::uint8_t tag, RecordCursor& cursor) const {
    if (status_ != kStatusOk) {
        cursor.clear();
        return;
    }
    walker().FindRecord(tag, cursor);
}

void CpImage::NextRecord(RecordCursor& cursor) const {
    if (status_ != kStatusOk) {
        cursor.clear();
        return;
    }
    walker().NextRecord(cursor);
}

Bytes CpImage::GetImageHeader() const {
    ByteSpan h = walker().header();
    return Bytes(h.begin(), h.end());
}

// Loads into a local buffer first, so a failed read leaves the current image as it was. The status
// member is not touched; ValidateImage has to set it.
int CpImage::ReadImageFile(const std::filesystem::path& file, std::size_t bufferSize) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // On some platforms a directory opens as a stream without error, so it is ruled out
    // separately.
    if (!in || std::filesystem::is_directory(file, ec)) return kStatusCannotOpen;
    in.seekg(0, std::ios::end);
    const std::streamoff fileSize = in.tellg();
    in.seekg(0, std::ios::beg);
    // A failed tellg returns -1 and is rejected here as too small.
    if (fileSize < static_cast<std::streamoff>(kMinImageFile) ||
        fileSize > static_cast<std::streamoff>(bufferSize))
        return kStatusBadFileSize;
    Bytes bytes;
    try {
        bytes.resize(static_cast<std::size_t>(fileSize));
    } catch (const std::bad_alloc&) {
        return kStatusNoMemory;
    }
    in.read(reinterpret_cast<char*>(bytes.data()), fileSize);
    if (in.gcount() != fileSize) return kStatusShortRead;
    return ReadImageBytes(std::move(bytes), bufferSize);
}

int CpImage::ReadImageBytes(Bytes bytes, std::size_t bufferSize) {
    if (bytes.size() < kMinImageFile || bytes.size() > bufferSize) return kStatusBadFileSize;
    // The size has to be taken before the bytes are moved away.
    size_ = limit_ = bytes.size();
    free_ = 0;
    buf_ = platform::bytes::Writer(std::move(bytes));
    return kStatusOk;
}

// Saves only the used part of the image, whatever the status member says.
int CpImage::WriteImageFile(const std::filesystem::path& file) {
    const std::size_t used = walker().usedLength();
    if (used > size_) return kStatusUsedLengthTooLarge;
    ByteSpan bytes = buffer().first(used);
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return platform::fs::atomicReplace(file, content) ? kStatusOk : kStatusCannotOpen;
}

// Decides whether a loaded image can be used: the validity word must match, and system block 1
// must be intact and hold a station record.
int CpImage::ValidateImage() {
    status_ = kStatusOk;
    const ImageWalker w = walker();
    if (w.validityWord() != kImageValid) {
        status_ = kStatusInvalid;
        return status_;
    }
    // Allocation is bounded by the stored used length here, not by the buffer size as in
    // InitImage.
    SetupDirectory(w.usedLength());
    RecordCursor c = w.FindBlock(kSystemDirectory, 1);
    w.FindRecord(kTagStation, c);
    if (c.empty()) status_ = kStatusNoSystemBlock;
    return status_;
}

} // namespace cpimage
