// The DDE data formats: the memory blocks that travel with WM_DDE_DATA, WM_DDE_POKE and WM_DDE_ADVISE,
// the XlTable fast table format (one cell), and the blocked DDE format ("Dazoview Blocked DDE V2") in
// which a client and the server move many items per message. Every reader is bounded by the real size of
// the block it is given; a length inside the block never lets it read further.
#pragma once

#include "platform/bytes/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddeformat {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;

// Registered clipboard format names; CF_TEXT is the system's own format 1.
constexpr std::uint16_t CF_TEXT = 1;
constexpr const char* kBlockedFormatName = "Dazoview Blocked DDE V2";
constexpr const char* kCsvFormatName = "Csv";
constexpr const char* kXlTableFormatName = "XlTable";

// Bits of the DDE flags word (DDEDATA, DDEPOKE, DDEADVISE) and of an acknowledgement's status.
constexpr std::uint16_t kDdeAckReq = 0x8000;   // DDEDATA/DDEADVISE: the receiver wants an acknowledgement
constexpr std::uint16_t kDdeRelease = 0x2000;  // the receiver frees the block
constexpr std::uint16_t kDdeResponse = 0x1000; // DDEDATA answers a WM_DDE_REQUEST
constexpr std::uint16_t kDdeDeferUpd = 0x4000; // DDEADVISE: send no data, only notices
constexpr std::uint16_t kAckPositive = 0x8000;
constexpr std::uint16_t kAckBusy = 0x4000;

// ---- DDEDATA, DDEPOKE, DDEADVISE: a flags word (options for DDEADVISE), the format word, the data.
struct DdeBlock {
    std::uint16_t flags = 0;
    std::uint16_t format = 0;
    ByteSpan data; // what follows the two words (empty for DDEADVISE)
};
// nullopt when the block is shorter than its two words.
std::optional<DdeBlock> ReadDdeBlock(ByteSpan block);
// A block of exactly `size` bytes (zero-filled past the data), at least 4 + data.size().
Bytes MakeDdeBlock(std::uint16_t flags, std::uint16_t format, ByteSpan data, std::size_t size = 0);
// The text of a CF_TEXT data block: the bytes up to the first zero or the end of the data.
std::string TextOf(ByteSpan data);

// ---- XlTable: one row and one column.
// DDEDATA data for a number: table record, float record (the value as a double).
Bytes XlTableNumber(double value);
// DDEDATA data for a string (cut to 255 characters): table record, string record.
Bytes XlTableString(std::string_view text);
// The text of a poked XlTable cell: the data must begin with a table record of size 4, one row and one
// column; a float reads as "%-80.40f", a string with its length byte, a boolean as "%d" and an integer as
// "%u" of their 16-bit value. nullopt refuses the poke (other record, short or lying sizes).
std::optional<std::string> XlTableToText(ByteSpan data);

// ---- blocked DDE
namespace blocked {

// Record codes.
constexpr std::uint8_t kAdvise = 1, kUnadvise = 2, kPoke = 3, kAck = 4, kRefusal = 5, kData = 6, kNewItem = 8,
                       kEnd = 9;
// Value entry types (bit 7 of the type byte carries a discrete value).
constexpr std::uint8_t kString = 1, kInteger = 2, kReal = 3, kDiscrete = 4, kTimeBase = 0x10,
                       kStringTQ = 0x11, kIntegerTQ = 0x12, kRealTQ = 0x13, kDiscreteTQ = 0x14;
constexpr std::uint8_t kDiscreteBit = 0x80;
// A new item in an advise entry.
constexpr std::uint32_t kNewItemHandle = 0xFFFFFFFF;
// The block header: flags, format, length; and the end record.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordHeaderSize = 3;
// The longest string a data entry carries.
constexpr std::size_t kMaxString = 255;

struct ValueEntry {
    std::uint32_t handle = 0; // the server handle in pokes, the client id in data
    std::uint8_t type = 0;    // the low 7 bits of the type byte
    bool discrete = false;    // bit 7
    std::int16_t offset = 0;  // time-and-quality types
    std::uint16_t quality = 0;
    std::int32_t integer = 0;
    float real = 0;
    std::string text;
    std::uint64_t time = 0; // time base
};

// One entry of any record code.
struct Entry {
    std::uint32_t handle = 0;   // advise, unadvise, ack, refusal; the server handle of a new item
    std::uint32_t clientId = 0; // advise of a new item, new item
    std::string name;           // advise of a new item
    ValueEntry value;           // poke, data
};

struct Record {
    std::uint8_t code = 0;
    std::vector<Entry> entries;
};

enum class WalkEnd {
    End,         // the end record was reached
    Truncated,   // a record or entry ran past the block's end
    UnknownCode, // a record of another code: its length cannot be known, the walk stops
    NoEnd,       // the block ended without an end record
};

struct Walk {
    std::vector<Record> records; // the whole records read before the walk ended
    WalkEnd end = WalkEnd::NoEnd;
    std::uint8_t unknownCode = 0;
};

// Walks the records of a whole block (from offset 8) within the block's real size.
Walk WalkBlock(ByteSpan block);

// Entry bytes (without record header) of each kind.
Bytes ValueBytes(const ValueEntry& v);
Bytes HandleBytes(std::uint32_t handle);
Bytes AdviseNewBytes(std::uint32_t clientId, std::string_view name);
Bytes NewItemBytes(std::uint32_t serverHandle, std::uint32_t clientId);
// The size of a value entry of that type with `textLength` characters.
std::size_t ValueSize(std::uint8_t type, std::size_t textLength);

// Builds blocks the way both sides send them: entries of one code share one record, a new code starts a
// new one; the block is finished with the end record and trimmed to its length (13 + records).
class BlockBuilder {
public:
    BlockBuilder(std::uint16_t flags, std::uint16_t format, std::size_t blockSize);
    // False when the entry with a record header does not fit into the room left.
    bool Fits(std::uint8_t code, std::size_t entrySize) const;
    // Adds the entry (the caller checked Fits).
    void Append(std::uint8_t code, ByteSpan entry);
    bool Empty() const { return out_.size() == kHeaderSize; }
    std::size_t Left() const { return left_; }
    Bytes Finish();

private:
    Bytes out_;
    std::size_t left_;
    std::size_t recordAt_ = 0;
    std::uint8_t code_ = 0;
};

} // namespace blocked
} // namespace ddeformat
