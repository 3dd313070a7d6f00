// What a start and a hand-over leave behind: a make file handed over that does not exist leaves the open
// project open; a Topaxa that ends, or that cannot start for want of a display, leaves nothing of its
// single instance in the runtime folder, and one without a display still hands over to a running one.
#include "TopaxaFixture.h"
#include "TopaxaProcess.h"

#include "common/MMessage.h"
#include "platform/fs/lock.h"
#include "platform/ini/ini.h"

#include <cstdlib>

namespace {

TEST_F(Topaxa, AMissingMakeFileHandedOverLeavesTheOpenProjectOpen) {
    const auto m1 = work.path() / "m1.ini", m2 = work.path() / "m2.ini";
    std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    std::ofstream(m2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";
    start({"a", "b", m1.string()});
    ASSERT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    const auto handOver = [&](const stdfs::path& make) {
        ASSERT_TRUE(HandOverMakeFile(program.path(), make.string()));
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
    };

    const auto gone = work.path() / "fehlt.ini";
    handOver(gone);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7380), gone.string()));
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    EXPECT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_TRUE(MForm->BBClose.Enabled());
    ASSERT_TRUE(ExternalMakeFile);
    EXPECT_EQ(ExternalMakeFile->fileName(), m1);
    EXPECT_EQ(read(program.path() / "TmpTopaxa.INI", "ZARO", "NewMakefile"), "0");

    // The polling goes on.
    handOver(m2);
    EXPECT_EQ(MForm->Caption(), "Topaxa - zwei.kpj");
    EXPECT_EQ(boxes->shown.size(), 1u);
}

// The single-instance check in this process, on a runtime folder of the test's own.
class SingleInstanceFiles : public ::testing::Test {
protected:
    platform::fs::TempDir program{"topaxa-program"}, runtime{"topaxa-runtime"};
    std::optional<std::string> runtimeBefore;
    void SetUp() override {
        if (const char* before = std::getenv("XDG_RUNTIME_DIR")) runtimeBefore = before;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        ReleaseSingleInstance();
        if (runtimeBefore)
            setenv("XDG_RUNTIME_DIR", runtimeBefore->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
};

TEST_F(SingleInstanceFiles, TheInstanceTakesItsFilesAwayWhenItEnds) {
    const std::vector<std::string> args{"a", "b", "m.ini"};
    ASSERT_EQ(CheckSingleInstance(args, program.path()), InstanceStart::First);
    EXPECT_EQ(folderContents(runtime.path()), "tpx2000Mutex tpx2000Mutex.start");
    ReleaseSingleInstance();
    EXPECT_EQ(folderContents(runtime.path()), "");
    // The next start is the instance again.
    ASSERT_EQ(CheckSingleInstance(args, program.path()), InstanceStart::First);
}

// A start that cannot show windows: with an instance running it hands its make file over; with none it
// ends, and the files it took for the check are gone with it.
TEST_F(SingleInstanceFiles, AStartThatCannotRunHandsOverOrLeavesNothing) {
    const std::vector<std::string> args{"a", "b", "/w/m.ini"};
    {
        // An instance started with a make file, which takes hand-overs and says so in its mutex file.
        platform::fs::NamedMutex running("tpx2000Mutex");
        ASSERT_EQ(running.tryAcquire(), platform::fs::NamedMutex::State::Owned);
        ASSERT_TRUE(running.setContent("make file hand-overs\n"));
        EXPECT_EQ(CheckSingleInstance(args, program.path(), false), InstanceStart::Second);
        platform::ini::IniFile handOver(program.path() / "TmpTopaxa.INI");
        EXPECT_EQ(handOver.ReadString("ZARO", "Makefile", ""), "/w/m.ini");
        EXPECT_EQ(handOver.ReadInteger("ZARO", "NewMakefile", 0), 1);
        EXPECT_EQ(folderContents(runtime.path()), "tpx2000Mutex tpx2000Mutex.start");
    }
    EXPECT_EQ(CheckSingleInstance(args, program.path(), false), InstanceStart::NotStarted);
    EXPECT_EQ(folderContents(runtime.path()), "");
}

// A second start with a make file hands it over only to an instance started with one: an instance started
// with fewer arguments never polls, so the start is refused and the hand-over file stays as it was, also
// where an instance with a make file left its mutex file behind. A start without a make file hands nothing
// over and ends as before.
TEST_F(SingleInstanceFiles, OnlyAnInstanceStartedWithAMakeFileTakesAHandOver) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        Args first, second;
        InstanceStart expected;
    } cases[] = {
        {"running without arguments", {}, {"a", "b", "/w/m.ini"}, InstanceStart::NoHandOver},
        {"running with one argument", {"a"}, {"a", "b", "/w/m.ini"}, InstanceStart::NoHandOver},
        {"running with two arguments", {"a", "b"}, {"a", "b", "/w/m.ini"}, InstanceStart::NoHandOver},
        {"running with a make file",
         {"a", "b", "/w/eins.ini"},
         {"a", "b", "/w/m.ini"},
         InstanceStart::Second},
        {"a start without a make file", {}, {"a"}, InstanceStart::Second},
    };
    const auto handOver = program.path() / "TmpTopaxa.INI";
    const std::string before = "[ZARO]\r\nMakefile=/w/alt.ini\r\nNewMakefile=0\r\n";
    for (bool staleMutexFile : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (staleMutexFile ? ", a mutex file left by a make file's run" : ""));
            ASSERT_TRUE(platform::fs::atomicReplace(handOver, before));
            if (staleMutexFile) {
                ASSERT_TRUE(
                    platform::fs::atomicReplace(runtime.path() / "tpx2000Mutex", "make file hand-overs\n"));
            }
            ASSERT_EQ(CheckSingleInstance(c.first, program.path()), InstanceStart::First);
            testing::internal::CaptureStderr();
            EXPECT_EQ(CheckSingleInstance(c.second, program.path()), c.expected);
            const std::string said = testing::internal::GetCapturedStderr();
            if (c.expected == InstanceStart::NoHandOver) {
                EXPECT_NE(said.find("takes no hand-over"), std::string::npos) << said;
                EXPECT_NE(said.find("/w/m.ini"), std::string::npos) << said;
            } else {
                EXPECT_EQ(said, "");
            }
            const bool handed = c.expected == InstanceStart::Second && c.second.size() >= 3;
            const auto now = platform::fs::readFile(handOver).value_or("");
            if (handed) {
                platform::ini::IniFile file(handOver);
                EXPECT_EQ(file.ReadString("ZARO", "Makefile", ""), "/w/m.ini");
                EXPECT_EQ(file.ReadInteger("ZARO", "NewMakefile", 0), 1);
            } else {
                EXPECT_EQ(now, before) << "the hand-over file changed";
            }
            ReleaseSingleInstance();
            EXPECT_EQ(folderContents(runtime.path()), "");
        }
}

// The refused start's box, in the language of the settings file beside the program.
TEST_F(SingleInstanceFiles, TheRefusedStartSaysSoInTheProgramsLanguage) {
    const auto suite = std::filesystem::path(SUITE_DIR);
    std::filesystem::create_directories(program.path() / "Language");
    for (const char* lib : {"Deutsch.so", "Englisch.so"})
        ASSERT_TRUE(platform::fs::copyFile(suite / "Language" / lib, program.path() / "Language" / lib));
    for (const char* language : {"German", "English"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(platform::fs::atomicReplace(program.path() / "topaxa.ini",
                                                std::string("[Parameter]\r\nLanguage=") + language + "\r\n"));
        platform::ui::ScopedScriptedBoxes boxes;
        ShowNoHandOver(program.path(), "/w/m.ini");
        ASSERT_EQ(boxes->shown.size(), 1u);
        ApplyLanguage(language);
        LoadLanguageDll();
        EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(MsgNo(7391)), "/w/m.ini"));
        UnloadLanguageDll();
    }
    MGlobalRecord = TMGlobalRecord{};
}

// The real program without a display, in a runtime folder of its own: alone it says so and leaves the
// folder as it was; beside a running Topaxa it hands its make file over.
TEST(TopaxaWithoutADisplay, LeavesNothingInTheRuntimeFolderAndStillHandsOver) {
    platform::fs::TempDir program("topaxa-copy"), runtime("topaxa-runtime"), work("topaxa-work");
    makeProgramFolder(program.path());
    const auto exe = program.path() / "topaxa";
    const auto m1 = work.path() / "m1.ini", m2 = work.path() / "zwei" / "m2.ini";
    std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    stdfs::create_directory(work.path() / "zwei");
    std::ofstream(m2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";
    const auto headless = environmentFor(runtime.path(), work.path(), false);

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"-", "-", m1.string()}}) {
        Process alone(exe, args, headless, work.path());
        ASSERT_TRUE(alone.started());
        EXPECT_EQ(alone.wait(std::chrono::seconds(20)), 1);
        EXPECT_EQ(folderContents(runtime.path()), "") << ::testing::PrintToString(args);
    }
    EXPECT_FALSE(stdfs::exists(work.path() / "eins"));

    Process first(exe, {"-", "-", m1.string()}, environmentFor(runtime.path(), work.path()), work.path());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(eventually([&] { return stdfs::is_directory(work.path() / "eins"); }));
    Process second(exe, {"-", "-", m2.string()}, headless, work.path());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(eventually([&] { return stdfs::is_directory(work.path() / "zwei" / "zwei"); }))
        << "the running Topaxa did not open the make file handed over without a display";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(lockUse(first.pid(), runtime.path() / "tpx2000Mutex"), LockUse::Holds);
}

} // namespace
