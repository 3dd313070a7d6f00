// Deadline-based waits over real loopback sockets: a Waker ends a wait at once, a fake clock's deadline
// passes when the clock is moved, and what arrived before the end of a wait stays counted.
#include "platform/net/icmp.h"
#include "platform/net/netns.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::net;
using platform::clock::FakeClock;

namespace {
constexpr std::uint32_t kLoopback = 0x7F000001;

// A connected pair on loopback: `client` is ours, `peer` plays the other side.
struct Pair {
    TcpListener listener;
    TcpSocket client;
    TcpSocket peer;
    Pair() {
        EXPECT_EQ(listener.listen({kLoopback, 0}), 0);
        EXPECT_EQ(client.connect({kLoopback, listener.port()}, Deadline::never()), 0);
        auto s = listener.accept(Deadline::never());
        EXPECT_TRUE(s);
        if (s) peer = std::move(*s);
    }
    void peerSends(std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> v(bytes);
        std::size_t done = 0;
        ASSERT_EQ(peer.sendAll(v, done, Deadline::never()), 0);
        // Loopback delivers at once; waiting until it is there keeps the next step in order.
        ASSERT_EQ(client.waitReadable(Deadline::never()), 0);
    }
};
} // namespace

TEST(Waker, WakeFromAnotherThreadEndsAnEndlessWaitAtOnce) {
    Pair p;
    Waker waker;
    std::array<std::uint8_t, 8> frame{};
    std::size_t done = 0;
    auto result = std::async(std::launch::async,
                             [&] { return p.client.recvExact(frame, done, Deadline::never(), &waker); });
    waker.wake();
    EXPECT_EQ(result.get(), Woken);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(waker.consume()); // the wait took the wake-up

    // The waker alone, with no socket: a wait on it only.
    Waker alone;
    auto waited = std::async(std::launch::async, [&] { return waitFor(-1, 0, Deadline::never(), &alone); });
    alone.wake();
    EXPECT_EQ(waited.get(), Woken);
}

TEST(Waker, WakeMidFrameKeepsWhatArrivedAndTheReceiveGoesOn) {
    Pair p;
    Waker waker;
    std::array<std::uint8_t, 8> frame{};
    std::size_t done = 0;
    p.peerSends({1, 2, 3});
    waker.wake();
    // The bytes that are there are taken before the wake-up ends the wait.
    EXPECT_EQ(p.client.recvExact(frame, done, Deadline::never(), &waker), Woken);
    EXPECT_EQ(done, 3u);
    p.peerSends({4, 5, 6, 7, 8});
    EXPECT_EQ(p.client.recvExact(frame, done, Deadline::never(), &waker), 0);
    EXPECT_EQ(done, 8u);
    EXPECT_EQ(frame, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Deadline, CountsDownOnTheClockAcrossTheTickWrap) {
    FakeClock clock(0xFFFFFF00u);
    Deadline d(clock, 1000);
    EXPECT_TRUE(d.bounded());
    EXPECT_EQ(d.remainingMs(), 1000);
    clock.advance(400); // past the wrap of the tick count
    EXPECT_EQ(d.remainingMs(), 600);
    EXPECT_FALSE(d.passed());
    clock.advance(600);
    EXPECT_TRUE(d.passed());
    clock.advance(5);
    EXPECT_EQ(d.remainingMs(), 0);
    EXPECT_FALSE(Deadline::never().bounded());
    EXPECT_EQ(Deadline(clock, -1).remainingMs(), -1);
}

TEST(Deadline, PassesWhenTheFakeClockIsMovedWhileAWaitRuns) {
    Pair p;
    FakeClock clock;
    // An hour on the fake clock: only moving the clock can end this wait in time.
    Deadline d(clock, 3'600'000);
    std::array<std::uint8_t, 4> frame{};
    std::size_t done = 0;
    p.peerSends({9, 8}); // half a frame, then silence
    auto result = std::async(std::launch::async, [&] { return p.client.recvExact(frame, done, d); });
    clock.advance(1'800'000);
    clock.advance(1'800'000);
    EXPECT_EQ(result.get(), WSAETIMEDOUT);
    EXPECT_EQ(done, 2u); // what came before the deadline stays received

    // A deadline that has passed ends a wait before it begins; a send that need not wait still goes.
    EXPECT_EQ(p.client.waitReadable(d), WSAETIMEDOUT);
    std::vector<std::uint8_t> one{1};
    std::size_t sent = 0;
    EXPECT_EQ(p.client.sendAll(one, sent, d), 0);
    EXPECT_EQ(sent, 1u);
}

TEST(Tcp, PeerThatClosesMidFrameEndsTheReceiveWithWhatCame) {
    Pair p;
    std::array<std::uint8_t, 16> frame{};
    std::size_t done = 0;
    p.peerSends({0x53, 0x35, 0x10});
    p.peer.close();
    EXPECT_EQ(p.client.recvExact(frame, done, Deadline::never()), WSAEDISCON);
    EXPECT_EQ(done, 3u);
    bool bytes = true;
    EXPECT_EQ(p.client.peek(bytes), WSAEDISCON);
    EXPECT_FALSE(bytes);
}

TEST(Tcp, PeekTellsWaitingBytesFromNoneWithoutTakingThem) {
    Pair p;
    bool bytes = true;
    EXPECT_EQ(p.client.peek(bytes), 0);
    EXPECT_FALSE(bytes);
    p.peerSends({7});
    EXPECT_EQ(p.client.peek(bytes), 0);
    EXPECT_TRUE(bytes);
    std::array<std::uint8_t, 1> b{};
    std::size_t done = 0;
    EXPECT_EQ(p.client.recvExact(b, done, Deadline::never()), 0);
    EXPECT_EQ(b[0], 7);
}

TEST(Tcp, SendIntoAFullSocketIsWokenWithItsProgressCounted) {
    Pair p; // the peer never reads, so the socket fills
    Waker waker;
    std::vector<std::uint8_t> big(32 << 20, 0x5A);
    std::size_t done = 0;
    auto result = std::async(std::launch::async,
                             [&] { return p.client.sendAll(big, done, Deadline::never(), &waker); });
    // Woken once the socket is full, or at once if the wake-up comes first: both end the wait.
    waker.wake();
    EXPECT_EQ(result.get(), Woken);
    EXPECT_LT(done, big.size());
}

// An echo request: type 8, code 0, checksum over the message, identifier 0x1234, sequence 7, 4 data bytes.
std::array<std::uint8_t, 12> echoRequest() {
    std::array<std::uint8_t, 12> request{8, 0, 0, 0, 0x34, 0x12, 7, 0, 'a', 'b', 'c', 'd'};
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < request.size(); i += 2)
        sum += std::uint32_t(request[i]) | std::uint32_t(request[i + 1]) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    request[2] = static_cast<std::uint8_t>(~sum);
    request[3] = static_cast<std::uint8_t>(~sum >> 8);
    return request;
}

TEST(IcmpEcho, LoopbackAnswersWithTheReplyToOurRequest) {
    if (!icmpAvailable()) GTEST_SKIP() << "no ICMP socket for this user (not root, ping_group_range closed)";
    auto request = echoRequest();
    std::array<std::uint8_t, 64> reply{};
    std::size_t length = 0;
    ASSERT_EQ(icmpEcho(kLoopback, request, reply, length, Deadline(platform::clock::systemClock(), 5000)), 0);
    ASSERT_EQ(length, request.size());
    EXPECT_EQ(reply[0], 0); // echo reply
    EXPECT_EQ(reply[6], 7); // our sequence
    EXPECT_EQ(std::string(reply.begin() + 8, reply.begin() + 12), "abcd");

    std::array<std::uint8_t, 4> tooShort{8, 0, 0, 0};
    EXPECT_EQ(icmpEcho(kLoopback, tooShort, reply, length, Deadline::never()), WSAEINVAL);
}

TEST(IcmpEcho, NoAnswerEndsOnTheFakeClockOrTheWaker) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A namespace of our own whose loopback ignores echo requests: nothing answers, nothing leaves.
        if (enterOwnNetworkNamespace() != 0) ::_exit(77);
        std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1\n";
        auto request = echoRequest();
        std::array<std::uint8_t, 64> reply{};
        std::size_t length = 0;
        FakeClock clock;
        Deadline hour(clock, 3'600'000);
        auto timedOut =
            std::async(std::launch::async, [&] { return icmpEcho(kLoopback, request, reply, length, hour); });
        clock.advance(3'600'000);
        if (timedOut.get() != WSAETIMEDOUT) ::_exit(1);
        Waker waker;
        auto woken = std::async(std::launch::async, [&] {
            return icmpEcho(kLoopback, request, reply, length, Deadline::never(), &waker);
        });
        waker.wake();
        ::_exit(woken.get() == Woken ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "network namespaces are not available here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
