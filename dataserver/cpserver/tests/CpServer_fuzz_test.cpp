// Malformed requests at the server: short headers, huge lengths, unknown groups and functions. Each
// request ends in an answer or an ended connection, and a well-formed request afterwards is served.
#include "dataserver/cpserver/CpServer.h"

#include "FakeCpHost.h"

#include <gtest/gtest.h>

#include <random>

using namespace cponline;

namespace {
// A connection in memory: the server reads from `in` and writes to `out`.
class MemoryChannel : public CpServer::Channel {
public:
    int Receive(std::span<std::uint8_t> dest) override {
        if (in.size() - pos < dest.size()) return 10101; // the peer closed
        std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + dest.size()),
                  dest.begin());
        pos += dest.size();
        return 0;
    }
    int Send(std::span<const std::uint8_t> data) override {
        out.insert(out.end(), data.begin(), data.end());
        return 0;
    }
    std::vector<std::uint8_t> in, out;
    std::size_t pos = 0;
};
} // namespace

TEST(CpServerFuzz, MalformedRequestsNeverBreakTheServer) {
    FakeCpHost host;
    host.Store(FakeCpHost::MakeImage(1500, "F", 1));
    host.Add(0, 1, EntryTcp);
    host.Add(3, 7, EntryH1Datagram);
    CpServer server(host, CpServerOptions{0x7F000001, 0, 0});
    std::mt19937 rng(1234);
    const std::uint8_t groups[] = {0x40, 0x41, 0x42, 0x43, 0x00, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        MemoryChannel c;
        CpRequestHeader h;
        h.group = groups[rng() % 6];
        h.subFunction = static_cast<std::uint8_t>(rng() % 9);
        h.function = static_cast<std::uint8_t>(rng() % 10);
        switch (rng() % 4) {
        case 0:
            h.length = 0;
            break;
        case 1:
            h.length = rng() % 2048;
            break;
        case 2:
            h.length = 0xFFFFFFFFu - rng() % 4;
            break;
        default:
            h.length = 65536 + rng() % 4;
        }
        auto head = h.encode();
        c.in.assign(head.begin(), head.end());
        if (rng() % 5 == 0) c.in.resize(rng() % 10); // a header cut short
        std::size_t payload = std::min<std::size_t>(h.length, rng() % 3000);
        for (std::size_t i = 0; i < payload; ++i)
            c.in.push_back(static_cast<std::uint8_t>(rng()));
        int r = server.ServeRequest(c);
        if (r == 0) {
            ASSERT_GE(c.out.size(), kCpHeaderSize); // served requests always get a header
            auto reply = *CpRequestHeader::decode(c.out);
            bool download = reply.group == GroupModule && (reply.function & 0x7F) == 2; // echoes the length
            if (!download) {
                EXPECT_EQ(c.out.size(), kCpHeaderSize + reply.length);
            }
        }
        // The next request on a fresh connection is served normally.
        MemoryChannel next;
        auto ok = CpRequestHeader{GroupTest, 2, 1, 0, 0, 0}.encode();
        next.in.assign(ok.begin(), ok.end());
        ASSERT_EQ(server.ServeRequest(next), 0);
        ASSERT_EQ(next.out.size(), kCpHeaderSize + 65);
    }
}
