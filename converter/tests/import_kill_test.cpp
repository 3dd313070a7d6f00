// tpx32's import killed after each row it writes: the project's tables are the old ones or hold the whole
// import, whoever opens them next.
#include "KonvertFixture.h"
#include "converter/KonvertTables.h"
#include "converter/include/tpx32.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using platform::table::Table;
namespace schemas = platform::table::schemas;

namespace {

// The child's callback reports each row with a byte on one pipe, then waits for the parent's go-ahead on
// the other, so a kill lands exactly after the row the parent chose. A closed go-ahead pipe lets the
// import run to its end.
int reportTo = -1;
int goFrom = -1;
int32_t reportRow(int32_t, const char*) {
    if (write(reportTo, "x", 1) != 1) return 5316;
    char go;
    [[maybe_unused]] const ssize_t n = read(goFrom, &go, 1);
    return 0;
}

class KonvertKill : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = platform::dynlib::Library::load(SUITE_DIR, "tpx32.dll");
        ASSERT_TRUE(lib_.loaded()) << lib_.error();
        konvert_ = lib_.bind<KonvertFct>("Konvert");
        ASSERT_NE(konvert_, nullptr);
        // The station table: another station at row 0 (the import's target), ours with its connections.
        create("S1.db", schemas::fieldsOf(schemas::Family::Station),
               {[](Table& s) { s.fieldByName("Stationsname").setAsString("Andere"); },
                [](Table& s) { tpx::applyValues(s, fixture::stationRow()); }});
        std::vector<std::function<void(Table&)>> rows;
        for (const tpx::RowValues& row : fixture::connectionRows())
            rows.push_back([row](Table& v) { tpx::applyValues(v, row); });
        create("V1.db", schemas::fieldsOf(schemas::Family::Connection), rows);
        ASSERT_EQ(konvert_(image().c_str(), dir_.path().c_str(), "S1.db", 1, "V1.db", KONVERT_EXPORT_ETHERNET,
                           nullptr),
                  0);
    }
    void create(const char* name, const std::vector<platform::table::FieldDef>& fields,
                const std::vector<std::function<void(Table&)>>& rows) {
        Table t;
        t.setDatabaseName(dir_.path());
        t.setTableName(name);
        t.fieldDefs() = fields;
        t.createTable();
        t.open();
        for (const auto& fill : rows) {
            t.append();
            fill(t);
            t.post();
        }
    }
    std::filesystem::path image() const { return dir_.path() / "station.tpx"; }

    // Every table of the folder, row by row as text.
    std::map<std::string, std::vector<std::string>> tables() {
        std::map<std::string, std::vector<std::string>> out;
        for (const char* name : {"S1.db", "V1.db", "V9.db"}) {
            Table t;
            t.setDatabaseName(dir_.path());
            t.setTableName(name);
            if (!t.exists()) continue;
            t.open();
            for (t.first(); !t.eof(); t.next()) {
                std::string line;
                for (int i = 0; i < t.fieldCount(); ++i)
                    line += t.field(i).name() + "=" + t.field(i).asString() + ";";
                out[name].push_back(line);
            }
        }
        return out;
    }

    // Imports the image into station row 0 with the new connection table V9.db in a child process, killed
    // after `rows` rows were reported (or left to end with -1).
    void importKilledAfter(int rows) {
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            reportTo = ready[1];
            goFrom = go[0];
            const int r = konvert_(image().c_str(), dir_.path().c_str(), "S1.db", 0, "V9.db",
                                   KONVERT_IMPORT_ETHERNET, reportRow);
            _exit(r == 0 ? 0 : 3);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c;
        if (rows < 0) {
            ::close(go[1]);
            while (read(ready[0], &c, 1) == 1) {
            }
        } else {
            for (int i = 0; i < rows; ++i) {
                ASSERT_EQ(read(ready[0], &c, 1), 1) << "the import stopped early";
                if (i + 1 < rows) {
                    ASSERT_EQ(write(go[1], "g", 1), 1);
                }
            }
            // The child waits for its go-ahead after the chosen row: the kill lands there.
            kill(child, SIGKILL);
            ::close(go[1]);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ::close(ready[0]);
        if (rows < 0) {
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }
    }

    platform::fs::TempDir dir_{"tpx32-kill"};
    platform::dynlib::Library lib_;
    KonvertFct konvert_ = nullptr;
};

TEST_F(KonvertKill, AnImportKilledAfterAnyRowLeavesTheOldTablesOrTheWholeImport) {
    const auto before = tables();
    ASSERT_EQ(before.count("V9.db"), 0u);
    // The station row and the three connection rows; the kill after the last one comes before or after
    // the import's commit, as the import orders them.
    for (int rows = 1; rows <= 4; ++rows) {
        SCOPED_TRACE(rows);
        importKilledAfter(rows);
        const auto now = tables();
        if (rows < 4 || now == before) {
            EXPECT_EQ(now, before);
        } else {
            ASSERT_EQ(now.count("V9.db"), 1u);
            EXPECT_EQ(now.at("V9.db").size(), 3u);
            EXPECT_NE(now.at("S1.db"), before.at("S1.db"));
        }
        EXPECT_FALSE(platform::fs::exists(dir_.path() / ".tables.txn"));
    }
    importKilledAfter(-1);
    const auto whole = tables();
    ASSERT_EQ(whole.at("V9.db").size(), 3u);
    EXPECT_NE(whole.at("S1.db"), before.at("S1.db"));
}

} // namespace
