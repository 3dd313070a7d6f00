// Tables of an SQLite database file, read only: the data server's second source of connections. A table
// is read whole, its columns by their ordinal (1 is the first), as the original database source binds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sqlite {

struct Cell {
    bool null = true;
    std::int64_t integer = 0; // the value as a number (text that is no number gives 0)
    std::string text;         // the value as text
};
using Row = std::vector<Cell>;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file read-only; false (error() says why) when it is missing or no database.
    bool openReadOnly(const std::filesystem::path& file);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Every row of the table in its stored order; false when the table cannot be read.
    bool readTable(std::string_view table, std::vector<Row>& rows);
    const std::string& error() const { return error_; }

private:
    void* db_ = nullptr; // the library's connection
    std::string error_;
};

} // namespace platform::sqlite
