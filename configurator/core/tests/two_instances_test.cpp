// Two real topaxa processes on one program folder copy and one runtime folder of their own: the second
// start hands its make file over and ends at once; the first, itself started with a make file, opens the
// handed-over project at its next poll.
#include "TopaxaProcess.h"

#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

namespace {

TEST(TwoInstances, SecondStartHandsItsMakeFileToTheFirst) {
    platform::fs::TempDir program("topaxa-copy"), runtime("topaxa-runtime"), work("topaxa-work");
    makeProgramFolder(program.path());
    const auto exe = program.path() / "topaxa";
    const auto env = environmentFor(runtime.path(), work.path());

    std::ofstream(work.path() / "m1.ini") << "[ZARO]\nKonfigDBName=eins.kpj\n";
    stdfs::create_directory(work.path() / "zwei");
    std::ofstream(work.path() / "zwei" / "m2.ini") << "[ZARO]\nKonfigDBName=zwei.kpj\n";

    Process first(exe, {"-", "-", (work.path() / "m1.ini").string()}, env);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(eventually([&] { return stdfs::is_directory(work.path() / "eins"); }))
        << "the first instance did not open its make file's project";

    Process second(exe, {"-", "-", (work.path() / "zwei" / "m2.ini").string()}, env);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(std::chrono::seconds(20)), 0);
    platform::ini::IniFile handOver(program.path() / "TmpTopaxa.INI");
    EXPECT_EQ(handOver.ReadString("ZARO", "Makefile", ""), (work.path() / "zwei" / "m2.ini").string());

    EXPECT_TRUE(eventually([&] { return stdfs::is_directory(work.path() / "zwei" / "zwei"); }))
        << "the first instance did not open the handed-over project";
    EXPECT_TRUE(eventually([&] { return handOver.ReadInteger("ZARO", "NewMakefile", -1) == 0; }));

    // A start with fewer than three arguments ends without handing anything over.
    Process third(exe, {"-"}, env);
    EXPECT_EQ(third.wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(handOver.ReadInteger("ZARO", "NewMakefile", -1), 0);
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()) << "the first instance ended";
}

// The moments of the first start's start-up at which the second start comes.
enum class Moment { FirstLine, MutexTaken, After20ms, After50ms, After200ms, ProjectOpen };

// A second start at any moment of the first one's start-up, from its first line to its first shown
// project: the instance that runs opens its own project, then the other's at its next poll; the other
// ends at once, and no request is left raised.
TEST(TwoInstances, ASecondStartAtAnyMomentOfTheFirstsStartUpIsOpenedNext) {
    for (Moment moment : {Moment::FirstLine, Moment::MutexTaken, Moment::After20ms, Moment::After50ms,
                          Moment::After200ms, Moment::ProjectOpen}) {
        static const char* const names[] = {"its first line", "the mutex taken", "20 ms",
                                            "50 ms",          "200 ms",          "its project open"};
        SCOPED_TRACE(std::string("the second start at ") + names[static_cast<int>(moment)]);
        platform::fs::TempDir program("topaxa-copy"), runtime("topaxa-runtime"), work("topaxa-work");
        makeProgramFolder(program.path());
        const auto exe = program.path() / "topaxa";
        const auto env = environmentFor(runtime.path(), work.path());
        const auto m1 = work.path() / "m1.ini", m2 = work.path() / "zwei" / "m2.ini";
        std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
        stdfs::create_directory(work.path() / "zwei");
        std::ofstream(m2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";
        const auto eins = work.path() / "eins", zwei = work.path() / "zwei" / "zwei";

        const auto startedAt = std::chrono::steady_clock::now();
        Process first(exe, {"-", "-", m1.string()}, env);
        ASSERT_TRUE(first.started());
        // Held before its first line runs, the first start lets the second one take the mutex; it goes
        // on once the second one shows its project.
        if (moment == Moment::FirstLine) first.signal(SIGSTOP);
        if (moment == Moment::MutexTaken) {
            ASSERT_TRUE(eventually(
                [&] { return lockUse(first.pid(), runtime.path() / "tpx2000Mutex") == LockUse::Holds; }));
        }
        const auto after = [&](int ms) {
            std::this_thread::sleep_until(startedAt + std::chrono::milliseconds(ms));
        };
        if (moment == Moment::After20ms) after(20);
        if (moment == Moment::After50ms) after(50);
        if (moment == Moment::After200ms) after(200);
        if (moment == Moment::ProjectOpen) {
            ASSERT_TRUE(eventually([&] { return stdfs::is_directory(eins); }));
        }

        Process second(exe, {"-", "-", m2.string()}, env);
        ASSERT_TRUE(second.started());
        if (moment == Moment::FirstLine) {
            ASSERT_TRUE(eventually([&] { return stdfs::is_directory(zwei); }))
                << "the second start did not run while the first was held";
            first.signal(SIGCONT);
        }
        // One of the two hands over and ends at once; the other, the one that took the mutex first (the
        // second start, where it came before the first took it), runs on.
        ASSERT_TRUE(eventually([&] {
            return first.wait(std::chrono::milliseconds(0)) || second.wait(std::chrono::milliseconds(0));
        }));
        const bool firstRuns = !first.wait(std::chrono::milliseconds(0)).has_value();
        if (moment == Moment::FirstLine || moment == Moment::MutexTaken || moment == Moment::ProjectOpen) {
            EXPECT_EQ(firstRuns, moment != Moment::FirstLine);
        }
        Process& handing = firstRuns ? second : first;
        Process& running = firstRuns ? first : second;
        EXPECT_EQ(handing.wait(std::chrono::milliseconds(0)), 0);
        const auto own = firstRuns ? m1 : m2, other = firstRuns ? m2 : m1;

        EXPECT_TRUE(eventually([&] { return stdfs::is_directory(eins) && stdfs::is_directory(zwei); }))
            << "the handed-over project was not opened";
        platform::ini::IniFile handOver(program.path() / "TmpTopaxa.INI");
        EXPECT_TRUE(eventually([&] { return handOver.ReadInteger("ZARO", "NewMakefile", -1) == 0; }));
        // Opening a project writes its names back into its make file once it has opened: the handed-over
        // one was opened last.
        EXPECT_TRUE(eventually([&] { return stdfs::last_write_time(own) < stdfs::last_write_time(other); }));
        EXPECT_FALSE(running.wait(std::chrono::milliseconds(0)).has_value()) << "the running instance ended";
    }
}

// A second start with a make file while a Topaxa started without one runs (with no argument, or with the
// launcher's two): it says on standard error that the running Topaxa takes no hand-over, ends with status
// 1, and leaves the hand-over file as it was, so that no later instance opens the make file unasked.
TEST(TwoInstances, ASecondStartIsRefusedWhereTheRunningTopaxaTakesNoHandOver) {
    for (const std::vector<std::string>& firstArgs : std::vector<std::vector<std::string>>{{}, {"-", "-"}}) {
        SCOPED_TRACE(::testing::PrintToString(firstArgs));
        platform::fs::TempDir program("topaxa-copy"), runtime("topaxa-runtime"), work("topaxa-work");
        makeProgramFolder(program.path());
        const auto exe = program.path() / "topaxa";
        const auto handOver = program.path() / "TmpTopaxa.INI";
        const std::string before = "[ZARO]\r\nMakefile=/alt/m0.ini\r\nNewMakefile=0\r\n";
        ASSERT_TRUE(platform::fs::atomicReplace(handOver, before));
        const auto m2 = work.path() / "m2.ini";
        std::ofstream(m2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";

        Process first(exe, firstArgs, environmentFor(runtime.path(), work.path()), work.path());
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(eventually(
            [&] { return lockUse(first.pid(), runtime.path() / "tpx2000Mutex") == LockUse::Holds; }));
        // Without a display, so that the refusal is said on standard error alone.
        Process second(exe, {"-", "-", m2.string()}, environmentFor(runtime.path(), work.path(), false),
                       work.path(), work.path() / "second.err");
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(std::chrono::seconds(20)), 1);
        const std::string said = platform::fs::readFile(work.path() / "second.err").value_or("");
        EXPECT_NE(said.find("takes no hand-over"), std::string::npos) << said;
        EXPECT_NE(said.find(m2.string()), std::string::npos) << said;
        EXPECT_EQ(platform::fs::readFile(handOver).value_or(""), before) << "the hand-over file changed";
        EXPECT_TRUE(first.running()) << "the running instance ended";
        EXPECT_FALSE(stdfs::exists(work.path() / "zwei"));
    }
}

} // namespace
