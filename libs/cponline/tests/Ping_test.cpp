// The ping on real ICMP sockets: an answer from loopback, and a time-out where nothing answers.
#include "libs/cponline/include/Sorvi.h"

#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool icmpAllowed() {
    int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (s < 0) s = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s < 0) return false;
    ::close(s);
    return true;
}
} // namespace

TEST(Ping, LoopbackAnswersWithItsOwnEcho) {
    if (!icmpAllowed()) GTEST_SKIP() << "no ICMP socket for this user (not root, ping_group_range closed)";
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
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        ::ioctl(s, SIOCGIFFLAGS, &ifr);
        ifr.ifr_flags |= IFF_UP;
        if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) ::_exit(77);
        ::close(s);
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
