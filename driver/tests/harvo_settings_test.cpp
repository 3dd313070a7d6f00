// harvo.ini's parameters: 32-bit numbers, decimal or hex, taken whole; one that is written and cannot be
// read is named and keeps the daemon from starting, instead of sizing its handles or filtering frames by
// another number.
#include "driver/harvo/Settings.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(HarvoSettings, ParametersAreReadWholeAndOneThatCannotBeReadIsNamed) {
    platform::fs::TempDir dir{"harvo_settings"};
    const fs::path file = dir.path() / "harvo.ini";
    struct Case {
        const char* parameters;
        std::uint32_t maxVBs, packetFilter;
        const char* named; // the start of the problem, or "" for none
    } cases[] = {
        {"", 0, 0, ""},
        {"TP4MaxVBs=16\nTP4PacketFilter=10\n", 16, 10, ""},
        {"TP4MaxVBs=500\nTP4PacketFilter=0x0A\n", 500, 10, ""},
        // A 32-bit value written in hex is that value, not -1 (which became 0: one endpoint, no frames).
        {"TP4MaxVBs=$FFFFFFFF\nTP4PacketFilter=$FFFFFFFF\n", 0xFFFFFFFFu, 0xFFFFFFFFu, ""},
        {"TP4MaxVBs=4294967295\n", 0xFFFFFFFFu, 0, ""},
        {"TP4MaxVBs=abc\n", 0, 0, "TP4MaxVBs \"abc\" in [Parameters] of "},
        {"TP4MaxVBs=-1\n", 0, 0, "TP4MaxVBs \"-1\" in [Parameters] of "},
        {"TP4MaxVBs=\n", 0, 0, "TP4MaxVBs \"\" in [Parameters] of "},
        {"TP4PacketFilter=4294967296\n", 0, 0, "TP4PacketFilter \"4294967296\" in [Parameters] of "},
        {"TP4PacketFilter=10 # directed\n", 0, 0, "TP4PacketFilter \"10 # directed\" in [Parameters] of "},
    };
    for (const auto& c : cases) {
        std::ofstream(file) << "[Linkage]\nBind=lo\nExport=/tmp/h.sock\n[Parameters]\n" << c.parameters;
        const harvo::Settings s = harvo::readSettings(file);
        EXPECT_EQ(s.bind, "lo");
        if (*c.named) {
            ASSERT_EQ(s.problems.size(), 1u) << c.parameters;
            EXPECT_EQ(s.problems[0], c.named + file.string() +
                                         " cannot be read (a number from 0 to 4294967295, or $0 to $FFFFFFFF)");
        } else {
            EXPECT_TRUE(s.problems.empty()) << c.parameters << s.problems[0];
            EXPECT_EQ(s.maxVBs, c.maxVBs) << c.parameters;
            EXPECT_EQ(s.packetFilter, c.packetFilter) << c.parameters;
        }
    }
}

// The daemon itself: both parameters named on standard error, status 1, and no device socket served.
TEST(HarvoSettings, TheDaemonDoesNotStartWithAParameterThatCannotBeRead) {
    platform::fs::TempDir dir{"harvo_settings"};
    const fs::path socket = dir.path() / "harvo.sock";
    std::ofstream(dir.path() / "harvo.ini") << "[Linkage]\nBind=lo\nExport=" << socket.string()
                                            << "\n[Parameters]\nTP4MaxVBs=16 endpoints\nTP4PacketFilter=99999999999\n";
    std::string exe = std::string(SUITE_DIR) + "/harvo", flag = "--config",
                config = (dir.path() / "harvo.ini").string(), out = (dir.path() / "out.txt").string();
    std::vector<char*> argv = {exe.data(), flag.data(), config.data(), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(93);
        ::execv(exe.c_str(), argv.data());
        ::_exit(94);
    }
    // Ended by itself, or serving (then ended here).
    int status = 0;
    bool exited = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!exited && std::chrono::steady_clock::now() < until &&
           ReadFile(out).find("serving") == std::string::npos) {
        exited = ::waitpid(child, &status, WNOHANG) == child;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
        ::kill(child, SIGTERM);
        ::waitpid(child, &status, 0);
    }
    const std::string text = ReadFile(out);
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << text;
    EXPECT_NE(text.find("harvo: TP4MaxVBs \"16 endpoints\" in [Parameters] of " + config + " cannot be read"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("harvo: TP4PacketFilter \"99999999999\" in [Parameters] of " + config + " cannot be read"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(socket));
}
