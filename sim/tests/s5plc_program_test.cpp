// The s5plc program as a user starts it: it names its port, serves fetches and ends cleanly on SIGTERM;
// --set puts bytes at an item address, and every write it serves is printed as one line.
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

// Runs the real binary in a child process with its standard output on a pipe. The port is asked
// for as 0, so the system picks a free one and the printed line is how the test learns it.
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
    // The parent has closed its own write end by now, so a child that dies before printing gives
    // end of file and a null here instead of a read that blocks.
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "s5plc: listening on 127.0.0.1:%u", &port), 1) << line;

    platform::net::TcpSocket s;
    ASSERT_EQ(s.connect({0x7F000001, static_cast<std::uint16_t>(port)}, 2000), 0);
    // A data block is addressed in words: length 2 from word 0 of DB1 is 4 bytes, hence the 16
    // header bytes plus 4 read below.
    S5HeaderBytes req = BuildS5Request({OpFetch, AreaDB, 1, 0, 2, 0});
    ASSERT_EQ(s.sendAll(req, 2000), 0);
    std::vector<std::uint8_t> reply(16 + 4);
    ASSERT_EQ(s.recvExact(reply, 2000), 0);
    // Byte 5 of the reply header is the operation code, byte 8 the error number.
    EXPECT_EQ(reply[5], OpFetchAck);
    EXPECT_EQ(reply[8], 0);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(f);
}

// Covers three spellings of --set: a data word, a flag byte in lower case, and the numeric form.
TEST(S5PlcProgram, SetsItemsAndPrintsEveryWriteItServes) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        std::string program = std::string(SUITE_BINARY_DIR) + "/sim/s5plc";
        ::execl(program.c_str(), "s5plc", "0", "--set", "DB10DW4=12345678", "--set", "mb3=7F", "--set",
                "2:0:0:01", static_cast<char*>(nullptr));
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
    // Returns only the data behind the 16-byte header. The caller gives both length and bytes
    // because length counts words in a data block but bytes in the flags.
    auto fetch = [&](std::uint8_t area, std::uint8_t db, std::uint16_t start, std::uint16_t length,
                     std::size_t bytes) {
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a lambda with a
        // result cannot do.
        EXPECT_EQ(s.sendAll(BuildS5Request({OpFetch, area, db, start, length, 0}), 2000), 0);
        std::vector<std::uint8_t> reply(16 + bytes);
        EXPECT_EQ(s.recvExact(reply, 2000), 0);
        return std::vector<std::uint8_t>(reply.begin() + 16, reply.end());
    };
    // DW4 and DW5 of DB10 hold the bytes in the order given; MB3 and MB0 theirs.
    EXPECT_EQ(fetch(AreaDB, 10, 4, 2, 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    // Four flag bytes from MB0: "2:0:0:01" put 01 into MB0, "mb3=7F" put 7F into MB3, and the two
    // between were not set and read as zero.
    EXPECT_EQ(fetch(AreaFlags, 0, 0, 4, 4), (std::vector<std::uint8_t>{0x01, 0, 0, 0x7F}));

    // Writes one word at DW5 of DB10; its two data bytes follow the header in the same send.
    S5HeaderBytes req = BuildS5Request({OpWrite, AreaDB, 10, 5, 1, 0});
    std::vector<std::uint8_t> write(req.begin(), req.end());
    write.push_back(0xFF);
    write.push_back(0xFE);
    ASSERT_EQ(s.sendAll(write, 2000), 0);
    // A write is answered by the header alone, without data.
    std::vector<std::uint8_t> ack(16);
    ASSERT_EQ(s.recvExact(ack, 2000), 0);
    EXPECT_EQ(ack[5], OpWriteAck);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    // The printed address counts bytes: word 5 of DB10 starts at byte 10, so the line reads
    // 1:10:10.
    EXPECT_STREQ(line, "s5plc: write 1:10:10 FFFE\n");

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(f);
}
