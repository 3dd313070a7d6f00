// nimbo_bench [connections] [seconds] [period ms]
//
// Runs `connections` polling connections of the item library against the simulated PLC, one item of 8
// data words per connection, and reads every item through IPQXReadItem in a loop on the caller's thread
// (as the variable table program does per tick). Reports the reads per second, the new values per second
// (reads whose update counter moved) and the fetches per second that reached the simulator; beside them,
// the round trips per second of a bare fetch loop over one socket against the same simulator.
#include "libs/itemio/NimboLibrary.h"
#include "libs/itemio/include/Nimbo.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "protocol/s5/S5FetchWriteHeader.h"
#include "sim/S5PlcSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

std::uint64_t bareFetchLoop(std::uint16_t port, double seconds) {
    platform::net::TcpSocket s;
    if (s.connect({0x7F000001, port}, 2000) != 0) return 0;
    auto req = dataserver::BuildS5Request({dataserver::OpFetch, 1, 10, 0, 8, 0});
    std::vector<std::uint8_t> reply(16 + 16);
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
    sim::S5PlcSim plc;
    if (plc.start() != 0) return 1;
    platform::fs::TempDir dir;
    nimbo::LibraryOptions o;
    o.folder = dir.path();
    o.startCpServer = false;
    o.exitWaitMs = 0;
    nimbo::Library lib(o);

    struct Point {
        std::uint32_t dev, item;
        std::int32_t last = -1;
    };
    std::vector<Point> points;
    for (int c = 0; c < connections; ++c) {
        std::vector<std::uint8_t> vc(NIMBO_VC_SIZE, 0);
        std::string name = "C" + std::to_string(c);
        put32(vc, NIMBO_VC_ID, c + 1);
        std::memcpy(vc.data() + NIMBO_VC_NAME, name.data(), name.size());
        put32(vc, NIMBO_VC_PERIOD, period);
        vc[NIMBO_VC_MODE] = 'A';
        put32(vc, NIMBO_VC_ADDRFORM, 1);
        vc[NIMBO_VC_PORT] = static_cast<std::uint8_t>(plc.port());
        vc[NIMBO_VC_PORT + 1] = static_cast<std::uint8_t>(plc.port() >> 8);
        const std::uint8_t lo[4] = {127, 0, 0, 1};
        std::memcpy(vc.data() + NIMBO_VC_ADDRESS, lo, 4);
        if (lib.NewVC(vc.data()) != 0) return 2;
        std::uint32_t dev = lib.NewLogDev(name.c_str());
        std::vector<std::uint8_t> def(NIMBO_ITEM_SIZE, 0);
        std::string address = "DB" + std::to_string(10 + c % 200) + "DW0";
        std::strcpy(reinterpret_cast<char*>(def.data() + NIMBO_ITEM_ADDRESS), address.c_str());
        std::uint32_t item = lib.NewItem(dev, def.data());
        if (!dev || !item) return 3;
        points.push_back({dev, item});
    }
    // Let every connection fetch once before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    plc.clearReceived();
    std::uint64_t reads = 0, fresh = 0;
    std::vector<std::uint8_t> buf(16 + 2);
    auto start = SteadyClock::now();
    auto until = start + std::chrono::duration<double>(seconds);
    while (SteadyClock::now() < until) {
        for (auto& p : points) {
            std::int32_t count = 2, update = 0;
            if (lib.ReadItem(p.dev, p.item, buf.data(), &count, &update) == 0) {
                ++reads;
                if (update != p.last) ++fresh, p.last = update;
            }
        }
    }
    double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::size_t fetches = plc.received().size();
    lib.Exit();
    std::uint64_t bare = bareFetchLoop(plc.port(), seconds);
    std::printf("connections %d, period %d ms, %.1f s\n", connections, period, took);
    std::printf("IPQXReadItem calls/s  %.0f\n", reads / took);
    std::printf("new values/s          %.0f\n", fresh / took);
    std::printf("fetches/s at the PLC  %.0f\n", fetches / took);
    std::printf("bare fetch loop/s     %.0f (one socket)\n", bare / seconds);
    return 0;
}
