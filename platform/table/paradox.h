// The Paradox file format: the `.db` table file (header, field descriptors, a linked list of data
// blocks holding fixed-size records) and the `.mb` file that holds the contents of its blob fields.
// Everything here works on bytes in memory; the Table class above it does the file handling.
#pragma once

#include "platform/bytes/bytes.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::table {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;

// Field type codes as the `.db` header stores them.
enum class FieldType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// One column. `size` is the width the user gives: characters of an alpha field, bytes of a bytes field,
// the leader (the part of a blob kept in the record) of a blob field, the digits of a BCD field; the other
// types have a fixed width and ignore it. `required` is checked when a row is posted.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::Alpha;
    int size = 0;
    bool required = false;
};

bool operator==(const FieldDef& a, const FieldDef& b);

bool isBlobType(FieldType t);
bool isKnownType(std::uint8_t code);
// Bytes the field occupies in a record.
int physicalSize(const FieldDef& f);
// The size byte of the field descriptor.
int descriptorSize(const FieldDef& f);

enum class ErrorKind {
    NotFound,    // no such table file
    Damaged,     // the file is not a table we can read
    BlobDamaged, // a blob pointer leads nowhere
    Io,          // reading or writing the file failed
    State,       // the operation does not fit the table's state (not open, not editing ...)
    Field,       // no field of that name
    Convert,     // a text that the field cannot take
    Required,    // a required field is empty
    Structure,   // field definitions that cannot be created
};

class TableError : public std::runtime_error {
public:
    TableError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// The value of one blob field of a row. `location` is where the value lies unchanged in the `.mb` file
// (the pointer's offset word: block offset, low byte the slot in a sub-allocated block, 0xFF for a
// block of its own); 0 while it is only in memory or fits in the leader.
struct BlobValue {
    Bytes data;
    std::uint16_t modNr = 0;
    std::uint32_t location = 0;
    bool null = true;
};

// One row: the record image in the file's encoding, and for each blob field its value (the blob part
// of the record image is rebuilt from it when the table is written).
struct Row {
    Bytes record;
    std::vector<BlobValue> blobs; // one per field, used only for blob fields
};

struct TableImage {
    std::vector<FieldDef> fields;
    std::vector<Row> rows;
    std::uint16_t codePage = 1252;
    int lostBlobs = 0; // blobs a salvaging read could not find and gave up
    int recordSize() const;
};

// Reads a `.db` file and, for its blob fields, the `.mb` file (an empty span when there is none).
// Every offset and length read from the files is checked; a file that does not hold up throws
// TableError Damaged, a blob that cannot be found BlobDamaged unless `salvage` is set, in which case
// that blob reads as empty and the rest of the row is kept.
TableImage readTable(ByteSpan db, ByteSpan mb, bool salvage = false);

// Checks a field list for what the format can hold; throws TableError Structure.
void checkFields(const std::vector<FieldDef>& fields);

// A new row with every field null.
Row emptyRow(const std::vector<FieldDef>& fields);

// Field offsets within a record.
std::vector<int> fieldOffsets(const std::vector<FieldDef>& fields);

// The header block of a new `.mb` file.
Bytes newBlobFile();

// Places every blob of `image` that has data beyond its leader and no `location` yet into new blocks
// appended to a `.mb` file that is `mbSize` bytes long now (the new blocks start at the next 4 KB
// boundary; nothing before it is touched, so a table file that still points at the old blocks stays
// valid). Sets the locations and returns the bytes to write at that boundary.
Bytes placeBlobs(TableImage& image, std::uint64_t mbSize, std::uint64_t& writeOffset);

// The `.db` file of the image (blob pointers from the blobs' locations). `tableName` goes into the
// header as the file name the table was created under.
Bytes writeTableFile(const TableImage& image, std::string_view tableName);

inline constexpr std::size_t kMbBlockSize = 4096;

} // namespace platform::table
