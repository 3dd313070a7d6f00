// The Paradox file format: the `.db` table file (header, field descriptors, a linked list of data
// blocks holding fixed-size records) and the `.mb` file that holds the contents of its blob fields.
// Everything here works on bytes in memory; the Table class above it does the file handling.
#pragma once

#include "platform/bytes/bytes.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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
    Password,    // the table is protected by a password, which this layer does not take
    ReadOnly,    // the table can be read but not written (a keyed table: its index is not kept here)
    Denied,      // the system refuses this program the file or the folder (its permissions)
    Locked,      // another program holds the table or its folder and did not let go in time
    LogRefused,  // the folder's transaction log cannot be verified whole: nothing was put back or changed
    NotAFile,    // the name of a table's file is taken by a folder, a device, a pipe or a link to nowhere
    Linked,      // a table's file is a link (or one of several names of a file): read, but not changed
    HoldLost,    // the program's hold of the folder no longer stands (see setChangeGuard): nothing changed
};

// What is wrong with a transaction log that is refused (ErrorKind LogRefused).
enum class LogFault {
    None,
    LaterForm,   // a form this program does not read (a later one, or no log of ours at all)
    Damaged,     // a record fails its check, and more follows it: not the cut end of a crash
    EarlierForm, // the earlier form, whose names or saved copies do not agree with the folder's tables
    Beyond,      // a size or an offset beyond what the log and the file can hold
    Unreadable,  // the log cannot be read
    NotPlain,    // a folder, a link, a FIFO or a device in the place of the log (or of a saved copy)
    Empty,       // a table's journal that is empty
};

class TableError : public std::runtime_error {
public:
    TableError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    // `file`: the file or folder concerned (the log, the table, the folder); `holder`: for Locked, the
    // program that holds it, as far as it is known.
    TableError(ErrorKind kind, const std::string& what, std::string file, LogFault fault = LogFault::None,
               std::string holder = {})
        : std::runtime_error(what), kind_(kind), file_(std::move(file)), holder_(std::move(holder)),
          fault_(fault) {}
    ErrorKind kind() const { return kind_; }
    const std::string& file() const { return file_; }
    const std::string& holder() const { return holder_; }
    LogFault fault() const { return fault_; }

private:
    ErrorKind kind_;
    std::string file_, holder_;
    LogFault fault_ = LogFault::None;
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

// A data block of the `.db` file: its number (1-based, counted from the end of the header) and how many
// rows of the table it holds.
struct BlockRun {
    std::uint16_t number = 0;
    std::uint16_t count = 0;
};

class CodePage;

struct TableImage {
    std::vector<FieldDef> fields;
    std::vector<Row> rows;
    std::uint16_t codePage = 1252;
    const CodePage* codec = nullptr; // the code page's conversion; set by readTable and newHeader
    int lostBlobs = 0;               // blobs a salvaging read could not find and gave up
    int lostBlocks = 0;              // data blocks a salvaging read found cut short or could not reach
    int lostRows = 0;                // rows a salvaging read could not take; -1: some, how many is not known
    bool rescued = false;            // read with the structure the caller knew, the header not holding up
    // What a salvaging read can vouch for beyond the rows it lost: the rows a header that agrees with the
    // blocks read counts (-1: no header does), and whether the blocks' links name each other throughout
    // the order the rows were taken in (where they do not, the order is the reader's guess).
    int countedRows = -1;
    bool orderProven = true;
    // The rows taken that the table's own chain vouches for: those of the blocks that run from the header's
    // first block (which names none before it), each naming the next and named back by it, as far as the
    // header's row count allows (none where it counts fewer). A read that is no salvage vouches for every
    // row. `vouched` marks them, row by row (empty: every row is).
    int vouchedRows = 0;
    std::vector<bool> vouched;
    // Rows the caller's check kept out of a salvaging read (see Table::open with a RowCheck).
    int refusedRows = 0;

    // The file as it stands: its header (kept byte for byte, so a write keeps the version, the key
    // fields and everything else this layer does not interpret), the block size, the data blocks in
    // list order (their counts add up to rows.size()), the blocks of the file that are not in the list,
    // and the number of blocks in the file.
    Bytes header;
    std::size_t blockSize = 4096;
    std::vector<BlockRun> blocks;
    std::vector<std::uint16_t> freeBlocks;
    std::size_t fileBlocks = 0;
    std::uint8_t fileVersion = 0x0C;
    int keyFields = 0;               // the primary key's fields (a keyed table has an index beside it)
    std::uint32_t autoIncrement = 0; // the last value given to an autoincrement field

    int recordSize() const;
    std::size_t rowsPerBlock() const;
};

// Reads a `.db` file and, for its blob fields, the `.mb` file (an empty span when there is none).
// Every offset and length read from the files is checked; a file that does not hold up throws
// TableError Damaged (also one that ends inside a block, a block list that does not link back, a row count
// in the header other than the blocks hold), a blob that cannot be found BlobDamaged unless `salvage` is
// set, in which case that blob reads as empty and the rest of the row is kept, and the rows are read as
// far as the list of data blocks holds up (lostBlocks counts where it broke off or could not be vouched
// for, lostRows the rows it could not take). A password-protected table throws Password, a table in a code
// page we cannot convert Damaged.
// Salvaging a table whose structure the caller knows (`known`: the fields of its family), a header that
// cannot be read, or whose rows cannot be vouched for, gives way to the known structure (`rescued`): the
// table's own list of blocks from the header's first block where its links hold up both ways; blocks outside
// it only where the list breaks off and the links place them there, or where the header names no list at
// all. A block that is a byte-for-byte copy of another gives no rows; a block holding rows that nothing
// places is left out and its rows counted as lost; a record of zeros is no row (lost, where its block
// counts it). `orderProven` says whether the links vouch for the order taken (see readWithKnownFields in
// paradox.cpp), `vouchedRows` which rows the table's own chain vouches for. Where two readings of the same
// layout fit the file alike, the rows of both come along, those not on the chain unvouched, their order not
// proven; where readings of other layouts fit alike, the header's layout stands where the header describes
// the known structure, else the header's reading (or its error).
TableImage readTable(ByteSpan db, ByteSpan mb, bool salvage = false,
                     const std::vector<FieldDef>* known = nullptr);

// Checks a field list for what the format can hold; throws TableError Structure.
void checkFields(const std::vector<FieldDef>& fields);

// A new row with every field null.
Row emptyRow(const std::vector<FieldDef>& fields);

// Field offsets within a record.
std::vector<int> fieldOffsets(const std::vector<FieldDef>& fields);

// The header block of a new `.mb` file.
Bytes newBlobFile();

inline constexpr std::size_t kMbBlockSize = 4096;

// Where a blob lies in the `.mb` file, in 4 KB chunks: its first chunk and how many it takes.
struct BlobSpan {
    std::uint32_t chunk = 0;
    std::uint32_t chunks = 0;
};
// The chunks a stored blob occupies (chunk 0 when it is in the leader or not stored).
BlobSpan blobSpan(const BlobValue& v);

// Decides where new blobs go: into chunks that nothing refers to any more, or at the end of the file.
class BlobPlacer {
public:
    // `freeChunks`: chunks (ascending) that may be overwritten; `fileChunks`: the file's length now.
    BlobPlacer(std::vector<std::uint32_t> freeChunks, std::uint32_t fileChunks);
    // Places every blob of `rows` that has data beyond its leader and no `location` yet, packing the
    // small ones into sub-allocated blocks. Sets the locations.
    void place(const std::vector<FieldDef>& fields, std::vector<Row*>& rows);
    // The blocks to write: chunk number and its bytes (one or more whole chunks).
    const std::vector<std::pair<std::uint32_t, Bytes>>& writes() const { return writes_; }
    std::uint32_t fileChunks() const { return fileChunks_; }

private:
    std::uint32_t take(std::uint32_t chunks);
    std::vector<std::uint32_t> free_;
    std::uint32_t fileChunks_;
    std::vector<std::pair<std::uint32_t, Bytes>> writes_;
};

// The header of a new table of `image.fields` in Windows-1252, version 7 (sets image.header and the
// layout of an empty file). `tableName` goes into the header as the name the table was created under.
void newHeader(TableImage& image, std::string_view tableName);

// The header with the counters of the image: rows, blocks, first and last block, autoincrement value.
Bytes headerBytes(const TableImage& image);

// Data block `index` of image.blocks as it goes into the file; `firstRow` is the table index of its
// first row. An empty block that is not in the list (freed) is written by emptyBlock().
Bytes blockBytes(const TableImage& image, std::size_t index, std::size_t firstRow);
Bytes emptyBlock(const TableImage& image);

// Packs the rows densely into blocks 1..n (the layout of a freshly written file).
void layOutDensely(TableImage& image);

// The whole `.db` file of the image in its current layout.
Bytes writeTableFile(const TableImage& image);

// Counts a change in the header, so that another writer of the same file sees that it changed.
void bumpChangeCount(TableImage& image);

// A whole `.mb` file holding every blob of the image (sets their locations).
Bytes writeBlobFile(TableImage& image);

} // namespace platform::table
