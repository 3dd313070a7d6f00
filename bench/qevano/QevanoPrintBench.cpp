// Qevano's symbolic display and printing, with the real clock, run by hand:
//   build/bench/qevano_print_bench [frames]
// 1. Open of a capture file of 1,000,000 frames (or `frames`) and every address cell of the frame list read
// as the
//    grid shows it, with the symbolic display off and on (499 MAC and 499 IP names in the books); goal:
//    on at most 1.5 x off. Each run in a process of its own.
// 2. A detail print of 500 frames (the golden frames in turn) through the print-range dialog's routine
//    and the report written to a PDF file; goal: within 10 s.
#include "BenchSupport.h"
#include "GoldenFrames.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDoku.h"
#include "common/MStart.h"
#include "platform/fs/fs.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <chrono>
#include <cstdio>
#include <fstream>

namespace stdfs = std::filesystem;
namespace ui = platform::ui;
namespace rep = platform::report;
using platform::bytes::Bytes;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A capture file of `count` slots of 128 bytes cycling through `frames`.
void writeCaptureFile(const stdfs::path& file, std::uint32_t count, const std::vector<Bytes>& frames) {
    std::ofstream out(file, std::ios::binary);
    // These twelve bytes and the four of the count below make a head of 16 bytes ahead of the
    // first slot.
    Bytes head = {6, 'T', 'o', 'p', 'a', 'x', 'a', 0, 0, 0, 128, 0};
    // The count goes out lowest byte first whatever the machine's own order: 1,000,000 is
    // 0x000F4240 and becomes 40 42 0F 00.
    for (int i = 0; i < 4; ++i)
        head.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    out.write(reinterpret_cast<const char*>(head.data()), long(head.size()));
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes& frame = frames[i % frames.size()];
        const Bytes slot = qevano::MakeSlot(frame, 128, {10, 0, 0, static_cast<std::int16_t>(i % 1000)});
        // The length written is 32 plus up to 96 bytes of the frame, so a frame of 200 bytes gives
        // 128. The bytes come straight from the slot's memory, so MakeSlot must return at least
        // that many.
        out.write(reinterpret_cast<const char*>(slot.data()),
                  long(32 + std::min<std::size_t>(frame.size(), 96)));
    }
}

// Done once, before any child starts; all runs share the copies. The calls take no error code, so
// a missing source throws, and so does copy_file if the target is already there.
void programFolder(const stdfs::path& dir) {
    const stdfs::path suite = SUITE_DIR;
    stdfs::copy(suite / "Language", dir / "Language", stdfs::copy_options::recursive);
    stdfs::copy(suite / "icon", dir / "icon", stdfs::copy_options::recursive);
    stdfs::copy_file(suite / "qevdll.so", dir / "qevdll.so");
}

// The books: 499 MAC names (the golden stations among them) and 499 IP names.
std::string books(bool on) {
    std::string s = "[AdressManager]\nSymAnzeige=" + std::string(on ? "1" : "0") + "\nMacAdressCount=499\n";
    for (int i = 0; i < 499; ++i) {
        char mac[13];
        std::snprintf(mac, sizeof mac, "%s", i == 0 ? "080006010203" : i == 1 ? "0800060A0B0C" : "");
        // Five hex digits fill the seven fixed ones up to twelve: 2 gives 080006100002, 498 gives
        // 0800061001F2. The seventh digit is 1 here and 0 in the two golden stations, so no
        // address comes twice.
        if (i > 1) std::snprintf(mac, sizeof mac, "0800061%05X", i);
        s += "MacAbsAdress" + std::to_string(i) + "=" + mac + "\nMacSymAdress" + std::to_string(i) +
             "=Station " + std::to_string(i) + "\n";
    }
    s += "IpAdressCount=499\n";
    for (int i = 0; i < 499; ++i)
        s += "IpAbsAdress" + std::to_string(i) + "=192.168." + std::to_string(i / 250) + "." +
             std::to_string(i % 250) + "\nIpSymAdress" + std::to_string(i) + "=Rechner " + std::to_string(i) +
             "\n";
    return s;
}

// Runs f against a started program and takes it down again. The folder and its ini must be in
// place before the call, since RunMainBlock starts on them. The renderer is declared first and so
// destroyed last, after DestroyForms.
template <class F> void withProgram(const stdfs::path& dir, F&& f) {
    // Qt's application classes keep references to the argument count and vector, so both are
    // static and outlive the renderer.
    static int qargc = 1;
    static char arg0[] = "qevano_print_bench";
    static char* qargv[] = {arg0, nullptr};
    ui::qt::Renderer renderer(qargc, qargv);
    auto boxes = ui::setMessageBoxService(std::make_unique<ui::ScriptedMessageBoxes>());
    RunMainBlock(dir.string());
    StartForm->Close();
    renderer.flush();
    f(renderer);
    DestroyForms();
}

} // namespace

int main(int argc, char** argv) {
    const auto frames = static_cast<std::uint32_t>(argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000);
    platform::fs::TempDir dir("qevano-print-bench");
    programFolder(dir.path());
    const std::vector<Bytes> mixed = {golden::h1DataWithS5Write(), golden::tcpWithS5(), golden::arpReply(),
                                      golden::udpDatagram()};
    const stdfs::path million = dir.path() / "million.cap";
    writeCaptureFile(million, frames, mixed);

    // 1. Symbolic display off and on.
    double times[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        // The unnamed stream is closed at the end of this statement, so the whole ini is written
        // before the child starts.
        std::ofstream(dir.path() / "topaxa.ini") << books(on == 1);
        // The child has its own memory, so its time comes back through this file; InChild itself
        // passes on only the lambda's yes or no.
        const stdfs::path result = dir.path() / "time.txt";
        const bool shown = InChild([&] {
            int lines = 0;
            withProgram(dir.path(), [&](ui::qt::Renderer& renderer) {
                auto files = std::make_unique<ui::ScriptedFileDialogs>();
                files->answer(million.string());
                ui::application().setFileDialogs(std::move(files));
                // The clock starts before the click and stops after the last cell, so opening,
                // drawing and reading count, but the program's start and the printf below don't.
                const auto t0 = Clock::now();
                MForm->MMenu_ProjektClick();
                renderer.flush();
                std::size_t chars = 0;
                const int rows = AnalyseForm->AnalyseGrid.RowCount();
                for (int r = 1; r < rows; ++r)
                    chars += AnalyseForm->AnalyseGrid.Cell(1, r).size() +
                             AnalyseForm->AnalyseGrid.Cell(2, r).size();
                const double s = seconds(t0);
                std::printf("display %s: open and every address cell of %d lines read: %.3f s (%zu chars, "
                            "first source %s)\n",
                            on ? "on " : "off", rows - 1, s, chars,
                            AnalyseForm->AnalyseGrid.Cell(1, 1).c_str());
                std::ofstream(result) << s;
                lines = rows - 1;
            });
            return lines == static_cast<int>(frames);
        });
        if (!shown) {
            std::fprintf(stderr, "the frame list did not show the %u frames\n", frames);
            return 1;
        }
        std::ifstream(result) >> times[on];
    }
    // The ratio is only printed; one above the goal doesn't change the exit status. With 2.0 s off
    // and 2.6 s on it shows 1.300.
    std::printf("symbolic display on / off: %.3f (goal <= 1.5)\n", times[1] / times[0]);

    // 2. A detail print of 500 frames to PDF.
    const stdfs::path five = dir.path() / "five.cap";
    std::vector<Bytes> golden;
    for (const auto& g : golden::all())
        golden.push_back(g.frame);
    writeCaptureFile(five, 500, golden);
    // Opening the stream truncates the ini, so the books left by the last run are gone before this
    // print.
    std::ofstream(dir.path() / "topaxa.ini") << "";
    const bool printed = InChild([&] {
        bool written = false;
        withProgram(dir.path(), [&](ui::qt::Renderer& renderer) {
            auto files = std::make_unique<ui::ScriptedFileDialogs>();
            files->answer(five.string());
            ui::application().setFileDialogs(std::move(files));
            MForm->MMenu_ProjektClick();
            renderer.flush();
            auto out = std::make_unique<rep::RecordingOutput>();
            // The raw pointer is taken before the move gives the output away. It must not be used
            // after setOutput(nullptr) below, so the recorded report is read before that.
            auto* recording = out.get();
            rep::setOutput(std::move(out));
            const auto t0 = Clock::now();
            PrintDetailRange(1, 500);
            const double table = seconds(t0);
            const stdfs::path pdf = dir.path() / "detail500.pdf";
            // The test for empty must come first, since back() on an empty list is undefined.
            // Without a recorded report no PDF is written and the benchmark ends with status 1.
            written = !recording->previewed.empty() && rep::qt::WritePdf(recording->previewed.back(), pdf);
            const double s = seconds(t0);
            std::printf(
                "detail print of %zu lines: table and layout %.3f s, with the PDF (%zu pages, %s) %.3f s "
                "(goal <= 10 s)\n",
                static_cast<std::size_t>(QevDataModule->Table.recordCount()), table,
                recording->previewed.empty() ? 0 : recording->previewed.back().pages.size(),
                written ? "written" : "NOT written", s);
            rep::setOutput(nullptr);
        });
        return written;
    });
    return printed ? 0 : 1;
}
