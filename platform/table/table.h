// A Paradox table as the programs use it: pointed at a directory and a table name, it offers the cursor
// of the Windows database engine's table component. Rows are held in memory in table order; each post
// (insert, append, edit, delete) rewrites the `.db` file atomically, so a crash leaves the old or the new
// table, never a mix. Between beginBatch() and endBatch() the posts are written once, at the end.
// Text is Windows-1252 in the files and UTF-8 here. Errors are TableError exceptions, as the engine's
// table component raises them.
#pragma once

#include "platform/table/paradox.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::table {

class Table;

enum class State { Inactive, Browse, Edit, Insert };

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
    bool exists() const;

    // Field definitions for createTable(); after open() they are the open table's.
    std::vector<FieldDef>& fieldDefs() { return defs_; }
    // Creates an empty table with the field definitions, replacing a table of that name (its `.mb` too).
    void createTable();

    // Reading a table that is damaged throws TableError Damaged (or BlobDamaged). With salvage set,
    // blobs that cannot be found read as empty instead, so the rest of each row can be rescued.
    void open(bool salvage = false);
    // Blobs that the last salvaging open gave up.
    int lostBlobs() const { return image_.lostBlobs; }
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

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

    // Posts between these two are written once, by endBatch() (also by close()).
    void beginBatch();
    void endBatch();

    // Appends every row of `source` (from its first row), matching columns by position, not by name;
    // a row whose values do not fit the columns is skipped. Returns the number of rows moved. Written
    // once at the end.
    int batchMove(Table& source);

private:
    friend class Field;
    const Row& currentRow() const;
    Row& bufferForWrite(int index);
    void requireOpen() const;
    void writeFiles();
    void commit(); // writes now, or marks the table dirty in a batch
    void setModifiedField(int index);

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
};

} // namespace platform::table
