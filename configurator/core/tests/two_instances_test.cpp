// Two real topaxa processes on one program folder copy and one runtime folder of their own: the second
// start hands its make file over and ends at once; the first, itself started with a make file, opens the
// handed-over project at its next poll.
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace stdfs = std::filesystem;

namespace {

class Process {
public:
    Process(const stdfs::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a, e;
        for (auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (auto& s : env)
            e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    }
    ~Process() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGTERM);
            ::kill(pid_, SIGCONT); // one that a test holds ends too
            wait(std::chrono::seconds(10));
        }
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit code, or nullopt while it still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            int status = 0;
            if (ended_) return code_;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = 0;
};

// Waits for something another process does (not for a time-out of our own): polls up to `limit`.
bool eventually(const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program folder of its own: the program (linked where the file system allows it, else copied), its
// language libraries and icons.
void makeProgramFolder(const stdfs::path& folder) {
    const stdfs::path suite = SUITE_DIR;
    ASSERT_TRUE(stdfs::exists(suite / "topaxa"));
    std::error_code linked;
    stdfs::create_hard_link(suite / "topaxa", folder / "topaxa", linked);
    if (linked) stdfs::copy_file(suite / "topaxa", folder / "topaxa");
    stdfs::copy(suite / "Language", folder / "Language", stdfs::copy_options::recursive);
    stdfs::copy(suite / "icon", folder / "icon", stdfs::copy_options::recursive);
}

std::vector<std::string> environmentFor(const stdfs::path& runtime, const stdfs::path& home) {
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string(),
                                 "HOME=" + home.string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
}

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

// True once the process `pid` holds an flock on `file` (its mutex).
bool holdsLock(pid_t pid, const stdfs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, owner, where;
        fields >> number >> kind >> advisory >> mode >> owner >> where;
        if (kind == "FLOCK" && owner == std::to_string(pid) && where.size() > inode.size() &&
            where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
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
            ASSERT_TRUE(eventually([&] { return holdsLock(first.pid(), runtime.path() / "tpx2000Mutex"); }));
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
        // Opening a project writes its names back into its make file: the handed-over one was opened last.
        EXPECT_LT(stdfs::last_write_time(own), stdfs::last_write_time(other));
        EXPECT_FALSE(running.wait(std::chrono::milliseconds(0)).has_value()) << "the running instance ended";
    }
}

} // namespace
