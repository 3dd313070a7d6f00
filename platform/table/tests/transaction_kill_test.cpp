// An import under one transaction killed before each of its file changes, one run for every change it
// makes: whoever opens the folder next finds the old tables or the whole import, and no file of the
// transaction (its log) or of a write (a journal, the scratch file of a replacement) is left behind.
#include "TxnFixture.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace stdfs = std::filesystem;
namespace pfs = platform::fs;

namespace {

const std::string kTool = std::string(SUITE_BINARY_DIR) + "/tests/table_txn_import";
// The system calls that change files, in strace's pattern syntax.
const std::string kChanges = "'/^(p?write(64|v)?|rename(at2?)?|unlink(at)?|ftruncate)$'";
// strace as the test runs the import. The leak check at the end of a sanitized program attaches to the
// program's own threads, which it cannot do while strace traces them: the traced runs leave it out.
const std::string kStrace = "ASAN_OPTIONS=${ASAN_OPTIONS}:detect_leaks=0 strace";

int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveStrace() {
    return run("strace -V") == 0 && run("strace -f -qq -o /dev/null -e trace=" + kChanges + " true") == 0;
}

// How often the import (with its mode: "" or "rollback") calls each changing system call.
std::map<std::string, int> changesOf(const stdfs::path& folder, const stdfs::path& trace,
                                     const std::string& mode) {
    std::map<std::string, int> out;
    if (run(kStrace + " -f -qq -o " + trace.string() + " -e trace=" + kChanges + " " + kTool + " " +
            folder.string() + " " + mode) != 0)
        return out;
    std::ifstream in(trace);
    const std::regex call(R"(^(\d+\s+)?(\w+)\()");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (line.find("resumed>") == std::string::npos && std::regex_search(line, m, call)) ++out[m[2]];
    return out;
}

// The files of the folder that belong to a transaction or a journal, or are the hidden scratch file of a
// write.
std::vector<std::string> leftovers(const stdfs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || name.find(".jnl") != std::string::npos) out.push_back(name);
    }
    return out;
}

struct KillRuns {
    int runs = 0, old = 0, imported = 0;
};

// The import in its mode killed before each of its file changes in turn: every run leaves the old tables
// or the whole import, and nothing beside them.
KillRuns killEverywhere(const std::string& mode) {
    KillRuns out;
    pfs::TempDir work("txn-kill");
    const stdfs::path pristine = work.path() / "pristine";
    const stdfs::path folder = work.path() / "project";
    stdfs::create_directory(pristine);
    txn_fixture::makeProject(pristine);
    const auto before = txn_fixture::contentOf(pristine);
    auto reset = [&] {
        stdfs::remove_all(folder);
        stdfs::copy(pristine, folder, stdfs::copy_options::recursive);
    };

    reset();
    const auto changes = changesOf(folder, work.path() / "trace", mode);
    EXPECT_FALSE(changes.empty()) << "the import did not run";
    const auto whole = txn_fixture::contentOf(folder);
    EXPECT_EQ(whole == before, mode == "rollback");
    EXPECT_TRUE(leftovers(folder).empty());

    // strace counts each system call of an injection set on its own: every call of every kind in turn.
    for (const auto& [syscall, count] : changes) {
        for (int n = 1; n <= count; ++n) {
            const std::string where =
                "killed before " + syscall + " " + std::to_string(n) + " of " + std::to_string(count);
            reset();
            run(kStrace + " -f -qq -o /dev/null -e trace=" + syscall + " -e inject=" + syscall +
                ":signal=KILL:when=" + std::to_string(n) + " " + kTool + " " + folder.string() + " " + mode);
            ++out.runs;
            const auto now = txn_fixture::contentOf(folder);
            if (now == before)
                ++out.old;
            else if (now == whole)
                ++out.imported;
            else
                ADD_FAILURE() << where << ": the folder holds part of the import";
            std::string left;
            for (const auto& name : leftovers(folder))
                left += " " + name;
            EXPECT_TRUE(left.empty()) << where << ": left behind after the next open:" << left;
        }
    }
    std::printf("%d kill points: %d left the old tables, %d the whole import\n", out.runs, out.old,
                out.imported);
    return out;
}

TEST(FolderTransactionKill, AnImportKilledAtAnyChangeLeavesTheOldOrTheWholeTablesAndNoJournalFiles) {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed or cannot trace here (scripts/deps.sh)";
    const KillRuns r = killEverywhere("");
    EXPECT_GT(r.old, 0);
    EXPECT_GT(r.imported, 0);
}

// The import rolled back, killed at each change of the import and of its rollback (the files put back one
// after another): the next open finishes the rollback, every table reads as before, nothing is left.
TEST(FolderTransactionKill, ARollbackKilledAtAnyChangeIsFinishedByTheNextOpen) {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed or cannot trace here (scripts/deps.sh)";
    const KillRuns r = killEverywhere("rollback");
    EXPECT_EQ(r.old, r.runs);
}

} // namespace
