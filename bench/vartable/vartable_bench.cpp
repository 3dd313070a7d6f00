// vartable_bench [seconds] [change period ms]
//
// Velmo as it starts (the real Nimbo.so and wenlo.so loaded by name from a copy of the program folder),
// eight variable tables of 64 data words each (table n reads DBn DW0 to DW63 in KH), connected through
// Nimbo to the simulated PLC on 127.0.0.1:7778 and started; a thread of the PLC changes every word of
// every data block each change period, so Nimbo's change-driven blocks keep arriving. The tables' read
// ticks run every 100 ms on this thread, as the table timers would run them. Reports the share of each
// 100 ms interval spent in the eight ticks (median and worst; the limit is 0.1), the values read per
// second and the changed values shown per second.
#include "BenchSupport.h"

#include "platform/fs/fs.h"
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
    // No port: Nimbo's CP request server stays closed (Nimbo says so on standard error), so the bench
    // takes no fixed port from other programs.
    ::setenv("NIMBO_CPSERVER_PORT", "0", 1);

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

    std::vector<double> shares;
    std::int64_t changesBefore = 0;
    for (TSSVForm* t : tables)
        changesBefore += t->ChangeCounter;
    const auto begin = BenchClock::now();
    auto next = begin;
    while (MsSince(begin) < seconds * 1000) {
        next += std::chrono::milliseconds(IntervalMs);
        const auto tick = BenchClock::now();
        for (TSSVForm* t : tables)
            t->ReadItemTimer();
        shares.push_back(MsSince(tick) / IntervalMs);
        std::this_thread::sleep_until(next);
    }
    const double elapsed = MsSince(begin) / 1000;
    running = false;
    changer.join();
    std::int64_t changes = -changesBefore;
    for (TSSVForm* t : tables)
        changes += t->ChangeCounter;
    const double reads = static_cast<double>(shares.size()) * Tables * Rows / elapsed;
    std::printf("vartable_bench: %d tables x %d rows, %d ms interval, PLC changes every %d ms, %.1f s\n",
                Tables, Rows, IntervalMs, changeMs, elapsed);
    std::printf("  share of the interval in the ticks: median %.4f, worst %.4f (limit 0.1)\n", Median(shares),
                *std::max_element(shares.begin(), shares.end()));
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
