// h1peer: one end of an H1 test run through Harvonet and a harvo daemon. Both ends exchange datagrams,
// then the passive end listens and the active end connects, both send their stream of pseudo-random
// bytes and check the partner's, and the active end disconnects. Exit status 0 when everything arrived.
//
//   h1peer --role active|passive --peer MAC [--size BYTES] [--one-way] [--no-datagrams]
//   h1peer --tcp-listen PORT --size BYTES          (the same stream over TCP, for comparison)
//   h1peer --tcp-connect IPV4:PORT --size BYTES
#include "outside/harvonet/include/harvonet.h"

#include "platform/bytes/bytes.h"
#include "platform/net/tcp.h"
#include "platform/process/cmdline.h"
#include "protocol/h1/H1Blocks.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace harvo;
using Clock = std::chrono::steady_clock;

// The byte stream of one role: a linear congruential sequence, so the receiver can check every byte.
struct Stream {
    // Unsigned arithmetic wraps at 2^32, so both ends compute the same sequence from the same
    // seed. Seed 1 gives the state 1103527590 (0x41C67EA6) and, from bits 16 to 23, the first byte
    // 0xC6.
    std::uint32_t state;
    explicit Stream(std::uint32_t seed) : state(seed) {}
    std::uint8_t next() {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 16);
    }
};

// One outstanding call with its block.
struct Call {
    // The library gets raw pointers to block and completion, and results are read back from block,
    // so a Call must keep its address and its block until done is set.
    std::vector<std::uint8_t> block;
    bool done = false;
    H1Completion completion{};
};

std::mutex mutex; // guards Call::done of every call
std::condition_variable signalled;

// done is set under the mutex that waiters hold while they test it, so a completion between a
// waiter's test and its sleep is not lost. All calls share one condition variable, so each waiter
// has to test its own call again after waking.
void onComplete(void* context) {
    std::lock_guard lock(mutex);
    static_cast<Call*>(context)->done = true;
    signalled.notify_all();
}

// Returns at once when the call is already done. After false the call may still be outstanding.
bool waitFor(Call& c, int ms) {
    std::unique_lock lock(mutex);
    return signalled.wait_for(lock, std::chrono::milliseconds(ms), [&] { return c.done; });
}

bool isDone(Call& c) {
    std::lock_guard lock(mutex);
    return c.done;
}

// Has to run before the block is handed over: clearing done later could wipe out a completion that
// had already arrived.
void arm(Call& c) {
    c.done = false;
    c.completion.signal = onComplete;
    c.completion.context = &c;
}

// A read past the end gives 0xFFFF, which the callers' tests for result 0 treat as a failure.
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t off) {
    return platform::bytes::le16At(b, off).value_or(0xFFFF);
}

// Builds the block of a send, or of a receive with room for capacity bytes when data is empty. The
// header takes 4 + 4 + 2 + 2 + 2 = 14 bytes, which is why payload is read from offset 14
// elsewhere; a send of 4096 bytes gives a block of 4110. The length field has 16 bits, so neither
// size may exceed 65535. c.block is replaced, so c must not be outstanding.
void transfer(Call& c, std::uint16_t id, const std::vector<std::uint8_t>& data, std::size_t capacity) {
    platform::bytes::Writer w;
    w.le32(0)
        .le32(id)
        .le16(static_cast<std::uint16_t>(data.empty() ? capacity : data.size()))
        .le16(0)
        .le16(0);
    if (data.empty())
        w.zeros(capacity);
    else
        w.raw(data);
    c.block = w.take();
    arm(c);
}

// Fields not set here stay 0. The TSAP names are copied without a length check, so they have to
// fit their fields; the callers pass three or four characters.
std::vector<std::uint8_t> connectBlock(std::uint8_t kind, const Mac& mac, const std::string& local,
                                       const std::string& remote) {
    std::vector<std::uint8_t> b(ConnectBlockSize, 0);
    b[cb::Kind] = kind;
    b[cb::RemoteMacLen] = 6;
    std::copy(mac.begin(), mac.end(), b.begin() + cb::RemoteMac);
    b[cb::RemoteTsapLen] = static_cast<std::uint8_t>(remote.size());
    std::copy(remote.begin(), remote.end(), b.begin() + cb::RemoteTsap);
    b[cb::LocalTsapLen] = static_cast<std::uint8_t>(local.size());
    std::copy(local.begin(), local.end(), b.begin() + cb::LocalTsap);
    return b;
}

// Takes six hex numbers separated by colons, in upper or lower case, leading zeros optional:
// 2:0:0:0:0:1A becomes 02 00 00 00 00 1A. With fewer than six, mac is left as it was.
bool parseMac(const std::string& text, Mac& mac) {
    unsigned v[6];
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<std::uint8_t>(v[i]);
    return true;
}

int fail(const std::string& what) {
    std::cerr << "h1peer: " << what << "\n";
    return 1;
}

// Repeats its greeting until the partner's arrives, so either end may start first. While nothing
// comes in, each round waits up to 20 ms for the one posted receive, so 1000 rounds give the
// partner about 20 seconds.
bool exchangeDatagrams(bool active, const Mac& peer) {
    const std::string me = active ? "DGA" : "DGP";
    const std::string other = active ? "DGP" : "DGA";
    Call open;
    open.block = connectBlock(KindDatagram, peer, me, other);
    arm(open);
    if (H1Connect(open.block.data(), &open.completion) != H1_OK || !waitFor(open, 5000) ||
        le16(open.block, cb::Result) != 0)
        return false;
    const std::uint16_t id = le16(open.block, cb::Id);
    Call receive;
    transfer(receive, id, {}, 256);
    H1Receive(receive.block.data(), &receive.completion);
    const std::string text = "hello from " + me;
    bool got = false;
    // Once the partner's greeting is in, five more are sent 20 ms apart, since the partner may not
    // have had one yet.
    int extra = 5;
    for (int i = 0; i < 1000 && extra > 0; ++i) {
        Call send;
        transfer(send, id, std::vector<std::uint8_t>(text.begin(), text.end()), 0);
        if (H1Send(send.block.data(), &send.completion) != H1_OK || !waitFor(send, 2000)) return false;
        if (!got && waitFor(receive, 20)) {
            // After completion th::Offset holds the number of bytes moved. A greeting has 14
            // characters, so seen is taken from bytes 14 to 27 of the block.
            const std::size_t n = le16(receive.block, th::Offset);
            const std::string seen(receive.block.begin() + 14,
                                   receive.block.begin() + 14 + static_cast<long>(n));
            got = seen == "hello from " + other;
            // Some other text used up the posted receive, so it is posted again to go on
            // listening.
            if (!got) {
                transfer(receive, id, {}, 256);
                H1Receive(receive.block.data(), &receive.completion);
            }
        } else if (got) {
            --extra;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    H1Disconnect(id);
    waitFor(receive, 2000);
    return got;
}

int runH1(bool active, const Mac& peer, std::size_t size, bool oneWay, bool datagrams) {
    if (H1DriverOpen() != H1_OK) return fail("cannot open the H1 driver");
    if (datagrams && !exchangeDatagrams(active, peer)) return fail("no datagram from the partner");

    Call conn;
    // The TSAP names are mirrored: one end's local name is the other's remote name. Only the
    // active end puts the partner's MAC into the block.
    conn.block = active ? connectBlock(KindActive, peer, "H1-A", "H1-P")
                        : connectBlock(KindPassive, Mac{}, "H1-P", "H1-A");
    arm(conn);
    if (H1Connect(conn.block.data(), &conn.completion) != H1_OK)
        return fail("connect refused by the library");
    const std::uint16_t id = le16(conn.block, cb::Id);
    if (!waitFor(conn, 60000) || le16(conn.block, cb::Result) != 0)
        return fail("no connection, result " + std::to_string(le16(conn.block, cb::Result)));

    const bool sending = active || !oneWay;
    const bool receiving = !active || !oneWay;
    const auto start = Clock::now();
    // The seeds are crossed: the active end sends stream 1 and expects stream 2, the passive end
    // the reverse.
    Stream out(active ? 1 : 2);
    Stream expect(active ? 2 : 1);
    // A deque leaves the other elements in place when one is popped at the front and one added at
    // the back, which the library's pointers into the posted Calls need. All four are posted
    // before the first send, with room for 16384 bytes.
    std::deque<Call> receives(receiving ? 4 : 0);
    for (Call& r : receives) {
        transfer(r, id, {}, 4096);
        H1Receive(r.block.data(), &r.completion);
    }
    std::size_t sent = 0, received = 0;
    Call send;
    // Tells a send in flight from one already counted. send.done cannot do that alone, as it stays
    // true until the next arm.
    bool sendBusy = false;
    const std::size_t want = receiving ? size : 0;
    while ((sending && (sent < size || sendBusy)) || received < want) {
        if (sending && !sendBusy && sent < size) {
            // The last chunk is shorter: a size of 10000 goes out as 4096, 4096 and 1808 bytes.
            std::vector<std::uint8_t> chunk(std::min<std::size_t>(4096, size - sent));
            for (auto& b : chunk)
                b = out.next();
            transfer(send, id, chunk, 0);
            if (H1Send(send.block.data(), &send.completion) != H1_OK)
                return fail("send refused by the library");
            sendBusy = true;
        }
        std::unique_lock lock(mutex);
        // The lock is held here, so done is read directly; isDone would lock the same
        // non-recursive mutex again. The limit of one second lets the loop reach the 300-second
        // check even when nothing completes.
        signalled.wait_for(lock, std::chrono::milliseconds(1000), [&] {
            if (sendBusy && send.done) return true;
            for (Call& r : receives)
                if (r.done) return true;
            return false;
        });
        lock.unlock();
        if (sendBusy && isDone(send)) {
            if (le16(send.block, th::Result) != 0)
                return fail("send ended with result " + std::to_string(le16(send.block, th::Result)));
            sent += le16(send.block, th::Offset);
            sendBusy = false;
        }
        // The engine serves receives oldest first: take them in the order they were posted.
        while (!receives.empty() && isDone(receives.front())) {
            Call& r = receives.front();
            const std::uint16_t result = le16(r.block, th::Result);
            // RES_MORE_DATA is no failure: its bytes are checked and counted like the others, and
            // the stream goes on in the next receive.
            if (result != 0 && result != RES_MORE_DATA)
                return fail("receive ended with result " + std::to_string(result));
            const std::size_t n = le16(r.block, th::Offset);
            // expect moves on with each byte compared, so blocks must be checked in stream order.
            // received is raised only afterwards: with 4096 received, a mismatch at i = 10 is
            // reported as byte 4106.
            for (std::size_t i = 0; i < n; ++i)
                if (r.block[14 + i] != expect.next())
                    return fail("received data differ at byte " + std::to_string(received + i));
            received += n;
            // r dangles from here on. The new receive keeps four posted, so some are still held
            // when the disconnect comes.
            receives.pop_front();
            Call& next = receives.emplace_back();
            transfer(next, id, {}, 4096);
            H1Receive(next.block.data(), &next.completion);
        }
        if (Clock::now() - start > std::chrono::seconds(300)) return fail("transfer did not finish");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The rate is that of the larger direction, not the sum: 1048576 bytes each way in 0.5 s show
    // as about 2.1 MB/s.
    std::cout << "h1peer: " << (active ? "active" : "passive") << " sent " << sent << " received " << received
              << " in " << seconds << " s, " << (std::max(sent, received) / seconds / 1e6) << " MB/s\n";

    if (active) {
        // Let the partner's last acknowledgement arrive before the disconnect.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Comes before the waits because the disconnect is what ends the receives still posted.
        H1Disconnect(id);
        for (Call& r : receives)
            waitFor(r, 10000);
    } else {
        // The active end disconnects: every receive still held completes with result 5.
        bool disconnected = receives.empty();
        // One receive that ends with RES_NO_ENDPOINT is proof enough. Its result is read only
        // after the wait has succeeded, as the block is not filled in before.
        for (Call& r : receives)
            if (waitFor(r, 30000) && le16(r.block, th::Result) == RES_NO_ENDPOINT) disconnected = true;
        if (!disconnected) return fail("the partner's disconnect did not arrive");
        // The handle stays open a while, so that a repeated DR still gets its DC when the first was lost.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    H1DriverClose();
    return 0;
}

// Moves the stream one way only: the connecting end sends with seed 1 and the listening end checks
// against the same seed.
int runTcp(bool listen, const std::string& where, std::size_t size) {
    using namespace platform::net;
    TcpSocket s;
    TcpListener listener;
    if (listen) {
        if (listener.listen({0, static_cast<std::uint16_t>(std::stoi(where))}) != 0)
            return fail("cannot listen");
        auto accepted = listener.accept(60000);
        if (!accepted) return fail("no TCP partner");
        s = std::move(*accepted);
    } else {
        // main has already checked the form, so the colon is there and stoi gets a port from 1 to
        // 65535.
        const auto colon = where.find(':');
        const auto ip = parseIpv4(where.substr(0, colon));
        if (!ip ||
            s.connect({*ip, static_cast<std::uint16_t>(std::stoi(where.substr(colon + 1)))}, 10000) != 0)
            return fail("cannot connect");
    }
    const auto start = Clock::now();
    std::vector<std::uint8_t> buf(4096);
    std::size_t moved = 0;
    Stream stream(1);
    while (moved < size) {
        const std::size_t n = std::min(buf.size(), size - moved);
        if (!listen) {
            for (std::size_t i = 0; i < n; ++i)
                buf[i] = stream.next();
            if (s.sendAll({buf.data(), n}, 10000) != 0) return fail("TCP send failed");
        } else {
            if (s.recvExact({buf.data(), n}, 10000) != 0) return fail("TCP receive failed");
            for (std::size_t i = 0; i < n; ++i)
                if (buf[i] != stream.next()) return fail("TCP data differ");
        }
        moved += n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "h1peer: tcp " << (listen ? "received " : "sent ") << moved << " in " << seconds << " s, "
              << moved / seconds / 1e6 << " MB/s\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string role, peerText, tcpListen, tcpConnect;
    std::size_t size = 1 << 20;
    bool oneWay = false, noDatagrams = false;
    Mac peer{};
    platform::cmdline::Parser args(
        "h1peer",
        "--role active|passive --peer MAC [--size BYTES] [--one-way] [--no-datagrams]\n"
        "       h1peer --tcp-listen PORT [--size BYTES] | --tcp-connect IPV4:PORT [--size BYTES]",
        "One end of an H1 test run through Harvonet.so and a harvo daemon: both ends exchange datagrams\n"
        "(not with --no-datagrams), then the passive end listens, the active end connects, both send\n"
        "BYTES (default 1048576) of pseudo-random bytes (only the active end with --one-way) and check the\n"
        "partner's. --tcp-listen and --tcp-connect move the same stream over TCP, for comparison.\n"
        "Exit status 0 when everything arrived.\n");
    args.Values("--role", 1,
                [&](const std::vector<std::string>& v) {
                    role = v[0];
                    return role == "active" || role == "passive"
                               ? std::string()
                               : "--role " + role + ": not active or passive";
                })
        .Values("--peer", 1,
                [&](const std::vector<std::string>& v) {
                    peerText = v[0];
                    return parseMac(peerText, peer) ? std::string()
                                                    : "--peer " + peerText + ": no MAC address";
                })
        .Number("--size", 1, 1LL << 40, size)
        .Flag("--one-way", oneWay)
        .Flag("--no-datagrams", noDatagrams)
        .Values("--tcp-listen", 1,
                [&](const std::vector<std::string>& v) {
                    tcpListen = v[0];
                    return platform::cmdline::ReadNumber(v[0], 0, 65535)
                               ? std::string()
                               : "--tcp-listen " + v[0] + ": no port";
                })
        .Values("--tcp-connect", 1,
                [&](const std::vector<std::string>& v) {
                    tcpConnect = v[0];
                    const auto colon = v[0].find(':');
                    const bool ok = colon != std::string::npos &&
                                    platform::net::parseIpv4(v[0].substr(0, colon)) &&
                                    platform::cmdline::ReadNumber(v[0].substr(colon + 1), 1, 65535);
                    return ok ? std::string() : "--tcp-connect " + v[0] + ": not IPV4:PORT";
                })
        .Check([&]() -> std::string {
            // Each bool counts as 0 or 1, so modes is the number of kinds of run asked for; none
            // and two are both refused.
            const int modes = !role.empty() + !tcpListen.empty() + !tcpConnect.empty();
            if (modes != 1) return "one of --role, --tcp-listen and --tcp-connect";
            if (!role.empty() && peerText.empty()) return "--peer MAC is missing";
            return "";
        });
    if (auto end = args.Parse(argc, argv)) return *end;
    if (!tcpListen.empty()) return runTcp(true, tcpListen, size);
    if (!tcpConnect.empty()) return runTcp(false, tcpConnect, size);
    return runH1(role == "active", peer, size, oneWay, !noDatagrams);
}
