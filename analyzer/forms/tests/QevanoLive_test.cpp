// Qevano capturing live: run by qevano_live_netns.sh inside host A's network namespace, while harvo and
// the H1 test peer exchange a connection's data with host B over a veth pair and B sends UDP datagrams
// to A. The real windows, offscreen, drive the real capture library on A's eth0: Start, the traffic,
// Stop, Analyse, Save. A second case, run after tshark has stopped, compares the saved capture file with
// tshark's capture of the same interface. Both skip when not run by the script.
#include "QevanoFixture.h"

#include "analyzer/CaptureFile.h"
#include "analyzer/forms/QevAnalyse.h"

#include <pcap/pcap.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// H1 frames: 802.3 with LLC FE FE 03.
std::string hex(const Bytes& frame) {
    std::string text;
    char two[4];
    for (std::uint8_t b : frame) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

bool isH1(const std::uint8_t* frame, std::size_t length) {
    return length > 16 && frame[14] == 0xFE && frame[15] == 0xFE && frame[16] == 0x03;
}

// Capturing eth0 with 1550-byte slots and the parameters given; the mark "capturing" tells the script.
class LiveQevano : public Qevano {
protected:
    void startOnEth0(const stdfs::path& marks, const std::string& parameters) {
        settingsFile("[QevParameter]\nFramegroesse=1550\nPuffergroesse=2\n" + parameters);
        std::ofstream(settings) << "[Capture]\nInterface=eth0\n";
        start();
        click("AufzeichnungForm", "BStart");
        ASSERT_TRUE(AufzeichnungForm->Engine.Running())
            << (boxes().shown.empty() ? "" : boxes().shown.back().text);
        std::ofstream(marks / "capturing") << "";
    }
    // Polls until the script's mark `done` is there and the library's count ("Bibliothek") has reached the
    // frames it names: each frame eth0 carried since the capture started has then been read into the
    // window or dropped by the system. `pauseMs` between polls lets the frames come at their own pace.
    void pollUntilCounted(const stdfs::path& done, int pauseMs) {
        // Only ends a broken run: the script's traffic takes seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        long carried = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            clock.advance(AufzeichnungForm->TimerCapture.Interval());
            renderer().pumpTimers();
            ASSERT_TRUE(AufzeichnungForm->Engine.Running()) << "the capture stopped";
            if (carried < 0 && stdfs::exists(done)) std::ifstream(done) >> carried;
            if (carried >= 0 && std::stol(AufzeichnungForm->DrvIdx.Text()) >= carried) return;
            if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        FAIL() << (carried < 0 ? "the traffic did not end within two minutes"
                               : "the library counted " + AufzeichnungForm->DrvIdx.Text() + " of the " +
                                     std::to_string(carried) + " frames eth0 carried");
    }
};

TEST_F(LiveQevano, LiveCaptureListsTheFramesOfAConnectionAndOfDatagrams) {
    const char* work = env("QEVANO_LIVE_DIR");
    if (!work) GTEST_SKIP() << "run by qevano_live_netns.sh inside its network namespace";
    const stdfs::path marks = work;
    ASSERT_NO_FATAL_FAILURE(startOnEth0(marks, ""));

    // The polls run on the test's clock; the frames arrive in real time until the script says the
    // traffic is over and how many frames eth0 carried, then the polls go on until the library has
    // counted them all.
    ASSERT_NO_FATAL_FAILURE(pollUntilCounted(marks / "traffic-done", 5));
    click("AufzeichnungForm", "BStart");
    EXPECT_FALSE(AufzeichnungForm->Engine.Running());
    EXPECT_NE(AufzeichnungForm->EditFrames.Text(), "0");

    click("AufzeichnungForm", "BAnalyse");
    ASSERT_TRUE(AnalyseForm->Visible());
    std::set<std::string> types;
    for (const auto& line : AnalyseForm->List.lines())
        types.insert(line.cells[5]);
    for (const char* type :
         {"ISO TP CR", "ISO TP CC", "ISO TP DT", "ISO TP AK", "ISO TP DR", "ISO TP DC", "ARP", "UDP"})
        EXPECT_TRUE(types.count(type)) << "no " << type << " in the frame list";
    png(*AnalyseForm, "qevano_live_list.png");

    const stdfs::path saved = TestsDir / "qevano_live.cap";
    stdfs::remove(saved);
    files().answer(saved.string());
    MForm->MMenu_SpeichernClick();
    EXPECT_TRUE(stdfs::exists(saved));
    EXPECT_TRUE(boxes().shown.empty()) << boxes().shown.back().text;
}

// A burst that arrives while the window fetches nothing: more frames than the system's capture buffer
// holds, so that the rest is dropped. The polls then take 20 frames each until the buffer is empty:
// "Frames" counts what reached the window, "Bibliothek" what the interface received, the dropped frames
// included, so the two differ and tell the user that frames were lost.
TEST_F(LiveQevano, FramesTheSystemDroppedShowAsTheLibrarysCountRunningAhead) {
    const char* work = env("QEVANO_DROPS_DIR");
    if (!work) GTEST_SKIP() << "run by qevano_drops_netns.sh inside its network namespace";
    const stdfs::path marks = work;
    ASSERT_NO_FATAL_FAILURE(startOnEth0(marks, "FramesZyk=20\n"));

    // No poll while the burst arrives: the script says when it has sent its frames. Then the polls run
    // until the library has counted every frame eth0 carried.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stdfs::exists(marks / "burst-done") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NO_FATAL_FAILURE(pollUntilCounted(marks / "burst-done", 0));
    std::uint32_t carried = 0, sent = 0;
    std::ifstream(marks / "burst-done") >> carried >> sent;
    const long frames = std::stol(AufzeichnungForm->EditFrames.Text());
    const long received = std::stol(AufzeichnungForm->DrvIdx.Text());
    click("AufzeichnungForm", "BStart");
    EXPECT_FALSE(AufzeichnungForm->Engine.Running());
    std::printf("sent %u, eth0 carried %u, Frames %ld, Bibliothek %ld\n", sent, carried, frames, received);
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, static_cast<long>(sent)) << "the burst fitted into the system's buffer";
    EXPECT_GT(received, frames) << "the library's count leaves out the frames the system dropped";
    EXPECT_LE(received, static_cast<long>(sent) + 100) << "more frames counted than arrived";
}

// The saved capture holds the H1 frames that tshark captured on the same interface, byte for byte and,
// for each sender, in the same order. Between the two senders the order may differ: an outgoing and an
// incoming frame that cross within microseconds reach two packet sockets of one interface in either order.
TEST(QevanoLiveFiles, SavedCaptureHoldsTheH1FramesOfTsharksCapture) {
    const char* pcapFile = env("QEVANO_LIVE_PCAP");
    const char* capFile = env("QEVANO_LIVE_CAP");
    if (!pcapFile || !capFile) GTEST_SKIP() << "run by qevano_live_netns.sh after its capture";
    using BySender = std::map<Bytes, std::vector<Bytes>>;
    const auto add = [](BySender& frames, const std::uint8_t* data, std::size_t length) {
        if (isH1(data, length)) frames[Bytes(data + 6, data + 12)].emplace_back(data, data + length);
    };
    BySender tshark, qevano;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(pcapFile, error);
    ASSERT_NE(p, nullptr) << error;
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(p, &h, &data) == 1)
        add(tshark, data, h->caplen);
    pcap_close(p);

    qevano::FrameRing ring;
    std::uint32_t frames = 0;
    ASSERT_EQ(qevano::LoadCaptureFile(capFile, ring, frames), 0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto frame = ring.view(i).frame().bytes();
        add(qevano, frame.data(), frame.size());
    }
    ASSERT_EQ(tshark.size(), 2u) << "tshark saw H1 frames of " << tshark.size() << " senders";
    for (const auto& [sender, expected] : tshark) {
        const auto& got = qevano[sender];
        EXPECT_EQ(got.size(), expected.size()) << "frames from " << hex(sender);
        for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            if (got[i] != expected[i]) {
                ADD_FAILURE() << "frame " << i << " from " << hex(sender) << " differs:\n qevano "
                              << hex(got[i]) << "\n tshark " << hex(expected[i]);
                break;
            }
    }
    EXPECT_EQ(qevano.size(), tshark.size()) << "Qevano saw H1 frames of other senders";
}

} // namespace
