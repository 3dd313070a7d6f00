// nimbo_bench [connections] [seconds] [period ms] [write %]
//
// Runs `connections` polling connections of the item library against simulated PLCs (64 connections to
// a simulator, as many simulators as that needs, so that no connection waits for a place), one item of
// 8 data words to read and one item to write per connection, and calls the item entry points in a loop
// on the caller's thread (as the variable table program does per tick). `write %` of the calls are
// writes (10 unless given): each connection's write item is a word on odd connections and a bit on even
// ones (a bit goes out merged into the word its block fetch brought), written anew once the library
// reports the last write of it acknowledged, so that each connection has at most one write on its way.
// Reports the reads per second, the new values per second (reads whose update counter moved), the
// writes per second asked and acknowledged, and the fetches and writes per second that reached the
// simulators; beside them, the round trips per second of a bare fetch loop and of a bare write loop over
// one socket against one simulator.
#include "libs/itemio/NimboLibrary.h"
#include "libs/itemio/include/Nimbo.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "protocol/s5/S5FetchWriteHeader.h"
#include "sim/S5PlcSim.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

namespace {

// The connections one simulated PLC takes at a time.
constexpr int kConnectionsPerPlc = 64;

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Round trips of one request over one socket for `seconds`: a fetch of 8 data words, or a write of one.
std::uint64_t bareLoop(std::uint16_t port, bool write, double seconds) {
    platform::net::TcpSocket s;
    if (s.connect({0x7F000001, port}, 2000) != 0) return 0;
    auto head = dataserver::BuildS5Request(
        write ? dataserver::S5FetchWriteHeader{dataserver::OpWrite, 1, 10, 9, 1, 0}
              : dataserver::S5FetchWriteHeader{dataserver::OpFetch, 1, 10, 0, 8, 0});
    std::vector<std::uint8_t> req(head.begin(), head.end());
    if (write) req.insert(req.end(), {0x12, 0x34});
    std::vector<std::uint8_t> reply(write ? 16 : 16 + 16);
    std::uint64_t n = 0;
    auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (SteadyClock::now() < until) {
        if (s.sendAll(req, 2000) != 0 || s.recvExact(reply, 2000) != 0) break;
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const int connections = argc > 1 ? std::atoi(argv[1]) : 100;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    const int period = argc > 3 ? std::atoi(argv[3]) : 10;
    const int writeShare = argc > 4 ? std::atoi(argv[4]) : 10;
    if (connections < 1 || seconds <= 0 || period < 0 || writeShare < 0 || writeShare > 100) {
        std::fprintf(stderr, "usage: nimbo_bench [connections] [seconds] [period ms] [write %%]\n");
        return 1;
    }
    // Connection c goes to simulator c / 64; the writes that reach them are counted as they come.
    std::atomic<std::uint64_t> plcWrites{0};
    std::vector<std::unique_ptr<sim::S5PlcSim>> plcs;
    for (int i = 0; i < (connections + kConnectionsPerPlc - 1) / kConnectionsPerPlc; ++i) {
        plcs.push_back(std::make_unique<sim::S5PlcSim>());
        plcs.back()->setWriteObserver([&](std::uint8_t, std::uint8_t, std::uint32_t, auto) { ++plcWrites; });
        if (plcs.back()->start() != 0) return 1;
    }
    platform::fs::TempDir dir;
    nimbo::LibraryOptions o;
    o.folder = dir.path();
    o.startCpServer = false;
    o.exitWaitMs = 0;
    nimbo::Library lib(o);

    struct Point {
        std::uint32_t dev, item, written;
        bool bit; // the written item is a bit
        std::int32_t last = -1;
        std::uint8_t value = 0; // of the last write
    };
    std::vector<Point> points;
    for (int c = 0; c < connections; ++c) {
        const std::uint16_t port = plcs[static_cast<std::size_t>(c / kConnectionsPerPlc)]->port();
        std::vector<std::uint8_t> vc(NIMBO_VC_SIZE, 0);
        std::string name = "C" + std::to_string(c);
        put32(vc, NIMBO_VC_ID, c + 1);
        std::memcpy(vc.data() + NIMBO_VC_NAME, name.data(), name.size());
        put32(vc, NIMBO_VC_PERIOD, period);
        vc[NIMBO_VC_MODE] = 'A';
        put32(vc, NIMBO_VC_ADDRFORM, 1);
        vc[NIMBO_VC_PORT] = static_cast<std::uint8_t>(port);
        vc[NIMBO_VC_PORT + 1] = static_cast<std::uint8_t>(port >> 8);
        const std::uint8_t lo[4] = {127, 0, 0, 1};
        std::memcpy(vc.data() + NIMBO_VC_ADDRESS, lo, 4);
        if (lib.NewVC(vc.data()) != 0) return 2;
        std::uint32_t dev = lib.NewLogDev(name.c_str());
        auto newItem = [&](const std::string& address) {
            std::vector<std::uint8_t> def(NIMBO_ITEM_SIZE, 0);
            std::strcpy(reinterpret_cast<char*>(def.data() + NIMBO_ITEM_ADDRESS), address.c_str());
            return lib.NewItem(dev, def.data());
        };
        const std::string db = "DB" + std::to_string(10 + c % 200);
        std::uint32_t item = newItem(db + "DW0");
        std::uint32_t written = newItem(c % 2 ? db + "DW9" : db + "D9.3");
        if (!dev || !item || !written) return 3;
        points.push_back({dev, item, written, c % 2 == 0});
    }
    // Let every connection fetch once before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto& plc : plcs)
        plc->clearReceived();
    plcWrites = 0;
    std::uint64_t reads = 0, fresh = 0, writes = 0, acknowledged = 0, calls = 0;
    std::vector<std::uint8_t> buf(16 + 2);
    auto start = SteadyClock::now();
    auto until = start + std::chrono::duration<double>(seconds);
    while (SteadyClock::now() < until) {
        for (auto& p : points) {
            // Every so many calls a write, when the connection's last one was acknowledged.
            if (writeShare && ++calls * static_cast<std::uint64_t>(writeShare) % 100 <
                                  static_cast<std::uint64_t>(writeShare)) {
                std::int32_t state = NimboWriteNone;
                lib.WriteState(p.dev, p.written, &state, nullptr);
                if (state != NimboWriteWaiting) {
                    acknowledged += state == NimboWriteDone;
                    ++p.value;
                    std::uint8_t value[2] = {static_cast<std::uint8_t>(p.bit ? p.value & 1 : 0), p.value};
                    if (lib.WriteItem(p.dev, p.written, value, 2) == 0) ++writes;
                    continue;
                }
            }
            std::int32_t count = 2, update = 0;
            if (lib.ReadItem(p.dev, p.item, buf.data(), &count, &update) == 0) {
                ++reads;
                if (update != p.last) ++fresh, p.last = update;
            }
        }
    }
    double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::size_t fetches = 0;
    for (auto& plc : plcs)
        for (auto& t : plc->received())
            fetches += t.header[5] == dataserver::OpFetch;
    const std::uint64_t written = plcWrites;
    lib.Exit();
    std::uint64_t bareFetches = bareLoop(plcs.front()->port(), false, seconds);
    std::uint64_t bareWrites = bareLoop(plcs.front()->port(), true, seconds);
    std::printf("connections %d on %zu simulated PLCs, period %d ms, %d %% writes, %.1f s\n", connections,
                plcs.size(), period, writeShare, took);
    std::printf("IPQXReadItem calls/s   %.0f\n", static_cast<double>(reads) / took);
    std::printf("new values/s           %.0f\n", static_cast<double>(fresh) / took);
    std::printf("IPQXWriteItem calls/s  %.0f, acknowledged/s %.0f\n", static_cast<double>(writes) / took,
                static_cast<double>(acknowledged) / took);
    std::printf("fetches/s at the PLCs  %.0f\n", static_cast<double>(fetches) / took);
    std::printf("writes/s at the PLCs   %.0f\n", static_cast<double>(written) / took);
    std::printf("bare fetch loop/s      %.0f (one socket)\n", static_cast<double>(bareFetches) / seconds);
    std::printf("bare write loop/s      %.0f (one socket)\n", static_cast<double>(bareWrites) / seconds);
    return 0;
}
