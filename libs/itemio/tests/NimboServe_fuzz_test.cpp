// A peer's requests of every shape against a passive connection, under AddressSanitizer and
// UndefinedBehaviorSanitizer: mostly well-framed requests with any opcode, range, deadband count and
// data, some with broken frames; a worker that ends on a malformed header is made again.
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <random>

using namespace nimbo;
using namespace nimbo::test;
namespace net = platform::net;
using platform::net::testing::ReservedPort;

// Runs up to 400 rounds on one connection that is kept open between requests, so a broken frame
// also affects how the bytes after it are read. The fixed seed gives the same sequence of requests
// on each run; how many of them are sent depends on how often the connection has to be dialled
// again.
TEST(NimboServeFuzz, RequestsOfEveryShape) {
    platform::fs::TempDir dir;
    Library lib(Options(dir));
    const std::uint16_t port = ReservedPort();
    auto make = [&] {
        auto vc = Vc(1, "SRV", port, 'P', 60000);
        if (lib.NewVC(vc.data()) != 0) return false;
        std::uint32_t dev = lib.NewLogDev("SRV");
        for (const char* a : {"DB10DW0", "DB10DW2", "MB0", "MW4", "DB1S0.4", "EB0"})
            lib.NewItem(dev, ItemDef(a, 1).data());
        return true;
    };
    ASSERT_TRUE(make());
    std::mt19937 rng(4711);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    net::TcpSocket peer;
    int remade = 0;
    for (int i = 0; i < 400; ++i) {
        if (!peer.isOpen()) {
            if (!Eventually(
                    [&] {
                        peer = net::TcpSocket();
                        return peer.connect({0x7F000001, port}, 1000) == 0;
                    },
                    300)) {
                // The worker ended (a malformed header): the connection is made again.
                lib.DelVC(1);
                // DelVC comes first because make() uses the id 1, the name and the port again. The
                // round is spent without a request and without a draw from rng.
                ASSERT_TRUE(make());
                ++remade;
                continue;
            }
        }
        std::vector<std::uint8_t> r{'S', '5', 16, 1, 3, 0, 3, 8, 0, 0, 0, 0, 0, 0, 0xFF, 2};
        static constexpr std::uint8_t ops[] = {3, 5, 19, 20, 21};
        r[5] = rng() % 10 ? ops[rng() % 5] : byte();
        // Two draws in three give an area from 1 to 3, the rest any byte.
        r[8] = rng() % 3 ? static_cast<std::uint8_t>(rng() % 3 + 1) : byte();
        r[9] = rng() % 2 ? 10 : byte();
        r[10] = rng() % 4 ? 0 : byte(), r[11] = static_cast<std::uint8_t>(rng() % 8);
        r[12] = rng() % 8 ? 0 : byte(), r[13] = static_cast<std::uint8_t>(rng() % 4);
        // Half the requests carry 0xFF, which stands for no deadband entries. The others have a
        // high byte of 0 or 1, so at most 0x01FF = 511 entries.
        r[14] = rng() % 2 ? 0xFF : static_cast<std::uint8_t>(rng() % 2), r[15] = byte();
        if (rng() % 25 == 0) r[rng() % 5] = byte(); // a broken frame
        std::size_t extra = 0;
        // The data the header announces: one byte per unit in areas 2 and 3, otherwise two. A
        // length of 0x0103 in area 1 makes 259 * 2 = 518 bytes.
        if (r[5] == 3) extra = (r[8] == 2 || r[8] == 3 ? 1u : 2u) * (r[12] << 8 | r[13]);
        if (r[5] == 19 && r[14] != 0xFF) extra = 10u * (r[14] << 8 | r[15]);
        // One request in ten gets 0 to 63 bytes whatever its header says, so the data is usually
        // too short or too long and the next request starts at the wrong place in the stream.
        if (rng() % 10 == 0) extra = rng() % 64;
        // The largest length drawn, 0xFF03 words, would be 130566 bytes; the cap cuts it to 70000
        // and leaves that write short.
        for (std::size_t k = 0; k < std::min<std::size_t>(extra, 70000); ++k)
            r.push_back(rng() % 4 ? byte() : 0xFF);
        if (peer.sendAll(r, 2000) != 0) {
            peer.close();
            continue;
        }
        // Whatever comes back, until the server is quiet.
        std::vector<std::uint8_t> reply(9000);
        std::size_t got = 0;
        // A timeout is a normal outcome, since an incomplete request gets no answer yet; the
        // connection stays open for the next round. Any other error closes it, and the next round
        // dials again.
        int e = peer.recvSome(reply, 100, got);
        if (e != 0 && e != net::WSAETIMEDOUT)
            peer.close();
        else if (e == 0)
            while (peer.recvSome(reply, 20, got) == 0) {
            }
    }
    std::int32_t state = 0;
    // Only the call's status is checked, not the state, because the last request may just have
    // ended the worker.
    EXPECT_EQ(lib.InfoVC(1, &state), 0);
    RecordProperty("remade", remade);
}

// Both buffers have the same length, 0 to 39 bytes, while the entries hold arbitrary 32-bit values
// that mostly lie far beyond it. The result has to stay within -1, 0 and 1, and the sanitizers
// watch the memory accesses.
TEST(NimboServeFuzz, DeadbandComparisons) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> a(rng() % 40), b(a.size());
        for (auto& x : a)
            x = static_cast<std::uint8_t>(rng());
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rng());
        std::vector<DeadbandEntry> entries(rng() % 12);
        for (auto& e : entries)
            e = {static_cast<std::uint16_t>(rng() % 9), static_cast<std::uint32_t>(rng()),
                 rng() % 4 ? static_cast<std::uint32_t>(rng()) : 0xFFFFFFFFu};
        int c = DeadbandChanged(a, b, entries);
        EXPECT_TRUE(c == -1 || c == 0 || c == 1);
    }
}
