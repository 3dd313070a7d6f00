// s5plc as a process on port 7778 (the port every table connects to), as the cases that read its output
// start it ("s5plc: write AREA:DB:OFFSET HEXBYTES" for every write it serves), and the fixture of those
// cases.
#pragma once

#include "vartable/tests/VelmoFixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmo_testing {

// s5plc as a process, its output in a file.
class PlcProcess {
public:
    PlcProcess(const stdfs::path& out, const std::vector<std::string>& sets) : out_(out) {
        std::vector<std::string> args = {std::string(SUITE_BINARY_DIR) + "/sim/s5plc", "7778"};
        for (const auto& s : sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PlcProcess() { Kill(); }
    // Whether it listens (true) or has ended or not said so within 10 s (false).
    bool Listening() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (fileText(out_).find("listening on") != std::string::npos) return true;
            if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string Output() const { return fileText(out_); }

private:
    stdfs::path out_;
    pid_t pid_ = -1;
};

// Velmo with tables that reach s5plc as a process.
class VelmoWithPlcProcess : public Velmo {
protected:
    // Lets the tables' timers run on the fake clock, 100 ms a step, until the condition holds or the real
    // time is up (Nimbo's threads and the PLC work in real time). `each` runs after every step.
    bool until(const std::function<bool()>& done, const std::function<void()>& each = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            clock.advance(100);
            ui::application().ProcessTimers();
            renderer().flush();
            if (each) each();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

} // namespace velmo_testing
