// A DP master image of about 30 KB down to the simulated DP master and up again, through Topaxa's Profibus
// transfer window (a file chosen in the dialog, the 1 ms timer ticked as fast as it runs) and through bare
// calls of Dalvo.so; each figure the median of several rounds. Beside the time: the ticks the window
// needs, against the goal of one 230-byte segment per 1 ms tick (with a real 1 ms timer a tick is 1 ms).
// Run by hand: build/bench/profi_transfer_bench [rounds].
#include "BenchSupport.h"
#include "TopaxaBench.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/profibus/ProfiDPTrans.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "libs/dpmaster/include/Dalvo.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "protocol/dplink/DpLink.h"
#include "sim/dpsim/DpSim.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

namespace {

constexpr std::size_t ImageBytes = 30000;

// Records 0 and 1 of a DP master image (marks, kinds, record 0's length, master address 2, baud-rate code
// 6), then bytes that count up to the image's size.
std::vector<std::uint8_t> Image(std::size_t size) {
    std::vector<std::uint8_t> f(size);
    for (std::size_t i = 0; i < size; ++i)
        f[i] = static_cast<std::uint8_t>(i * 7 + 1);
    f[0] = f[1] = 0x70;
    f[6] = 0;
    f[10] = 4242 & 0xFF, f[11] = 4242 >> 8;
    f[4242] = f[4243] = 0x70;
    f[4248] = 1;
    f[37] = f[4279] = f[4312] = 2;
    f[4313] = 6;
    return f;
}

void Write(const stdfs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    platform::fs::TempDir program("profitrans-bench-program"), work("profitrans-bench-work"),
        runtime("profitrans-bench-runtime");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    for (auto lib : {"Dalvo.so", "Lutrix.so"})
        if (!platform::fs::copyFile(stdfs::path(SUITE_DIR) / lib, program.path() / lib)) return 1;
    const auto image = Image(ImageBytes);
    Write(program.path() / "Trans6.2bf", Image(5534));
    Write(work.path() / "down.2bf", image);
    const std::size_t segments = (ImageBytes + DALVO_SEGMENT_BYTES - 1) / DALVO_SEGMENT_BYTES;

    dpsim::DpSim master(platform::ipc::devicePath(dplink::kDeviceName));
    if (!master.start()) {
        std::fprintf(stderr, "the simulated DP master cannot serve\n");
        return 1;
    }

    // Topaxa with a Profibus project and its transfer window, the timer on a clock of the bench's own.
    platform::clock::FakeClock clock;
    ui::ScopedScriptedBoxes boxes;
    auto& app = ui::application();
    app.setClock(clock);
    auto* d = StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 2).files;
    MForm->MMenu_Transfer_Cp.Click();
    auto& w = *ProfiDPTransForm;
    w.ProfiDPLokaleAdr.SetText("120");
    w.ProfiDPRemoteAdr.SetText("2");
    w.Baudrate.SetText("1500");
    auto tickUntil = [&](ui::Edit& field, const std::string& text) {
        long ticks = 0;
        while (field.Text() != text && ticks < 1000000) {
            clock.advance(1);
            app.ProcessTimers();
            ++ticks;
        }
        return field.Text() == text ? ticks : -1;
    };
    const std::string down = LoadMessage(613) + " " + std::to_string(ImageBytes) + " Bytes",
                      up = LoadMessage(612) + " " + std::to_string(ImageBytes) + " Bytes";

    auto dalvo = platform::dynlib::Library::load(program.path(), "Dalvo.dll");
    auto open = dalvo.bind<open_master_class2_type>("open_master_class2");
    auto execute = dalvo.bind<execute_master_class2_type>("execute_master_class2");
    auto close = dalvo.bind<close_master_class2_type>("close_master_class2");
    if (!open || !execute || !close) return 1;

    // Whole rounds (connects, files and transfers), and the transfers alone (the ticks, the calls).
    std::vector<double> bare, through, bareMoving, throughMoving;
    long downTicks = 0, upTicks = 0, bareDownCalls = 0, bareUpCalls = 0;
    const auto back = work.path() / "up.2bf";
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        w.BConnect.Click();
        d->answer((work.path() / "down.2bf").string());
        w.BDownload.Click();
        auto moving = Clock::now();
        downTicks = tickUntil(w.Data, down);
        double movingMs = MsSince(moving);
        w.BConnect.Click();
        // Every round uploads into a new file, as the first does (the save dialog would ask before it
        // replaced the last round's).
        stdfs::remove(back);
        d->answer(back.string());
        w.BUpload.Click();
        moving = Clock::now();
        upTicks = tickUntil(w.Data, up);
        movingMs += MsSince(moving);
        through.push_back(MsSince(start));
        throughMoving.push_back(movingMs);
        if (downTicks < 0 || upTicks < 0) {
            std::fprintf(stderr, "the window says: %s\n", w.Data.Text().c_str());
            return 1;
        }

        start = Clock::now();
        std::vector<std::uint8_t> buffer = image;
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        if (open((program.path() / "Trans6.2bf").c_str()) != 0) return 1;
        bareDownCalls = 0;
        moving = Clock::now();
        // The service goes until the library takes it (idle until the master confirmed its start).
        std::uint8_t s = DalvoIdle;
        while (s != 0 && s != 4 && bareDownCalls < 1000000) {
            s = execute(s == DalvoIdle ? 8 : 0, 2, DALVO_DOWNLOAD_MARKER, buffer.data(), &length, nullptr);
            ++bareDownCalls;
        }
        movingMs = MsSince(moving);
        close();
        if (open((program.path() / "Trans6.2bf").c_str()) != 0) return 1;
        std::vector<std::uint8_t> received(TProfiDPTransForm::UploadCapacity);
        length = TProfiDPTransForm::UploadCapacity;
        bareUpCalls = 0;
        moving = Clock::now();
        s = DalvoIdle;
        while (s != 0 && s != 4 && bareUpCalls < 1000000) {
            s = execute(s == DalvoIdle ? 9 : 0, 2, 0, received.data(), &length, nullptr);
            ++bareUpCalls;
        }
        movingMs += MsSince(moving);
        close();
        bare.push_back(MsSince(start));
        bareMoving.push_back(movingMs);
        if (s != 0 || length != image.size() || !std::equal(image.begin(), image.end(), received.begin())) {
            std::fprintf(stderr, "bare Dalvo: status %u, %u bytes up\n", s, length);
            return 1;
        }
    }
    const double b = Median(bare), t = Median(through);
    std::printf("%zu-byte image (%zu segments of %d bytes) down and up, median of %d rounds:\n", ImageBytes,
                segments, DALVO_SEGMENT_BYTES, rounds);
    const double bm = Median(bareMoving), tm = Median(throughMoving);
    std::printf(
        "  bare Dalvo: %.2f ms with the opens, the transfers alone %.2f ms (%ld calls down, %ld up)\n", b, bm,
        bareDownCalls, bareUpCalls);
    std::printf(
        "  transfer window, ticks as fast as they run: %.2f ms with connects and files (ratio %.2f), the "
        "ticks alone %.2f ms (ratio %.2f)\n",
        t, t / b, tm, tm / bm);
    std::printf("  ticks: %ld down, %ld up; at one 1 ms tick each %ld ms and %ld ms, against the goal of one "
                "segment per tick %zu ms (ratio %.2f)\n",
                downTicks, upTicks, downTicks, upTicks, segments, static_cast<double>(downTicks) / segments);
    w.Close();
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    app.setClock(platform::clock::systemClock());
    master.stop();
    return 0;
}
