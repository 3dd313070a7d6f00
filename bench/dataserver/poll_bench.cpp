// dataserver_poll_bench [connections] [seconds] [items]
//
// Runs `connections` TCP connections of the data server, each polling `items` data words of its own data
// block from the simulated PLC, and reports the values per second that reach the framework and the CPU
// time the server side spent. Beside it stand the round trips per second of a bare fetch loop over one
// socket, and of one bare loop per connection, against the same simulator: the limit of this machine.
// The simulator runs in a child process so that the CPU figures are the server's own; one simulator takes
// 64 connections at a time, so the child runs as many as the connections need. The CPU figures
// compare one polling cycle with one bare round trip, and with a bare round trip that waits the polling
// period after itself as a cycle does: a thread that sleeps 10 ms pays a wake-up that a hot loop does not.
#include "dataserver/ConnRecord.h"
#include "dataserver/FrameworkCalls.h"
#include "dataserver/TcpChannel.h"
#include "platform/net/tcp.h"
#include "protocol/s5/S5FetchWriteHeader.h"
#include "sim/S5PlcSim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dataserver;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The connections one simulated PLC takes at a time.
constexpr int kConnectionsPerPlc = 64;

class CountingFramework : public FrameworkCalls {
public:
    int DbNewValueFromDevice(IdLogDev, HDb, PointType, const PointValue&, std::uint16_t) override {
        values.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    std::atomic<std::uint64_t> values{0};
};

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the calling thread.
double threadCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Fetches of `words` data words over one socket for `seconds`; returns the round trips (and adds the
// loop's CPU time to `cpu` when given).
std::uint64_t bareFetchLoop(std::uint16_t port, int db, int words, double seconds, double* cpu = nullptr,
                            int periodMs = 0) {
    double cpuStart = threadCpuSeconds();
    platform::net::TcpSocket s;
    if (s.connect({0x7F000001, port}, 2000) != 0) return 0;
    S5HeaderBytes req =
        BuildS5Request({OpFetch, 1, static_cast<std::uint8_t>(db), 0, static_cast<std::uint16_t>(words), 0});
    std::vector<std::uint8_t> reply(kS5HeaderSize + 2 * static_cast<std::size_t>(words));
    std::uint64_t n = 0;
    auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (SteadyClock::now() < until) {
        if (s.sendAll(req, 2000) != 0 || s.recvExact(reply, 2000) != 0) break;
        ++n;
        if (periodMs) s.readable(periodMs);
    }
    if (cpu) *cpu += threadCpuSeconds() - cpuStart;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    int connections = argc > 1 ? std::atoi(argv[1]) : 100;
    double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    int items = argc > 3 ? std::atoi(argv[3]) : 10;

    // The simulated PLCs in a child process: connection i (and bare loop i) goes to PLC i / 64, so that no
    // connection waits for a place and every one polls.
    const int plcs = std::max(1, (connections + kConnectionsPerPlc - 1) / kConnectionsPerPlc);
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        std::vector<std::unique_ptr<sim::S5PlcSim>> sims;
        for (int i = 0; i < plcs; ++i) {
            sims.push_back(std::make_unique<sim::S5PlcSim>());
            std::uint16_t port = sims.back()->start(0) == 0 ? sims.back()->port() : 0;
            [[maybe_unused]] auto w = ::write(ready[1], &port, sizeof port);
        }
        ::pause();
        ::_exit(0);
    }
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < plcs; ++i) {
        std::uint16_t port = 0;
        if (::read(ready[0], &port, sizeof port) != sizeof port || port == 0) {
            std::fprintf(stderr, "the simulated PLC did not start\n");
            ::kill(child, SIGTERM);
            return 1;
        }
        ports.push_back(port);
    }
    auto portOf = [&](int i) { return ports[static_cast<std::size_t>(i / kConnectionsPerPlc)]; };

    // The physical limit: bare fetch loops, one socket, then one per connection in parallel.
    double singleCpu = 0;
    std::uint64_t single = bareFetchLoop(ports.front(), 1, items, seconds, &singleCpu);
    std::atomic<std::uint64_t> parallel{0};
    std::mutex cpuLock; // guards parallelCpu
    double parallelCpu = 0;
    {
        std::vector<std::thread> loops;
        for (int i = 0; i < connections; ++i)
            loops.emplace_back([&, i] {
                double c = 0;
                parallel += bareFetchLoop(portOf(i), 1 + i % 255, items, seconds, &c);
                std::lock_guard l(cpuLock);
                parallelCpu += c;
            });
        for (auto& t : loops)
            t.join();
    }

    std::atomic<std::uint64_t> periodic{0};
    double periodicCpu = 0;
    {
        std::vector<std::thread> loops;
        for (int i = 0; i < connections; ++i)
            loops.emplace_back([&, i] {
                double c = 0;
                periodic += bareFetchLoop(portOf(i), 1 + i % 255, items, seconds, &c, 10);
                std::lock_guard l(cpuLock);
                periodicCpu += c;
            });
        for (auto& t : loops)
            t.join();
    }
    // The data server's connections, polling with the shortest period (10 ms).
    CountingFramework fw;
    std::vector<std::unique_ptr<LogicalDevice>> topics;
    double cpuBefore = 0;
    double elapsed = 0;
    std::uint64_t values = 0;
    {
        ConnContext ctx;
        ctx.framework = &fw;
        for (int i = 0; i < connections; ++i) {
            auto r = std::make_unique<ConnRecord>();
            r->setName("PLC" + std::to_string(i));
            r->role = 2;
            r->kind = KindFetch;
            r->remote = {0x7F000001, portOf(i)};
            ConnRecord& rec = ListInsert(ctx, std::move(r));
            auto topic = std::make_unique<LogicalDevice>();
            topic->conn = &rec;
            topic->idLogDev = static_cast<IdLogDev>(i + 1);
            rec.topics.push_back(topic.get());
            rec.flags |= ConnTopicOpen;
            for (int k = 0; k < items; ++k) {
                auto item = std::make_unique<S5Item>();
                std::string name = "DB" + std::to_string(1 + i % 255) + "DW" + std::to_string(k);
                ParseItemAddress(name, item->address);
                item->name = name;
                item->type = PtInteger;
                item->hDb = static_cast<HDb>(k + 1);
                item->flags = ItemExists | ItemActive;
                item->quality = QualityGood;
                if (rec.zugriffe.empty() || !MergeAccessBlock(*rec.zugriffe.front(), item->address))
                    rec.zugriffe.push_front(std::make_unique<S5Zugr>(MakeAccessBlock(item->address)));
                item->zugr = rec.zugriffe.front().get();
                ++item->zugr->m_nLinkedItems;
                rec.activeItems.push_back(item.get());
                topic->items.push_back(std::move(item));
            }
            for (auto& b : rec.zugriffe)
                AllocBlockBuffer(*b);
            topics.push_back(std::move(topic));
        }
        cpuBefore = cpuSeconds();
        auto start = SteadyClock::now();
        for (auto& rec : ctx.connections)
            StartConnectionThread(ctx, *rec, TcpConnectionThread);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        values = fw.values.load();
        elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        StopConnectionThreads(ctx);
    }
    double cpu = cpuSeconds() - cpuBefore;

    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);

    std::printf(
        "connections: %d on %d simulated PLCs, items per connection: %d (one block of %d data words), "
        "%.1f s each run\n",
        connections, plcs, items, items, seconds);
    std::printf("bare fetch loop, one socket:          %10.0f round trips/s\n",
                static_cast<double>(single) / seconds);
    std::printf("bare fetch loops, %3d sockets:         %10.0f round trips/s\n", connections,
                static_cast<double>(parallel.load()) / seconds);
    std::printf("data server, %3d polling connections: %10.0f values/s, %.0f polling cycles/s\n", connections,
                static_cast<double>(values) / elapsed, static_cast<double>(values) / items / elapsed);
    std::printf("data server CPU time: %.2f s in %.2f s (%.0f %% of one core), %.1f us per value\n", cpu,
                elapsed, 100.0 * cpu / elapsed, values ? 1e6 * cpu / static_cast<double>(values) : 0.0);
    std::printf("(the polling period is at least 10 ms, so one connection makes at most 100 cycles/s)\n");
    // The engine's goal: the CPU of one polling cycle within 3x of the CPU of one bare round trip.
    double perTrip = single ? 1e6 * singleCpu / static_cast<double>(single) : 0.0;
    double cycles = items ? static_cast<double>(values) / items : 0.0;
    double perCycle = cycles > 0 ? 1e6 * cpu / cycles : 0.0;
    double perParallelTrip = parallel ? 1e6 * parallelCpu / static_cast<double>(parallel.load()) : 0.0;
    std::printf("CPU per bare round trip: %.1f us on one socket, %.1f us on %d sockets at once\n", perTrip,
                perParallelTrip, connections);
    double perPeriodicTrip = periodic ? 1e6 * periodicCpu / static_cast<double>(periodic.load()) : 0.0;
    std::printf("CPU per bare round trip with a 10 ms wait after each, on %d sockets: %.1f us\n", connections,
                perPeriodicTrip);
    std::printf(
        "CPU per %d-value polling cycle: %.1f us (%.2fx the one-socket round trip, goal 3x; %.2fx the "
        "round trip with the same wait)\n",
        items, perCycle, perTrip > 0 ? perCycle / perTrip : 0.0,
        perPeriodicTrip > 0 ? perCycle / perPeriodicTrip : 0.0);
    return 0;
}
