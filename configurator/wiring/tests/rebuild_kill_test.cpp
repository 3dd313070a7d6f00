// Rebuilds of damaged tables cut short, and rebuilds that would write beyond the project. A copy of the
// Profibus demo whose master table (with its blob file) and module table have their first header bytes
// zeroed is opened by dpimage, which rebuilds both with every row; strace kills it just before each of the
// rebuilds' system calls on the data folder (each write, rename, link, sync, unlink, and each folder made or
// removed), one run for each. Right after the kill each table still has its file; then the project is
// opened twice by the tools (dpimage, cpuimage, treechange in turn), and after each open every row is the
// demo's, no table is missing, the damaged files lie once in backup/ byte for byte, and nothing is left in
// temp/ or beside the tables.
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace import_tools;

namespace {

// The system calls a rebuild makes on files and folders, in strace's pattern syntax.
const std::string kRebuildCalls =
    "'/^(p?write(64|v)?|rename(at2?)?|unlink(at)?|ftruncate|f(data)?sync|mkdir(at)?|rmdir|link(at)?)$'";

// The tables damaged, each with its first four header bytes (the sizes of a row and of the header) zeroed.
const char* const kDamaged[] = {"H0.db", "M0.db"};

// The calls of the tool's main thread on the data folder (a path in it, or a descriptor of a file in it or
// of the folder itself), but the project's hold, which any open takes.
std::vector<TracedCall> CallsOn(const stdfs::path& trace, const stdfs::path& data) {
    const std::string d = data.string();
    std::vector<TracedCall> out;
    for (TracedCall& c : MainThreadCalls(trace))
        if ((c.line.find(d + "/") != std::string::npos || c.line.find(d + ">") != std::string::npos ||
             c.line.find(d + "\"") != std::string::npos) &&
            c.line.find(".project.lock") == std::string::npos)
            out.push_back(std::move(c));
    return out;
}

// What lies in a folder of the project, by name (nothing where there is no folder).
std::vector<std::string> NamesIn(const stdfs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Hidden files and journals beside the tables: a log, a scratch file of a replacement. The killed tool's
// hold on the project stays and holds nothing: the next program takes it.
std::vector<std::string> Leftovers(const stdfs::path& data) {
    std::vector<std::string> out;
    for (const auto& name : NamesIn(data))
        if (name != ".project.lock" &&
            (name[0] == '.' || pfs::toLowerAscii(stdfs::path(name).extension().string()) == ".jnl"))
            out.push_back(name);
    return out;
}

std::vector<std::string> MessagesOf(const std::string& said) {
    std::vector<std::string> out;
    for (std::size_t at = said.find("message="); at != std::string::npos; at = said.find("message=", at + 1))
        out.push_back(said.substr(at + 8, 4));
    return out;
}

class RebuildKill : public ::testing::Test {
protected:
    pfs::TempDir work{"rebuild-kill"};
    stdfs::path demo, data, pristine;
    std::map<std::string, std::string> damagedBytes; // the damaged files, as backup/ must keep them
    Dump rows;                                       // the demo's tables before the damage

    void SetUp() override {
        ASSERT_TRUE(MakeDemoProject(work.path()));
        demo = work.path() / "Demo";
        data = demo / "Profibus";
        rows = DumpTables(data);
        for (const char* table : kDamaged) {
            std::string bytes = *pfs::readFile(data / table);
            bytes.replace(0, 4, 4, '\0');
            ASSERT_TRUE(pfs::atomicReplace(data / table, bytes));
            damagedBytes[table] = bytes;
        }
        damagedBytes["H0.mb"] = *pfs::readFile(data / "H0.mb");
        pristine = work.path() / "pristine";
        stdfs::copy(demo, pristine, stdfs::copy_options::recursive);
    }

    void reset() {
        stdfs::remove_all(demo);
        stdfs::copy(pristine, demo, stdfs::copy_options::recursive);
    }

    std::string project() const { return (demo / "Profibus.kpj").string(); }

    // The tools' commands, each opening the project as Topaxa does and leaving it as it is when it succeeds
    // (treechange's OK is refused, 7232).
    std::vector<std::pair<std::string, std::string>> tools() const {
        return {
            {"dpimage",
             kBin + "/tests/dpimage export " + project() + " 0 " + (work.path() / "o.2bf").string()},
            {"cpuimage",
             kBin + "/tests/cpuimage export " + project() + " 0 " + (work.path() / "o.cfg").string()},
            {"treechange", kBin + "/tests/treechange refuse " + project() + " 0.0 MasterAdresse 999"},
        };
    }

    // What an open must leave: every row of the demo, the damaged files once in backup/, nothing in temp/
    // and nothing beside the tables.
    void expectWhole(const std::string& where) {
        EXPECT_EQ(Leftovers(data), std::vector<std::string>{}) << where;
        EXPECT_EQ(NamesIn(data / "temp"), std::vector<std::string>{}) << where << ": left in temp/";
        std::map<std::string, std::string> kept;
        for (const auto& name : NamesIn(data / "backup"))
            kept[name] = pfs::readFile(data / "backup" / name).value_or("(unreadable)");
        EXPECT_TRUE(kept == damagedBytes) << where << ": backup/ holds " << kept.size() << " files";
        try {
            EXPECT_TRUE(DumpTables(data) == rows) << where << ": rows differ from the demo's";
        } catch (const platform::table::TableError& e) {
            ADD_FAILURE() << where << ": a table cannot be read: " << e.what();
        }
    }
};

TEST_F(RebuildKill, ARebuildKilledAtAnyStepLeavesATableThatTheNextOpenMakesWhole) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed or cannot trace here (scripts/deps.sh)";
    const auto all = tools();
    const std::string killed = all[0].second;

    // The whole rebuild, its calls listed; it keeps every row.
    const stdfs::path trace = work.path() / "trace";
    std::string said;
    ASSERT_EQ(RunTool(kStrace + " -f -qq -y -o " + trace.string() + " -e trace=" + kRebuildCalls + " " +
                          killed + " 2>&1",
                      said),
              0)
        << said;
    EXPECT_EQ(MessagesOf(said), (std::vector<std::string>{"5382", "5382"})) << said;
    expectWhole("not killed");
    const std::vector<TracedCall> points = CallsOn(trace, data);
    // The steps of every kind are among them (a call of the "at" form counts as its kind; a folder removed
    // relative to its parent is an unlinkat of AT_REMOVEDIR).
    for (const std::string kind : {"write", "rename", "fsync", "unlink", "mkdir", "rmdir", "link"})
        EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                [&](const TracedCall& p) {
                                    return p.syscall.find(kind) != std::string::npos ||
                                           (kind == "rmdir" &&
                                            p.line.find("AT_REMOVEDIR") != std::string::npos);
                                }))
            << "no kill before a call of " << kind;
    ASSERT_GT(points.size(), 20u);

    // Failures so far, and the kill points that failed.
    const auto failures = [] {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    int index = 0, failed = failures(), failing = 0;
    for (const TracedCall& p : points) {
        const std::string where = "killed before " + p.line;
        reset();
        // strace ends as its tool ended: by the kill, or with the status a shell gives for it.
        const int ended =
            RunTool(kStrace + " -f -qq -o /dev/null -e trace=" + p.syscall + " -e inject=" + p.syscall +
                    ":signal=KILL:when=" + std::to_string(p.when) + " " + killed);
        EXPECT_TRUE(ended == -1 || ended == 128 + SIGKILL) << where << ": not killed there (" << ended << ")";
        // At no moment is a table's name empty.
        for (const char* table : kDamaged)
            EXPECT_TRUE(stdfs::is_regular_file(data / table)) << where << ": " << table << " is missing";
        for (int round = 0; round < 2; ++round) {
            const auto& [name, command] = all[static_cast<std::size_t>(index + round) % all.size()];
            const std::string opened =
                where + ", then opened by " + name + " (" + std::to_string(round + 1) + ")";
            stdfs::remove(work.path() / "o.2bf");
            stdfs::remove(work.path() / "o.cfg");
            const int status = RunTool(command + " 2>&1", said);
            // A tool that shows a message ends with status 1; the messages are the rebuild's word only.
            EXPECT_TRUE(status == 0 || (status == 1 && !MessagesOf(said).empty()))
                << opened << ": status " << status << "\n"
                << said;
            for (const std::string& n : MessagesOf(said))
                EXPECT_TRUE(n == "5382" || (name == "treechange" && n == "7232"))
                    << opened << ": message " << n << "\n"
                    << said;
            expectWhole(opened);
        }
        ++index;
        failing += failures() > failed;
        failed = failures();
        if (failing == 5) break; // five kill points' failures tell enough
    }
    std::printf("%zu kill points\n", points.size());
}

// A link at the name of the temp or the backup folder may lead into another project (or anywhere): the
// rebuild writes nothing through it, names it, and the damaged table stays as it is, in every tool's open.
TEST_F(RebuildKill, ALinkAtTheTempOrBackupFolderIsNamedAndNothingChanges) {
    const stdfs::path other = work.path() / "Other" / "Profibus", empty = work.path() / "empty";
    stdfs::create_directories(other.parent_path());
    stdfs::copy(pristine / "Profibus", other, stdfs::copy_options::recursive);
    stdfs::create_directory(other / "temp");
    stdfs::create_directory(other / "backup");
    stdfs::create_directory(empty);
    const struct {
        const char* what;
        std::function<stdfs::path(const char* name)> target;
    } links[] = {
        {"a link to the same folder of another project's data folder",
         [&](const char* name) { return other / name; }},
        {"a link to another project's data folder", [&](const char*) { return other; }},
        {"a relative link to an empty folder elsewhere",
         [&](const char*) { return stdfs::relative(empty, data); }},
        {"a link to a folder in the project", [&](const char*) { return stdfs::path("."); }},
    };
    for (const auto& [name, refusal] : {std::pair{"temp", "6110"}, {"backup", "5713"}})
        for (const auto& link : links) {
            SCOPED_TRACE(std::string(name) + " is " + link.what);
            reset();
            stdfs::create_symlink(link.target(name), data / name);
            const auto project = FolderBytes(demo), others = FolderBytes(other.parent_path());
            for (const auto& [tool, command] : tools()) {
                std::string said;
                RunTool(command + " 2>&1", said);
                const auto messages = MessagesOf(said);
                EXPECT_NE(std::find(messages.begin(), messages.end(), refusal), messages.end())
                    << tool << " does not refuse\n"
                    << said;
                // The others print the numbers of their messages only.
                if (tool == "dpimage") {
                    EXPECT_NE(said.find((data / name).string()), std::string::npos) << tool << ": unnamed\n"
                                                                                    << said;
                }
                EXPECT_TRUE(FolderBytes(demo) == project) << tool << " changed the project\n" << said;
                EXPECT_TRUE(FolderBytes(other.parent_path()) == others)
                    << tool << " wrote into the other project";
                EXPECT_TRUE(NamesIn(empty).empty()) << tool << " wrote into the folder the link leads to";
                EXPECT_TRUE(stdfs::is_symlink(data / name)) << tool << " removed the link";
            }
        }
}

} // namespace
