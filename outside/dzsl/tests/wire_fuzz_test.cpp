// The frame decoder under the sanitizers: every frame type survives a round trip, and mutated, cut and
// random streams are refused or decoded without a read past their bytes.
#include "outside/dzsl/Wire.h"

#include <gtest/gtest.h>

#include <random>

using namespace dzsl::wire;

namespace {

// Builds one or more entries for each list-carrying type, so the round trip and the mutations
// start from frames with real payloads. The tests index this list by position, so its order is
// also the order in which the frames are expected back.
std::vector<Frame> SampleFrames() {
    std::vector<Frame> out;
    // The returned reference points into the vector and holds only until the next add, whose
    // emplace_back may move the frames. Fill each frame completely before adding another.
    auto add = [&](Type t) -> Frame& {
        out.emplace_back();
        out.back().type = t;
        return out.back();
    };
    Frame& link = add(Type::LinkRequest);
    link.linkInfo.assign(kLinkInfoSize, 0);
    link.linkInfo[514] = 'T';
    link.linkInfo[1026] = 1;
    Frame& answer = add(Type::LinkAnswer);
    answer.accept = 1;
    answer.answerWords[0] = 1;
    answer.answerWords[1] = 3;
    for (Type t : {Type::ConfigIo, Type::ConfigIoScan, Type::VerifyIo}) {
        Frame& f = add(t);
        for (std::uint32_t i = 1; i <= 3; ++i) {
            Entry e;
            e.id = i;
            // The texts grow from 8 to 10 units (PLC1!MW1, PLC1!MW11, PLC1!MW111), so a decoder
            // that steps by a fixed entry size loses its place.
            e.text = u"PLC1!MW" + std::u16string(i, u'1');
            f.entries.push_back(e);
        }
    }
    for (Type t : {Type::DeconfigIo, Type::StartScan, Type::StopScan, Type::ReadData, Type::StartScanBlock,
                   Type::StopScanBlock, Type::ConfigIoResp, Type::DeconfigIoResp, Type::VerifyIoResp,
                   Type::WriteDataResp}) {
        Frame& f = add(t);
        for (std::uint32_t i = 0; i < 4; ++i) {
            Entry e;
            e.id = 100 + i;
            e.success = i % 2;
            e.status = i;
            e.pointType = static_cast<std::uint16_t>(i);
            f.entries.push_back(e);
        }
    }
    for (Type t : {Type::WriteData, Type::ReadDataResp, Type::UpdExceptData}) {
        Frame& f = add(t);
        // Types 0 to 3 carry a number and type 4 a text, so one frame mixes entries of both kinds.
        for (std::uint16_t type = 0; type <= 4; ++type) {
            Entry e;
            e.value.id = type;
            e.value.time = 133000000000000000ull + type;
            e.value.quality = 192;
            e.value.type = type;
            if (type == 4)
                e.value.text = u"Hallo";
            else
                e.value.number = 0x3F800000u;
            f.entries.push_back(e);
        }
    }
    Frame& status = add(Type::StartScanResp);
    status.status = 1;
    add(Type::StopScanResp);
    Frame& error = add(Type::Error);
    error.code = -5;
    error.subcode = 7;
    error.text = u"broken";
    Frame& sync = add(Type::SyncTime);
    sync.time = 42;
    add(Type::Heartbeat);
    add(Type::Disconnect);
    return out;
}

bool Same(const Frame& a, const Frame& b) {
    // The entry counts must match before the loop below, which indexes both lists with the same i.
    if (a.type != b.type || a.linkInfo != b.linkInfo || a.accept != b.accept || a.status != b.status ||
        a.code != b.code || a.subcode != b.subcode || a.text != b.text || a.time != b.time ||
        a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const auto &x = a.entries[i], &y = b.entries[i];
        if (EntrySize(a.type, x) != EntrySize(b.type, y)) return false;
        if (x.value.text != y.value.text || x.value.number != y.value.number || x.value.time != y.value.time)
            return false;
    }
    return true;
}

} // namespace

TEST(DazolinkWireFuzz, EveryFrameTypeSurvivesARoundTripThroughOneStream) {
    StreamDecoder d;
    auto frames = SampleFrames();
    std::vector<std::uint8_t> stream;
    for (const auto& f : frames) {
        auto b = Encode(f);
        stream.insert(stream.end(), b.begin(), b.end());
    }
    // Fed in odd pieces, as TCP may deliver it.
    std::size_t at = 0, got = 0;
    // The fixed seed gives the same cuts on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    Frame f;
    while (at < stream.size()) {
        // Pieces are 1 to 37 bytes, capped at what is left. A piece can end inside the 12-byte
        // header, or hold the end of one frame and the start of the next.
        std::size_t n = std::min<std::size_t>(1 + rng() % 37, stream.size() - at);
        d.Append(std::span(stream.data() + at, n));
        at += n;
        StreamDecoder::Status st;
        // One piece may complete more than one frame, so the decoder is drained before the next
        // piece is added.
        while ((st = d.Next(f)) == StreamDecoder::Status::Frame) {
            // Stops the test before an extra frame would index past the end of the samples.
            ASSERT_LT(got, frames.size());
            EXPECT_TRUE(Same(frames[got], f)) << "frame " << got;
            ++got;
        }
        // Running out of bytes mid-frame must read as NeedMore; Corrupt here would mean that a
        // valid stream was refused because of where it was cut.
        ASSERT_EQ(st, StreamDecoder::Status::NeedMore);
    }
    EXPECT_EQ(got, frames.size());
}

TEST(DazolinkWireFuzz, LyingHeadersCountsAndTextsAreRefused) {
    Frame ids;
    ids.type = Type::ReadData;
    ids.entries.resize(2);
    auto good = Encode(ids);
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    // Each case changes one byte of a valid frame with two ids. Numbers are little-endian: 0x10 at
    // offset 11 adds 0x10000000 to the payload length, 3 at offset 12 announces one id more than
    // is there, and 0xFF at offset 15 makes the count 0xFF000002. The oversized length must be
    // refused from the header alone, not answered with NeedMore.
    const Case cases[] = {{"magic", 0, 'X'},
                          {"version", 4, 2},
                          {"unknown type", 5, 0x7F},
                          {"reserved word", 6, 1},
                          {"payload too long", 11, 0x10},
                          {"count beyond the data", 12, 3},
                          {"count far beyond", 15, 0xFF}};
    for (const auto& c : cases) {
        auto bad = good;
        bad[c.offset] = c.value;
        // Each case needs a fresh decoder, because a corrupt one does not recover.
        StreamDecoder d;
        d.Append(bad);
        Frame f;
        EXPECT_EQ(d.Next(f), StreamDecoder::Status::Corrupt) << c.what;
        EXPECT_EQ(d.Next(f), StreamDecoder::Status::Corrupt) << c.what << " stays corrupt";
    }
    // A text whose length runs past the payload, and one without a terminator that is longer than the
    // longest text: the first is refused, the second cut.
    Frame verify;
    verify.type = Type::VerifyIo;
    verify.entries.resize(1);
    verify.entries[0].text = u"A!B";
    auto bytes = Encode(verify);
    // Offset 16 is the low byte of the text's length, after the 12-byte header and the 4-byte
    // count. 64 units would need 128 bytes, far more than the payload holds.
    bytes[16] = 0x40; // 64 units announced, 3 there
    EXPECT_FALSE(DecodePayload(Type::VerifyIo, std::span(bytes).subspan(kHeaderSize)));
    std::vector<std::uint8_t> longText = {1, 0, 0, 0, 0x2C, 0x01}; // one text of 300 units
    for (int i = 0; i < 300; ++i)
        longText.insert(longText.end(), {'x', 0});
    // The payload is consistent, 4 + 2 + 600 bytes, so the length alone is no reason to refuse it;
    // the text comes back shortened to kMaxText.
    auto cut = DecodePayload(Type::VerifyIo, longText);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->entries[0].text.size(), kMaxText);
}

// Each round damages one encoded sample with 1 to 4 edits and decodes the result twice, through
// the stream decoder and by direct calls. Most of the check is that no sanitizer reports a bad
// read; the counters only show that both outcomes occurred.
TEST(DazolinkWireFuzz, MutatedStreamsNeverReadPastTheirBytes) {
    auto frames = SampleFrames();
    std::mt19937 rng(2026);
    std::size_t decoded = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        auto bytes = Encode(frames[rng() % frames.size()]);
        for (int i = 0, edits = 1 + static_cast<int>(rng() % 4); i < edits; ++i) {
            std::size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0:
                bytes[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                // Cuts the frame at a random point; at 0 nothing is left.
                bytes.resize(at);
                break;
            case 2:
                // An inserted byte shifts everything behind it, so later lengths and counts are
                // read from the wrong places.
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<std::uint8_t>(rng()));
                break;
            default:
                bytes[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            }
            // Keeps at least one byte, since the next edit takes a remainder by bytes.size() and
            // would otherwise divide by zero.
            if (bytes.empty()) bytes.push_back(0);
        }
        // Exactly the bytes, in a buffer of their own size, so that a read past them is caught.
        auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        StreamDecoder d;
        d.Append(std::span<const std::uint8_t>(exact.get(), bytes.size()));
        Frame f;
        StreamDecoder::Status st;
        while ((st = d.Next(f)) == StreamDecoder::Status::Frame)
            ++decoded;
        if (st == StreamDecoder::Status::Corrupt) ++refused;
        // With more than a header's worth of bytes, the payload span below starts inside the
        // buffer and is not empty.
        if (bytes.size() > kHeaderSize) {
            Type t;
            std::uint32_t length;
            // The payload span covers all bytes after the header, whatever length the header
            // announced, so DecodePayload also meets data that disagrees with it. Its result is
            // dropped: refusing and decoding are both acceptable here.
            if (DecodeHeader(std::span<const std::uint8_t>(exact.get(), bytes.size()), t, length) ==
                HeaderResult::Ok)
                (void)DecodePayload(
                    t, std::span<const std::uint8_t>(exact.get() + kHeaderSize, bytes.size() - kHeaderSize));
        }
    }
    // Without these two checks the test could pass while every round took the same path, for
    // example with each frame refused at its header.
    EXPECT_GT(decoded, 0u);
    EXPECT_GT(refused, 0u);
}
