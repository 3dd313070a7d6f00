// What Topaxa's rebuild takes from a project table that holds blocks from elsewhere, with each word of its
// header damaged in turn, judged by what the user meets: the rows of the rebuilt table and the boxes shown.
// The tables are grown as a user grows them, one post per row (a slave table of 16 slaves in 3 blocks, a
// module table of 16 modules in 6 blocks, each with a row deleted since), and the blocks from elsewhere are
// another project's table of the same fields, an older copy of a block (the delete's write lost), two blocks
// swapped with their links, each in the place of one of the table's blocks or behind the last.
// Whatever the rebuild takes: "every row came along" (5382) only where the rows are the table's, all of them
// in order; no two slaves at one bus address, no two modules at one address, no module of another station;
// no row twice; the table's own rows that lie whole in the file are all taken where only their order is in
// doubt; and every row of the table that did not come along is counted (as lost, as taken from where nothing
// vouches for it, or as kept out by the project's rules).
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/tests/ProgramFolder.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "platform/fs/fs.h"
#include "platform/fs/testing/SyncFault.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>

namespace pfs = platform::fs;
namespace stdfs = std::filesystem;
using platform::table::Field;
using platform::table::Table;

namespace {

// The family's generic table handling; rows are filled by the test between append and save.
class TRows : public TFamilyRecord {
public:
    using TFamilyRecord::TFamilyRecord;
    void SetDefaults(int, int, const std::string&) override {}
    bool SaveRecord(int) override {
        FamilyTable().post();
        return true;
    }
    bool AppendRecord(int, int, const std::string&) override {
        FamilyTable().append();
        return true;
    }
    bool InsertRecord(int, int, const std::string&) override { return false; }
    void CancelEdit(int) override { FamilyTable().cancel(); }
    void LoadRecord(int, int position) override { MoveToRecord(position); }
    void ShowPage(int) override {}
    int CheckRecord(int) override { return 0; }
};

// A row as the user sees it: its name, station type and addresses.
struct Row {
    std::string name, type;
    int bus = -1, in = -1, out = -1;
    auto operator<=>(const Row&) const = default;
};
using Rows = std::vector<Row>;

std::size_t word(const std::string& db, std::size_t at) {
    return static_cast<std::uint8_t>(db[at]) | static_cast<std::size_t>(static_cast<std::uint8_t>(db[at + 1]))
                                                   << 8;
}
std::size_t blockSize(const std::string& db) {
    return static_cast<std::uint8_t>(db[0x05]) * 1024u;
}
std::size_t blocksOf(const std::string& db) {
    return (db.size() - word(db, 0x02)) / blockSize(db);
}
std::string blockOf(const std::string& db, std::size_t n) {
    return db.substr(word(db, 0x02) + (n - 1) * blockSize(db), blockSize(db));
}
std::string withBlock(std::string db, std::size_t n, const std::string& bytes) {
    const std::size_t header = word(db, 0x02);
    db.resize(std::max(db.size(), header + n * bytes.size()), '\0');
    db.replace(header + (n - 1) * bytes.size(), bytes.size(), bytes);
    return db;
}

struct Damage {
    std::string what, bytes;
};
// The header sound, and each of its words that place the rows damaged (zeros, and the value one more),
// and its first 512 bytes zeroed.
std::vector<Damage> headerDamages(const std::string& db) {
    std::vector<Damage> out{{"the header sound", db}};
    const struct {
        const char* name;
        std::size_t at, size;
    } words[] = {
        {"first block", 0x0E, 2}, {"last block", 0x10, 2}, {"block count", 0x0C, 2}, {"row count", 0x06, 4}};
    for (const auto& w : words) {
        std::string zeros = db, plus = db;
        std::fill_n(zeros.begin() + static_cast<std::ptrdiff_t>(w.at), w.size, '\0');
        for (std::size_t i = 0; i < w.size && ++plus[w.at + i] == 0; ++i) {
        }
        out.push_back({std::string(w.name) + " zeros", zeros});
        out.push_back({std::string(w.name) + " +1", plus});
    }
    std::string zeroed = db;
    std::fill_n(zeroed.begin(), 512, '\0');
    out.push_back({"the first 512 bytes zeroed", zeroed});
    return out;
}

// What the boxes said: each box's number and the values put into its text.
struct Said {
    std::map<unsigned, std::vector<std::string>> boxes;
    bool has(unsigned n) const { return boxes.count(n) > 0; }
    int number(unsigned n, std::size_t argument) const {
        return has(n) ? std::stoi(boxes.at(n).at(argument)) : 0;
    }
};

struct RebuildRows : ::testing::Test {
    pfs::TempDir root{"rebuild-rows"};
    stdfs::path data;
    TDispatchHost host;
    TRows slaveClass{NodeDPSlave, "DBModule"}, moduleClass{NodeModul, ""};
    ProgramFolder folder;
    platform::ui::ScopedScriptedBoxes boxes;
    std::map<unsigned, std::regex> texts; // each rebuild message's text, its values left open

    void SetUp() override {
        // Thousands of rebuilds, none of them meets a crash: the syncs are left out.
        platform::fs::testing::SetSyncHook([](int) { return std::optional<int>(0); });
        SetProjectPath(root.path().string(), "demo.kpj");
        data = ProjectDataDir();
        stdfs::create_directories(data);
        SetDispatchHost(&host);
        RegisterRecordClass(NodeDPSlave, &slaveClass);
        RegisterRecordClass(NodeModul, &moduleClass);
        folder.installRealLibraries();
        MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
        LoadLanguageDll();
        ASSERT_TRUE(LanguageLibraryHandle.loaded());
        for (unsigned n : {5382u, 5709u, 5710u, 5711u, 5716u, 5717u, 5718u, 5719u}) {
            std::string pattern;
            for (char c : LoadMessage(n))
                pattern += std::string(std::strchr(".^$|()[]{}*+?\\", c) && c ? "\\" : "") + c;
            texts.emplace(n, std::regex(std::regex_replace(pattern, std::regex("%s"), "(.*)")));
        }
    }
    void TearDown() override {
        DataTable.CloseAllTables();
        DataModule1().CopyTable.close();
        RegisterRecordClass(NodeDPSlave, nullptr);
        RegisterRecordClass(NodeModul, nullptr);
        SetDispatchHost(nullptr);
        platform::fs::testing::SetSyncHook({});
    }

    Said said() {
        Said s;
        for (const auto& b : boxes->shown) {
            bool known = false;
            for (const auto& [n, re] : texts) {
                std::smatch m;
                if (!std::regex_match(b.text, m, re)) continue;
                known = true;
                for (std::size_t i = 1; i < m.size(); ++i)
                    s.boxes[n].push_back(m[i]);
            }
            EXPECT_TRUE(known) << b.text;
        }
        return s;
    }

    // A table grown by the user: `rows` rows posted one by one, then the row `deleted` deleted. Returns the
    // file before the delete (`older`) and after.
    struct Grown {
        std::string db, older;
    };
    Grown grow(const std::string& name, int kind, int rows, int deleted,
               const std::function<void(Table&, int)>& fill) {
        Table& t = DataModule1().FamilyTable(kind);
        DataTable.CreateTable(data.string(), name, kind);
        for (int i = 0; i < rows; ++i) {
            EXPECT_TRUE(Rec.AppendRecord(kind, 0, ""));
            fill(t, i);
            EXPECT_TRUE(Rec.SaveRecord(kind));
        }
        DataTable.CloseTable(kind);
        Grown g;
        g.older = *pfs::readFile(data / name);
        DataTable.OpenTable(data.string(), name, kind);
        t.setRecNo(deleted + 1);
        t.deleteRecord();
        DataTable.CloseTable(kind);
        g.db = *pfs::readFile(data / name);
        return g;
    }
    static void slave(Table& t, int i, const std::string& prefix, int firstAddress) {
        t.fieldByName("SlaveName").setAsString(prefix + std::to_string(i));
        t.fieldByName("StationTyp").setAsString("DPQ20");
        t.fieldByName("BusAdresse").setAsInteger(firstAddress + i);
        t.fieldByName("DBModule").setAsString("M" + std::to_string(i) + ".db");
        t.fieldByName("Ansprechueberw").setAsBoolean(true);
    }
    static void module(Table& t, int i, const std::string& prefix, const std::string& station, int first) {
        t.fieldByName("ModulName").setAsString(prefix + std::to_string(i));
        t.fieldByName("ModulTyp").setAsString("8DI/8DO");
        t.fieldByName("StationTyp").setAsString(station);
        for (const char* f : {"I_Adress", "O_Adress", "I_Adress_Img", "O_Adress_Img"})
            t.fieldByName(f).setAsInteger(first + i);
        t.fieldByName("I_Adress_Len").setAsInteger(1);
        t.fieldByName("O_Adress_Len").setAsInteger(1);
    }

    Rows rowsOf(int kind) {
        Rows out;
        Table& t = DataModule1().FamilyTable(kind);
        const auto number = [&](const char* f) {
            Field& v = t.fieldByName(f);
            return v.isNull() ? -1 : v.asInteger();
        };
        for (t.first(); t.active() && !t.eof(); t.next()) {
            if (kind == NodeDPSlave)
                out.push_back({t.fieldByName("SlaveName").asString(), t.fieldByName("StationTyp").asString(),
                               number("BusAdresse")});
            else
                out.push_back({t.fieldByName("ModulName").asString(), t.fieldByName("StationTyp").asString(),
                               -1, number("I_Adress"), number("O_Adress")});
        }
        return out;
    }

    // The rows the table opens with after the rebuild of `bytes`, and what the boxes said.
    std::pair<Rows, Said> rebuild(const std::string& name, int kind, const std::string& bytes) {
        std::error_code ec;
        stdfs::remove_all(data / "backup", ec);
        EXPECT_TRUE(pfs::atomicReplace(data / name, bytes));
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), name, kind);
        Rows rows = rowsOf(kind);
        DataTable.CloseTable(kind);
        return {rows, said()};
    }

    struct Case {
        std::string what, bytes;
        bool swapped = false; // the table's own blocks, whole, only their places changed
        // A block from elsewhere whose links are those of the block it replaced: the file is as sound as any,
        // and nothing in it tells which rows went.
        bool fits = false;
    };
    static std::vector<Case> casesOf(const Grown& own, const std::vector<std::string>& others) {
        const std::size_t blocks = blocksOf(own.db), behind = blocks + 1;
        std::vector<Case> out;
        for (std::size_t o = 0; o < others.size(); ++o)
            for (std::size_t f = 1; f <= blocksOf(others[o]); ++f) {
                const std::string from = "table " + std::to_string(o + 1) + "'s block " + std::to_string(f);
                out.push_back({from + " behind the last", withBlock(own.db, behind, blockOf(others[o], f))});
                for (std::size_t k = 1; k <= blocks; ++k)
                    out.push_back({from + " in the place of block " + std::to_string(k),
                                   withBlock(own.db, k, blockOf(others[o], f)), false,
                                   blockOf(others[o], f).substr(0, 4) == blockOf(own.db, k).substr(0, 4)});
            }
        for (std::size_t k = 1; k <= blocks; ++k) {
            const std::string b = "block " + std::to_string(k);
            if (blockOf(own.older, k) != blockOf(own.db, k)) {
                out.push_back({"an older copy of " + b + " in its place",
                               withBlock(own.db, k, blockOf(own.older, k)), false, true});
                out.push_back({"an older copy of " + b + " behind the last",
                               withBlock(own.db, behind, blockOf(own.older, k))});
            }
            for (std::size_t j = k + 1; j <= blocks; ++j)
                out.push_back({b + " and block " + std::to_string(j) + " swapped",
                               withBlock(withBlock(own.db, j, blockOf(own.db, k)), k, blockOf(own.db, j)),
                               true});
        }
        return out;
    }

    static std::string describe(const Rows& rows, const Said& s) {
        std::string out = "taken:";
        for (const Row& r : rows)
            out += " " + r.name;
        for (const auto& [n, values] : s.boxes) {
            out += "; " + std::to_string(n);
            for (const auto& v : values)
                out += " " + v.substr(0, 20);
        }
        return out;
    }

    // The project's rules, as the user checks them in the tree: one slave at a bus address, one module at
    // an address, the modules of one station type.
    static void expectRules(const Rows& rows, int kind) {
        std::set<int> bus, in, out;
        std::set<std::string> types;
        for (const Row& r : rows) {
            if (kind == NodeDPSlave) {
                EXPECT_TRUE(bus.insert(r.bus).second) << "two slaves at bus address " << r.bus;
                continue;
            }
            EXPECT_TRUE(in.insert(r.in).second) << "two modules at input address " << r.in;
            EXPECT_TRUE(out.insert(r.out).second) << "two modules at output address " << r.out;
            types.insert(r.type);
        }
        EXPECT_LE(types.size(), 1u) << "modules of another station";
    }

    void everyCase(const std::string& name, int kind, const Grown& own,
                   const std::vector<std::string>& others) {
        const auto [sound, soundSaid] = rebuild(name, kind, own.db);
        ASSERT_EQ(sound.size(), 16u);
        ASSERT_TRUE(soundSaid.boxes.empty());
        std::map<std::string, int> seen;
        for (const Case& c : casesOf(own, others))
            for (const Damage& d : headerDamages(c.bytes)) {
                SCOPED_TRACE(name + ": " + c.what + ", " + d.what);
                const auto [rows, s] = rebuild(name, kind, d.bytes);
                // A file that reads as sound (another table's block whose links are those of the block it
                // replaced, under a header that agrees) is opened as it is: no rebuild, nothing to judge.
                if (s.boxes.empty()) {
                    ++seen["opened as it is"];
                    continue;
                }
                SCOPED_TRACE(describe(rows, s));
                expectRules(rows, kind);
                const std::set<Row> taken(rows.begin(), rows.end());
                EXPECT_EQ(taken.size(), rows.size()) << "a row came along twice";
                if (s.has(5382)) {
                    EXPECT_EQ(s.boxes.size(), 1u);
                    EXPECT_EQ(rows, sound) << "every row called come along";
                }
                if (c.swapped) {
                    for (const Row& r : sound)
                        EXPECT_TRUE(taken.count(r)) << r.name << " lost, though it lies whole in the file";
                }
                // Each of the table's rows that did not come along is counted, unless the box says that how
                // many is not known.
                const auto missing =
                    std::count_if(sound.begin(), sound.end(), [&](const Row& r) { return !taken.count(r); });
                if (!s.has(5711) && !c.fits) {
                    const int counted = s.has(5716) ? std::max(0, s.number(5716, 1) - s.number(5716, 0)) : 0;
                    EXPECT_LE(missing, s.number(5710, 2) + s.number(5718, 0) + s.number(5719, 0) + counted)
                        << "rows lost uncounted";
                }
                for (const auto& [n, values] : s.boxes)
                    ++seen[std::to_string(n)];
                ++seen["rebuilt"];
            }
        std::printf("%s (%zu blocks):", name.c_str(), blocksOf(own.db));
        for (const auto& [what, n] : seen)
            std::printf(" %s %d", what.c_str(), n);
        std::printf("\n");
    }
};

TEST_F(RebuildRows, BlocksFromElsewhereWithEachHeaderWordDamagedTakeOnlyRowsThatKeepTheRulesAndSaySo) {
    // 17 slaves at bus addresses 3 to 19, the 16th deleted; another project's slaves at 13 to 28.
    const Grown slaves =
        grow("K0.db", NodeDPSlave, 17, 15, [](Table& t, int i) { slave(t, i, "Slave ", 3); });
    const Grown foreign =
        grow("K0.db", NodeDPSlave, 17, 16, [](Table& t, int i) { slave(t, i, "Fremd ", 13); });
    ASSERT_EQ(blocksOf(slaves.db), 3u);
    everyCase("K0.db", NodeDPSlave, slaves, {foreign.db});

    // 17 modules of a DPQ20 at addresses 0 to 16, the 17th deleted; another DPQ20's at 8 to 24, and the
    // modules of a valve island at 100 to 116.
    const Grown modules =
        grow("M0.db", NodeModul, 17, 16, [](Table& t, int i) { module(t, i, "Modul ", "DPQ20", 0); });
    const Grown same =
        grow("M0.db", NodeModul, 17, 16, [](Table& t, int i) { module(t, i, "Anderes ", "DPQ20", 8); });
    const Grown valves = grow("M0.db", NodeModul, 17, 16,
                              [](Table& t, int i) { module(t, i, "Ventile ", "VI-16 Ventilinsel", 100); });
    ASSERT_EQ(blocksOf(modules.db), 6u);
    everyCase("M0.db", NodeModul, modules, {same.db, valves.db});
}

} // namespace

namespace {

struct ReportedCase {
    const char* what;
    std::string name;
    int kind;
    std::string bytes;
    std::set<std::string> rows; // the names the table shows, in any order
    std::set<unsigned> boxes;   // the numbers of the boxes shown
};

// The cases of the report, each as it was met: the rows the table shows afterwards and the boxes.
TEST_F(RebuildRows, TheReportedCasesBringTheTablesOwnRowsAndSayWhatNothingVouchesFor) {
    const Grown slaves =
        grow("K0.db", NodeDPSlave, 17, 15, [](Table& t, int i) { slave(t, i, "Slave ", 3); });
    // Another project's slaves at bus addresses 34 to 39 in its first block, and at 3 to 8.
    const Grown foreign =
        grow("K0.db", NodeDPSlave, 16, 15, [](Table& t, int i) { slave(t, i, "Fremd ", 34); });
    const Grown clashing =
        grow("K0.db", NodeDPSlave, 6, 5, [](Table& t, int i) { slave(t, i, "Doppelt ", 3); });
    const Grown modules =
        grow("M0.db", NodeModul, 17, 16, [](Table& t, int i) { module(t, i, "Modul ", "DPQ20", 0); });
    const auto names = [](const std::string& prefix, int from, int to) {
        std::set<std::string> out;
        for (int i = from; i <= to; ++i)
            if (!(prefix == "Slave " && i == 15)) out.insert(prefix + std::to_string(i));
        return out;
    };
    const auto with = [](std::string db, std::size_t at, std::size_t value) {
        db[at] = static_cast<char>(value & 0xFF);
        db[at + 1] = static_cast<char>(value >> 8 & 0xFF);
        return db;
    };
    const std::set<std::string> allSlaves = names("Slave ", 0, 16), allModules = names("Modul ", 0, 15);
    std::set<std::string> ownTwelve = names("Slave ", 0, 11), withForeign = ownTwelve;
    for (const auto& n : names("Fremd ", 0, 5))
        withForeign.insert(n);
    std::set<std::string> withDeleted = allSlaves;
    withDeleted.insert("Slave 15");
    std::string zeroedBlock = slaves.db;
    std::fill_n(zeroedBlock.begin() + 0x800 + 2 * 4096, 4096, '\0');
    const std::string swapped =
        withBlock(withBlock(slaves.db, 1, blockOf(slaves.db, 3)), 3, blockOf(slaves.db, 1));
    const std::string modulesSwapped =
        withBlock(withBlock(modules.db, 1, blockOf(modules.db, 6)), 6, blockOf(modules.db, 1));
    const std::string behind = withBlock(slaves.db, 4, blockOf(clashing.db, 1));
    const ReportedCase cases[] = {
        {"the first and the last block swapped with their links, the header sound",
         "K0.db",
         NodeDPSlave,
         swapped,
         allSlaves,
         {5717}},
        {"the first and the last block swapped with their links, the last block's word one more",
         "M0.db",
         NodeModul,
         with(modulesSwapped, 0x10, 7),
         allModules,
         {5717, 5718}},
        {"another project's first block in the place of the last, the first block's word zeroed",
         "K0.db",
         NodeDPSlave,
         with(withBlock(slaves.db, 3, blockOf(foreign.db, 1)), 0x0E, 0),
         withForeign,
         {5711, 5718}},
        {"the last block as it was before a slave was deleted, the last block's word zeroed",
         "K0.db",
         NodeDPSlave,
         with(withBlock(slaves.db, 3, blockOf(slaves.older, 3)), 0x10, 0),
         withDeleted,
         {5716}},
        {"another project's block of slaves at the same bus addresses behind the last, the first and the "
         "last "
         "block's words zeroed",
         "K0.db",
         NodeDPSlave,
         with(with(behind, 0x0E, 0), 0x10, 0),
         allSlaves,
         {5717, 5718, 5719}},
        {"the last block zeroed", "K0.db", NodeDPSlave, zeroedBlock, ownTwelve, {5710}},
    };
    for (const ReportedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [rows, s] = rebuild(c.name, c.kind, c.bytes);
        SCOPED_TRACE(describe(rows, s));
        std::set<std::string> shown;
        for (const Row& r : rows)
            shown.insert(r.name);
        EXPECT_EQ(shown, c.rows);
        std::set<unsigned> numbers;
        for (const auto& [n, values] : s.boxes)
            numbers.insert(n);
        EXPECT_EQ(numbers, c.boxes);
    }
}

// A master's I/O map that cannot be read any more (its blob file cut short) is a lost value: the rebuild
// says so, and never that every row came along.
TEST_F(RebuildRows, AMasterWhoseMapCannotBeReadIsNoTableWhereEveryRowCameAlong) {
    TRows hostClass{NodeDPHost, "DBSlave"};
    RegisterRecordClass(NodeDPHost, &hostClass);
    Table& t = DataModule1().FamilyTable(NodeDPHost);
    DataTable.CreateTable(data.string(), "H0.db", NodeDPHost);
    ASSERT_TRUE(Rec.AppendRecord(NodeDPHost, 0, ""));
    t.fieldByName("StationName").setAsString("Master");
    t.fieldByName("BusAdresse").setAsInteger(2);
    std::vector<std::uint8_t> map(256, 0);
    map[0] = map[1] = 1;
    t.fieldByName("AMapping").setAsBytes(platform::bytes::ByteSpan(map.data(), map.size()));
    t.fieldByName("EMapping").setAsBytes(platform::bytes::ByteSpan(map.data(), map.size()));
    ASSERT_TRUE(Rec.SaveRecord(NodeDPHost));
    DataTable.CloseTable(NodeDPHost);
    const auto mb = pfs::findCaseInsensitive(data, "H0.mb");
    ASSERT_TRUE(mb);
    ASSERT_TRUE(pfs::atomicReplace(*mb, pfs::readFile(*mb)->substr(0, 4096)));
    boxes->shown.clear();
    DataTable.OpenTable(data.string(), "H0.db", NodeDPHost);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("StationName").asString(), "Master");
    DataTable.CloseTable(NodeDPHost);
    const Said s = said();
    EXPECT_TRUE(s.has(5709));
    EXPECT_EQ(s.number(5709, 0), 2);
    EXPECT_FALSE(s.has(5382));
    RegisterRecordClass(NodeDPHost, nullptr);
}

} // namespace
