// vartable_bench [seconds] [change period ms]
//
// Velmo as it starts (the real Nimbo.so and wenlo.so loaded by name from a copy of the program folder),
// eight variable tables of 64 data words each (table n reads DBn DW0 to DW63 in KH), connected through
// Nimbo to the simulated PLC on 127.0.0.1:7778 and started; a thread of the PLC changes every word of
// every data block each change period, so Nimbo's change-driven blocks keep arriving. The tables' read
// ticks run every 100 ms on this thread, as the table timers would run them. Reports the share of each
// 100 ms interval spent in the eight ticks (median and worst; the limit is 0.1) with their time and
// processor time in ms, the values read per second and the changed values shown per second. A tick compares
// the rows with their items only when an operand or format changed since the last one; every other round
// of ticks is made to compare every row first, as each tick did before, and is reported beside.
#include "BenchSupport.h"

#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "protocol/s5/ItemAddress.h"
#include "sim/S5PlcSim.h"
#include "vartable/MDynForms.h"
#include "vartable/MForms.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace stdfs = std::filesystem;
namespace ui = platform::ui;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int changeMs = argc > 2 ? std::atoi(argv[2]) : 50;
    constexpr int Tables = 8, Rows = 64, IntervalMs = 100;

    platform::fs::TempDir dir("vartable_bench");
    const stdfs::path suite = SUITE_DIR;
    stdfs::copy(suite / "Language", dir.path() / "Language", stdfs::copy_options::recursive);
    stdfs::copy_file(suite / "wenlo.so", dir.path() / "wenlo.so");
    stdfs::copy_file(suite / "Nimbo.so", dir.path() / "Nimbo.so");
    stdfs::current_path(dir.path());
    // Nimbo's CP request server on a port the system picks, so that the bench takes no fixed port from
    // other programs.
    {
        platform::net::TcpListener probe;
        if (probe.listen({0x7F000001, 0}) != 0) {
            std::fprintf(stderr, "vartable_bench: no free port for Nimbo's CP request server\n");
            return 1;
        }
        ::setenv("NIMBO_CPSERVER_PORT", std::to_string(probe.port()).c_str(), 1);
    }

    // 7778 is the port every table connects to: held for this run alone on this computer, as the tests
    // that serve a PLC there hold it.
    const auto held = platform::net::testing::HoldFixedPort(7778);
    sim::S5PlcSim plc;
    for (int n = 1; n <= Tables; ++n)
        plc.setBytes(dataserver::AreaDB, static_cast<std::uint8_t>(n), 0,
                     std::vector<std::uint8_t>(2 * Rows, 0));
    if (int r = plc.start(7778); r != 0) {
        std::fprintf(stderr, "vartable_bench: port 7778 is held (error %d)\n", r);
        return 1;
    }
    ui::ScopedScriptedBoxes boxes;
    RunVelmo(dir.path().string(), "velmo", false);

    std::vector<TSSVForm*> tables;
    for (int n = 1; n <= Tables; ++n) {
        TSSVForm& t = *DynamicForms.Table(n);
        for (int r = 1; r <= Rows; ++r) {
            t.StatusVar.SetCell(1, r, "DB" + std::to_string(n) + "DW" + std::to_string(r - 1));
            t.StatusVar.SetCell(2, r, "KH");
        }
        t.IpAdresse.SetText("127.0.0.1");
        t.Connect.SetDown(true);
        t.ConnectClick();
        tables.push_back(&t);
    }
    // The watch of each table until it sees its connection.
    const auto connectBy = BenchClock::now() + std::chrono::seconds(10);
    for (TSSVForm* t : tables)
        while (!t->StatVar.Enabled() && BenchClock::now() < connectBy) {
            t->WatchConnectTimerTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    for (TSSVForm* t : tables) {
        if (!t->StatVar.Enabled()) {
            std::fprintf(stderr, "vartable_bench: a table did not connect\n");
            return 1;
        }
        t->StatVar.SetDown(true);
        t->StatVarClick();
        t->ReadItem.SetEnabled(false); // the ticks run below, timed
    }

    std::atomic<bool> running{true};
    std::thread changer([&] {
        std::uint16_t v = 0;
        while (running) {
            ++v;
            for (int n = 1; n <= Tables; ++n) {
                std::vector<std::uint8_t> words(2 * Rows);
                for (int r = 0; r < Rows; ++r) {
                    words[2 * r] = static_cast<std::uint8_t>(v >> 8);
                    words[2 * r + 1] = static_cast<std::uint8_t>(v + r);
                }
                plc.setBytes(dataserver::AreaDB, static_cast<std::uint8_t>(n), 0, words);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(changeMs));
        }
    });

    // The processor time of this thread: what the ticks cost, without the time the machine gives to others.
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    // Every other round of ticks first compares each row's operand and format with its item, as every tick
    // did before a tick learnt from the grid whether any changed (a cell set anew with its own text makes
    // the next tick compare): the two kinds, measured in turn under the same load, show what that costs.
    struct Ticks {
        std::vector<double> ms, cpuMs;
        void print(const char* what) const {
            if (ms.empty()) return;
            std::printf("  %s: median %.3f ms, worst %.3f ms; processor time median %.3f ms, worst %.3f ms\n",
                        what, Median(ms), *std::max_element(ms.begin(), ms.end()), Median(cpuMs),
                        *std::max_element(cpuMs.begin(), cpuMs.end()));
        }
    } asRun, comparing;
    bool compare = false;
    std::int64_t changesBefore = 0;
    for (TSSVForm* t : tables)
        changesBefore += t->ChangeCounter;
    const auto begin = BenchClock::now();
    auto next = begin;
    do { // one tick at least, however short the run
        next += std::chrono::milliseconds(IntervalMs);
        if (compare)
            for (TSSVForm* t : tables)
                t->StatusVar.SetCell(1, Rows, t->StatusVar.Cell(1, Rows));
        const auto tick = BenchClock::now();
        const double cpu = cpuMs();
        for (TSSVForm* t : tables)
            t->ReadItemTimer();
        Ticks& kind = compare ? comparing : asRun;
        kind.cpuMs.push_back(cpuMs() - cpu);
        kind.ms.push_back(MsSince(tick));
        compare = !compare;
        std::this_thread::sleep_until(next);
    } while (MsSince(begin) < seconds * 1000);
    const double elapsed = MsSince(begin) / 1000;
    running = false;
    changer.join();
    std::int64_t changes = -changesBefore;
    for (TSSVForm* t : tables)
        changes += t->ChangeCounter;
    const double reads = static_cast<double>(asRun.ms.size() + comparing.ms.size()) * Tables * Rows / elapsed;
    std::vector<double> shares;
    for (double ms : asRun.ms)
        shares.push_back(ms / IntervalMs);
    std::printf("vartable_bench: %d tables x %d rows, %d ms interval, PLC changes every %d ms, %.1f s\n",
                Tables, Rows, IntervalMs, changeMs, elapsed);
    std::printf("  share of the interval in the ticks: median %.4f, worst %.4f (limit 0.1)\n", Median(shares),
                *std::max_element(shares.begin(), shares.end()));
    asRun.print("eight ticks as they run");
    comparing.print("eight ticks comparing every row first");
    std::printf("  values read per second: %.0f; changed values shown per second: %.0f\n", reads,
                static_cast<double>(changes) / elapsed);
    for (TSSVForm* t : tables) {
        t->StatVar.SetDown(false);
        t->StatVarClick();
        t->Connect.SetDown(false);
        t->ConnectClick();
    }
    plc.stop();
    DestroyVelmo();
    std::printf("  boxes shown: %zu\n", (*boxes).shown.size());
    return 0;
}
