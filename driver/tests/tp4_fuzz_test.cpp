// Mutated frames and requests against a live pair of stations: whatever arrives, nothing reads or writes
// outside its buffer (the build runs under AddressSanitizer and UndefinedBehaviorSanitizer).
#include "driver/tests/h1_test_wire.h"

#include <gtest/gtest.h>

#include <random>

using namespace harvo;
using namespace harvo::test;
using platform::bytes::Bytes;

TEST(H1Fuzz, MutatedFramesAndRequestsNeverBreakTheEngine) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 150; ++round) {
        Wire w(4);
        w.a.initialise();
        w.b.initialise();
        // Real traffic to mutate: a connection with data and a datagram pair.
        const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
        const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "EFGH", "ABCD", "hello"));
        w.run(20);
        const std::uint16_t idA = w.a.isDone(conn) ? w.a.result(conn).le16(cb::Id) : 1;
        const std::uint16_t idB = w.b.isDone(await) ? w.b.result(await).le16(cb::Id) : 1;
        w.b.issue(IOCTL_RECEIVE, receiveBlock(idB, 300));
        w.b.issue(IOCTL_RECEIVE, receiveBlock(idB, 3000));
        w.a.issue(IOCTL_SEND, transferBlock(idA, Bytes(2500, 0x11)));
        w.a.issue(IOCTL_SEND_EXPEDITED, transferBlock(idA, Bytes(5, 0x22)));
        w.run(50);
        std::vector<Bytes> corpus = w.a.sent;
        corpus.insert(corpus.end(), w.b.sent.begin(), w.b.sent.end());
        ASSERT_FALSE(corpus.empty());

        for (int i = 0; i < 400; ++i) {
            Bytes f = corpus[rng() % corpus.size()];
            switch (rng() % 4) {
            case 0: // flip octets in the header region
                for (int k = 0; k < 3; ++k)
                    f[rng() % std::min<std::size_t>(f.size(), 64)] ^= static_cast<std::uint8_t>(rng());
                break;
            case 1: // cut the frame short
                f.resize(rng() % (f.size() + 1));
                break;
            case 2: { // lie in the 802.3 length or the LI
                const std::size_t at = (rng() % 2) ? 13 : 18;
                if (at < f.size()) f[at] = static_cast<std::uint8_t>(rng());
                break;
            }
            default: // random bytes behind a valid head
                f.resize(14 + rng() % 120);
                for (std::size_t k = 19; k < f.size(); ++k)
                    f[k] = static_cast<std::uint8_t>(rng());
                break;
            }
            Station& to = (rng() % 2) ? w.a : w.b;
            to.inst->ProtocolReceiveIndicate(f);
            if (i % 20 == 0) w.run(3);
        }
        // Random requests of every code with random blocks.
        const std::uint32_t codes[] = {0x800, 0x848, 0x850, 0x858, 0x860, 0x868, 0x870, 0x880, 0x888,
                                       0x8B0, 0x8B8, 0x8E0, 0x8F0, 0x8F8, 0x900, 0x970, 0x978, 0x8E8};
        for (int i = 0; i < 200; ++i) {
            Bytes b(rng() % 120);
            for (auto& x : b)
                x = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 0);
            if (b.size() >= 8 && rng() % 2) b[4] = static_cast<std::uint8_t>(idA);
            w.a.issue(codes[rng() % std::size(codes)], b);
            if (i % 10 == 0) w.run(2);
        }
        w.run(100);
        w.a.inst->closeHandle();
        w.b.inst->closeHandle();
    }
}
