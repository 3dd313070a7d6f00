#include "platform/sqlite/sqlite.h"

#include <sqlite3.h>

namespace platform::sqlite {

namespace {
sqlite3* handle(void* p) {
    return static_cast<sqlite3*>(p);
}
} // namespace

Database::~Database() {
    close();
}

bool Database::openReadOnly(const std::filesystem::path& file) {
    close();
    sqlite3* db = nullptr;
    int r = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (r != SQLITE_OK) {
        error_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(r);
        sqlite3_close(db);
        return false;
    }
    // A file that is no database shows only at the first read.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    return true;
}

void Database::close() {
    if (db_) sqlite3_close(handle(db_));
    db_ = nullptr;
}

bool Database::readTable(std::string_view table, std::vector<Row>& rows) {
    rows.clear();
    if (!db_) return false;
    // The name is quoted as an identifier, so no text of it can change the statement.
    std::string sql = "SELECT * FROM \"";
    for (char c : table)
        sql += c == '"' ? std::string("\"\"") : std::string(1, c);
    sql += "\" ORDER BY rowid";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle(db_), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(handle(db_));
        sqlite3_finalize(st);
        return false;
    }
    int r;
    while ((r = sqlite3_step(st)) == SQLITE_ROW) {
        int n = sqlite3_column_count(st);
        Row row(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            Cell& c = row[static_cast<std::size_t>(i)];
            c.null = sqlite3_column_type(st, i) == SQLITE_NULL;
            if (c.null) continue;
            c.integer = sqlite3_column_int64(st, i);
            const unsigned char* t = sqlite3_column_text(st, i);
            if (t)
                c.text.assign(reinterpret_cast<const char*>(t),
                              static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        }
        rows.push_back(std::move(row));
    }
    bool ok = r == SQLITE_DONE;
    if (!ok) error_ = sqlite3_errmsg(handle(db_));
    sqlite3_finalize(st);
    return ok;
}

} // namespace platform::sqlite
