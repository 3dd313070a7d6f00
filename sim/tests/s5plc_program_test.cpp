// The s5plc program as a user starts it: it names its port, serves fetches and ends cleanly on SIGTERM.
#include "protocol/s5/ItemAddress.h"
#include "protocol/s5/S5FetchWriteHeader.h"
#include "platform/net/tcp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace dataserver;

TEST(S5PlcProgram, ServesOnThePortItNamesAndEndsOnSigterm) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        std::string program = std::string(SUITE_BINARY_DIR) + "/sim/s5plc";
        ::execl(program.c_str(), "s5plc", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "s5plc: listening on 127.0.0.1:%u", &port), 1) << line;

    platform::net::TcpSocket s;
    ASSERT_EQ(s.connect({0x7F000001, static_cast<std::uint16_t>(port)}, 2000), 0);
    S5HeaderBytes req = BuildS5Request({OpFetch, AreaDB, 1, 0, 2, 0});
    ASSERT_EQ(s.sendAll(req, 2000), 0);
    std::vector<std::uint8_t> reply(16 + 4);
    ASSERT_EQ(s.recvExact(reply, 2000), 0);
    EXPECT_EQ(reply[5], OpFetchAck);
    EXPECT_EQ(reply[8], 0);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(f);
}
