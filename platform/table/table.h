// A Paradox table as the programs use it: pointed at a directory and a table name, it offers the cursor
// of the Windows database engine's table component. Rows are held in memory in table order; each post
// (insert, append, edit, delete) writes only the data blocks it changed, behind a rollback journal beside
// the table ("<name>.jnl"), so a crash leaves the old or the new table, never a mix: the next open puts
// back what an unfinished post overwrote. Between beginBatch() and endBatch() the posts are written once,
// at the end, all or nothing. Text is in the table's own code page in the files (Windows-1252 for the
// tables created here) and UTF-8 here; a character the code page cannot hold is refused. Keyed tables
// (with a primary index beside them) open for reading only, password-protected tables not at all.
// Errors are TableError exceptions, as the engine's table component raises them.
#pragma once

#include "platform/table/paradox.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::table {

class Table;
namespace detail {
struct TableAccess;
struct FilePieces;
} // namespace detail

enum class State { Inactive, Browse, Edit, Insert };

// The rules of a table's owner for the rows a salvaging open took from a damaged file: given the open table
// and, row by row, whether the table's own chain vouches for it, the rows it lets in (true) and those it
// keeps out. It may move the table's cursor.
using RowCheck = std::function<std::vector<bool>(Table&, const std::vector<bool>& vouched)>;

// A column of the open table, reading and writing the current row (the edit buffer while editing).
class Field {
public:
    const std::string& name() const;
    FieldType type() const;
    int size() const;
    int index() const { return index_; }

    // Null is kept apart from 0, false and the empty text.
    bool isNull() const;
    void clear();

    // Text of every type; a numeric field takes a text with leading blanks and zeros, an empty text
    // makes it null. Alpha texts longer than the field are cut at its width.
    std::string asString() const;
    void setAsString(std::string_view text);
    std::int32_t asInteger() const;
    void setAsInteger(std::int32_t v);
    bool asBoolean() const;
    void setAsBoolean(bool v);
    double asFloat() const;
    void setAsFloat(double v);
    // Raw bytes of a bytes or blob field (of an alpha field: its text bytes).
    Bytes asBytes() const;
    void setAsBytes(ByteSpan b);

private:
    friend class Table;
    Field(Table* t, int index) : table_(t), index_(index) {}
    Table* table_;
    int index_;
};

class Table {
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The database name is the directory, the table name the file ("LANS.DB", "K3.db"); a name without
    // an extension gets ".db". Both may be set only while the table is closed.
    void setDatabaseName(const std::filesystem::path& dir);
    const std::filesystem::path& databaseName() const { return dir_; }
    void setTableName(std::string_view name);
    const std::string& tableName() const { return name_; }
    // The `.db` and `.mb` files, found case-insensitively (new files take the name's spelling).
    std::filesystem::path dbPath() const;
    std::filesystem::path mbPath() const;
    // The rollback journal of an unfinished post.
    std::filesystem::path journalPath() const;
    bool exists() const;

    // Field definitions for createTable(); after open() they are the open table's.
    std::vector<FieldDef>& fieldDefs() { return defs_; }
    // Creates an empty table with the field definitions, replacing a table of that name (its `.mb` too).
    void createTable();

    // Reading a table that is damaged throws TableError Damaged (or BlobDamaged). With salvage set,
    // blobs that cannot be found read as empty instead, so the rest of each row can be rescued, and the
    // rows are read as far as the list of data blocks holds up. A file the system refuses throws Denied,
    // one another program holds too long Locked, a folder whose transaction log cannot be trusted
    // LogRefused; none of them is damage.
    void open(bool salvage = false);
    // Salvaging a table whose structure is known (the fields of its family): where its header cannot be
    // read, or the rows it leads to cannot be vouched for, the rows are read with `known` from every data
    // block that verifies (see readTable). Such a table is open for reading only.
    void open(bool salvage, const std::vector<FieldDef>& known);
    // As above, the rows taken held against `check`: those it keeps out are left out (refusedRows()).
    void open(bool salvage, const std::vector<FieldDef>& known, const RowCheck& check);
    // The rows of the last salvaging open that the table's own chain vouches for (see TableImage).
    int vouchedRows() const { return image_.vouchedRows; }
    // The rows the last salvaging open's check kept out.
    int refusedRows() const { return image_.refusedRows; }
    // Blobs that the last salvaging open gave up.
    int lostBlobs() const { return image_.lostBlobs; }
    // Data blocks whose rows the last salvaging open could not read whole.
    int lostBlocks() const { return image_.lostBlocks; }
    // Rows the last salvaging open could not read; -1 when it lost some but cannot tell how many.
    int lostRows() const { return image_.lostRows; }
    // The last salvaging open read the rows with the known structure, the header not holding up.
    bool rescued() const { return image_.rescued; }
    // The rows the header of the last salvaging open counts, where it agrees with the blocks read; -1 where
    // it does not.
    int countedRows() const { return image_.countedRows; }
    // The links of the blocks the last salvaging open read vouch for the order of its rows.
    bool orderProven() const { return image_.orderProven; }
    void close();
    bool active() const { return state_ != State::Inactive; }
    // The open table can be read but not changed (a keyed table); posts throw TableError ReadOnly.
    bool readOnly() const { return !readOnly_.empty(); }
    State state() const { return state_; }
    // The code page of the open table's texts in its file (nullptr while it is closed).
    const CodePage* codePage() const { return active() ? image_.codec : nullptr; }

    void first();
    void last();
    void next();
    void prior();
    // Moves by n rows (negative: back) and returns how far it moved.
    int moveBy(int n);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    // 1-based number of the current row, 0 when the table is empty.
    int recNo() const;
    void setRecNo(int n);
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }

    // Edit on an empty table starts a new first row (as insert). insert() puts the new row before the
    // current one, append() after the last. post() checks required fields and writes the table.
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    // The edit buffer differs from the row it was taken from (or a new row has values).
    bool modified() const { return modified_; }

    Field& fieldByName(std::string_view name);
    Field* findField(std::string_view name);
    Field& field(int i);
    int fieldCount() const { return static_cast<int>(fields_.size()); }

    // Called after a row has entered the edit state through edit().
    std::function<void(Table&)> afterEdit;

    // Posts between these two are written once, by endBatch() (also by close()): all of them or, when
    // the write fails, none (the table then holds again what the files hold). cancelBatch() drops the
    // posts of the batch that are not written yet.
    void beginBatch();
    void endBatch();
    void cancelBatch();

    // Appends every row of `source` (from its first row), matching columns by position, not by name;
    // a row whose values do not fit the columns is skipped. Returns the number of rows moved. Written
    // once at the end.
    int batchMove(Table& source);

private:
    friend class Field;
    friend struct detail::TableAccess;
    // What a transaction keeps of this object and puts back: its place (the table it points at, its
    // current row, an edit in progress with its values), cheap to take; its content (the rows and what it
    // knows of its files), taken only when the rows first change, and then only where the rows differ from
    // what the files hold (an unwritten batch, a file another writer changed since): rows that are what
    // the files hold are read again from the files the rollback puts back.
    struct Place;
    struct Content;
    Place place() const;
    Content content() const;
    void restore(const Place& p, const Content* c);
    // Reads the files afresh after a rollback put them back (closed, without writing, when they are gone):
    // the current row kept where it can be, an edit and an unwritten batch dropped.
    void rereadAfterRollBack();
    // The rows are what the table's files hold now: nothing unwritten, and the file as this object last
    // read or wrote it.
    bool rowsAreTheFiles() const;
    // The `.db` open as `fd` is the file this object last read or wrote, as it left it.
    bool fileIsAsLeft(int fd) const;
    // Before the first change of the rows since this object last read or wrote its files: what another
    // writer changed since is read first, so that the change goes onto its rows (see catchUp in table.cpp).
    enum class Change { Edit, Insert, Delete, Append };
    void catchUp(Change change);
    // The file's identity taken again after it was replaced under this object.
    void refreshDiskId();
    // Before the rows or what this object knows of its files change.
    void changing();
    const Row& currentRow() const;
    Row& bufferForWrite(int index);
    void requireOpen() const;
    void requireWritable() const;
    // Throws TableError Linked where the `.db`, or the `.mb` of a table with blob fields, is a link (see
    // refuseLinked in transaction.h).
    void requireOwnFiles() const;
    // The `.mb` beside the `.db` file `db` (as dbPath() found it).
    std::filesystem::path mbPathOf(const std::filesystem::path& db) const;
    void readFiles(bool salvage, const std::vector<FieldDef>* known = nullptr);
    // The open's end once the files are read: fields bound, read-only where it must be, at the first row.
    void opened();
    // The required flags of the definitions the table was opened with, set on the fields read.
    void markRequired();
    // The field objects and offsets of the fields read.
    void bindFields();
    // Reads the files again; false (the table closed) when they cannot be read.
    bool readAgainOrClose();
    void recover(); // after a failed write: memory back to what the files hold
    void writeFiles();
    void writeWhole();
    void writeChangedBlocks(int fd);
    void commit(); // writes now, or marks the table dirty in a batch
    void setModifiedField(int index);
    void giveAutoIncrement(Row& row);

    // The rows' places in the blocks of the file; each change marks the blocks it touches.
    std::pair<std::size_t, std::size_t> locate(std::size_t row) const; // block index, its first row
    std::uint16_t newBlock();
    void markRow(std::size_t row);
    void insertRow(std::size_t at, Row row);
    void removeRow(std::size_t at);

    // Space in the `.mb` file, in 4 KB chunks.
    void referenceBlobs(const Row& row, int delta);
    void rebuildBlobSpace();
    // Places the blobs of the rows that changed (of every row: `everything`) in memory; writeBlobs()
    // writes them into the `.mb`, after a transaction kept what they overwrite (blobPiecesNow()).
    struct BlobPlan;
    BlobPlan planBlobs(bool everything);
    std::optional<detail::FilePieces> blobPiecesNow(const BlobPlan& plan);
    void writeBlobs(const BlobPlan& plan);
    void releaseFreedBlobs();

    std::filesystem::path dir_;
    std::string name_;
    std::vector<FieldDef> defs_;
    State state_ = State::Inactive;
    TableImage image_;
    std::vector<int> offsets_;
    std::vector<Field> fields_;
    int cur_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    Row buffer_;
    bool modified_ = false;
    bool appending_ = false; // the row in insert mode goes after the last row
    int batch_ = 0;
    bool dirty_ = false;
    std::string readOnly_; // why the table cannot be written; empty when it can

    // What this object last read or wrote: the file's identity and the fixed part of its header. A file
    // that differs was written by someone else since, and is read again before this object changes rows.
    std::pair<std::uint64_t, std::uint64_t> diskId_{};
    Bytes diskHeader_;
    std::set<std::uint16_t> dirtyBlocks_; // blocks changed in memory since the last write
    bool rewriteAll_ = false;

    // Blob space: references from the rows in memory per first chunk; chunks that memory no longer
    // refers to but the file on disk still may (free once a write is durable); chunks free to reuse.
    struct ChunkRef {
        int count = 0;
        std::uint32_t chunks = 1;
    };
    std::map<std::uint32_t, ChunkRef> blobRefs_;
    std::map<std::uint32_t, std::uint32_t> pendingFree_;
    std::vector<std::uint32_t> freeChunks_;
    std::uint32_t mbChunks_ = 0;
};

struct Table::Place {
    std::filesystem::path dir;
    std::string name;
    std::vector<FieldDef> defs;
    State state = State::Inactive;
    int cur = 0;
    bool eof = true, bof = true;
    Row buffer;
    bool modified = false, appending = false;
    int batch = 0;
    std::string readOnly;
};

struct Table::Content {
    // The rows are what the files hold: a rollback reads them again from the files it put back, and
    // nothing below is kept.
    bool readAgain = false;
    TableImage image;
    bool dirty = false;
    std::pair<std::uint64_t, std::uint64_t> diskId{};
    Bytes diskHeader;
    std::set<std::uint16_t> dirtyBlocks;
    bool rewriteAll = false;
    std::map<std::uint32_t, ChunkRef> blobRefs;
    std::map<std::uint32_t, std::uint32_t> pendingFree;
    std::vector<std::uint32_t> freeChunks;
    std::uint32_t mbChunks = 0;
};

// How long a table's open or write waits for one holder of the table's lock (another program) before it
// gives up with TableError Locked: the wait is in the queue of the lock, served as the holder lets go, and
// the time counts again whenever the table changes hands or is written, so that a program posting row by
// row holds nobody off. `now` and `pause` are the steady clock and a short wait for the lock unless set
// (tests give a pause that moves their own time on, so that none of them waits for real); `holder` tells
// who holds the table's file as the kernel's list of locks names it, "" where the read names none (tests
// give one that misses now and then). Used by the threads that open.
struct LockWait {
    std::chrono::milliseconds limit{5000};
    std::function<std::chrono::milliseconds()> now;
    std::function<void()> pause;
    std::function<std::string(const std::filesystem::path& file)> holder;
};
LockWait& lockWait();

// A batch of an open table (none for nullptr or a closed table) held for a scope. end() ends it and
// throws when the write fails (the table then holds what its files hold); a scope left without end() (an
// early return, an exception on its way) ends it as well, without reporting a failed write.
class BatchScope {
public:
    explicit BatchScope(Table* table) : table_(table && table->active() ? table : nullptr) {
        if (table_) table_->beginBatch();
    }
    ~BatchScope() {
        try {
            end();
        } catch (...) {
        }
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    void end() {
        if (Table* t = std::exchange(table_, nullptr)) t->endBatch();
    }

private:
    Table* table_;
};

} // namespace platform::table
