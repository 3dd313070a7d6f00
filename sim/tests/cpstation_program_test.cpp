// The cpstation program as a user starts it: it names its port, serves the CP requests, records each one
// and ends cleanly on SIGTERM (also with a client still connected), its record file complete.
#include "platform/net/tcp.h"
#include "protocol/cprequest/CpRequestHeader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// Waits for the child to end; a child still running after a generous bound is killed, so a hang fails
// the test instead of stalling the run.
int waitEnd(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "cpstation did not end on SIGTERM";
    return status;
}

TEST(CpStationProgram, ServesRecordsAndEndsOnSigtermWithTheRecordComplete) {
    const stdfs::path dir = stdfs::path(SUITE_BINARY_DIR) / "tests" / "cpstation_program";
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    const stdfs::path record = dir / "requests.txt";

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const std::string program = std::string(SUITE_BINARY_DIR) + "/sim/cpstation";
        ::execl(program.c_str(), "cpstation", "--port", "0", "--jobs", "2", "--record", record.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "cpstation: listening on 127.0.0.1:%u", &port), 1) << line;

    // State, stop and a module request (no image: refused with its result), each answered by a header.
    platform::net::TcpSocket s;
    ASSERT_EQ(s.connect({0x7F000001, static_cast<std::uint16_t>(port)}, 2000), 0);
    const cponline::CpRequestHeader requests[] = {
        {0x40, 1, 1, 0, 0, 0}, {0x40, 1, 2, 0, 0, 0}, {0x41, 1, 1, 0, 0, 0}};
    for (const auto& r : requests) {
        const auto head = r.encode();
        ASSERT_EQ(s.sendAll(head, 2000), 0);
        std::vector<std::uint8_t> reply(cponline::kCpHeaderSize);
        ASSERT_EQ(s.recvExact(reply, 2000), 0);
        auto h = cponline::CpRequestHeader::decode(reply);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->group, r.group);
        EXPECT_EQ(h->function, r.function);
    }

    // SIGTERM with the client still connected: a clean end, every request in the record file.
    ::kill(pid, SIGTERM);
    const int status = waitEnd(pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(f);

    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"64 1 1 0", "64 1 2 0", "65 1 1 0"}));
}

} // namespace
