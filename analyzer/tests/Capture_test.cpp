// Capturing through the real capture library replaying a pcap file, the ring and its counters, the
// capture file and long-term recording.
#include "GoldenFrames.h"
#include "PcapFile.h"

#include "analyzer/CaptureFile.h"
#include "analyzer/QevAufzeichnung.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

using namespace qevano;
using platform::bytes::Bytes;
namespace fs = platform::fs;
namespace stdfs = std::filesystem;

namespace {

// A program folder with the capture library and its settings pointing at a replay file.
class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::copyFile(stdfs::path(SUITE_DIR) / "qevdll.so", dir.path() / "qevdll.so"));
        settings = dir.path() / "qevdll.ini";
        setenv("QEVDLL_INI", settings.c_str(), 1);
        stdfs::create_directories(dir.path() / "REC");
    }
    void TearDown() override { unsetenv("QEVDLL_INI"); }

    void replay(const std::vector<Bytes>& frames) {
        const stdfs::path pcap = dir.path() / "replay.pcap";
        ASSERT_TRUE(WritePcap(pcap, frames));
        std::ofstream(settings) << "[Capture]\nReplayFile=" << pcap.string() << "\n";
    }
    // Polls until the replay is exhausted.
    void pollAll(TAufzeichnung& a) {
        for (int guard = 0; guard < 100000; ++guard) {
            PollResult r = a.Poll();
            ASSERT_EQ(r.libraryStatus, 0);
            ASSERT_EQ(r.recordStatus, 0);
            if (r.delivered == 0) return;
        }
        FAIL() << "the replay never ended";
    }

    fs::TempDir dir;
    stdfs::path settings;
    TQevParameter params;
    TAnzeigeFilter filter;
};

std::vector<Bytes> goldenFrames() {
    std::vector<Bytes> frames;
    for (const auto& g : golden::all())
        frames.push_back(g.frame);
    return frames;
}

// n numbered frames between two stations: the 802.3 length field carries the number.
std::vector<Bytes> numberedFrames(int n) {
    std::vector<Bytes> frames;
    for (int i = 0; i < n; ++i) {
        Bytes f = golden::udpDatagram();
        f[44] = static_cast<std::uint8_t>(i >> 8);
        f[45] = static_cast<std::uint8_t>(i);
        frames.push_back(f);
    }
    return frames;
}

} // namespace

TEST_F(Replay, CapturedFramesSurviveTheCaptureFileByteForByte) {
    const auto frames = goldenFrames();
    replay(frames);
    params.Framegroesse = 1518;
    params.FramesZyk = 4;
    TAufzeichnung a(params, filter, dir.path());
    ASSERT_EQ(a.Start(), 0);
    EXPECT_TRUE(a.Running());
    pollAll(a);
    EXPECT_EQ(a.Frames(), static_cast<int>(frames.size()));
    EXPECT_EQ(a.DrvIdx(), frames.size());
    ASSERT_EQ(a.Stop(), 0);
    for (std::uint32_t i = 0; i < frames.size(); ++i) {
        const SlotView slot = a.Ring().view(i);
        ASSERT_EQ(slot.length(), frames[i].size());
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), slot.frame().bytes().begin())) << i;
        EXPECT_TRUE(slot.time().valid());
    }
    // the pairs: PLC/PC in both directions is one pair; NetBIOS and raw 802.3 go to their own stations
    EXPECT_EQ(a.Pairs().size(), 3u);
    EXPECT_EQ(a.Pairs()[0].stationA, "080006010203");
    EXPECT_EQ(a.Pairs()[0].protocol, "ISO TP");
    EXPECT_EQ(a.Broadcasts(), 1u);

    const stdfs::path cap = dir.path() / "golden.cap";
    ASSERT_EQ(a.SaveCapture(cap), 0);
    std::size_t expectedSize = CaptureFileHeaderSize;
    for (const auto& f : frames)
        expectedSize += 32 + f.size();
    EXPECT_EQ(stdfs::file_size(cap), expectedSize);

    TQevParameter otherParams;
    TAufzeichnung b(otherParams, filter, dir.path());
    FrameList list;
    ASSERT_EQ(b.LoadCapture(cap, list, {}), 0);
    EXPECT_EQ(b.SlotSize(), 1518u);
    EXPECT_EQ(b.Capacity(), frames.size());
    EXPECT_EQ(b.Frames(), static_cast<int>(frames.size()));
    EXPECT_EQ(list.lines().size(), frames.size());
    for (std::uint32_t i = 0; i < frames.size(); ++i) {
        const SlotView x = a.Ring().view(i), y = b.Ring().view(i);
        EXPECT_TRUE(std::equal(x.bytes().begin(), x.bytes().begin() + 32 + x.length(), y.bytes().begin()))
            << i;
    }
    // saved again, the file is the same
    const stdfs::path again = dir.path() / "again.cap";
    ASSERT_EQ(b.SaveCapture(again), 0);
    EXPECT_EQ(fs::readFile(cap), fs::readFile(again));
}

// Every record of a replay arrives, a short one as short; a microsecond field of a million carries into
// the seconds; seconds after January 2038 are read as the unsigned number they are.
TEST_F(Replay, ShortRecordsCarriedMicrosecondsAndLateSecondsArriveAsTheyAre) {
    struct Record {
        std::uint32_t seconds, micro;
        Bytes frame;
    };
    const std::vector<Record> records = {
        {1700000000u, 0u, Bytes(10, 0xAB)},             // 22:13:20, shorter than two addresses
        {1700000000u, 1000000u, golden::udpDatagram()}, // 22:13:21.000, not millisecond 1000
        {0x90000000u, 5000u, golden::udpDatagram()},    // 2046-07-23 00:38:24.005
    };
    Bytes file = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (const auto& r : records) {
        le32(r.seconds);
        le32(r.micro);
        le32(static_cast<std::uint32_t>(r.frame.size()));
        le32(static_cast<std::uint32_t>(r.frame.size()));
        file.insert(file.end(), r.frame.begin(), r.frame.end());
    }
    const stdfs::path pcap = dir.path() / "odd.pcap";
    ASSERT_TRUE(fs::atomicReplace(pcap, std::string(file.begin(), file.end())));
    std::ofstream(settings) << "[Capture]\nReplayFile=" << pcap.string() << "\n";
    TAufzeichnung a(params, filter, dir.path());
    ASSERT_EQ(a.Start(), 0);
    pollAll(a);
    ASSERT_EQ(a.Frames(), 3);
    EXPECT_EQ(a.Ring().view(0).length(), 10u);
    struct Expect {
        int hour, minute, second, ms;
    };
    const Expect times[] = {{22, 13, 20, 0}, {22, 13, 21, 0}, {0, 38, 24, 5}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const SlotTime t = a.Ring().view(i).time();
        EXPECT_EQ(t.hour, times[i].hour) << i;
        EXPECT_EQ(t.minute, times[i].minute) << i;
        EXPECT_EQ(t.second, times[i].second) << i;
        EXPECT_EQ(t.millisecond, times[i].ms) << i;
    }
    EXPECT_EQ(a.Stop(), 0);
}

TEST_F(Replay, HardwareFilterAdmitsOnlyTheChosenStations) {
    replay(goldenFrames());
    filter.PairFilterAktiv = true;
    filter.Richtung = 0; // A -> B only
    filter.FilterPairGrid[1][0] = "0800060A0B0C";
    filter.FilterPairGrid[1][1] = "080006010203";
    TAufzeichnung a(params, filter, dir.path());
    ASSERT_EQ(a.Start(), 0);
    pollAll(a);
    a.Stop();
    // from the PC to the PLC: CR, DT with the write request, TCP, UDP, ICMP, SNAP TCP
    EXPECT_EQ(a.Frames(), 6);
    EXPECT_EQ(a.DrvIdx(), 11u);
}

TEST_F(Replay, SmallSlotsCutFramesAndTheFilterBlockStillFits) {
    replay(goldenFrames());
    params.Framegroesse = 40; // 8 frame bytes per slot
    params.FramesZyk = 1;     // F x S + 44 = 84 bytes, less than the filter block
    TAufzeichnung a(params, filter, dir.path());
    ASSERT_EQ(a.Start(), 0);
    pollAll(a);
    a.Stop();
    EXPECT_EQ(a.Frames(), 11);
    EXPECT_EQ(a.Ring().view(0).length(), 8u);
}

TEST_F(Replay, StartFailuresAreReportedAndLeaveNoCaptureRunning) {
    // no replay file and an interface that does not exist
    std::ofstream(settings) << "[Capture]\nInterface=no-such-if0\n";
    TAufzeichnung a(params, filter, dir.path());
    const int message = a.Start();
    EXPECT_TRUE(message == 5250 || message == 5251) << message;
    EXPECT_FALSE(a.Running());

    params.Framegroesse = 0;
    replay(goldenFrames());
    EXPECT_EQ(a.Start(), 5256);
    EXPECT_FALSE(a.Running());

    fs::TempDir empty;
    TQevParameter p;
    TAufzeichnung none(p, filter, empty.path());
    EXPECT_EQ(none.Start(), 5332);
    EXPECT_FALSE(none.Running());

    fs::TempDir partial;
    ASSERT_TRUE(fs::copyFile(stdfs::path(SUITE_BINARY_DIR) / "tests" / "analyzer" / "qevdll.so",
                             partial.path() / "qevdll.so"));
    TAufzeichnung openOnly(p, filter, partial.path());
    EXPECT_EQ(openOnly.Start(), 5333);
    EXPECT_FALSE(openOnly.Running());
}

TEST_F(Replay, RingWrapsAndCountsAsTheWindowShowsThem) {
    replay(numberedFrames(2500));
    params.Framegroesse = 1048; // C = 1,048,576 div 1048 = 1000
    params.Puffergroesse = 1;
    params.FramesZyk = 100;
    TAufzeichnung a(params, filter, dir.path());
    ASSERT_EQ(a.Start(), 0);
    ASSERT_EQ(a.Capacity(), 1000u);
    for (int i = 0; i < 9; ++i)
        a.Poll();
    EXPECT_EQ(a.FillText(), "90 %");
    pollAll(a);
    EXPECT_EQ(a.Frames(), 2500);
    EXPECT_EQ(a.FillText(), " Wrap");
    EXPECT_EQ(a.RingIndex(), 499u);
    // slot 499 holds frame 2499
    EXPECT_EQ(a.Ring().view(499).frame().be16(44), 2499);
    a.OneSecondTick();
    EXPECT_EQ(a.FramesPerSecond(), 2500u);
    EXPECT_EQ(a.ElapsedText(), "00:00:01");
    a.OneSecondTick();
    EXPECT_EQ(a.FramesPerSecond(), 0u);
    EXPECT_EQ(a.Peak(), 2500u);
    a.Stop();
    EXPECT_EQ(a.ValidSlots(), 1000u);
}

TEST_F(Replay, LongTermRecordingWritesFilesAndATrueIndex) {
    replay(numberedFrames(2500));
    params.Framegroesse = 1048;
    params.Puffergroesse = 1;
    params.FramesZyk = 100;
    params.RecordOn = true;
    params.RecordCapacity = 10;
    TAufzeichnung a(params, filter, dir.path());
    ASSERT_EQ(a.Start(), 0);
    pollAll(a);
    ASSERT_EQ(a.Stop(), 0);
    const stdfs::path rec = dir.path() / "REC";
    EXPECT_EQ(stdfs::file_size(rec / "Record0.rec"), 1000u * 1048);
    EXPECT_EQ(stdfs::file_size(rec / "Record1.rec"), 1000u * 1048);
    EXPECT_EQ(stdfs::file_size(rec / "Record2.rec"), 500u * 1048);
    EXPECT_EQ(stdfs::file_size(rec / "Record.dir"), 3u * RecordDirEntrySize);

    TLongTermRecording& r = a.Recording();
    r.rows.assign(2, {});
    ASSERT_EQ(r.ListRecordDir(), 0);
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[3].cells[0], "500");
    EXPECT_EQ(r.rows[3].cells[3], "Record2.rec");

    // loading recording 1 brings frames 1000 to 1999 back into the ring
    r.ToggleMark(2);
    FrameList list;
    ASSERT_EQ(a.LoadRecording(list, {}), 0);
    EXPECT_EQ(list.lines().size(), 1000u);
    EXPECT_EQ(a.Ring().view(0).frame().be16(44), 1000);
    EXPECT_EQ(a.Frames(), 1000);
    EXPECT_TRUE(a.ReapplyDisplayFilters(list, {}));

    // A recording whose row counts no frames replaces the ring: the list, the counter and a filter then
    // have nothing to show, not the 1000 slots of the recording before.
    r.rows[3].cells[0] = "0";
    r.ToggleMark(3);
    ASSERT_EQ(a.LoadRecording(list, {}), 0);
    EXPECT_TRUE(list.lines().empty());
    EXPECT_EQ(a.Frames(), 0);
    EXPECT_FALSE(a.ReapplyDisplayFilters(list, {}));
}

TEST_F(Replay, RingOfRecordingFilesKeepsTheIndexTrue) {
    replay(numberedFrames(4500));
    params.Framegroesse = 1048;
    params.Puffergroesse = 1;
    params.FramesZyk = 100;
    params.RecordOn = true;
    params.RecordCapacity = 10;
    params.Ringbuffer = true;
    // with R = 10 the numbers would run to 10; make them run 0, 1, 2, 0, 1 with R = 2
    params.RecordCapacity = 10;
    TAufzeichnung a(params, filter, dir.path());
    params.RecordCapacity = 2; // read at the wraps
    ASSERT_EQ(a.Start(), 0);
    pollAll(a);
    // wraps at 1000 (file 0), 2000 (1), 3000 (2), 4000 (0); the stop writes nothing (B x n = 1 < 2: file 1)
    ASSERT_EQ(a.Stop(), 0);
    TLongTermRecording& r = a.Recording();
    r.rows.assign(2, {});
    ASSERT_EQ(r.ListRecordDir(), 0);
    const stdfs::path rec = dir.path() / "REC";
    EXPECT_EQ(stdfs::file_size(rec / "Record.dir"), 3u * RecordDirEntrySize);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(r.rows[n + 1].cells[3], RecordFileName(n)) << n;
    EXPECT_EQ(r.rows[2].cells[0], "500"); // file 1 was rewritten by the stop with the last 500 frames
    EXPECT_EQ(stdfs::file_size(rec / "Record1.rec"), 500u * 1048);
}

TEST(CaptureFile, DamagedFilesAreRefused) {
    const Bytes frame = golden::udpDatagram();
    auto file = [&](const char* tag, std::uint16_t slotSize, std::int32_t count, std::uint32_t length,
                    std::size_t keep = SIZE_MAX) {
        platform::bytes::Writer w;
        w.u8(static_cast<std::uint8_t>(std::strlen(tag)))
            .fixedString(tag, 9)
            .le16(slotSize)
            .le32(static_cast<std::uint32_t>(count));
        for (int i = 0; i < count && i < 3; ++i) {
            Bytes slot = MakeSlot(frame, 1518, {1, 2, 3, 4});
            platform::bytes::Writer s(slot);
            s.putLe32(4, length);
            const Bytes& b = s.bytes();
            w.raw(platform::bytes::ByteSpan(b).first(32 + std::min<std::size_t>(length, frame.size())));
        }
        Bytes out = w.take();
        if (keep < out.size()) out.resize(keep);
        return out;
    };
    struct Case {
        const char* what;
        Bytes content;
        int status;
    } cases[] = {
        {"good", file("Topaxa", 1518, 3, 60), 0},
        {"tag in lower case", file("qevano", 1518, 3, 60), 0},
        {"foreign tag", file("Pcap", 1518, 3, 60), 5801},
        {"tag length beyond its field",
         [&] {
             Bytes b = file("Topaxa", 1518, 3, 60);
             b[0] = 12;
             return b;
         }(),
         5801},
        {"slot size above 1550", file("Topaxa", 1600, 3, 60), 5800},
        {"slot size 0", file("Topaxa", 0, 3, 60), 5801},
        {"record overruns its slot", file("Topaxa", 64, 3, 60), 5801},
        {"cut short", file("Topaxa", 1518, 3, 60, 16 + 92 + 50), 5801},
        {"more frames than the file holds", file("Topaxa", 1518, 100000000, 60), 5801},
        {"negative count", file("Topaxa", 1518, -1, 60), 5801},
        {"no frames", file("Topaxa", 1518, 0, 60), 5255},
        {"header only in part", Bytes{6, 'T', 'o'}, 5801},
    };
    for (const auto& c : cases) {
        FrameRing ring = FrameRing::Allocate(256, 4);
        std::uint32_t frames = 77;
        EXPECT_EQ(ParseCaptureFile(c.content, ring, frames), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(frames, 3u);
            EXPECT_EQ(c.content.size(), 16u + 3 * 92);
            EXPECT_EQ(ring.slotSize(), 1518u);
        } else {
            EXPECT_EQ(ring.slotSize(), 256u) << c.what << ": the old ring stays";
        }
    }
}

TEST(CaptureFile, NothingToSaveWritesNoFile) {
    fs::TempDir dir;
    FrameRing ring = FrameRing::Allocate(256, 4);
    EXPECT_EQ(SaveCaptureFile(dir.path() / "x.cap", ring, 0), 7050);
    EXPECT_FALSE(stdfs::exists(dir.path() / "x.cap"));
    platform::bytes::Writer w(Bytes(256, 0));
    w.putLe32(4, 1600);
    std::copy(w.bytes().begin(), w.bytes().end(), ring.slotData(1));
    EXPECT_EQ(SaveCaptureFile(dir.path() / "x.cap", ring, 4), 5800);
    EXPECT_FALSE(stdfs::exists(dir.path() / "x.cap"));
}

TEST(Recording, IndexEntriesAndDamagedIndexes) {
    const RecordDirEntry e{"1000", "12:00:01", "12:00:09", "Record7.rec"};
    const Bytes encoded = EncodeRecordDirEntry(e);
    ASSERT_EQ(encoded.size(), RecordDirEntrySize);
    EXPECT_EQ(encoded[0], 4);
    EXPECT_EQ(encoded[5], 0x20);
    EXPECT_EQ(encoded[53], 11);
    auto back = DecodeRecordDirEntry(encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileName, "Record7.rec");

    fs::TempDir dir;
    TQevParameter p;
    p.RecordPath = dir.path().string();
    TLongTermRecording r(p, dir.path());
    Bytes damaged = encoded;
    damaged[11] = 30; // more than the 20 characters of its field
    ASSERT_TRUE(fs::atomicReplace(dir.path() / "Record.dir", std::string(damaged.begin(), damaged.end())));
    EXPECT_EQ(r.ListRecordDir(), 5804);
    ASSERT_TRUE(
        fs::atomicReplace(dir.path() / "Record.dir", std::string(encoded.begin(), encoded.end() - 1)));
    EXPECT_EQ(r.ListRecordDir(), 5804);

    // A row names a file by the spelling the recording writes and counts its frames in plain digits, or
    // the index is damaged; a name that leads out of the folder is no such name. The file is taken by that
    // name alone: the user's "record3.rec" is another file, and without Record3.rec the load gives 5605.
    ASSERT_TRUE(fs::atomicReplace(dir.path() / "record3.rec", std::string(256, 'u')));
    struct Row {
        const char* count;
        const char* name;
        int status;
    };
    const Row rows[] = {
        {"1", "../../etc/passwd", 5804}, {"1", "record3.rec", 5804},  {"1", "Record03.rec", 5804},
        {"1", "Record.dir", 5804},       {"1x", "Record3.rec", 5804}, {"", "Record3.rec", 5804},
        {"-1", "Record3.rec", 5804},     {"1", "Record3.rec", 5605},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.count) + " " + row.name);
        FrameRing ring;
        std::uint32_t frames = 7;
        r.rows = {{}, {true, {row.count, "", "", row.name}}};
        EXPECT_EQ(r.LoadRecording(ring, 256, 10, frames), row.status);
        EXPECT_FALSE(ring.allocated());
        EXPECT_EQ(frames, 0u);
    }
}

// The analysis, the save and the load each show their progress with their text and range, step through
// every slot in order, and close it once, also when the load fails.
TEST_F(Replay, LongRunsShowTheirProgressAndCloseIt) {
    const auto frames = numberedFrames(40);
    replay(frames);
    params.Framegroesse = 256;
    TAufzeichnung a(params, filter, dir.path());
    // What each run showed: its text and range, then how many steps it took, in order from 0.
    std::vector<std::string> log;
    std::uint32_t steps = 0;
    bool inOrder = true;
    a.Progress.show = [&](const std::string& text, std::uint32_t range) {
        log.push_back(text + " " + std::to_string(range));
        steps = 0;
    };
    a.Progress.step = [&](std::uint32_t position) { inOrder = inOrder && position == steps++; };
    a.Progress.close = [&] { log.push_back("close after " + std::to_string(steps)); };
    ASSERT_EQ(a.Start(), 0);
    pollAll(a);
    ASSERT_EQ(a.Stop(), 0);
    EXPECT_TRUE(log.empty()) << "capturing shows no progress";

    struct Case {
        const char* run;
        std::function<int()> action;
        std::vector<std::string> expected;
    };
    FrameList list;
    const stdfs::path cap = dir.path() / "progress.cap", damaged = dir.path() / "damaged.cap";
    const Case cases[] = {
        {"analysis",
         [&] { return a.BAnalyseClick(true, list, {}).status; },
         {"Frameanalyse in progress 40", "close after 40"}},
        {"save", [&] { return a.SaveCapture(cap); }, {"Frame Save in progress 40", "close after 40"}},
        // The load shows its own progress, then the analysis of what it loaded.
        {"load",
         [&] { return a.LoadCapture(cap, list, {}); },
         {"Frame Load in progress 40", "close after 40", "Frameanalyse in progress 40", "close after 40"}},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(c.action(), 0) << c.run;
        EXPECT_EQ(log, c.expected) << c.run;
    }
    // A file cut short in its records: the load's progress closes, nothing is analysed.
    auto content = *fs::readFile(cap);
    content.resize(content.size() - 10);
    std::ofstream(damaged, std::ios::binary) << content;
    log.clear();
    EXPECT_EQ(a.LoadCapture(damaged, list, {}), 5801);
    EXPECT_EQ(log, (std::vector<std::string>{"Frame Load in progress 40", "close after 40"}));
    EXPECT_TRUE(inOrder);
}
