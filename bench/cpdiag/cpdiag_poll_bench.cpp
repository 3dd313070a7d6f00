// The overall status window polling every job of a CP that carries 200: the cpstation program started as
// a user starts it ("cpstation --jobs 200" on 127.0.0.1:7777), Topaxa's test window connected through the
// real Sorvi.so, the TCP button's list of 200 jobs, "Status" on, and then one poll-interval tick after
// another (poll request, 200 records stored, the grid written). The figure is the mean time of a tick over
// the 100 ms poll interval (wall and CPU), the share of the interval the window spends on a tick.
// Run by hand: build/bench/cpdiag_poll_bench [ticks].
#include "BenchSupport.h"
#include "TopaxaBench.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpTestForm.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"
#include "platform/net/testing/TestPort.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

namespace {

double CpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Starts the program and waits for its "listening" line; 0 when it does not come.
pid_t StartStation() {
    int out[2];
    if (::pipe(out) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const std::string program = std::string(SUITE_BINARY_DIR) + "/sim/cpstation";
        ::execl(program.c_str(), "cpstation", "--jobs", "200", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[128] = {};
    const bool up =
        f && std::fgets(line, sizeof line, f) && std::string(line).find("listening") != std::string::npos;
    if (f) std::fclose(f);
    if (!up) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return 0;
    }
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 200;
    // The online library speaks to port 7777 only: wait while a test of another build holds it.
    const auto held = platform::net::testing::HoldFixedPort(7777);
    platform::fs::TempDir program("cpdiag-bench-program"), work("cpdiag-bench-work");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Sorvi.so", program.path() / "Sorvi.so");
    const pid_t station = StartStation();
    if (!station) {
        std::fprintf(stderr, "cpstation does not listen (port 7777 taken?)\n");
        return 1;
    }

    ui::ScopedScriptedBoxes boxes;
    platform::clock::FakeClock clock;
    auto& app = ui::application();
    app.setClock(clock);
    auto* m = StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 1).modal;
    CPInitForm->Protokoll.UserSelect(1);
    CPInitForm->IpAdr.UserType("127.0.0.1");
    CPInitForm->BOK.Click();
    MForm->MMenu_Test_Cp.Click();
    auto& w = *CpTestForm;
    w.BConnectH1TCP.Click();

    int jobs = 0, rows = 0;
    std::vector<double> wall, cpu;
    m->script([&](ui::Form&) {
        auto& g = *CpGStatusForm;
        jobs = g.Jobs.count;
        g.BStatus.Click();
        for (int i = 0; i < ticks; ++i) {
            const auto start = BenchClock::now();
            const double cpuStart = CpuMs();
            clock.advance(static_cast<std::uint32_t>(OnlinePollInterval));
            app.ProcessTimers();
            wall.push_back(MsSince(start));
            cpu.push_back(CpuMs() - cpuStart);
            if (!g.Timer1.Enabled()) break;
        }
        for (int r = 1; r < g.GStatusGrid.RowCount(); ++r)
            if (!g.GStatusGrid.Cell(3, r).empty()) ++rows;
        g.BAbbruch.Click();
    });
    w.BTcpStatus.Click();
    w.BSchliessen.Click();
    ::kill(station, SIGTERM);
    ::waitpid(station, nullptr, 0);
    if (wall.size() != static_cast<std::size_t>(ticks) || jobs != 200 || rows != 200) {
        std::fprintf(stderr, "polling stopped: %zu ticks, %d jobs, %d rows\n", wall.size(), jobs, rows);
        return 1;
    }
    double meanWall = 0, meanCpu = 0;
    for (std::size_t i = 0; i < wall.size(); ++i) {
        meanWall += wall[i];
        meanCpu += cpu[i];
    }
    meanWall /= static_cast<double>(wall.size());
    meanCpu /= static_cast<double>(cpu.size());
    std::printf("%d jobs polled %d times at %d ms: tick mean %.3f ms (median %.3f ms), CPU %.3f ms; "
                "share of the interval %.4f (CPU %.4f), goal <= 0.2\n",
                jobs, ticks, OnlinePollInterval, meanWall, Median(wall), meanCpu,
                meanWall / OnlinePollInterval, meanCpu / OnlinePollInterval);
    return 0;
}
