// What keeps a folder transaction sound beyond a crash: one transaction at a time in a folder, whichever
// program begins it, and a log or a commit that cannot be made durable reported, never taken as done.
// fsync is replaced in this program so that a test can make it fail for folders or files, or hold a
// process there.
#include "TxnFixture.h"
#include "platform/fs/fs.h"
#include "platform/fs/testing/SyncFault.h"
#include "platform/table/transaction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::table;
namespace pfs = platform::fs;

namespace {

// What the next fsync of a folder does: pass, fail with EIO, or report to `holdReport` and wait for a byte
// on `holdGo` first (once).
enum class FolderSync { Pass, Fail, HoldOnce };
FolderSync folderSync = FolderSync::Pass;
// How many fsyncs of files pass before the next one fails with EIO (-1: none fails).
int fileSyncsBeforeFailure = -1;
int holdReport = -1;
int holdGo = -1;

// The replaced fsync's answers, after the settings above.
[[maybe_unused]] const bool kHooked = [] {
    platform::fs::testing::SetSyncHook([](int fd) -> std::optional<int> {
        if (platform::fs::testing::IsFolder(fd)) {
            if (folderSync == FolderSync::Fail) {
                errno = EIO;
                return -1;
            }
            if (folderSync == FolderSync::HoldOnce) {
                folderSync = FolderSync::Pass;
                char c = 0;
                if (::write(holdReport, "x", 1) != 1 || ::read(holdGo, &c, 1) != 1) _exit(3);
            }
        } else if (fileSyncsBeforeFailure >= 0 && fileSyncsBeforeFailure-- == 0) {
            errno = EIO;
            return -1;
        }
        return std::nullopt;
    });
    return true;
}();

} // namespace

namespace {

struct FolderTransactionGuard : ::testing::Test {
    pfs::TempDir dir{"txn-guard"};
    void SetUp() override { txn_fixture::makeProject(dir.path()); }
    void TearDown() override {
        folderSync = FolderSync::Pass;
        fileSyncsBeforeFailure = -1;
    }
    bool leftovers() const {
        return pfs::exists(dir.path() / ".tables.txn") || pfs::exists(dir.path() / ".tables.txn.d");
    }
};

// Two programs that change one folder under transactions at the same moment: the second is refused while
// the first is still making its log, rather than taking the log for a dead one's or writing its own.
TEST_F(FolderTransactionGuard, ASecondProgramIsRefusedWhileTheFirstIsStillMakingItsLog) {
    const auto before = txn_fixture::contentOf(dir.path());
    int report[2], go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first program: held at its first folder sync, the one that makes its log's name durable
        // before its first change.
        holdReport = report[1];
        holdGo = go[0];
        folderSync = FolderSync::HoldOnce;
        try {
            FolderTransaction t(dir.path());
            txn_fixture::importInto(dir.path());
            t.commit();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(report[0], &c, 1), 1) << "the first program did not begin its transaction";
    EXPECT_THROW(FolderTransaction{dir.path()}, TableError);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {report[0], report[1], go[0], go[1]})
        ::close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first program's import failed";
    const auto after = txn_fixture::contentOf(dir.path());
    EXPECT_NE(after, before);
    EXPECT_EQ(after.at("C.db").size(), 3u);
    EXPECT_FALSE(leftovers());
    // Once it is done, the next one may begin.
    FolderTransaction next(dir.path());
    next.rollBack();
}

// A folder whose entries cannot be synced: a transaction's first change is refused (its log would not be
// durable); a commit whose record cannot be synced is reported as failed and the transaction stays
// pending, so that its rollback takes it back. Nothing is left that the next transaction trips over.
TEST_F(FolderTransactionGuard, ALogOrACommitThatCannotBeSyncedIsReportedAndNothingIsTakenAsDone) {
    const auto before = txn_fixture::contentOf(dir.path());
    {
        FolderTransaction t(dir.path());
        folderSync = FolderSync::Fail;
        EXPECT_THROW(txn_fixture::importInto(dir.path()), TableError);
        folderSync = FolderSync::Pass;
    }
    EXPECT_EQ(txn_fixture::contentOf(dir.path()), before);
    EXPECT_FALSE(leftovers());
    {
        FolderTransaction t(dir.path());
        txn_fixture::importInto(dir.path());
        fileSyncsBeforeFailure = 0; // the commit record's
        EXPECT_THROW(t.commit(), TableError);
        fileSyncsBeforeFailure = -1;
        EXPECT_TRUE(t.pending());
    } // not committed: rolled back
    EXPECT_EQ(txn_fixture::contentOf(dir.path()), before);
    EXPECT_FALSE(leftovers());
}

} // namespace
