// Confirmed changes of Topaxa killed at each of their writes: the test tool treechange makes the change on
// a copy of a project as a user does (an OK that changes a DP master's bus address, a delete, a paste, a
// node added with the tree's button and confirmed, a refused OK and an OK whose write fails, both taken
// back), and strace kills it just before one of the change's writes into the project's data folder (a
// write, a rename, an unlink, a truncation), one run for each. Whoever opens the project next finds every
// table readable and the old project or the changed one as a whole (an add: also the node's table and link
// as the add left them before its first OK): the address pool agreeing with the stations' bus addresses,
// the masters' I/O maps with their modules, and nothing left beside the tables (no log, journal or scratch
// file).
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

using namespace import_tools;
namespace stdfs = std::filesystem;
namespace pfs = platform::fs;

namespace {

const std::string kTool = kBin + "/tests/treechange";
constexpr int kProfibusLan = 2; // LanTyp of a Profibus LAN
constexpr int kMapDP = 1;       // a byte of a master's I/O map taken by a module of its slaves

struct Case {
    const char* what;
    const char* project; // made by make_demo_project, or "eth.kpj" made by the tool
    const char* dataDir;
    const char* args;         // the tool's command and its words after the project
    const char* failing;      // the table whose first sync after "change" fails (a full disk), or ""
    const char* prepare = ""; // a tool command run on the project first (its words after the project), or ""
};

// One killed run: the system call and which of its calls (counted by strace) it was; whether it removes
// the folder's transaction log (the end of a commit or a rollback).
struct Point {
    std::string syscall;
    int when;
    bool logGoes = false;
};

std::vector<std::uint8_t> Bytes(Table& t, const char* field) {
    const auto b = t.fieldByName(field).asBytes();
    return {b.begin(), b.end()};
}

// Opens a table of the data folder; nullptr when there is none of that name.
std::unique_ptr<Table> OpenTable(const stdfs::path& data, const std::string& name) {
    if (name.empty() || !pfs::findCaseInsensitive(data, name)) return nullptr;
    auto t = std::make_unique<Table>();
    t->setDatabaseName(data);
    t->setTableName(pfs::findCaseInsensitive(data, name)->filename().string());
    t->open();
    return t;
}

// What the Profibus LANs of the data folder hold that does not agree: an address the pool marks taken that
// no master or slave has, or the reverse; a module's address its master's map does not mark, or a marked
// map byte no module has. Empty when all agrees.
std::string Disagreements(const stdfs::path& data) {
    std::ostringstream out;
    auto lans = OpenTable(data, "LANS.DB");
    for (lans->first(); !lans->eof(); lans->next()) {
        if (lans->fieldByName("LanTyp").asInteger() != kProfibusLan) continue;
        const auto pool = Bytes(*lans, "AdressPool");
        std::set<int> taken, held;
        for (int a = 1; a <= 126; ++a)
            if (pool.at(static_cast<std::size_t>(a - 1)) == 0) taken.insert(a);
        auto masters = OpenTable(data, lans->fieldByName("DBStationen").asString());
        for (int m = 0; masters && m < masters->recordCount(); ++m) {
            masters->setRecNo(m + 1);
            held.insert(masters->fieldByName("BusAdresse").asInteger());
            std::array<std::vector<std::uint8_t>, 2> maps = {Bytes(*masters, "EMapping"),
                                                             Bytes(*masters, "AMapping")};
            std::array<std::set<int>, 2> used;
            auto slaves = OpenTable(data, masters->fieldByName("DBSlave").asString());
            for (int s = 0; slaves && s < slaves->recordCount(); ++s) {
                slaves->setRecNo(s + 1);
                held.insert(slaves->fieldByName("BusAdresse").asInteger());
                auto modules = OpenTable(data, slaves->fieldByName("DBModule").asString());
                for (modules ? modules->first() : void(); modules && !modules->eof(); modules->next())
                    for (int k = 0; k < 2; ++k) {
                        const char* at = k == 0 ? "I_Adress" : "O_Adress";
                        if (modules->fieldByName(at).isNull()) continue;
                        const int from = modules->fieldByName(at).asInteger();
                        const int length =
                            modules->fieldByName(k == 0 ? "I_Adress_Len" : "O_Adress_Len").asInteger();
                        for (int a = from; a < from + length; ++a)
                            used[static_cast<std::size_t>(k)].insert(a);
                    }
            }
            for (std::size_t k = 0; k < 2; ++k)
                for (int a = 0; a < static_cast<int>(maps[k].size()); ++a)
                    if ((maps[k][static_cast<std::size_t>(a)] == kMapDP) != (used[k].count(a) > 0))
                        out << "master " << m << (k == 0 ? " input " : " output ") << a << " map "
                            << int(maps[k][static_cast<std::size_t>(a)]) << "; ";
        }
        if (taken != held) {
            out << "pool takes";
            for (int a : taken)
                out << " " << a;
            out << ", stations hold";
            for (int a : held)
                out << " " << a;
            out << "; ";
        }
    }
    return out.str();
}

// The files of the data folder beside its tables: a transaction's log, a journal, a scratch file. The
// killed tool's hold on the project (".project.lock") stays and holds nothing: the next program takes it.
std::string Leftovers(const stdfs::path& data) {
    std::string out;
    for (const auto& e : stdfs::directory_iterator(data)) {
        const std::string name = e.path().filename().string();
        if (name == ".project.lock") continue;
        if (name[0] == '.' || pfs::toLowerAscii(e.path().extension().string()) == ".jnl") out += " " + name;
    }
    return out;
}

// The calls of the tool's main thread after it printed "change" on a file of the data folder (of that name
// when one is given), each as strace's injection counts it (the calls of its kind so far).
std::vector<Point> ChangesOf(const stdfs::path& trace, const stdfs::path& data,
                             const std::string& file = "") {
    std::vector<Point> out;
    bool changing = false;
    for (const TracedCall& c : MainThreadCalls(trace)) {
        if (c.syscall == "write" && c.line.find("\"change\\n\"") != std::string::npos) changing = true;
        if (changing && c.line.find(data.string() + "/" + file) != std::string::npos)
            out.push_back({c.syscall, c.when,
                           c.syscall.starts_with("unlink") &&
                               c.line.find(data.string() + "/.tables.txn\"") != std::string::npos});
    }
    return out;
}

class ChangeKill : public ::testing::TestWithParam<Case> {};

TEST_P(ChangeKill, AKilledChangeLeavesTheOldProjectOrTheWholeChange) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed or cannot trace here (scripts/deps.sh)";
    const Case& c = GetParam();
    pfs::TempDir work("change-kill");
    const stdfs::path demo = work.path() / "Demo";
    if (std::string(c.project) == "eth.kpj") {
        stdfs::create_directory(demo);
        ASSERT_EQ(RunTool(kTool + " ethernet " + (demo / c.project).string()), 0);
    } else {
        ASSERT_EQ(
            std::system((kBin + "/tools/make_demo_project " + work.path().string() + " >/dev/null").c_str()),
            0);
    }
    const stdfs::path data = demo / c.dataDir;
    const auto commandOf = [&](const std::string& args) {
        return kTool + " " + std::string(args).insert(args.find(' '), " " + (demo / c.project).string());
    };
    if (*c.prepare) {
        ASSERT_EQ(RunTool(commandOf(c.prepare)), 0) << c.prepare;
    }
    const std::string command = commandOf(c.args);
    const stdfs::path pristine = work.path() / "pristine";
    stdfs::copy(demo, pristine, stdfs::copy_options::recursive);
    auto reset = [&] {
        stdfs::remove_all(demo);
        stdfs::copy(pristine, demo, stdfs::copy_options::recursive);
    };
    const Dump before = DumpTables(pristine / c.dataDir);
    EXPECT_EQ(Disagreements(pristine / c.dataDir), "");

    // A write that fails: the first sync of the table after the change began, which a full disk refuses.
    std::string failing;
    if (*c.failing) {
        const stdfs::path trace = work.path() / "syncs";
        RunTool(kStrace + " -f -qq -y -o " + trace.string() + " -e trace=write,fsync " + command);
        for (const Point& p : ChangesOf(trace, data, c.failing))
            if (p.syscall == "fsync" && failing.empty())
                failing = " -e inject=fsync:error=ENOSPC:when=" + std::to_string(p.when);
        ASSERT_FALSE(failing.empty()) << "the change does not sync " << c.failing;
        reset();
    }

    // The whole change, its writes listed. strace injects only into the calls it traces: with a failing
    // sync the syncs are traced too (and not killed at: a kill before a sync leaves what one after the
    // write before it leaves).
    const stdfs::path trace = work.path() / "trace";
    const std::string syncs = failing.empty() ? "" : ",fsync";
    RunTool(kStrace + " -f -qq -y -o " + trace.string() + " -e trace=" + kChanges + syncs + failing + " " +
            command);
    std::vector<Point> points = ChangesOf(trace, data);
    std::erase_if(points, [](const Point& p) { return p.syscall == "fsync"; });
    ASSERT_GT(points.size(), 2u);
    const Dump whole = DumpTables(data);
    EXPECT_EQ(Disagreements(data), "");
    EXPECT_EQ(Leftovers(data), "");
    const bool takenBack = *c.failing || std::string(c.args).rfind("refuse", 0) == 0;
    EXPECT_EQ(whole == before, takenBack);

    const auto killedBefore = [&](const Point& p) {
        reset();
        RunTool(kStrace + " -f -qq -o /dev/null -e trace=" + p.syscall + syncs + failing +
                " -e inject=" + p.syscall + ":signal=KILL:when=" + std::to_string(p.when) + " " + command);
    };
    // An add is two transactions: the node's table and link (where its parent had none), then its first OK.
    // Killed after the first one's commit, the project is as the add left it: the writes after the commit
    // are killed once to see that project.
    std::optional<Dump> added;
    if (std::string(c.args).rfind("add ", 0) == 0) {
        const auto commit =
            std::find_if(points.begin(), points.end(), [](const Point& p) { return p.logGoes; });
        if (commit != points.end() && commit + 1 != points.end()) {
            killedBefore(*(commit + 1));
            added = DumpTables(data);
            EXPECT_NE(*added, before) << "the add wrote nothing before its OK";
            EXPECT_NE(*added, whole) << "the OK of the new node wrote nothing";
        } else {
            ADD_FAILURE() << "the add commits nothing before its OK";
        }
    }

    int old = 0, changed = 0, between = 0;
    for (const Point& p : points) {
        const std::string where = "killed before " + p.syscall + " " + std::to_string(p.when);
        killedBefore(p);
        Dump now;
        try {
            now = DumpTables(data);
        } catch (const platform::table::TableError& e) {
            ADD_FAILURE() << where << ": a table cannot be read: " << e.what();
            continue;
        }
        if (now == before)
            ++old;
        else if (now == whole)
            ++changed;
        else if (added && now == *added)
            ++between;
        else
            ADD_FAILURE() << where << ": the project holds part of the change";
        EXPECT_EQ(Disagreements(data), "") << where;
        EXPECT_EQ(Leftovers(data), "") << where << ": left beside the tables";
    }
    std::printf("%s: %zu kill points, %d left the old project, %d the changed one, %d the added node before "
                "its OK\n",
                c.what, points.size(), old, changed, between);
    EXPECT_GT(old, 0);
    if (!takenBack) {
        EXPECT_GT(changed, 0);
    }
    if (added) {
        EXPECT_GT(between, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConfirmedChanges, ChangeKill,
    ::testing::Values(
        // The master "2 - Master" takes bus address 6: the pool in LANS.DB and the master's row in H0.db.
        Case{"address", "Profibus.kpj", "Profibus", "address 0.0 6", ""},
        // The slave "3 - Kompakt" with its two modules: its row, its module table, the pool, the maps.
        Case{"delete", "Profibus.kpj", "Profibus", "delete 0.0.0", ""},
        // Kompakt's input module pasted below it: a new module row at a free address, the master's map.
        Case{"paste", "Profibus.kpj", "Profibus", "paste 0.0.0.0 0.0.0", ""},
        // A module added to "4 - Ventilinsel" after its only module was deleted: the add makes the slave's
        // module table and its link in K0.db, the OK the module row, the master's maps, the slot numbers.
        Case{"add", "Profibus.kpj", "Profibus",
             "add 0.0.1 BBModul type ModulTyp 'Ventile 1-8' type ModulAAdr 20", "", "delete 0.0.1.0"},
        // The second TCP connection given the first one's job: posted, refused by the check after the
        // post, taken back.
        Case{"refused", "eth.kpj", "eth", "refuse 0.0.1 TcpAuftragsnummer0 1", ""},
        // The address OK again on a full disk: the master's table cannot be written after the pool was,
        // and the OK takes the pool back.
        Case{"failed", "Profibus.kpj", "Profibus", "address 0.0 6", "H0.db"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
