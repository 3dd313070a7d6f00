// Mutated blocks under the sanitizers: the blocked walker, the XlTable reader and the DDE transport's frame
// decoder refuse or read, never past the bytes they were given.
#include "platform/dde/transport.h"
#include "protocol/ddeformat/DdeFormats.h"

#include <gtest/gtest.h>

#include <random>

using namespace ddeformat;
namespace blk = ddeformat::blocked;

namespace {
Bytes Mutate(Bytes b, std::mt19937& rng) {
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < edits; ++i) {
        std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
        switch (rng() % 4) {
        case 0:
            b.insert(b.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng()));
            break;
        case 1:
            if (at < b.size()) b.erase(b.begin() + static_cast<long>(at));
            break;
        case 2:
            if (at < b.size()) b[at] = static_cast<std::uint8_t>(rng());
            break;
        default:
            if (!b.empty()) b.resize(rng() % b.size()); // cut
            break;
        }
    }
    // Each copy is its own allocation of exactly its size, so a read one past it is caught.
    return Bytes(b.begin(), b.end());
}
} // namespace

TEST(DdeFormatsFuzz, MutatedBlocksAndFramesNeverReadPastTheirEnd) {
    std::vector<Bytes> seeds;
    {
        blk::BlockBuilder b(0, 0xC001, 8192);
        b.Append(blk::kAdvise, blk::AdviseNewBytes(42, "DB1,DW0"));
        b.Append(blk::kAdvise, blk::HandleBytes(0x1234));
        b.Append(blk::kUnadvise, blk::HandleBytes(0x1234));
        for (std::uint8_t type : {blk::kString, blk::kInteger, blk::kReal, blk::kDiscrete, blk::kTimeBase,
                                  blk::kStringTQ, blk::kIntegerTQ, blk::kRealTQ, blk::kDiscreteTQ}) {
            blk::ValueEntry v;
            v.type = type;
            v.text = "abc";
            b.Append(blk::kPoke, blk::ValueBytes(v));
        }
        b.Append(blk::kAck, blk::HandleBytes(9));
        b.Append(blk::kNewItem, blk::NewItemBytes(1, 2));
        seeds.push_back(b.Finish());
    }
    seeds.push_back(XlTableNumber(3.25));
    seeds.push_back(XlTableString("text"));
    platform::dde::Frame f;
    f.message = 0x3E7;
    f.name1 = "item";
    f.name2 = "topic";
    f.memory = MakeDdeBlock(0x2000, 1, seeds[1]);
    seeds.push_back(platform::dde::EncodeFrame(f));

    std::mt19937 rng(22);
    std::size_t ended = 0;
    for (int round = 0; round < 30000; ++round) {
        auto data = Mutate(seeds[rng() % seeds.size()], rng);
        auto walk = blk::WalkBlock(data);
        ended += walk.end == blk::WalkEnd::End;
        (void)XlTableToText(data);
        if (data.size() >= 4) (void)XlTableToText(ByteSpan(data).subspan(4));
        auto frame = platform::dde::DecodeFrame(data);
        if (frame) {
            EXPECT_EQ(platform::dde::EncodeFrame(*frame), data); // what decodes, encodes back the same
        }
    }
    EXPECT_GT(ended, 0u); // the mutations left some blocks whole
}
