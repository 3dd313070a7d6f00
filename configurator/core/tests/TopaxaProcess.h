// Real topaxa processes for the tests of the single instance and the hand-over: a program folder copy of
// their own, started with a runtime folder and a home of the test's own, and waits for what the processes
// do (never for a time-out of the test's own).
#pragma once

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace stdfs = std::filesystem;

class Process {
public:
    // Started in `cwd` (the test's own working folder when empty); its standard error goes to `errors`
    // when one is given.
    Process(const stdfs::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const stdfs::path& cwd = {},
            const stdfs::path& errors = {}) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a, e;
        for (auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (auto& s : env)
            e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGTERM);
            ::kill(pid_, SIGCONT); // one that a test holds ends too
            wait(std::chrono::seconds(10));
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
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
    bool running() { return !wait(std::chrono::milliseconds(0)).has_value(); }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = 0;
};

// Waits for something another process does (not for a time-out of our own): polls up to `limit`.
inline bool eventually(const std::function<bool()>& condition,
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
inline void makeProgramFolder(const stdfs::path& folder) {
    const stdfs::path suite = SUITE_DIR;
    ASSERT_TRUE(stdfs::exists(suite / "topaxa"));
    std::error_code linked;
    stdfs::create_hard_link(suite / "topaxa", folder / "topaxa", linked);
    if (linked) stdfs::copy_file(suite / "topaxa", folder / "topaxa");
    stdfs::copy(suite / "Language", folder / "Language", stdfs::copy_options::recursive);
    stdfs::copy(suite / "icon", folder / "icon", stdfs::copy_options::recursive);
}

// The environment of a start without visible windows, with the runtime folder and home given; `display`
// false leaves every display out (no DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM).
inline std::vector<std::string> environmentFor(const stdfs::path& runtime, const stdfs::path& home,
                                               bool display = true) {
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string()};
    if (display) env.push_back("QT_QPA_PLATFORM=offscreen");
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
}

// What a process does with the flock of a file: holds it, waits for it, or neither (from /proc/locks).
enum class LockUse { None, Holds, Waits };
inline LockUse lockUse(pid_t pid, const stdfs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return LockUse::None;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, owner, where;
        fields >> number >> kind;
        const bool waits = kind == "->"; // a blocked request, listed under the lock it waits for
        if (waits) fields >> kind;
        fields >> advisory >> mode >> owner >> where;
        if (kind == "FLOCK" && owner == std::to_string(pid) && where.size() > inode.size() &&
            where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
            return waits ? LockUse::Waits : LockUse::Holds;
    }
    return LockUse::None;
}

// The names in a folder, sorted and joined by blanks ("" for an empty folder).
inline std::string folderContents(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : stdfs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (auto& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}
