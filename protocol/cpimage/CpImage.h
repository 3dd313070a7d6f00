// The CP image: the binary configuration of one communication processor. A 192-byte text header, the
// validity word, a fixed directory of block offsets and blocks on 256-byte pages, each block a chain of
// tagged sub-records closed by an end record and guarded by a checksum byte.
//
// Two parts live here:
//  - `ImageWalker`, the one bounds-checked reader of an image. Everyone who reads an image (tpx32's
//    imports, the data server's connection scan, the CP request server) walks it through this class.
//    It never reads outside the span it is given, refuses record lengths below their own framing and
//    follows continuation records at most `kMaxChainHops` times per walk, so a damaged or hostile image
//    gives "no block" or "no record", never a crash.
//  - `CpImage`, the block store with which tpx32 builds an image and reads an image file back.
#pragma once

#include "platform/bytes/bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace cpimage {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;

// Layout of the image, byte offsets from its start. Multi-byte container fields are little-endian.
constexpr std::size_t kHeaderSize = 192;
constexpr std::size_t kValidityOffset = 192;
constexpr std::size_t kFormatByteOffset = 196;
constexpr std::size_t kUsedLengthOffset = 197; // 16 bit, the same value as the free pointer
constexpr std::size_t kFreePointerOffset = 384;
constexpr std::size_t kSystemDirectoryBase = 384;     // entry n at 384 + 2n, n = 1..63
constexpr std::size_t kConnectionDirectoryBase = 512; // entry n at 512 + 2n, n = 1..127
constexpr std::size_t kFirstPage = 1024;
constexpr std::size_t kPageSize = 256;
constexpr std::size_t kMinImageFile = 1024;

constexpr std::uint32_t kImageValid = 0xA5A5A5A5;
constexpr std::uint32_t kImageUnderConstruction = 0x5A5A5A5A;

// Buffer sizes in which the converter builds and reads images.
constexpr std::size_t kEthernetImageSize = 65535;
constexpr std::size_t kSerialImageSize = 4096;

// Directory indexes.
constexpr int kSystemDirectory = 1;
constexpr int kConnectionDirectory = 2;
constexpr int kDirectoryCount = 8;

// Block kinds (first byte of a block head).
enum BlockKind : std::uint8_t {
    kBlockSystem = 1,
    kBlockH1 = 2,
    kBlockTcp = 130, // TCP and UDP connections
    kBlockSerial = 146,
    kBlockIcp = 162,
};
constexpr std::uint8_t kBlockHeadLength = 6;

// Sub-record tags that readers outside the converter rely on.
enum RecordTag : std::uint8_t {
    kTagStation = 17,
    kTagReserved19 = 19,
    kTagClock = 20,
    kTagIp = 21,
    kTagNames = 22,
    kTagConnectionHead = 81,
    kTagJobS = 83, // transport, TCP, ICP and serial jobs ('S')
    kTagJobV = 86, // datagram and UDP jobs ('V')
    kTagTcpSizes = 146,
    kTagTransport = 147,
    kTagSwitches = 148,
    kTagRk512 = 149,
    kTagEnd = 0xFD,
    kTagContinuation = 0xFE,
};

// A walk follows at most this many continuation records; a 64 KB image has no more pages than this.
constexpr int kMaxChainHops = 256;

// The reader's position in a block. Offsets are from the start of the image; an empty cursor has tag 0,
// length -1 and no record.
struct RecordCursor {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::uint8_t tag = 0;
    std::size_t data = npos;   // first data byte of the record
    std::int32_t length = -1;  // data length
    std::size_t record = npos; // the record itself (its tag byte)
    // Set by the builder on a block head: the end of the pages reserved for the block.
    std::size_t blockEnd = 0;
    // Continuation records followed so far on this walk.
    int hops = 0;

    bool empty() const { return record == npos; }
    void clear() { *this = RecordCursor{}; }
};

// What the directory holds at one entry.
enum class BlockState {
    Present, // a block of a known kind with a good head and checksum
    Absent,  // the entry is 0 or 0xFFFF, or out of the directory's range
    Damaged, // the entry points at something that is not an intact block
};

// Entries per directory index: index 1 has 64 (system blocks 1..63), index 2 has 128 (connection blocks
// 1..127), the others none.
int directoryEntries(int directoryIndex);
std::size_t directoryBase(int directoryIndex);
// The directory index of a block kind: the connection kinds share index 2, any other kind is its own.
int directoryIndexOfKind(std::uint8_t kind);
bool isConnectionKind(std::uint8_t kind);

// Read-only walk over an image held by someone else (a file read into memory, a mapped file).
class ImageWalker {
public:
    // `serialBlocks`: whether blocks of kind 146 count as blocks. The converter knows them; the data
    // server's reader takes only the kinds 1, 2, 130 and 162.
    explicit ImageWalker(ByteSpan image, bool serialBlocks = true) : image_(image), serial_(serialBlocks) {}

    ByteSpan image() const { return image_; }
    std::uint32_t validityWord() const;
    bool isValid() const { return validityWord() == kImageValid; }
    std::uint16_t usedLength() const;
    // The raw directory word of an entry; 0 when the entry lies outside the directory or the image.
    std::uint16_t directoryEntry(int directoryIndex, int number) const;
    // The 192 header bytes (fewer when the image is shorter).
    ByteSpan header() const;

    // Looks at one directory entry; on Present the cursor sits on the block head.
    BlockState blockAt(int directoryIndex, int number, RecordCursor& cursor) const;
    // The block of an entry, or an empty cursor when it is absent or damaged.
    RecordCursor FindBlock(int directoryIndex, int number) const;
    // Walks the directory upwards from `number` (0 is taken as 1), passing over empty entries. At a
    // block, `number` becomes the entry after it; past the last entry, and at a block of a wrong kind or
    // head, `number` becomes 0 and the cursor is empty; a block with a bad checksum gives an empty
    // cursor but keeps the advanced number, so the caller can go on.
    RecordCursor NextBlock(int directoryIndex, int& number) const;
    // Searches from the cursor's record, that record included, for `tag`; stops on the end record.
    // Leaves the cursor on the found record, or empty.
    void FindRecord(std::uint8_t tag, RecordCursor& cursor) const;
    // One step; from the end record (or a damaged record) the cursor becomes empty.
    void NextRecord(RecordCursor& cursor) const;
    // Sets the cursor on the record at `offset` (continuations followed); empty when it is damaged.
    RecordCursor recordAt(std::size_t offset, int hops = 0) const;
    // The 8-bit sum of a block's records from its head up to its end record, continuation records not
    // summed; false when the chain leaves the image, loops or has a record shorter than its framing.
    bool chainSum(std::size_t blockOffset, std::uint8_t& sum) const;
    // The record's data bytes (empty for an empty cursor).
    ByteSpan data(const RecordCursor& cursor) const;

private:
    bool knownKind(std::uint8_t kind) const;
    ByteSpan image_;
    bool serial_;
};

// Store status and result codes of the image functions.
enum ImageStatus : int {
    kStatusOk = 0,
    kStatusCannotOpen = 250,
    kStatusUnderConstruction = 251,
    kStatusNoMemory = 252,
    kStatusNoSystemBlock = 253,
    kStatusInvalid = 254,
    kStatusBadFileSize = -2,
    kStatusUsedLengthTooLarge = -3,
    kStatusShortRead = -4,
};

// Result code of the exports for a store status: 0 -> 0, 254 -> 1, 253 -> 2, 252 -> 3, 251 -> 4,
// 250 -> 5, anything else -> 10.
int MapImageStatus(int status);

// The 192-byte header text. `mac` is the station's MAC text for Ethernet images; serial images have
// none (pass nullptr). Texts are the image's 8-bit (Windows-1252) bytes.
struct HeaderTexts {
    std::string version;
    std::string stationName;
    std::string date;
    std::string tileBase;
    const std::string* mac = nullptr;
};
Bytes MakeImageHeader(const HeaderTexts& texts);

// The block store with which the converter builds an image and reads one back.
class CpImage {
public:
    int status() const { return status_; }
    std::size_t bufferSize() const { return size_; }
    // The whole buffer, and the part that a file holds (the first used-length bytes).
    ByteSpan buffer() const { return ByteSpan(buf_.bytes().data(), size_); }
    ByteSpan usedBytes() const;
    ImageWalker walker() const { return ImageWalker(buffer()); }

    int AllocImage(std::size_t size);
    void FreeImage();
    void InvalidateImage();
    int InitImage(std::size_t size, ByteSpan header, ByteSpan data);
    void SetupDirectory(std::size_t limit);
    RecordCursor NewBlock(std::uint8_t kind, int number, ByteSpan data);
    // Appends a record to the block whose head the cursor holds; an empty `data` writes the end record's
    // form (tag, 2) without counting it into the block.
    void AddRecord(std::uint8_t tag, ByteSpan data, const RecordCursor& block);
    void AddEndRecord(const RecordCursor& block) { AddRecord(kTagEnd, {}, block); }

    // Readers' walk; nothing is found while the status is not 0.
    RecordCursor FindBlock(int directoryIndex, int number) const;
    RecordCursor NextBlock(int directoryIndex, int& number) const;
    void FindRecord(std::uint8_t tag, RecordCursor& cursor) const;
    void NextRecord(RecordCursor& cursor) const;
    ByteSpan data(const RecordCursor& cursor) const { return walker().data(cursor); }

    Bytes GetImageHeader() const;
    // Reads a whole file into a new buffer: 250 when it cannot be opened, -2 when it is shorter than
    // 1024 bytes or longer than bufferSize, -4 on a short read; the buffer size becomes the file size.
    int ReadImageFile(const std::filesystem::path& file, std::size_t bufferSize);
    // The same for an image already in memory (a received or mapped image): -2 for a wrong size.
    int ReadImageBytes(Bytes bytes, std::size_t bufferSize);
    // Writes the used length to the file, replacing it atomically: -3 when the used length exceeds the
    // buffer, 250 when the file cannot be created or written.
    int WriteImageFile(const std::filesystem::path& file);
    int ValidateImage();

private:
    bool allocBlockSpace(int directoryIndex, int number, std::size_t size, std::size_t& offset);
    void storeChecksum(std::size_t block);
    std::uint8_t byte(std::size_t off) const { return buf_.bytes()[off]; }

    platform::bytes::Writer buf_;
    std::size_t size_ = 0;  // bytes of the image in the buffer
    std::size_t limit_ = 0; // space for blocks is handed out below this
    std::size_t free_ = 0;  // free pointer
    int status_ = kStatusOk;
};

} // namespace cpimage
