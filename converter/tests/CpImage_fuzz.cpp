// Mutated CP images against the walker and the imports: every block and record of a damaged image is either
// refused or read within the image; nothing crashes, reads out of bounds or walks forever (run under
// ASan+UBSan).
#include "protocol/cpimage/CpImage.h"
#include "protocol/cpimage/CpRecords.h"
#include "converter/SsmKonvert.h"

#include <gtest/gtest.h>

#include <random>

using namespace cpimage;

namespace {

// A small image with every kind of block the converter writes.
Bytes sampleImage() {
    CpImage img;
    img.AllocImage(kEthernetImageSize);
    img.InvalidateImage();
    StationRecord st;
    st.tileCount = 1;
    Bytes sys;
    platform::bytes::Writer w;
    Bytes s17 = st.encode();
    w.u8(kTagStation).u8(static_cast<std::uint8_t>(s17.size() + 2)).raw(s17);
    Bytes s20 = ClockRecord{}.encode();
    w.u8(kTagClock).u8(static_cast<std::uint8_t>(s20.size() + 2)).raw(s20);
    const std::string mac = "02A0B4000001";
    img.InitImage(kEthernetImageSize, MakeImageHeader({"V", "S", "D", "0", &mac}), w.bytes());
    RecordCursor b4 = img.NewBlock(kBlockSystem, 4, {});
    img.AddRecord(kTagTransport, TransportRecord{}.encode(), b4);
    img.AddRecord(kTagSwitches, SwitchesRecord{}.encode(), b4);
    img.AddEndRecord(b4);
    H1HeadRecord h1;
    h1.localTsap = Bytes{1, 2, 3};
    h1.name = "h1";
    RecordCursor c1 = img.NewBlock(kBlockH1, 1, {});
    img.AddRecord(kTagConnectionHead, h1.encode(), c1);
    EthJobRecord j;
    j.ipPart = false;
    img.AddRecord(kTagJobS, j.encode(), c1);
    img.AddEndRecord(c1);
    RecordCursor c2 = img.NewBlock(kBlockTcp, 2, {});
    img.AddRecord(kTagConnectionHead, IpHeadRecord{}.encode(), c2);
    j.ipPart = true;
    img.AddRecord(kTagJobV, j.encode(), c2);
    img.AddRecord(kTagJobV, j.encode(), c2);
    img.AddEndRecord(c2);
    RecordCursor c3 = img.NewBlock(kBlockSerial, 3, {});
    img.AddRecord(kTagConnectionHead, SerialHeadRecord{}.encode(), c3);
    img.AddRecord(kTagJobS, SerialJobRecord{}.encode(kProtocolStxEtx), c3);
    img.AddEndRecord(c3);
    return Bytes(img.usedBytes().begin(), img.usedBytes().end());
}

// Decodes a record as every reader would.
std::size_t decodeAll(const ImageWalker& w, const RecordCursor& c) {
    ByteSpan d = w.data(c);
    std::size_t seen = d.size();
    (void)StationRecord::decode(d);
    (void)ClockRecord::decode(d);
    (void)IpRecord::decode(d);
    (void)NamesRecord::decode(d);
    (void)TransportRecord::decode(d);
    (void)TcpSizesRecord::decode(d);
    (void)SwitchesRecord::decode(d);
    (void)Rk512Record::decode(d);
    if (auto h = H1HeadRecord::decode(d)) seen += h->name.size() + h->localTsap.size();
    if (auto h = IpHeadRecord::decode(d)) seen += h->name.size() + h->hostName.size();
    (void)EthJobRecord::decode(d);
    (void)SerialHeadRecord::decode(d);
    for (std::uint8_t p = 0; p <= kProtocolRk512R; ++p)
        if (auto s = SerialJobRecord::decode(d, p)) seen += s->startChars.size() + s->endChars.size();
    for (std::uint8_t b : d) // touch every byte so that ASan sees an out-of-bounds span
        seen += b & 1;
    return seen;
}

std::size_t walkEverything(const Bytes& image) {
    std::size_t seen = 0;
    for (bool serial : {true, false}) {
        ImageWalker w(image, serial);
        seen += w.isValid() + w.usedLength() + w.header().size();
        for (int dir = 0; dir < kDirectoryCount; ++dir) {
            for (int n = 0; n <= directoryEntries(dir); ++n) {
                RecordCursor c = w.FindBlock(dir, n);
                int steps = 0;
                while (!c.empty()) {
                    seen += decodeAll(w, c);
                    w.NextRecord(c);
                    // A block that passed its checksum walk ends within the image's size in steps.
                    if (++steps >= 70000) {
                        ADD_FAILURE() << "endless record walk";
                        break;
                    }
                }
            }
            int number = 0;
            int blocks = 0;
            do {
                RecordCursor c = w.NextBlock(dir, number);
                w.FindRecord(kTagJobS, c);
                seen += c.empty() ? 0 : decodeAll(w, c);
                if (++blocks >= 200) {
                    ADD_FAILURE() << "endless block walk";
                    break;
                }
            } while (number != 0);
        }
        // Walk from arbitrary offsets too, as a caller with a stale cursor would.
        for (std::size_t off = 0; off < image.size(); off += 97) {
            RecordCursor c = w.recordAt(off);
            for (int i = 0; i < 50 && !c.empty(); ++i) {
                seen += decodeAll(w, c);
                w.NextRecord(c);
            }
        }
    }
    CpImage store;
    if (store.ReadImageBytes(image, kEthernetImageSize) == kStatusOk && store.ValidateImage() == kStatusOk) {
        RecordCursor c = store.FindBlock(kSystemDirectory, 1);
        store.FindRecord(kTagStation, c);
        seen += store.data(c).size();
        // The imports read every block of a damaged image or refuse it as a whole.
        tpx::ImageImport in;
        if (tpx::ParseEthernetImage(store, in) == 0) seen += in.connections.size() + in.stationName.size();
        if (tpx::ParseSerialImage(store, in) == 0) seen += in.connections.size();
    }
    return seen;
}

} // namespace

TEST(CpImageFuzz, MutatedImagesNeverCrashTheWalker) {
    const Bytes good = sampleImage();
    ASSERT_GT(walkEverything(good), 0u);
    std::mt19937 rng(6);
    for (int round = 0; round < 8000; ++round) {
        Bytes img = good;
        const int mutations = 1 + static_cast<int>(rng() % 8);
        for (int m = 0; m < mutations; ++m) {
            switch (rng() % 6) {
            case 0: // any byte
                img[rng() % img.size()] = static_cast<std::uint8_t>(rng());
                break;
            case 1: { // a directory entry pointing anywhere
                const std::size_t entry = 386 + 2 * (rng() % 190);
                const std::uint16_t to = static_cast<std::uint16_t>(rng() % (img.size() + 64));
                img[entry] = static_cast<std::uint8_t>(to);
                img[entry + 1] = static_cast<std::uint8_t>(to >> 8);
                break;
            }
            case 2: { // a record length byte in a block
                const std::size_t at = 1024 + rng() % (img.size() - 1024);
                img[at] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng() % 8);
                break;
            }
            case 3: { // a continuation record somewhere, pointing anywhere
                const std::size_t at = 1024 + rng() % (img.size() - 1028);
                img[at] = kTagContinuation;
                const std::uint16_t to = static_cast<std::uint16_t>(rng() % 2 ? at : rng() % img.size());
                img[at + 2] = static_cast<std::uint8_t>(to);
                img[at + 3] = static_cast<std::uint8_t>(to >> 8);
                break;
            }
            case 4: // cut the image
                img.resize(std::max<std::size_t>(rng() % img.size(), 1));
                break;
            default: { // a long-form record with a huge length
                const std::size_t at = 1024 + rng() % (img.size() - 1030);
                img[at + 1] = 0;
                img[at + 2 + rng() % 4] = static_cast<std::uint8_t>(rng());
                break;
            }
            }
            if (img.size() < 1100) break;
        }
        walkEverything(img);
    }
}
