/*
 * Checks the translation of errno values to Windows socket error numbers, and TCP and ICMP calls
 * over loopback. Connect, send and receive return 0 or such a number, so the tests compare their
 * results with it directly. Listeners bind to port 0 and the clients take the chosen port from
 * port(), which keeps the tests off fixed ports.
 */
#include "platform/net/icmp.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace platform::net;

TEST(WsaError, MapsTheErrnoValuesTheMessageTablesKnow) {
    // The ENOENT row covers a value without a Windows number of its own: it comes back unchanged.
    struct Case {
        int err;
        int wsa;
    } cases[] = {{0, 0},
                 {ECONNRESET, 10054},
                 {EPIPE, 10054},
                 {ETIMEDOUT, 10060},
                 {ECONNREFUSED, 10061},
                 {EHOSTUNREACH, 10065},
                 {ENETUNREACH, 10051},
                 {EADDRINUSE, 10048},
                 {ENOTCONN, 10057},
                 {EWOULDBLOCK, 10035},
                 {EAGAIN, 10035},
                 {EINPROGRESS, 10036},
                 {ENOENT, ENOENT}};
    for (auto& c : cases)
        EXPECT_EQ(wsaErrorFromErrno(c.err), c.wsa) << c.err;
}

TEST(Tcp, EchoOverLoopbackWithTimeouts) {
    TcpListener server;
    ASSERT_EQ(server.listen({0x7F000001, 0}), 0);
    ASSERT_NE(server.port(), 0);
    std::thread peer([&] {
        auto s = server.accept(5000);
        ASSERT_TRUE(s);
        std::uint8_t buf[4];
        ASSERT_EQ(s->recvExact(buf, 5000), 0);
        ASSERT_EQ(s->sendAll(buf, 5000), 0);
    });
    TcpSocket c;
    ASSERT_EQ(c.connect({0x7F000001, server.port()}, 5000), 0);
    std::uint8_t out[4] = {1, 2, 3, 4}, in[4] = {};
    ASSERT_EQ(c.sendAll(out, 5000), 0);
    ASSERT_EQ(c.recvExact(in, 5000), 0);
    EXPECT_EQ(in[3], 4);
    // The thread's socket is destroyed when its lambda returns, so after the join the next receive
    // finds the connection closed.
    peer.join();
    EXPECT_EQ(c.recvExact(in, 5000), WSAEDISCON); // the peer closed
    EXPECT_EQ(c.localEndpoint()->ip, 0x7F000001u);
}

TEST(Tcp, RefusedAndSilentPeers) {
    TcpListener closed;
    ASSERT_EQ(closed.listen({0x7F000001, 0}), 0);
    auto port = closed.port();
    closed.close();
    TcpSocket c;
    EXPECT_EQ(c.connect({0x7F000001, port}, 2000), WSAECONNREFUSED);

    TcpListener quiet;
    ASSERT_EQ(quiet.listen({0x7F000001, 0}), 0);
    // Succeeds without an accept, as the kernel completes the handshake for a listening socket.
    ASSERT_EQ(c.connect({0x7F000001, quiet.port()}, 2000), 0);
    std::uint8_t b[1];
    EXPECT_EQ(c.recvExact(b, 20), WSAETIMEDOUT); // short time-out: nobody answers
    EXPECT_EQ(parseIpv4("192.168.0.1").value(), 0xC0A80001u);
    EXPECT_FALSE(parseIpv4("300.1.1.1"));
    EXPECT_EQ(formatIpv4(0x7F000001), "127.0.0.1");
}

// 0.0.0.0 is an unset address, no peer: Linux would connect to (and echo from) this computer, so a
// program given an unset address would reach whatever serves here, on any port.
TEST(Tcp, UnspecifiedAddressIsNoPeer) {
    TcpListener any;
    ASSERT_EQ(any.listen({0, 0}), 0); // listening on every address of this computer
    TcpSocket c;
    EXPECT_EQ(c.connect({0, any.port()}, 2000), WSAEADDRNOTAVAIL);
    EXPECT_EQ(c.connect({0x7F000001, any.port()}, 2000), 0);

    // An echo request with a valid checksum: the words 0x0800 and 0xF7FF add up to 0xFFFF, so only
    // the address is left to refuse.
    const std::uint8_t request[8] = {8, 0, 0xF7, 0xFF, 0, 0, 0, 0};
    std::uint8_t reply[64];
    // Starts nonzero to show that the failing call itself sets the length to 0.
    std::size_t length = 99;
    EXPECT_EQ(icmpEcho(0, request, reply, length, Deadline::never()), WSAEADDRNOTAVAIL);
    EXPECT_EQ(length, 0u);
}
