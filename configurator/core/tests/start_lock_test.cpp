// A second start against a running Topaxa, two real processes: the second waits while the start lock is
// held (by a first start that takes the mutex and clears an earlier request, here by the test), and a make
// file given relative to the second start's folder reaches the running Topaxa as a whole path; the
// toolkit's switches do not count among the words of the command line.
#include "TopaxaProcess.h"

#include "platform/fs/lock.h"
#include "platform/ini/ini.h"

namespace {

class StartLock : public ::testing::Test {
protected:
    platform::fs::TempDir program{"topaxa-copy"}, runtime{"topaxa-runtime"}, work{"topaxa-work"};
    stdfs::path exe, m1, m2, eins, zwei;
    std::vector<std::string> env;

    void SetUp() override {
        makeProgramFolder(program.path());
        exe = program.path() / "topaxa";
        env = environmentFor(runtime.path(), work.path());
        m1 = work.path() / "m1.ini";
        m2 = work.path() / "zwei" / "m2.ini";
        std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
        stdfs::create_directory(work.path() / "zwei");
        std::ofstream(m2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";
        eins = work.path() / "eins";
        zwei = work.path() / "zwei" / "zwei";
    }
    std::string handedOver(const char* key) {
        return platform::ini::IniFile(program.path() / "TmpTopaxa.INI").ReadString("ZARO", key, "<none>");
    }
};

TEST_F(StartLock, ASecondStartWaitsWhileTheStartLockIsHeldAndItsProjectStillOpensNext) {
    Process first(exe, {"-", "-", m1.string()}, env, work.path());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(eventually([&] { return stdfs::is_directory(eins); })) << "the first start opened nothing";

    const auto lockFile = runtime.path() / "tpx2000Mutex.start";
    platform::fs::FileLock held(lockFile, true);
    ASSERT_TRUE(held.held());
    Process second(exe, {"-", "-", m2.string()}, env, work.path());
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(
        eventually([&] { return lockUse(second.pid(), lockFile) == LockUse::Waits || !second.running(); }));
    EXPECT_TRUE(second.running()) << "the second start did not wait for the start lock";
    EXPECT_EQ(handedOver("NewMakefile"), "0") << "the second start handed over while the lock was held";

    held.release();
    EXPECT_EQ(second.wait(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(eventually([&] { return stdfs::is_directory(zwei); }))
        << "the first instance did not open the handed-over project";
    EXPECT_TRUE(eventually([&] { return handedOver("NewMakefile") == "0"; }));
    EXPECT_TRUE(first.running()) << "the first instance ended";
}

TEST_F(StartLock, AMakeFileNamedRelativeToTheSecondStartsFolderIsOpened) {
    Process first(exe, {"-", "-", m1.string()}, env, work.path());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(eventually([&] { return stdfs::is_directory(eins); })) << "the first start opened nothing";

    Process second(exe, {"-", "-", "m2.ini"}, env, m2.parent_path());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(std::chrono::seconds(20)), 0);
    const stdfs::path named = handedOver("Makefile");
    EXPECT_TRUE(named.is_absolute()) << named;
    std::error_code ec;
    EXPECT_TRUE(stdfs::equivalent(named, m2, ec)) << named;
    EXPECT_TRUE(eventually([&] { return stdfs::is_directory(zwei); }))
        << "the first instance did not open the handed-over project";
    EXPECT_TRUE(first.running()) << "the first instance ended";
}

// The toolkit's switches before the words are not among them: the third word is still the make file.
TEST_F(StartLock, AToolkitSwitchBeforeTheWordsLeavesTheMakeFileThird) {
    Process first(exe, {"-platform", "offscreen", "-", "-", m1.string()}, env, work.path());
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(eventually([&] { return stdfs::is_directory(eins) || !first.running(); }));
    EXPECT_TRUE(stdfs::is_directory(eins)) << "the make file was not opened";
    EXPECT_TRUE(first.running());
}

} // namespace
