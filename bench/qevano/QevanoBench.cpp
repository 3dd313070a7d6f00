// Qevano's windows against its engine, with the real clock, run by hand:
//   build/bench/qevano_bench [frames] [open frames]
// 1. Open of a capture file of 1,000,000 frames (or `open frames`): the main window's Open until the
//    frame list shows, against the engine's load and analysis alone; time and peak memory, each in a
//    process of its own.
// 2. A replay of `frames` frames (default 200,000) through the capture window with 100 frames per poll
//    and poll intervals of 25 and 10 ms: the frames per second against 100 x 1000 / interval.
#include "BenchSupport.h"
#include "GoldenFrames.h"
#include "PcapFile.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "common/MIni.h"
#include "common/MStart.h"
#include "platform/fs/fs.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>

namespace stdfs = std::filesystem;
namespace ui = platform::ui;
using platform::bytes::Bytes;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}
// ru_maxrss is in kilobytes on Linux and is the high-water mark of the whole process. It never
// falls again, so two loads measured in one process would hide the smaller peak.
long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Streams a 16-byte head and then one slot per frame, so the file never stands in memory as a
// whole. Every slot carries the same datagram; only the last time field differs.
void writeCaptureFile(const stdfs::path& file, std::uint32_t frames) {
    std::ofstream out(file, std::ios::binary);
    const Bytes frame = golden::udpDatagram();
    Bytes head = {6, 'T', 'o', 'p', 'a', 'x', 'a', 0, 0, 0, 128, 0};
    // The frame count goes out low byte first: 1,000,000 (0x0F4240) becomes 64, 66, 15, 0.
    for (int i = 0; i < 4; ++i)
        head.push_back(static_cast<std::uint8_t>(frames >> (8 * i)));
    out.write(reinterpret_cast<const char*>(head.data()), long(head.size()));
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The remainder keeps the last field between 0 and 999, which fits the int16_t however
        // large i grows.
        const Bytes slot = qevano::MakeSlot(frame, 128, {10, 0, 0, static_cast<std::int16_t>(i % 1000)});
        // A slot takes 32 bytes plus at most 96 of the frame, so 128 at the most; a 60-byte frame
        // would take 92.
        out.write(reinterpret_cast<const char*>(slot.data()),
                  long(32 + std::min<std::size_t>(frame.size(), 96)));
    }
}

// The target must be a fresh folder: copy_file throws if qevdll.so is already there, and a missing
// source throws too.
void programFolder(const stdfs::path& dir) {
    const stdfs::path suite = SUITE_DIR;
    stdfs::copy(suite / "Language", dir / "Language", stdfs::copy_options::recursive);
    stdfs::copy(suite / "icon", dir / "icon", stdfs::copy_options::recursive);
    stdfs::copy_file(suite / "qevdll.so", dir / "qevdll.so");
}

} // namespace

int main(int argc, char** argv) {
    // atol gives 0 for text that is no number, so "abc", 0 and -5 all become one frame.
    const long replayFrames = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200000;
    const auto openFrames = static_cast<std::uint32_t>(argc > 2 ? std::max(1L, std::atol(argv[2])) : 1000000);
    platform::fs::TempDir dir("qevano-bench");
    programFolder(dir.path());
    const stdfs::path capture = dir.path() / "million.cap";
    writeCaptureFile(capture, openFrames);

    // 1. Open of a million frames.
    const bool loaded = InChild([&] {
        qevano::TQevParameter params;
        qevano::TAnzeigeFilter filter;
        qevano::TAufzeichnung engine(params, filter, dir.path());
        qevano::FrameList list;
        // The clock starts once the engine and the list exist, so their construction is not
        // counted.
        const auto t0 = Clock::now();
        const int status = engine.LoadCapture(capture, list, {});
        std::printf("open engine alone: %.3f s, status %d, %zu lines, peak %ld KB\n", seconds(t0), status,
                    list.lines().size(), peakKb());
        return status == 0 && list.lines().size() == openFrames;
    });
    const bool opened = InChild([&] {
        // Qt refers to argc and argv for as long as its application object lives, hence the
        // statics.
        static int qargc = 1;
        static char arg0[] = "qevano_bench";
        static char* qargv[] = {arg0, nullptr};
        ui::qt::Renderer renderer(qargc, qargv);
        auto boxes = ui::setMessageBoxService(std::make_unique<ui::ScriptedMessageBoxes>());
        auto files = std::make_unique<ui::ScriptedFileDialogs>();
        // The answer is queued ahead of the click that opens the capture, as nobody is there to
        // choose a file.
        files->answer(capture.string());
        ui::application().setFileDialogs(std::move(files));
        RunMainBlock(dir.path().string());
        StartForm->Close();
        // Flushed before the clock starts, so that work left over from the start is not charged to
        // the open; the flush after the click is counted.
        renderer.flush();
        const auto t0 = Clock::now();
        MForm->MMenu_ProjektClick();
        renderer.flush();
        std::printf("open through the window until the list shows: %.3f s, %zu lines, %d rows, peak %ld KB\n",
                    seconds(t0), AnalyseForm->List.lines().size(), AnalyseForm->AnalyseGrid.RowCount(),
                    peakKb());
        // Read before DestroyForms, since the list belongs to the form.
        const bool shown = AnalyseForm->List.lines().size() == openFrames;
        DestroyForms();
        return shown;
    });
    // A failed open does not stop the replay; it only turns the exit code to 1 at the end.
    bool ok = loaded && opened;

    // 2. Replay through the capture window with the real clock.
    std::vector<Bytes> frames(static_cast<std::size_t>(replayFrames), golden::udpDatagram());
    const stdfs::path pcap = dir.path() / "replay.pcap";
    WritePcap(pcap, frames);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(dir.path() / "qevdll.ini") << "[Capture]\nReplayFile=" << pcap.string() << "\n";
    setenv("QEVDLL_INI", (dir.path() / "qevdll.ini").c_str(), 1);
    // FramesZyk is the 100 in the expected rate below; change both together.
    std::ofstream(dir.path() / "topaxa.ini")
        << "[QevParameter]\nFramesZyk=100\nFramegroesse=128\nPuffergroesse=100\n";
    static int qargc = 1;
    static char arg0[] = "qevano_bench";
    static char* qargv[] = {arg0, nullptr};
    ui::qt::Renderer renderer(qargc, qargv);
    auto boxes = ui::setMessageBoxService(std::make_unique<ui::ScriptedMessageBoxes>());
    RunMainBlock(dir.path().string());
    StartForm->Close();
    // At 25 ms 4,000 frames per second are expected, so 200,000 frames take about 50 s; at 10 ms
    // it is 10,000 and about 20 s.
    for (unsigned interval : {25u, 10u}) {
        AufzeichnungForm->TimerCapture.SetInterval(interval);
        AufzeichnungForm->BStartClick();
        const auto t0 = Clock::now();
        // Ends at the wanted count or when the engine stops by itself; the check after the
        // printout tells the two apart.
        while (AufzeichnungForm->Engine.Running() && AufzeichnungForm->Engine.Frames() < replayFrames)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double s = seconds(t0);
        const double rate = AufzeichnungForm->Engine.Frames() / s;
        const double expected = 100.0 * 1000.0 / interval;
        std::printf("replay at %u ms: %d frames in %.2f s = %.0f frames/s, expected %.0f, ratio %.3f\n",
                    interval, AufzeichnungForm->Engine.Frames(), s, rate, expected, rate / expected);
        ok = ok && AufzeichnungForm->Engine.Frames() >= replayFrames;
        // The same click that started the capture stops it, so it is sent only while the engine
        // still runs.
        if (AufzeichnungForm->Engine.Running()) AufzeichnungForm->BStartClick();
    }
    // The forms go while the renderer, a local of main, still exists.
    DestroyForms();
    if (!ok) std::fprintf(stderr, "a run did not take every frame\n");
    return ok ? 0 : 1;
}
