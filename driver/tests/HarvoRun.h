// harvo as a user starts it, for the tests of its settings: `harvo --config FILE` until it ends by itself or
// says that it serves (then it is ended here, once the line is whole), with its standard error, in `out`.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harvo_test {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// True once the text holds harvo's whole serving line: harvo writes it in pieces, and a reader that
// stopped at the word would find the line cut short.
inline bool SaysServing(const std::string& text) {
    const auto at = text.find("harvo: serving ");
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
}

struct Outcome {
    bool exited = false; // by itself; else it was serving and was ended here
    int status = -1;
    std::string text; // its standard error
};

// `out` receives its standard error.
inline Outcome RunHarvo(const std::filesystem::path& config, const std::filesystem::path& out) {
    std::string exe = std::string(SUITE_DIR) + "/harvo", flag = "--config", file = config.string();
    std::vector<char*> argv = {exe.data(), flag.data(), file.data(), nullptr};
    Outcome r;
    // Emptied before the start: what an earlier run left there must not pass for this one's line.
    std::ofstream(out, std::ios::trunc).flush();
    const pid_t child = ::fork();
    if (child < 0) return r;
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(93);
        ::execv(exe.c_str(), argv.data());
        ::_exit(94);
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.exited && std::chrono::steady_clock::now() < until && !SaysServing(ReadFile(out))) {
        r.exited = ::waitpid(child, &status, WNOHANG) == child;
        if (!r.exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!r.exited) {
        ::kill(child, SIGTERM);
        ::waitpid(child, &status, 0);
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.text = ReadFile(out);
    return r;
}

} // namespace harvo_test
