// A passive connection's peers that go quiet: one idle between requests keeps its connection (the IPK
// scan runs meanwhile) until another peer waits, one whose request header is not complete 10 s after
// its first byte is closed, and the next peer is served. The worker's deadlines run on a fake clock.
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/net/wsaerror.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

using namespace nimbo;
using namespace nimbo::test;
namespace net = platform::net;
using platform::net::testing::ReservedPort;

namespace {

class NimboEdges : public ::testing::Test {
protected:
    void SetUp() override {
        auto o = Options(dir);
        o.clock = &clock;
        lib = std::make_unique<Library>(o);
        ASSERT_EQ(lib->NewVC(Vc(1, "SRV", port, 'P', 10).data()), 0);
        std::uint32_t dev = lib->NewLogDev("SRV");
        ASSERT_NE(lib->NewItem(dev, ItemDef("DB10DW0").data()), 0u);
    }
    net::TcpSocket Connect() {
        net::TcpSocket s;
        EXPECT_TRUE(Eventually([&] {
            s = net::TcpSocket();
            return s.connect({0x7F000001, port}, 2000) == 0;
        }));
        return s;
    }
    // A fetch of DB10 word 0 and its answer (16-byte header, 2 data bytes).
    static bool Fetched(net::TcpSocket& s) {
        auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, 10, 0, 1, 0});
        if (s.sendAll(h, 5000) != 0) return false;
        std::uint8_t ack[18];
        return s.recvExact(ack, 5000) == 0 && ack[5] == dataserver::OpFetchAck && ack[8] == 0;
    }
    // True when the connection is closed; false when it is open and quiet.
    static bool Closed(net::TcpSocket& s, int waitMs) {
        bool bytes = false;
        return s.waitReadable(net::Deadline(platform::clock::systemClock(), waitMs)) == 0 &&
               s.peek(bytes) == net::WSAEDISCON;
    }
    std::string Log() {
        std::ifstream in(dir.path() / "dravolog.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    platform::clock::FakeClock clock;
    platform::fs::TempDir dir;
    std::uint16_t port = ReservedPort();
    std::unique_ptr<Library> lib;
};

} // namespace

TEST_F(NimboEdges, AnIdlePeerKeepsItsConnectionAndAHalfHeaderIsClosed) {
    struct Case {
        const char* name;
        std::size_t headerBytes; // of a fetch request sent before the peer falls silent
        bool closed;
    } cases[] = {{"idle", 0, false}, {"half header", 8, true}, {"all but one byte", 15, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = Connect();
        auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, 10, 0, 1, 0});
        if (c.headerBytes) {
            ASSERT_EQ(peer.sendAll({h.data(), c.headerBytes}, 5000), 0);
        }
        int moved = -1;
        for (int t = 0; t <= 40000; t += 1000) {
            if (Closed(peer, 30)) {
                moved = t;
                break;
            }
            clock.advance(1000);
        }
        if (!c.closed) {
            EXPECT_EQ(moved, -1);
            EXPECT_TRUE(Fetched(peer)); // still served after 40 s of quiet
            continue;
        }
        EXPECT_GE(moved, 10000);
        EXPECT_NE(Log().find("peer of SRV closed: request not complete within 10000 ms"), std::string::npos);
        // The connection takes the next peer, which is served from the start of its request.
        auto next = Connect();
        EXPECT_TRUE(Fetched(next));
    }
}

TEST_F(NimboEdges, AnIdlePeerGivesWayToAPeerThatWaits) {
    auto idle = Connect();
    ASSERT_TRUE(Fetched(idle));
    // The second peer waits to be accepted, its request sent.
    auto waiting = Connect();
    auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, 10, 0, 1, 0});
    ASSERT_EQ(waiting.sendAll(h, 5000), 0);
    int moved = -1;
    for (int t = 0; t <= 60000; t += 1000) {
        if (Closed(idle, 30)) {
            moved = t;
            break;
        }
        clock.advance(1000);
    }
    EXPECT_GE(moved, 30000);
    EXPECT_LE(moved, 31000);
    EXPECT_NE(Log().find("peer of SRV closed: no request for 30000 ms while another peer waits"),
              std::string::npos);
    std::uint8_t ack[18];
    EXPECT_EQ(waiting.recvExact(ack, 5000), 0);
    EXPECT_EQ(ack[5], dataserver::OpFetchAck);
}

// How many connections wait in the accept queue of the listener on 127.0.0.1:port; -1 when none listens.
int AcceptQueue(std::uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        if (address == local && state == "0A")
            return static_cast<int>(std::stoul(queues.substr(9), nullptr, 16));
    }
    return -1;
}

// Silent peers that came before one that asks have their idle time counted from their accept, while
// another is served: three of them hold the one that asks up by one idle time, not by three.
TEST_F(NimboEdges, SilentPeersQueuedAheadOfOneThatAsksDoNotAddUpTheirIdleTimes) {
    std::vector<net::TcpSocket> silent;
    for (int i = 0; i < 3; ++i)
        silent.push_back(Connect());
    auto asks = Connect();
    auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, 10, 0, 1, 0});
    ASSERT_EQ(asks.sendAll(h, 5000), 0);
    // The connection has taken every peer from the listener before the time runs.
    ASSERT_TRUE(Eventually([&] { return AcceptQueue(port) == 0; })) << AcceptQueue(port);
    // Nothing for it while the first silent peer still has its idle time ...
    for (int t = 0; t < 29000; t += 1000)
        clock.advance(1000);
    EXPECT_NE(asks.waitReadable(net::Deadline(platform::clock::systemClock(), 30)), 0);
    // ... and its answer once that has run out, the two behind it having run out meanwhile too.
    clock.advance(1000);
    EXPECT_EQ(asks.waitReadable(net::Deadline(platform::clock::systemClock(), 5000)), 0);
    std::uint8_t ack[18];
    ASSERT_EQ(asks.recvExact(ack, 5000), 0);
    EXPECT_EQ(ack[5], dataserver::OpFetchAck);
    for (auto& s : silent)
        EXPECT_TRUE(Closed(s, 5000));
    std::string log = Log();
    int closed = 0;
    for (auto at = log.find("no request for 30000 ms while another peer waits"); at != std::string::npos;
         at = log.find("no request for 30000 ms while another peer waits", at + 1))
        ++closed;
    EXPECT_EQ(closed, 3) << log;
}

TEST_F(NimboEdges, APeerThatSendsSlowlyIsClosedTenSecondsAfterItsRequestBegan) {
    auto slow = Connect();
    auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, 10, 0, 1, 0});
    // A byte every 8 s: no gap reaches 10 s, the request is never complete in time.
    std::size_t sent = 0;
    int closedAt = -1;
    for (int t = 0; t <= 130000 && sent < h.size(); t += 1000) {
        if (Closed(slow, 30)) {
            closedAt = t;
            break;
        }
        if (t % 8000 == 0) {
            ASSERT_EQ(slow.sendAll({h.data() + sent, 1}, 5000), 0);
            ++sent;
        }
        clock.advance(1000);
    }
    EXPECT_GE(closedAt, 10000);
    EXPECT_LE(closedAt, 16000);
    EXPECT_NE(Log().find("peer of SRV closed: request not complete within 10000 ms"), std::string::npos);
    auto next = Connect();
    EXPECT_TRUE(Fetched(next));
}

// The library's CP request server: a client is answered while an idle and a half-header client are
// held, these are closed at their deadlines, and a host outside CpServerAllow is closed at once.
TEST(NimboCpServerEdges, QuietClientsAreClosedAndOthersRefusedByTheAccessList) {
    platform::clock::FakeClock clock;
    platform::fs::TempDir dir;
    auto o = Options(dir);
    o.clock = &clock;
    o.startCpServer = true;
    o.cpServerPort = 0;
    Library lib(o);
    ASSERT_NE(lib.CpServerPort(), 0);
    auto connect = [&] {
        net::TcpSocket s;
        EXPECT_EQ(s.connect({0x7F000001, lib.CpServerPort()}, 5000), 0);
        return s;
    };
    auto idle = connect();
    auto half = connect();
    std::uint8_t two[] = {0x42, 2};
    ASSERT_EQ(half.sendAll(two, 5000), 0);
    // A client that comes while they are held is answered at once.
    std::uint8_t identify[10] = {0x42, 2, 1};
    std::uint8_t reply[10 + 65];
    auto client = connect();
    ASSERT_EQ(client.sendAll(identify, 5000), 0);
    EXPECT_EQ(client.recvExact(reply, 5000), 0);
    for (auto* quiet : {&idle, &half}) {
        bool closed = false;
        for (int t = 0; t <= 60000 && !closed; t += 1000) {
            bool bytes = false;
            closed = quiet->waitReadable(net::Deadline(platform::clock::systemClock(), 30)) == 0 &&
                     quiet->peek(bytes) == net::WSAEDISCON;
            if (!closed) clock.advance(1000);
        }
        EXPECT_TRUE(closed);
    }
    // And so is the next one.
    auto next = connect();
    ASSERT_EQ(next.sendAll(identify, 5000), 0);
    EXPECT_EQ(next.recvExact(reply, 5000), 0);
    std::ifstream in(dir.path() / "dravolog.log", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("closed: no request for 30000 ms"), std::string::npos);
    EXPECT_NE(log.find("closed: request not complete within 10000 ms"), std::string::npos);

    // Restricted to another network: a client of this computer is turned away.
    platform::fs::TempDir dir2;
    auto r = Options(dir2);
    r.startCpServer = true;
    r.cpServerPort = 0;
    r.cpServerAllow = "10.0.0.0/8";
    Library restricted(r);
    net::TcpSocket s;
    ASSERT_EQ(s.connect({0x7F000001, restricted.CpServerPort()}, 5000), 0);
    std::uint8_t b;
    int e = s.recvExact({&b, 1}, 5000);
    EXPECT_TRUE(e == net::WSAEDISCON || e == net::WSAECONNRESET) << e;
}

// An access setting that is there but is no text keeps the library's CP request server closed, and the
// ring log names the setting.
TEST(NimboCpServerEdges, AnAccessSettingOfAnotherTypeKeepsTheServerClosed) {
    struct Case {
        std::optional<std::string> address, allow;
        const char* named;
    } cases[] = {{"", std::nullopt, "CpServerAllow"}, {std::nullopt, "", "CpServerAddress"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        platform::fs::TempDir dir;
        auto o = Options(dir);
        o.startCpServer = true;
        o.cpServerPort = 0;
        o.cpServerAddress = c.address;
        o.cpServerAllow = c.allow;
        {
            Library lib(o);
            EXPECT_EQ(lib.CpServerPort(), 0);
        }
        std::ifstream in(dir.path() / "dravolog.log", std::ios::binary);
        std::string log((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(log.find(std::string("CP request server failed: ") + c.named), std::string::npos) << log;
    }
}
