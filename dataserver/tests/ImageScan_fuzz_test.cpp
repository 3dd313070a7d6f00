// Mutated CP images (a client can download any image): the reader and the scans must neither crash nor
// read outside the image, and every connection they keep must sit in the table under its own slots.
#include "ImageFixture.h"

#include "dataserver/ConnScan.h"

#include <gtest/gtest.h>

#include <random>

using namespace dataserver;
using namespace dataserver::test;

TEST(ImageScanFuzz, MutatedImagesAreScannedWithinBounds) {
    ImageBuilder b;
    b.ipkFlag(true);
    b.block(cpimage::kBlockTcp, 1,
            {{cpimage::kTagConnectionHead, tcpHead("T1", {127, 0, 0, 1}, 1)},
             {cpimage::kTagJobS, jobRecord(1, 1, 131)},
             {cpimage::kTagJobS, jobRecord(1, 2, 131, 3)}});
    b.block(cpimage::kBlockH1, 2,
            {{cpimage::kTagConnectionHead, h1Head("H1")},
             {cpimage::kTagJobS, jobRecord(1, 3, 129, 3, 0, 0, 0, false)}});
    b.block(cpimage::kBlockIcp, 3,
            {{cpimage::kTagConnectionHead, tcpHead("I1", {0, 0, 0, 0}, 0)},
             {cpimage::kTagJobS, jobRecord(0, 4, 132)}});
    const std::vector<std::uint8_t> seed = b.bytes();
    std::size_t used = static_cast<std::size_t>(seed[197] | (seed[198] << 8));

    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> img = seed;
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // Mostly the directory and the blocks, sometimes anywhere.
            std::size_t at = rng() % 4 == 0 ? rng() % img.size() : 384 + rng() % (used - 384);
            img[at] = rng() % 3 == 0 ? static_cast<std::uint8_t>(0xFD + rng() % 3)
                                     : static_cast<std::uint8_t>(rng());
        }
        CpImageReader reader(img);
        reader.ImageCheck();
        ConnContext ctx;
        ScanConnections(ctx, reader, ScanWorkers{});
        for (const auto& rec : ctx.connections) {
            ASSERT_LE(rec->name.size(), kConnNameMax);
        }
        for (int blk = 0; blk < kConnTableBlocks; ++blk)
            for (int slot = 0; slot < kConnTableSlots; ++slot) {
                ConnTableEntry e = ctx.table.ConnTableGet(blk, slot);
                if (e.type == EntryFree) continue;
                bool listed = false;
                for (const auto& rec : ctx.connections)
                    listed = listed || rec.get() == e.record;
                ASSERT_TRUE(listed) << "no table entry outlives its connection";
            }
    }
}
