/*
 * Exercises IPv4 address lists and the lookup of the user who owns the other end of a loopback
 * connection. A table drives the lists: each text is parsed, and a readable one is then asked
 * about addresses it must admit or refuse. The owner tests connect a client to a listener on a
 * port the kernel picks, then compare the uid found with the one the client runs as.
 */
#include "platform/net/access.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform::net;

TEST(AddressList, ReadsHostsAndRangesAndRefusesWhatItCannotRead) {
    struct Case {
        const char* text;
        bool readable;
        std::vector<const char*> admitted, refused;
    } cases[] = {
        {"", true, {}, {"127.0.0.1", "10.0.0.1"}},
        {"  ", true, {}, {"10.0.0.1"}},
        {"192.168.1.20", true, {"192.168.1.20"}, {"192.168.1.21", "127.0.0.1"}},
        {"10.1.0.0/16, 192.168.1.20", true, {"10.1.255.7", "192.168.1.20"}, {"10.2.0.1"}},
        {"10.1.2.3/16", true, {"10.1.0.1"}, {"10.0.0.1"}}, // host bits of a range are dropped
        {"0.0.0.0/0", true, {"8.8.8.8", "127.0.0.1"}, {}},
        {"172.16.0.5/32", true, {"172.16.0.5"}, {"172.16.0.4"}},
        {"192.168.1.300", false, {}, {}},
        {"192.168.1.0/33", false, {}, {}},
        {"192.168.1.0/", false, {}, {}},
        {"192.168.1.0/-1", false, {}, {}},
        {"10.0.0.1,,10.0.0.2", false, {}, {}},
        {"10.0.0.7,", false, {}, {}}, // an empty last item, as an empty one between two
        {"10.0.0.7 , ", false, {}, {}},
        {",", false, {}, {}},
        {"host.example", false, {}, {}},
        {"10.0.0.1;10.0.0.2", false, {}, {}},
    };
    for (const auto& c : cases) {
        auto list = parseAddressList(c.text);
        ASSERT_EQ(list.has_value(), c.readable) << c.text;
        // An unreadable row ends here, which is why its address columns stay empty.
        if (!list) continue;
        for (const char* a : c.admitted)
            EXPECT_TRUE(listAdmits(*list, *parseIpv4(a))) << c.text << " " << a;
        for (const char* a : c.refused)
            EXPECT_FALSE(listAdmits(*list, *parseIpv4(a))) << c.text << " " << a;
    }
}

TEST(PeerOwner, ALoopbackPeerIsOwnedByItsUser) {
    TcpListener l;
    ASSERT_EQ(l.listen({0x7F000001, 0}), 0);
    TcpSocket client;
    ASSERT_EQ(client.connect({0x7F000001, l.port()}, 5000), 0);
    auto served = l.accept(5000);
    ASSERT_TRUE(served);
    EXPECT_EQ(localPeerUid(*served), processUid());
    // Both ways round: the client's peer is the served socket, made by this process too.
    EXPECT_EQ(localPeerUid(client), processUid());
}

TEST(PeerOwner, APeerOfAnotherUserIsSeenAsThatUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as user nobody";
    TcpListener l;
    ASSERT_EQ(l.listen({0x7F000001, 0}), 0);
    const std::uint16_t port = l.port();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Group first: once setuid has given up root, setgid to another group would be refused.
        // The exit codes 2 and 3 tell the parent which step failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        TcpSocket s;
        if (s.connect({0x7F000001, port}, 5000) != 0) ::_exit(3);
        std::uint8_t b;
        // Keeps the client's socket open and its process alive while the parent looks up the
        // owner; the result does not matter.
        s.recvExact({&b, 1}, 10000); // until the parent closes
        ::_exit(0);
    }
    auto served = l.accept(10000);
    ASSERT_TRUE(served);
    EXPECT_EQ(localPeerUid(*served), 65534u);
    // Ends the child's receive; without it waitpid could block until that receive's 10 seconds are
    // over.
    served->close();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
