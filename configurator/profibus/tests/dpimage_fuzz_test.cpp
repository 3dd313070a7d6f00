// Mutated DP master images through the reader that the import and the image walk share, under the
// sanitizers: every length that leads outside the image is refused, and whatever the reader accepts, the
// import's and the walk's traversals read only inside the image.
#include "configurator/profibus/ProfiDPImage.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace dpimage;

// A template of records 0 and 1 and the first slave header, and a master with two slaves of two modules.
Bytes Seed() {
    Bytes t(5602, 0);
    for (std::size_t r : {std::size_t{0}, Record1, FirstSlave})
        t[r] = t[r + 1] = Magic;
    ImageMaster m;
    m.baudRate = "1500";
    m.ttr = 4000, m.dct = 100, m.wdf1 = 10, m.wdf2 = 10;
    m.hasSlaveTable = true;
    for (int s = 0; s < 2; ++s) {
        ImageSlave slave;
        slave.address = 3 + s;
        slave.gsdName = "TELKAR07.gsd";
        slave.userParams = {1, 2, 3};
        slave.hasModuleTable = true;
        for (int i = 0; i < 2; ++i) {
            ImageModule mod;
            mod.config = {0x11};
            mod.in = 8 * s + 2 * i;
            mod.inLength = 2;
            mod.type = "16DI DC24V";
            mod.params = {7};
            slave.modules.push_back(mod);
        }
        m.slaves.push_back(slave);
    }
    return BuildMasterImage(t, m).image;
}

// What the import reads of a record it was given as readable, position by position.
std::size_t ImportTraversal(ByteSpan image) {
    std::size_t touched = 0;
    const auto records = SlaveRecords(image);
    if (!records) return 0;
    for (const SlaveRecord& r : *records) {
        const ByteSpan record = image.first(r.position + r.length);
        const auto parts = ParseSlave(record, r.position + HeaderSize);
        if (!parts) continue;
        touched += SlaveGsdName(record, r.position).size();
        const std::size_t modules = record[parts->description + DescModuleCount];
        for (std::size_t i = 0; i < modules; ++i) {
            const ModuleEntry e = ReadModuleEntry(record, parts->firstModule + i * ModuleEntrySize);
            touched += e.type.size() + e.identifier;
        }
        const auto entries = WalkModuleEntries(image, r);
        if (entries) touched += entries->size();
    }
    return touched;
}

TEST(DPImageFuzz, MutatedImagesNeverLeaveTheImage) {
    const Bytes seed = Seed();
    ASSERT_TRUE(ImageReadable(seed));
    // The length fields the readers follow: record lengths, set lengths, part lengths, module counts.
    const auto records = SlaveRecords(seed);
    ASSERT_TRUE(records && records->size() == 2);
    std::vector<std::size_t> lengths;
    for (const SlaveRecord& r : *records) {
        const auto parts = ParseSlave(seed, r.position + HeaderSize);
        ASSERT_TRUE(parts);
        for (std::size_t at :
             {r.position + HeaderLength, r.position + HeaderSize, r.position + HeaderSize + 16, parts->config,
              parts->addressTable, parts->userData, parts->description, parts->description + DescModuleCount})
            lengths.push_back(at);
    }
    std::mt19937 rng(26);
    int readable = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes b = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 5) {
            case 0: // a length field set to any value
            case 1: {
                const std::size_t at = lengths[rng() % lengths.size()];
                const auto v = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() : rng() % 400);
                b[at] = static_cast<std::uint8_t>(v);
                if (at + 1 < b.size()) b[at + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case 2: // any byte of the slave records
                b[FirstSlave + rng() % (b.size() - FirstSlave)] = static_cast<std::uint8_t>(rng());
                break;
            case 3: // cut short
                b.resize(FirstSlave - 10 + rng() % (b.size() - FirstSlave + 10));
                break;
            default: // a pad byte or a marker
                b[FirstSlave + rng() % (b.size() - FirstSlave)] = rng() % 2 ? 0xFF : 'P';
            }
            if (b.size() <= FirstSlave) break;
        }
        if (ImageReadable(b)) {
            ++readable;
            EXPECT_GE(ImportTraversal(b), 0u);
        } else {
            ++refused;
            ImportTraversal(b); // the walk reads what it can, inside the image
        }
    }
    EXPECT_GT(readable, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
