// Passive connections: a peer's fetch, write and IPK requests served from the items' data blocks; a
// second library instance (the second process of a real installation) as an active peer.
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <gtest/gtest.h>

using namespace nimbo;
using namespace nimbo::test;
namespace net = platform::net;
using platform::net::testing::ReservedPort;

namespace {

// A peer that speaks the fetch/write protocol byte by byte.
struct Peer {
    net::TcpSocket s;
    // Each attempt takes a fresh socket, so a failed connect leaves nothing behind for the next
    // one.
    bool Connect(std::uint16_t port) {
        return Eventually([&] {
            s = net::TcpSocket();
            return s.connect({0x7F000001, port}, 2000) == 0;
        });
    }
    // A failed ASSERT leaves only this function, not the calling test, which then goes on to its
    // Receive.
    void Send(std::vector<std::uint8_t> b) { ASSERT_EQ(s.sendAll(b, 5000), 0); }
    // Gives all n bytes or an empty vector; a closed connection and 10 s of silence look the same
    // to the caller.
    std::vector<std::uint8_t> Receive(std::size_t n) {
        std::vector<std::uint8_t> b(n);
        if (s.recvExact(b, 10000) != 0) return {};
        return b;
    }
};

// The 16-byte header alone; callers append write data or deadband entries and patch bytes 14 and
// 15 themselves. In area 1 the length counts words, so 1 stands for two bytes.
std::vector<std::uint8_t> Request(std::uint8_t opcode, std::uint8_t area, std::uint8_t db,
                                  std::uint16_t start, std::uint16_t length) {
    auto h = dataserver::BuildS5Request({opcode, area, db, start, length, 0});
    return std::vector<std::uint8_t>(h.begin(), h.end());
}

// A library with two passive connections: the tests' peers talk to "SRV", while "OTHER" only holds
// items that a peer of "SRV" may ask for, one marked 'L' and one plain.
class NimboServer : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<Library>(Options(serverDir));
        auto srv = Vc(1, "SRV", port, 'P', 10);
        ASSERT_EQ(server->NewVC(srv.data()), 0);
        auto other = Vc(2, "OTHER", ReservedPort(), 'P', 10);
        ASSERT_EQ(server->NewVC(other.data()), 0);
        dev = server->NewLogDev("SRV");
        item = server->NewItem(dev, ItemDef("DB10DW0").data());
        std::uint32_t otherDev = server->NewLogDev("OTHER");
        ASSERT_NE(server->NewItem(otherDev, ItemDef("DB20DW0", 0, 'L').data()), 0u);
        ASSERT_NE(server->NewItem(otherDev, ItemDef("DB21DW0", 0, 0).data()), 0u);
        ASSERT_TRUE(item);
    }
    // Reads the item through the library, not the network, so it shows what a peer's write left in
    // the block. The value follows a 16-byte stamp; a failed read gives an empty vector.
    std::vector<std::uint8_t> ServerValue() {
        std::vector<std::uint8_t> buf(18);
        std::int32_t count = 2;
        if (server->ReadItem(dev, item, buf.data(), &count, nullptr) != 0) return {};
        return {buf[16], buf[17]};
    }

    // The folders are declared before the library, so they are destroyed after it and still exist
    // while it shuts down.
    platform::fs::TempDir serverDir, clientDir;
    std::uint16_t port = ReservedPort();
    std::unique_ptr<Library> server;
    std::uint32_t dev = 0, item = 0;
};

} // namespace

// The cases share one connection and run in order: the first writes the value the second fetches,
// and after each refusal the connection must still be in step for the next request.
TEST_F(NimboServer, ServesFetchesAndWritesFromTheBlocks) {
    Peer peer;
    ASSERT_TRUE(peer.Connect(port));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> data; // sent after the request
        std::uint8_t opcode, error;
        // Bytes expected after the reply's 16-byte header; write replies and refusals have none.
        std::size_t replyData;
    } cases[] = {
        {"write of the item's block", Request(3, 1, 10, 0, 1), {0xAB, 0xCD}, 4, 0, 0},
        {"fetch of the item's block", Request(5, 1, 10, 0, 1), {}, 6, 0, 2},
        {"'L' item of another connection", Request(5, 1, 20, 0, 1), {}, 6, 13, 0},
        {"any item of another connection", Request(5, 1, 21, 0, 1), {}, 6, 0, 2},
        {"unknown range", Request(5, 1, 99, 0, 1), {}, 6, 6, 0},
        {"not exactly a block's range", Request(5, 1, 10, 0, 2), {}, 6, 6, 0},
        {"write beyond the telegram area", Request(3, 1, 10, 0, 4097), std::vector<std::uint8_t>(8194, 0x55),
         4, 6, 0},
    };
    for (auto& c : cases) {
        auto r = c.request;
        r.insert(r.end(), c.data.begin(), c.data.end());
        peer.Send(r);
        auto reply = peer.Receive(16 + c.replyData);
        ASSERT_EQ(reply.size(), 16 + c.replyData) << c.what;
        EXPECT_EQ(reply[5], c.opcode) << c.what;
        EXPECT_EQ(reply[8], c.error) << c.what;
        EXPECT_EQ(reply[9], 0xFF) << c.what;
        EXPECT_EQ(reply[10], 7) << c.what;
        // Bytes 11 to 15 of the request come back unchanged, in refusals too.
        EXPECT_TRUE(std::equal(reply.begin() + 11, reply.begin() + 16, c.request.begin() + 11)) << c.what;
        if (c.replyData) {
            // Only DB10 was written, so the item in DB21 still reads as zero.
            EXPECT_EQ(reply[16], c.request[9] == 10 ? 0xAB : 0) << c.what;
        }
    }
    // The refused write of 4097 words sent 0x55 bytes to the same block; the first case's value
    // must still be there.
    EXPECT_EQ(ServerValue(), (std::vector<std::uint8_t>{0xAB, 0xCD}));
}

TEST_F(NimboServer, RegistrationsAndTheIpkScan) {
    Peer peer;
    ASSERT_TRUE(peer.Connect(port));
    // A range no block covers.
    peer.Send(Request(19, 1, 30, 0, 1));
    auto reply = peer.Receive(16);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(reply[5], 24);
    EXPECT_EQ(reply[8], 6);
    // Too many deadband entries: read and refused with 15.
    auto many = Request(19, 1, 10, 0, 1);
    many[14] = 0x08, many[15] = 0x01; // 2049 entries
    // Ten bytes for each entry, 20490 in all. They must be sent in full because the server reads
    // them before it refuses; otherwise the next request would be taken for entries.
    many.resize(16 + 2049 * 10, 0);
    peer.Send(many);
    reply = peer.Receive(16);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(reply[8], 15);
    // Covered: registered, then the quiet period sends the data.
    peer.Send(Request(3, 1, 10, 0, 1));
    // The data goes out separately from its header, so the server has to wait for the rest of the
    // write.
    peer.Send({0x12, 0x34});
    reply = peer.Receive(16);
    ASSERT_EQ(reply[8], 0);
    auto reg = Request(19, 1, 10, 0, 1);
    // No deadband entries follow this registration.
    reg[14] = 0xFF;
    peer.Send(reg);
    reply = peer.Receive(16);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(reply[5], 24);
    EXPECT_EQ(reply[8], 0);
    // An accepted registration names the request's area and DB here, where the fetch and write
    // replies carry 0xFF and 7.
    EXPECT_EQ(reply[9], 1);
    EXPECT_EQ(reply[10], 10);
    // Nothing was requested for this telegram: the server sends it by itself, a 16-byte header and
    // the block's two bytes.
    auto data = peer.Receive(18);
    ASSERT_EQ(data.size(), 18u);
    EXPECT_EQ(data[5], 24);
    EXPECT_EQ(data[16], 0x12);
    EXPECT_EQ(data[17], 0x34);
    EXPECT_EQ(data[15], reply[15] + 1) << "the registration's counter";
    // Unregister all: 23.
    peer.Send(Request(21, 0, 0, 0, 0));
    reply = peer.Receive(16);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(reply[5], 23);
}

// The two kinds of bad request differ in what survives: after an unknown opcode the second peer
// can still connect, after a malformed header nobody can.
TEST_F(NimboServer, MalformedHeaderEndsTheWorkerAndUnknownOpcodeReaccepts) {
    {
        Peer peer;
        ASSERT_TRUE(peer.Connect(port));
        peer.Send(Request(7, 1, 10, 0, 1)); // unknown opcode: closed, accepted again
        EXPECT_TRUE(peer.Receive(1).empty());
    }
    Peer peer;
    ASSERT_TRUE(peer.Connect(port));
    auto bad = Request(5, 1, 10, 0, 1);
    bad[0] = 'X';
    peer.Send(bad);
    // An empty result could also mean mere silence, so the refused connect below is what shows
    // that the worker has ended.
    EXPECT_TRUE(peer.Receive(1).empty());
    net::TcpSocket again;
    // Repeated because the listener may close a little later than the connection; an attempt that
    // still succeeds is dropped and tried again.
    EXPECT_TRUE(Eventually([&] {
        again = net::TcpSocket();
        return again.connect({0x7F000001, port}, 2000) != 0;
    })) << "the worker ended, nobody listens any more";
    std::vector<std::uint8_t> buf(18);
    std::int32_t count = 2;
    // The item handle is still known, but without its worker the read reports 5903 instead of the
    // last value.
    EXPECT_EQ(server->ReadItem(dev, item, buf.data(), &count, nullptr), 5903);
}

// Both instances live in this process, each with its own folder. The client is a local, so it is
// gone before the fixture's server is destroyed.
TEST_F(NimboServer, ActiveConnectionOfASecondInstanceReadsAndWrites) {
    Library client(Options(clientDir));
    auto vc = Vc(7, "REMOTE", port, 'A', 10);
    ASSERT_EQ(client.NewVC(vc.data()), 0);
    std::uint32_t cdev = client.NewLogDev("REMOTE");
    std::uint32_t citem = client.NewItem(cdev, ItemDef("DB10DW0").data());
    std::vector<std::uint8_t> buf(18);
    std::int32_t count = 2, update = 0;
    // Reads fail until the client has connected and fetched the block for the first time.
    ASSERT_TRUE(Eventually([&] { return client.ReadItem(cdev, citem, buf.data(), &count, &update) == 0; }));
    std::uint8_t v[2] = {0x56, 0x78};
    ASSERT_EQ(client.WriteItem(cdev, citem, v, 2), 0);
    // WriteItem's 0 does not mean that the value has arrived, so the server's block is polled
    // until it shows it.
    EXPECT_TRUE(Eventually([&] { return ServerValue() == std::vector<std::uint8_t>{0x56, 0x78}; }));
    std::int32_t state = 0;
    EXPECT_EQ(server->InfoVC(1, &state), 0);
    EXPECT_EQ(state, 1);
}
