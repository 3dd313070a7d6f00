// Changes to several tables of a folder under one transaction: committed they stand, rolled back or cut
// short by a killed process they are gone at the next open, whoever opens; a transaction of the same
// process nests, one of another running process is refused.
#include "platform/table/transaction.h"

#include "TxnFixture.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::table;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

namespace {

using txn_fixture::contentOf;

struct FolderTransactionTest : ::testing::Test {
    pfs::TempDir dir{"txn"};

    void SetUp() override { txn_fixture::makeProject(dir.path()); }

    void import(const std::function<void()>& step = [] {}) { txn_fixture::importInto(dir.path(), step); }
    bool leftovers() const {
        return pfs::exists(dir.path() / ".tables.txn") || pfs::exists(dir.path() / ".tables.txn.d");
    }
};

TEST_F(FolderTransactionTest, CommittedChangesStandAndRolledBackOnesAreGoneTablesMadeSinceIncluded) {
    const auto before = contentOf(dir.path());
    {
        FolderTransaction t(dir.path());
        import();
        t.rollBack();
    }
    EXPECT_EQ(contentOf(dir.path()), before);
    EXPECT_FALSE(pfs::exists(dir.path() / "C.db"));
    EXPECT_FALSE(leftovers());
    {
        FolderTransaction t(dir.path());
        import();
    } // left without a commit: rolled back
    EXPECT_EQ(contentOf(dir.path()), before);
    {
        FolderTransaction t(dir.path());
        import();
        t.commit();
    }
    const auto after = contentOf(dir.path());
    ASSERT_EQ(after.at("C.db").size(), 3u);
    EXPECT_EQ(after.at("A.db").front(), "A0/99/" + std::string(300, 'n'));
    EXPECT_EQ(after.at("B.db").back(), "neu//" + std::string(5000, 'x'));
    EXPECT_FALSE(leftovers());
}

// A transaction begun inside another of the process takes back only what changed since it began (the
// table objects too); committed, its changes join the outer one, which decides.
TEST_F(FolderTransactionTest, ANestedTransactionTakesBackItsOwnChangesAndTheOuterOneDecides) {
    const auto before = contentOf(dir.path());
    Table a;
    a.setDatabaseName(dir.path());
    a.setTableName("A.db");
    a.open();
    {
        FolderTransaction outer(dir.path());
        a.edit();
        a.fieldByName("Zahl").setAsInteger(7);
        a.post();
        const auto edited = contentOf(dir.path());
        {
            FolderTransaction inner(dir.path());
            EXPECT_TRUE(inner.pending());
            a.edit();
            a.fieldByName("Zahl").setAsInteger(8);
            a.post();
            import();
            inner.rollBack();
        }
        EXPECT_EQ(contentOf(dir.path()), edited);
        EXPECT_EQ(a.fieldByName("Zahl").asInteger(), 7);
        {
            FolderTransaction inner(dir.path());
            import();
            inner.commit(); // joins the outer one
        }
        EXPECT_TRUE(pfs::exists(dir.path() / ".tables.txn"));
        EXPECT_EQ(contentOf(dir.path()).at("C.db").size(), 3u);
        outer.rollBack();
    }
    EXPECT_EQ(contentOf(dir.path()), before);
    EXPECT_EQ(a.fieldByName("Zahl").asInteger(), 0);
    EXPECT_FALSE(leftovers());
}

// A library with its own copy of the table layer (a converter loaded by the configurator) finds the
// folder locked by this program's transaction: it joins it as a guest, its changes go into the same log,
// and the program's transaction decides; a guest's rollback takes back only its own changes.
TEST_F(FolderTransactionTest, ALibraryWithItsOwnCopyOfTheLayerJoinsTheProgramsTransaction) {
    void* lib = ::dlopen((std::string(SUITE_BINARY_DIR) + "/tests/table_txn_guest.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using Import = int (*)(const char*, int);
    const auto guestImport = reinterpret_cast<Import>(::dlsym(lib, "guest_import"));
    ASSERT_NE(guestImport, nullptr);
    const auto before = contentOf(dir.path());
    Table b;
    b.setDatabaseName(dir.path());
    b.setTableName("B.db");
    b.open();
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        FolderTransaction t(dir.path());
        b.edit();
        b.fieldByName("Zahl").setAsInteger(5);
        b.post();
        const auto edited = contentOf(dir.path());
        ASSERT_EQ(guestImport(dir.path().c_str(), 0), 0);
        EXPECT_EQ(contentOf(dir.path()), edited);
        ASSERT_EQ(guestImport(dir.path().c_str(), 1), 0);
        // The program writes on after the guest: a table of its own.
        Table d;
        d.setDatabaseName(dir.path());
        d.setTableName("D.db");
        d.fieldDefs() = txn_fixture::fields();
        d.createTable();
        EXPECT_EQ(contentOf(dir.path()).at("C.db").size(), 3u);
        if (commit)
            t.commit();
        else
            t.rollBack();
        if (!commit) {
            EXPECT_EQ(contentOf(dir.path()), before);
            EXPECT_EQ(b.fieldByName("Zahl").asInteger(), 0);
        }
    }
    const auto after = contentOf(dir.path());
    EXPECT_EQ(after.at("C.db").size(), 3u);
    EXPECT_EQ(after.count("D.db"), 1u);
    EXPECT_EQ(after.at("B.db").front(), "B0/5/" + std::string(300, 'n'));
    EXPECT_EQ(after.at("B.db").back(), "neu//" + std::string(5000, 'x'));
    EXPECT_FALSE(leftovers());
    b.close();
    ::dlclose(lib);
}

// Forks a child that begins a transaction and runs the import, writing a byte to one pipe after each of
// its writes and then waiting for the parent's go-ahead on the other; the parent kills it after `steps`
// bytes, while it waits there (or lets it commit and end when steps is -1). Without the go-ahead a child
// that the kill has not reached yet goes on, on a busy machine as far as its commit.
void runChild(const stdfs::path& dir, int steps,
              const std::function<void(const std::function<void()>&)>& work) {
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        try {
            FolderTransaction t(dir);
            work([&] {
                char c;
                if (write(ready[1], "x", 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
            });
            t.commit();
            if (write(ready[1], "c", 1) != 1) _exit(1);
            pause(); // held alive until killed: the commit is done
        } catch (...) {
        }
        _exit(2);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c;
    const int wanted = steps < 0 ? 7 : steps; // six writes, then the commit
    for (int i = 1; i <= wanted; ++i) {
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child stopped early";
        if (i < wanted) {
            ASSERT_EQ(write(go[1], "g", 1), 1);
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(go[1]);
}

TEST_F(FolderTransactionTest, AProcessKilledInTheMiddleLeavesTheOldTablesForTheNextOpener) {
    const auto before = contentOf(dir.path());
    // Killed after each of the import's six writes, while it waits before going on.
    for (int steps = 1; steps <= 6; ++steps) {
        SCOPED_TRACE(steps);
        runChild(dir.path(), steps, [&](const std::function<void()>& step) { import(step); });
        // The marker of the dead process stays until somebody opens a table of the folder.
        EXPECT_TRUE(pfs::exists(dir.path() / ".tables.txn"));
        EXPECT_EQ(contentOf(dir.path()), before);
        EXPECT_FALSE(leftovers());
    }
    // Killed after its commit: the import stands.
    runChild(dir.path(), -1, [&](const std::function<void()>& step) { import(step); });
    EXPECT_EQ(contentOf(dir.path()).at("C.db").size(), 3u);
    EXPECT_FALSE(leftovers());
}

// A log of a form this program does not read is refused by name, and it and the tables stay as they are; one
// cut short before its first record (before any change) goes.
TEST_F(FolderTransactionTest, ALogOfAnUnknownFormIsRefusedByNameAndLeftWithTheTables) {
    const stdfs::path log = dir.path() / ".tables.txn";
    const std::string a = pfs::readFile(dir.path() / "A.db").value();
    for (const auto& [text, refused] : {std::pair{std::string("TBLTXN09") + std::string(40, '\x01'), true},
                                        std::pair{std::string("TBLTX"), false}}) {
        SCOPED_TRACE(text.substr(0, 8));
        ASSERT_TRUE(pfs::atomicReplace(log, text));
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("A.db");
        if (refused) {
            try {
                t.open();
                ADD_FAILURE() << "opened";
            } catch (const TableError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::LogRefused);
                EXPECT_NE(std::string(e.what()).find(log.string()), std::string::npos) << e.what();
            }
            EXPECT_THROW(FolderTransaction{dir.path()}, TableError);
            EXPECT_EQ(pfs::readFile(log), text);
            EXPECT_EQ(pfs::readFile(dir.path() / "A.db"), a);
            ASSERT_TRUE(pfs::deleteFile(log));
        } else {
            EXPECT_NO_THROW(t.open());
            EXPECT_FALSE(pfs::exists(log));
        }
    }
}

TEST_F(FolderTransactionTest, ATransactionOfAnotherRunningProcessIsRefusedAndItsTablesAreLeftAlone) {
    const auto before = contentOf(dir.path());
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            FolderTransaction t(dir.path());
            txn_fixture::importInto(dir.path());
            if (write(ready[1], "x", 1) != 1) _exit(1);
            char c;
            if (read(done[0], &c, 1) != 1) _exit(1);
        } catch (...) {
        }
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_THROW(FolderTransaction{dir.path()}, TableError);
    // A reader does not take back what a live transaction holds.
    EXPECT_FALSE(recoverFolder(dir.path()));
    EXPECT_TRUE(pfs::exists(dir.path() / ".tables.txn"));
    EXPECT_TRUE(pfs::exists(dir.path() / "C.db"));
    ASSERT_EQ(write(done[1], "x", 1), 1);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    // The child's transaction ended without a commit: rolled back.
    EXPECT_FALSE(leftovers());
    EXPECT_EQ(contentOf(dir.path()), before);
}

} // namespace
