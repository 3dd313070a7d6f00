// Two connected pseudo-terminals made by socat (started and ended by the fixture), for tests of serial
// ports. `log` makes socat write a hex dump of what passes (-x) to that file.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The constructor forks socat, which links its two terminals as "a" and "b" in a folder of this
// object's own, and waits until both links exist. Construction does not report failure, so a test
// has to check ready() before it opens either end.
class PtyPair {
public:
    explicit PtyPair(const std::string& log = {}) {
        dir_ = std::filesystem::temp_directory_path() /
               ("pty-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(dir_);
        a_ = (dir_ / "a").string();
        b_ = (dir_ / "b").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string left = "pty,raw,echo=0,link=" + a_, right = "pty,raw,echo=0,link=" + b_;
            if (!log.empty()) {
                // socat writes its -x dump to stderr, so stderr is pointed at the log before the
                // exec.
                if (FILE* f = std::freopen(log.c_str(), "w", stderr)) (void)f;
                ::execlp("socat", "socat", "-x", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            } else {
                ::execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        // Waits at most 500 * 10 ms = 5 s; without socat the whole time passes.
        for (int i = 0; i < 500 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PtyPair() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Reaping the child leaves no zombie and makes sure socat has ended before its folder
            // is removed.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool ready() const { return pid_ > 0 && std::filesystem::exists(a_) && std::filesystem::exists(b_); }
    std::string why() const { return "socat made no pseudo-terminal pair (is socat installed?)"; }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

private:
    // Numbers the pairs of one process, so that two alive together get different folders.
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path dir_;
    std::string a_, b_;
    pid_t pid_ = -1;
};
