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
            wait(std::chrono::seconds(10));
        }
    }
    bool started() const { return pid_ > 0; }
    // The exit code, or nullopt while it still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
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

TEST(TwoInstances, SecondStartHandsItsMakeFileToTheFirst) {
    platform::fs::TempDir program("topaxa-copy"), runtime("topaxa-runtime"), work("topaxa-work");
    const stdfs::path suite = SUITE_DIR;
    ASSERT_TRUE(stdfs::exists(suite / "topaxa"));
    stdfs::copy_file(suite / "topaxa", program.path() / "topaxa");
    stdfs::copy(suite / "Language", program.path() / "Language", stdfs::copy_options::recursive);
    stdfs::copy(suite / "icon", program.path() / "icon", stdfs::copy_options::recursive);
    const auto exe = program.path() / "topaxa";
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                 "HOME=" + work.path().string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);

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

} // namespace
