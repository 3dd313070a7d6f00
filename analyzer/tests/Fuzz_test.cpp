// Truncated and corrupted frames, capture files and recording indexes through every decoder and loader,
// built with AddressSanitizer and UndefinedBehaviorSanitizer: none may read outside what it was given.
#include "GoldenFrames.h"

#include "analyzer/CaptureFile.h"
#include "analyzer/QevAnalyse.h"
#include "analyzer/QevFilter.h"
#include "analyzer/QevIso.h"
#include "analyzer/QevRecord.h"
#include "analyzer/QevS5.h"
#include "analyzer/QevTcpIp.h"
#include "analyzer/QevTpdu.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <random>

using namespace qevano;
using platform::bytes::Bytes;

namespace {

// How many slots went through the decoders with a frame length they do not hold.
int falseLengths = 0;

// Runs one frame, held in a slot of exactly its size, through every decoder.
void decodeEverything(const Bytes& frame, std::mt19937& rng) {
    // A slot just large enough, so a read past the frame is a read past the allocation.
    const std::size_t slotSize = SlotHeaderSize + frame.size();
    // The four values run from -3 to 26, 0 to 69, 0 to 69 and 0 to 1199. The generator is
    // unsigned, so for remainders 0 to 2 the subtraction wraps, and the cast to int16 turns the
    // result into -3 to -1.
    Bytes slot = MakeSlot(frame, slotSize,
                          {static_cast<std::int16_t>(rng() % 30 - 3), static_cast<std::int16_t>(rng() % 70),
                           static_cast<std::int16_t>(rng() % 70), static_cast<std::int16_t>(rng() % 1200)});
    if (rng() % 4 == 0) {
        // A frame length the slot does not hold (or a shorter one), written into the slot itself.
        platform::bytes::Writer w(std::move(slot));
        w.putLe32(SlotLengthOffset, static_cast<std::uint32_t>(rng()));
        slot = w.take();
        ++falseLengths;
    }
    // A vector may own more memory than its size. The copy into an array of exactly slot.size()
    // bytes puts the end of the allocation where the slot ends, so AddressSanitizer sees the first
    // byte read beyond it.
    auto heap = std::make_unique<std::uint8_t[]>(slot.size());
    std::copy(slot.begin(), slot.end(), heap.get());
    const SlotView view(platform::bytes::ByteSpan(heap.get(), slot.size()));
    const Frame f = view.frame();

    // A failing ASSERT leaves only this function, which must return void for that; the calling
    // test goes on with its next frame.
    const std::uint8_t kind = FrameProtocolKind(view);
    ASSERT_LE(kind, 14);
    for (int format = 0; format < 3; ++format) {
        TpduSummary(f, format);
        FrameListSettings s;
        s.tpduFormat = format;
        s.addressDisplay = format % 2;
        s.utcOffsetMinutes = static_cast<int>(rng() % 1440) - 720;
        MakeFrameLine(view, rng(), s);
        DetailRows rows;
        ShowIsoFrame(view, format, rows, 60);
        ASSERT_LE(rows.size(), DetailRows::MaxRows);
        // A row's last is an inclusive index into the frame, so it has to stay below f.size() even
        // when the length in the slot is false.
        for (const auto& r : rows.rows())
            if (r.hasRange()) {
                ASSERT_LT(r.last, f.size());
            }
    }
    // The kind is forced here whatever the frame really holds, so each IP-side decoder also meets
    // frames of other protocols.
    for (std::uint8_t k : {3, 4, 5, 6, 7, 8, 12, 13}) {
        DetailRows rows;
        ShowIpFrame(view, k, rows, 0);
        for (const auto& r : rows.rows())
            if (r.hasRange()) {
                ASSERT_LT(r.last, f.size());
            }
    }
    DetailRows rows;
    rows.start(static_cast<std::uint32_t>(f.size()));
    // The start offset runs from 0 to f.size() + 1, which includes the end of the frame and one
    // byte beyond it. Adding 2 also keeps the modulus above zero for an empty frame.
    DecodeS5Header(f, rng() % (f.size() + 2), rows);
    DecodeTpduParameters(f, static_cast<int>(rng() % 12), rows);
    DecodeIpOptions(f, rng() % (f.size() + 2), rows);
    ShowHexDump(view);
    PortSummary(f, rng() % 2, static_cast<std::uint8_t>(rng() % 15));

    TAnzeigeFilter filter;
    filter.ProtBoxDest = {"Iso-Tp (H1)", "Netbios"};
    filter.UpdateProtocolFlags();
    filter.UpdateTpduFlags();
    filter.Verknuepfung = rng() % 2;
    filter.MacSource = "0A0B";
    filter.SourcePort = "1025";
    filter.Swap = true;
    const std::vector<StationPairEntry> pairs = {{"080006010203", "0800060A0B0C"}};
    // For mode -1 the remainder is -1 as well, since C++ truncates towards zero; modes 0 to 6 give
    // 0, 1, 2, 0, 1, 2, 0.
    for (int mode = -1; mode <= 6; ++mode)
        FilterFrame(mode, &pairs, view, filter, mode % 3);
}

// Makes one to six random changes on its own copy and never lengthens it. A truncation at 0
// empties the buffer, and the loop must then stop, because the next position would be a remainder
// by zero.
Bytes mutate(Bytes b, std::mt19937& rng) {
    const int changes = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < changes && !b.empty(); ++i) {
        const std::size_t at = rng() % b.size();
        switch (rng() % 4) {
        case 0:
            b[at] = static_cast<std::uint8_t>(rng());
            break;
        case 1:
            b[at] = 0xFF;
            break;
        case 2:
            b[at] = 0;
            break;
        default:
            b.resize(at);
            break;
        }
    }
    return b;
}

} // namespace

// The seed is fixed, so a failure comes back with the same frames on the next run. Adding a random
// draw anywhere in decodeEverything or mutate shifts all later input.
TEST(Mutation, FramesThroughEveryDecoder) {
    std::mt19937 rng(11);
    falseLengths = 0;
    for (const auto& g : golden::all()) {
        // Both ends count: cut 0 is the empty frame, and the last cut is the whole, undamaged one.
        for (std::size_t cut = 0; cut <= g.frame.size(); ++cut) {
            Bytes f(g.frame.begin(), g.frame.begin() + static_cast<long>(cut));
            decodeEverything(f, rng);
        }
        for (int i = 0; i < 1500; ++i)
            decodeEverything(mutate(g.frame, rng), rng);
        // TPDU length indicators and parameter lengths that claim anything
        if (g.kind == 0)
            for (int li = 0; li < 256; li += 3) {
                Bytes f = g.frame;
                // Byte 18 is where h1Frame places the TPDU, whose first byte is the length
                // indicator. Steps of 3 from 0 reach 255 exactly, giving 86 values per frame.
                f[18] = static_cast<std::uint8_t>(li);
                decodeEverything(f, rng);
            }
    }
    // Guards against the false-length branch silently dying out. The 11 golden frames with 1500
    // mutations each make 16500 calls, and a quarter of them, about 4125, should take it.
    EXPECT_GT(falseLengths, 1000) << "slots with a false frame length reached the decoders";
}

TEST(Mutation, CaptureFilesAndRecordingIndexes) {
    std::mt19937 rng(12);
    platform::bytes::Writer records;
    std::uint32_t count = 0;
    for (const auto& g : golden::all()) {
        // Records are packed one after another as header plus frame bytes, not filled up to 128.
        // The longest golden frame, tcpWithS5, has 70 bytes, so the limit of 96 cuts none of them.
        const Bytes slot = MakeSlot(g.frame, 128, {1, 2, 3, 4});
        records.raw(platform::bytes::ByteSpan(slot).first(SlotHeaderSize +
                                                          std::min<std::size_t>(g.frame.size(), 96)));
        ++count;
    }
    platform::bytes::Writer w;
    w.u8(6).fixedString("Topaxa", 9).le16(128).le32(count).raw(platform::bytes::ByteSpan(records.bytes()));
    const Bytes good = w.take();
    FrameRing ring;
    std::uint32_t frames = 0;
    ASSERT_EQ(ParseCaptureFile(good, ring, frames), 0);
    // The count in the header promises all records, so every proper prefix must be refused, even
    // one ending exactly between two records.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_NE(ParseCaptureFile(part, ring, frames), 0) << cut;
    }
    for (int i = 0; i < 3000; ++i) {
        const Bytes bad = mutate(good, rng);
        auto heap = std::make_unique<std::uint8_t[]>(bad.size() + 1);
        std::copy(bad.begin(), bad.end(), heap.get());
        FrameRing r;
        // A damaged file may still load, for instance when only frame data changed, so no result
        // is demanded. If it loads, every slot of the ring must hold a stored length that fits
        // behind its header.
        if (ParseCaptureFile(platform::bytes::ByteSpan(heap.get(), bad.size()), r, frames) == 0) {
            for (std::uint32_t k = 0; k < r.capacity(); ++k)
                ASSERT_LE(r.view(k).storedLength(), r.slotSize() - 32);
        }
    }

    platform::fs::TempDir dir;
    TQevParameter params;
    params.RecordPath = dir.path().string();
    TLongTermRecording recording(params, dir.path());
    Bytes index;
    for (int n = 0; n < 3; ++n) {
        const Bytes e =
            EncodeRecordDirEntry({std::to_string(n * 100), "12:00:00", "12:00:01", RecordFileName(n)});
        index.insert(index.end(), e.begin(), e.end());
    }
    for (int i = 0; i < 500; ++i) {
        const Bytes bad = mutate(index, rng);
        ASSERT_TRUE(
            platform::fs::atomicReplace(dir.path() / "Record.dir", std::string(bad.begin(), bad.end())));
        recording.rows.assign(2, {});
        recording.ListRecordDir();
        // Only whole entries are decoded. Comparing the sum avoids subtracting from bad.size(),
        // which would wrap for an index shorter than one entry.
        for (std::size_t at = 0; at + RecordDirEntrySize <= bad.size(); at += RecordDirEntrySize)
            DecodeRecordDirEntry(platform::bytes::ByteSpan(bad).subspan(at, RecordDirEntrySize));
        FrameRing r;
        // Rows 0 to 4 are drawn although the index was built with three entries, so the selection
        // can also point past them.
        recording.selectedRow = static_cast<int>(rng() % 5);
        recording.LoadRecording(r, 128, 8, frames);
    }
}
