// Frames per second of the analyzer's capture path: a pcap of many frames (golden frames in turn) is
// replayed through the capture library into the ring, then the analysis runs the protocol filter and
// builds the frame list over the full ring. tshark reads the same file for comparison.
#include "GoldenFrames.h"
#include "PcapFile.h"

#include "analyzer/QevAufzeichnung.h"
#include "platform/fs/fs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace qevano;
using Clock = std::chrono::steady_clock;

namespace {
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}
} // namespace

// The optional argument is the number of frames. Everything is prepared in a temporary folder
// first, so that file writing stays out of the measured times.
int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    platform::fs::TempDir dir("analyzer-bench");
    const auto pcap = dir.path() / "bench.pcap";
    {
        // The block ends the life of the frame vector before the timing starts; with many frames
        // it takes much memory.
        const auto golden = golden::all();
        std::vector<platform::bytes::Bytes> frames;
        frames.reserve(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i)
            frames.push_back(golden[static_cast<std::size_t>(i) % golden.size()].frame);
        if (!WritePcap(pcap, frames)) return 1;
    }
    if (!platform::fs::copyFile(std::filesystem::path(SUITE_DIR) / "qevdll.so", dir.path() / "qevdll.so"))
        return 1;
    std::ofstream(dir.path() / "qevdll.ini") << "[Capture]\nReplayFile=" << pcap.string() << "\n";
    // Has to be set before the capture starts, so that the library finds the ini file that names
    // the pcap to replay.
    setenv("QEVDLL_INI", (dir.path() / "qevdll.ini").c_str(), 1);

    TQevParameter params;
    params.Framegroesse = 128;
    params.Puffergroesse = 100;
    params.FramesZyk = 100;
    TAnzeigeFilter filter;
    filter.ProtFilterAktiv = true;
    filter.ProtBoxDest = {"Iso-Tp (H1)", "Tcp-Ip 802.2"};
    // Called after the protocol list is filled, since a later change of the list would not be
    // taken in by this call.
    filter.UpdateProtocolFlags();
    TAufzeichnung capture(params, filter, dir.path());

    // The capture time covers start, polling and stop.
    auto start = Clock::now();
    // Any value but 0 is the number of a message and means that the capture did not start.
    if (int status = capture.Start()) {
        std::fprintf(stderr, "start failed: message %d\n", status);
        return 1;
    }
    // A poll that delivers nothing marks the end of the replay.
    while (capture.Poll().delivered > 0) {
    }
    capture.Stop();
    const double captureTime = seconds(start);

    start = Clock::now();
    FrameList list;
    // Only slots still valid in the ring are analysed, which can be fewer than the frames
    // replayed.
    capture.AnalyseCapture(capture.ValidSlots(), list, {});
    const double analyseTime = seconds(start);

    start = Clock::now();
    const std::string tshark = "tshark -r '" + pcap.string() + "' >/dev/null 2>&1";
    // The second command runs only if the first finds tshark. The time is printed only when both
    // succeed.
    const bool haveTshark =
        std::system("command -v tshark >/dev/null 2>&1") == 0 && std::system(tshark.c_str()) == 0;
    const double tsharkTime = seconds(start);

    std::printf("frames                    %ld\n", count);
    std::printf("capture (replay to ring)  %.0f frames/s (%.2f s, %d frames, %u pairs)\n",
                count / captureTime, captureTime, capture.Frames(),
                static_cast<unsigned>(capture.Pairs().size()));
    std::printf("filter + frame list       %.0f frames/s (%.2f s over %u slots, %zu lines)\n",
                capture.ValidSlots() / analyseTime, analyseTime, capture.ValidSlots(), list.lines().size());
    // The analysis time is scaled from the valid slots to all frames. With 1000000 frames, 100000
    // slots, 2 s of capture and 0.1 s of analysis it is 2 + 0.1 * 10 = 3 s, about 333333 frames/s.
    // The max avoids a division by zero when no slot is valid.
    std::printf("together                  %.0f frames/s\n",
                count / (captureTime + analyseTime * count / std::max(1u, capture.ValidSlots())));
    if (haveTshark)
        std::printf("tshark -r                 %.0f frames/s (%.2f s)\n", count / tsharkTime, tsharkTime);
    else
        std::printf("tshark -r                 not available\n");
    return 0;
}
