// The ping on real ICMP sockets: an answer from loopback, and a time-out where nothing answers.
#include "libs/cponline/include/Sorvi.h"

#include "platform/net/icmp.h"
#include "platform/net/netns.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

TEST(Ping, LoopbackAnswersWithItsOwnEcho) {
    if (!platform::net::icmpAvailable())
        GTEST_SKIP() << "no ICMP socket for this user (not root, ping_group_range closed)";
    std::uint8_t address[4] = {127, 0, 0, 1}, reply[12] = {};
    std::uint32_t time = 2000;
    ASSERT_EQ(PingFct(address, 9999, reply, &time), 0);
    EXPECT_EQ(reply[0], 0); // echo reply
    EXPECT_LT(time, 2000u);
}

TEST(Ping, NoAnswerGivesTheTimeOutStatus) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A namespace of our own whose loopback ignores echo requests: nothing answers, nothing leaves.
        if (platform::net::enterOwnNetworkNamespace() != 0) ::_exit(77);
        std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1\n";
        std::uint8_t address[4] = {127, 0, 0, 1}, reply[12];
        std::uint32_t time = 40;
        ::_exit(PingFct(address, 32, reply, &time) == SorviTimeout ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "network namespaces are not available here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
