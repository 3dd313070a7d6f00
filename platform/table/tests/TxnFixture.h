// A folder of tables before an import, the import itself (run under one transaction by its caller), and
// the folder's tables as text: shared by the transaction tests and the import program that the kill test
// runs.
#pragma once

#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace txn_fixture {

using platform::table::FieldDef;
using platform::table::FieldType;
using platform::table::Table;

inline std::vector<FieldDef> fields() {
    return {{"Name", FieldType::Alpha, 10}, {"Zahl", FieldType::Long}, {"Notiz", FieldType::Memo, 4}};
}

// A.db with two rows, B.db with one: the project before the import.
inline void makeProject(const std::filesystem::path& dir) {
    for (auto [name, count] : {std::pair{"A.db", 2}, {"B.db", 1}}) {
        Table t;
        t.setDatabaseName(dir);
        t.setTableName(name);
        t.fieldDefs() = fields();
        t.createTable();
        t.open();
        for (int i = 0; i < count; ++i) {
            t.append();
            t.fieldByName("Name").setAsString(std::string(name).substr(0, 1) + std::to_string(i));
            t.fieldByName("Zahl").setAsInteger(i);
            t.fieldByName("Notiz").setAsString(std::string(300, 'n'));
            t.post();
        }
    }
}

// An import: a row edited in A, one appended to B, a table C made and filled, with `step` called after
// each write.
inline void importInto(
    const std::filesystem::path& dir, const std::function<void()>& step = [] {}) {
    Table a;
    a.setDatabaseName(dir);
    a.setTableName("A.db");
    a.open();
    a.edit();
    a.fieldByName("Zahl").setAsInteger(99);
    a.post();
    step();
    Table b;
    b.setDatabaseName(dir);
    b.setTableName("B.db");
    b.open();
    b.append();
    b.fieldByName("Name").setAsString("neu");
    b.fieldByName("Notiz").setAsString(std::string(5000, 'x'));
    b.post();
    step();
    Table c;
    c.setDatabaseName(dir);
    c.setTableName("C.db");
    c.fieldDefs() = fields();
    c.createTable();
    step();
    c.open();
    for (int i = 0; i < 3; ++i) {
        c.append();
        c.fieldByName("Name").setAsString("c" + std::to_string(i));
        c.post();
        step();
    }
}

// Every table of the folder with its rows as "Name/Zahl/Notiz" lines, after whatever recovery an open
// does.
inline std::map<std::string, std::vector<std::string>> contentOf(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<std::string>> out;
    Table first; // opened first, so that the listing below is taken after a recovery
    first.setDatabaseName(dir);
    first.setTableName("A.db");
    if (first.exists()) first.open();
    first.close();
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (platform::fs::toLowerAscii(e.path().extension().string()) != ".db") continue;
        Table t;
        t.setDatabaseName(dir);
        t.setTableName(e.path().filename().string());
        t.open();
        auto& rows = out[e.path().filename().string()];
        for (t.first(); !t.eof(); t.next())
            rows.push_back(t.fieldByName("Name").asString() + "/" + t.fieldByName("Zahl").asString() + "/" +
                           t.fieldByName("Notiz").asString());
    }
    return out;
}

} // namespace txn_fixture
