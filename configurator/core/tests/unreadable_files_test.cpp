// Files of Topaxa's start that cannot be read or written. A make file that cannot be read, given at start
// or handed over to a running Topaxa, is named with the reason: nothing is made beside it, it is not
// written, and the project that is open stays open. A second start whose hand-over file cannot take the
// request (real processes) says what is wrong with the file and ends with a status other than 0.
#include "TopaxaFixture.h"
#include "TopaxaProcess.h"

#include "platform/fs/lock.h"

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Mounts made here stay in this process's own mount namespace (and its children's) and end with it.
// Made before main, while the process has one thread.
const bool PrivateMounts = [] {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

std::string bytesOf(const stdfs::path& file) {
    return platform::fs::readFile(file).value_or("<none>");
}

// A make file that cannot be read, in a folder of its own: `make` makes it there and gives its path.
struct Unreadable {
    const char* name;
    std::function<stdfs::path(const stdfs::path& folder)> make;
    const char* reason; // as the message gives it
};

std::vector<Unreadable> unreadableMakeFiles() {
    return {
        {"UTF-16 of an odd number of bytes",
         [](const stdfs::path& folder) {
             const auto m = folder / "m.ini";
             // "[ZARO]" and a cut line, UTF-16 LE without a mark, one byte short.
             EXPECT_TRUE(platform::fs::atomicReplace(m, std::string("[\0Z\0A\0R\0O\0]\0\r\0\n\0K", 17)));
             return m;
         },
         "UTF-16 text of an odd number of bytes"},
        {"a folder",
         [](const stdfs::path& folder) {
             stdfs::create_directory(folder / "m.mak");
             return folder / "m.mak";
         },
         "it is no file"},
        {"a NUL in the KonfigDBName line",
         [](const stdfs::path& folder) {
             const auto m = folder / "m.ini";
             EXPECT_TRUE(
                 platform::fs::atomicReplace(m, std::string("[ZARO]\r\nKonfigDBName=zwei\0.kpj\r\n", 32)));
             return m;
         },
         "NUL bytes in its text"},
    };
}

// The folder's names with what each file holds, so that a change or a new file shows.
std::string folderState(const stdfs::path& folder) {
    std::string out;
    for (const auto& e : stdfs::recursive_directory_iterator(folder))
        out += e.path().lexically_relative(folder).string() + "=" +
               (e.is_regular_file() ? bytesOf(e.path()) : std::string("<folder>")) + "\n";
    return out;
}

TEST_F(Topaxa, AMakeFileThatCannotBeReadAtStartIsNamedAndNothingIsMade) {
    for (const auto& c : unreadableMakeFiles()) {
        SCOPED_TRACE(c.name);
        const auto folder = work.path() / "start";
        stdfs::remove_all(folder);
        stdfs::create_directory(folder);
        const auto make = c.make(folder);
        const std::string before = folderState(folder);
        boxes->shown.clear();
        start({"-", "-", make.string()});
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7381), {make.string(), c.reason}));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
        EXPECT_EQ(MForm->Caption(), "Topaxa");
        EXPECT_FALSE(ExternalMakeFile);
        EXPECT_EQ(folderState(folder), before) << "something was made or written beside the make file";
        EXPECT_TRUE(MForm->ExternProject.Enabled()) << "hand-overs are no longer taken";
        stop();
    }
}

TEST_F(Topaxa, AMakeFileThatCannotBeReadHandedOverLeavesTheOpenProjectOpen) {
    const auto m1 = work.path() / "m1.ini";
    std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    start({"-", "-", m1.string()});
    ASSERT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    const auto handOver = [&](const stdfs::path& make) {
        ASSERT_TRUE(HandOverMakeFile(program.path(), make.string()));
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
    };
    for (const auto& c : unreadableMakeFiles()) {
        SCOPED_TRACE(c.name);
        const auto folder = work.path() / "bad";
        stdfs::remove_all(folder);
        stdfs::create_directory(folder);
        const auto make = c.make(folder);
        const std::string before = folderState(folder);
        boxes->shown.clear();
        handOver(make);
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7381), {make.string(), c.reason}));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
        EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
        EXPECT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
        ASSERT_TRUE(ExternalMakeFile);
        EXPECT_EQ(ExternalMakeFile->fileName(), m1);
        EXPECT_EQ(folderState(folder), before) << "something was made or written beside the make file";
        // The request was taken: it is not opened again at the next poll.
        EXPECT_EQ(read(program.path() / "TmpTopaxa.INI", "ZARO", "NewMakefile"), "0");
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
        EXPECT_EQ(boxes->shown.size(), 1u);
    }
}

// A second start, against a mutex held here, whose hand-over file cannot take its make file.
class HandOverRefused : public ::testing::Test {
protected:
    platform::fs::TempDir program{"topaxa-copy"}, runtime{"topaxa-runtime"}, work{"topaxa-work"};
    std::optional<std::string> runtimeBefore;
    std::vector<std::string> mounts;
    stdfs::path handOver = program.path() / "TmpTopaxa.INI", make = work.path() / "m.ini";
    void SetUp() override {
        makeProgramFolder(program.path());
        std::ofstream(make) << "[ZARO]\nKonfigDBName=m.kpj\n";
        if (const char* before = std::getenv("XDG_RUNTIME_DIR")) runtimeBefore = before;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    // The second start: it ends with status 1 and says so on standard error, naming the make file.
    void expectRefusedWith(const std::string& says) {
        // An instance started with a make file, which takes hand-overs.
        platform::fs::NamedMutex running("tpx2000Mutex");
        ASSERT_EQ(running.tryAcquire(), platform::fs::NamedMutex::State::Owned);
        ASSERT_TRUE(running.setContent("make file hand-overs\n"));
        const auto errors = work.path() / "errors.txt";
        Process second(program.path() / "topaxa", {"-", "-", make.string()},
                       environmentFor(runtime.path(), work.path()), work.path(), errors);
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(std::chrono::seconds(20)), 1);
        EXPECT_EQ(bytesOf(errors), "topaxa: the make file " + make.string() +
                                       " cannot be handed over to the running Topaxa: " + says + "\n");
        EXPECT_FALSE(stdfs::exists(work.path() / "m.kpj"));
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        if (runtimeBefore)
            setenv("XDG_RUNTIME_DIR", runtimeBefore->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // The program folder made read-only (root, in this process's mount namespace).
    bool makeProgramFolderReadOnly() {
        const char* folder = program.path().c_str();
        if (!PrivateMounts || ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(folder);
        return ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
};

TEST_F(HandOverRefused, ASecondStartSaysWhatIsWrongWithTheHandOverFileAndFails) {
    const std::string odd("\xFF\xFE[\0Z\0A\0R\0O\0]\0\r", 15);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string says;
    } cases[] = {
        {"a folder", [&] { stdfs::create_directory(handOver); }, handOver.string() + " is a folder"},
        {"UTF-16 of an odd number of bytes", [&] { ASSERT_TRUE(platform::fs::atomicReplace(handOver, odd)); },
         handOver.string() + " cannot be read: UTF-16 text of an odd number of bytes"},
        {"a NUL in its text",
         [&] {
             ASSERT_TRUE(
                 platform::fs::atomicReplace(handOver, std::string("[ZARO]\r\nNewMakefile=0\0\r\n", 24)));
         },
         handOver.string() + " cannot be read: NUL bytes in its text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::remove_all(handOver);
        c.arrange();
        const std::string before = bytesOf(handOver);
        expectRefusedWith(c.says);
        EXPECT_EQ(bytesOf(handOver), before);
    }
}

TEST_F(HandOverRefused, ASecondStartInAReadOnlyProgramFolderSaysSoAndFails) {
    if (!makeProgramFolderReadOnly()) GTEST_SKIP() << "a read-only mount needs root";
    expectRefusedWith(handOver.string() + " cannot be written: the folder " + program.path().string() +
                      " is read-only");
    EXPECT_FALSE(stdfs::exists(handOver));
}

} // namespace
