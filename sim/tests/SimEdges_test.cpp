// The simulators' sockets against quiet peers: the simulated PLC keeps an idle peer, closes one that stops
// in the middle of a telegram and takes at most 64 peers at once, and its IPC face closes the device
// socket connection of every client that has gone; cpstation closes a client that sends no
// request, or stops inside one, and serves the next. Their deadlines are shortened for the run.
#include "protocol/cprequest/CpRequestHeader.h"
#include "protocol/s5/ItemAddress.h"
#include "protocol/s5/S5FetchWriteHeader.h"
#include "sim/S5PlcSim.h"
#include "sim/cpstation/CpStation.h"
#include "sim/dpsim/DpSim.h"

#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"

#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <thread>

namespace net = platform::net;

namespace {

net::TcpSocket Connect(std::uint16_t port) {
    net::TcpSocket s;
    EXPECT_EQ(s.connect({0x7F000001, port}, 5000), 0);
    return s;
}

// True when the peer closes `s` within `ms` without sending.
bool ClosedWithin(net::TcpSocket& s, int ms) {
    std::uint8_t b;
    int e = s.recvExact({&b, 1}, ms);
    return e == net::WSAEDISCON || e == net::WSAECONNRESET;
}

bool Fetched(net::TcpSocket& s) {
    auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, 10, 0, 1, 0});
    if (s.sendAll(h, 5000) != 0) return false;
    std::uint8_t ack[18];
    return s.recvExact(ack, 5000) == 0 && ack[5] == dataserver::OpFetchAck;
}

} // namespace

TEST(S5PlcSimEdges, AnIdlePeerStaysAHalfTelegramIsClosedAndPeersAreLimited) {
    sim::S5PlcSim plc;
    plc.setPeerSilenceMs(300);
    ASSERT_EQ(plc.start(), 0);
    auto idle = Connect(plc.port());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sent;
    } cases[] = {
        {"half header", {'S', '5', 16, 1, 3, dataserver::OpFetch}},
        // A write announcing one data word that brings one byte of it.
        {"half data", {}},
    };
    auto write = dataserver::BuildS5Request({dataserver::OpWrite, dataserver::AreaDB, 10, 0, 1, 0});
    cases[1].sent.assign(write.begin(), write.end());
    cases[1].sent.push_back(0x12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto half = Connect(plc.port());
        ASSERT_EQ(half.sendAll(c.sent, 5000), 0);
        EXPECT_TRUE(ClosedWithin(half, 10000));
    }
    // The idle peer outlasted both silences and is served.
    EXPECT_TRUE(Fetched(idle));

    // 64 peers at once (the idle one among them); the 65th is closed at once, and a peer that goes makes
    // room.
    std::vector<net::TcpSocket> peers;
    for (int i = 0; i < 63; ++i)
        peers.push_back(Connect(plc.port()));
    ASSERT_TRUE(plc.waitForConnections(1 + 2 + 63, 10000));
    auto extra = Connect(plc.port());
    EXPECT_TRUE(ClosedWithin(extra, 10000));
    peers.pop_back();
    // The simulator frees the place once its thread for that peer has seen the close: until then a new
    // peer is still closed at once.
    bool served = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!served && std::chrono::steady_clock::now() < until) {
        auto again = Connect(plc.port());
        served = Fetched(again);
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(served);
}

static int OpenDescriptors() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(S5PlcSimEdges, TheIpcFaceClosesTheConnectionOfEveryClientThatHasGone) {
    using platform::ipc::Connection;
    platform::fs::TempDir dir;
    sim::S5PlcSim plc;
    ASSERT_TRUE(plc.startIpc(dir.path() / "Kavnet.sock"));
    const int before = OpenDescriptors();
    const std::uint8_t junk[] = {1, 2, 3}; // no job block: answered with a refusal
    std::vector<std::uint8_t> buf(1 << 16);
    // Clients that go after an answer, before reading it, and without a word; and one that stays.
    for (int i = 0; i < 30; ++i) {
        auto c = Connection::connect(dir.path() / "Kavnet.sock");
        ASSERT_TRUE(c.isOpen());
        if (i % 3 != 2) {
            ASSERT_TRUE(c.send(junk));
        }
        if (i % 3 == 0) {
            ASSERT_EQ(c.receive(buf).status, Connection::Status::Message);
        }
    }
    auto staying = Connection::connect(dir.path() / "Kavnet.sock");
    ASSERT_TRUE(staying.send(junk));
    ASSERT_EQ(staying.receive(buf).status, Connection::Status::Message);
    // Only the staying client's two ends are open beyond what was there before.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OpenDescriptors() > before + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OpenDescriptors(), before + 2);
    ASSERT_TRUE(staying.send(junk));
    EXPECT_EQ(staying.receive(buf).status, Connection::Status::Message);
    plc.stopIpc();
}

TEST(CpStationEdges, QuietClientsAreClosedAndTheNextIsServed) {
    ::setenv("CPSERVER_IDLE_MS", "1000", 1);
    ::setenv("CPSERVER_REQUEST_MS", "500", 1);
    sim::CpStationOptions o;
    o.jobs = 2;
    o.port = 0;
    sim::CpStation station(o);
    ASSERT_EQ(station.Start(), 0);
    ::unsetenv("CPSERVER_IDLE_MS");
    ::unsetenv("CPSERVER_REQUEST_MS");
    auto idle = Connect(station.Port());
    auto half = Connect(station.Port());
    std::uint8_t two[] = {cponline::GroupTest, 2};
    ASSERT_EQ(half.sendAll(two, 5000), 0);
    auto client = Connect(station.Port());
    cponline::CpRequestHeader h{cponline::GroupTest, 2, 1, 0, 0, 0};
    ASSERT_EQ(client.sendAll(h.encode(), 5000), 0);
    const auto asked = std::chrono::steady_clock::now();
    std::uint8_t reply[10 + 65];
    EXPECT_EQ(client.recvExact(reply, 1000 + 500 + 2000), 0);
    EXPECT_LE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000 + 500 + 2000));
    EXPECT_TRUE(ClosedWithin(idle, 1000));
    EXPECT_TRUE(ClosedWithin(half, 1000));
}

TEST(DpSimEdges, APeerThatReadsNoAnswerIsClosedAndTheOthersAreServed) {
    using platform::ipc::Connection;
    platform::fs::TempDir dir;
    dpsim::DpSim dp(dir.path() / "dp.sock");
    ASSERT_TRUE(dp.start());
    auto quiet = Connection::connect(dir.path() / "dp.sock"); // connects and never sends
    auto flooder = Connection::connect(dir.path() / "dp.sock");
    ASSERT_TRUE(quiet.isOpen() && flooder.isOpen());
    const std::uint8_t request[] = {0xFF};
    bool closed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed && std::chrono::steady_clock::now() < until) {
        auto r = flooder.trySend(request);
        closed = r == Connection::SendResult::Failed;
        if (r == Connection::SendResult::WouldBlock) {
            pollfd p{flooder.fd(), POLLOUT, 0};
            ::poll(&p, 1, 50);
            closed = (p.revents & (POLLHUP | POLLERR)) != 0;
        }
    }
    EXPECT_TRUE(closed) << "the simulator kept a peer that reads no answer";
    auto client = Connection::connect(dir.path() / "dp.sock");
    ASSERT_TRUE(client.send(request));
    std::vector<std::uint8_t> buf(4096);
    pollfd p{client.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(client.receive(buf).status, Connection::Status::Message);
    dp.stop();
}
