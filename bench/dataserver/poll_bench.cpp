// dataserver_poll_bench [connections] [seconds] [items] [write %]
//
// Runs `connections` TCP connections of the data server, each polling `items` data words of its own data
// block from the simulated PLC, and reports the values per second that reach the framework and the CPU
// time the server side spent. Beside it stand the round trips per second of a bare fetch loop over one
// socket, and of one bare loop per connection, against the same simulator: the limit of this machine.
// The simulator runs in a child process so that the CPU figures are the server's own; one simulator takes
// 64 connections at a time, so the child runs as many as the connections need. The CPU figures
// compare one polling cycle with one bare round trip, and with a bare round trip that waits the polling
// period after itself as a cycle does: a thread that sleeps 10 ms pays a wake-up that a hot loop does not.
// Clients also write while the connections poll: every 10 ms `write %` of the connections (10 unless
// given) get a write, in turn a client's new value of a polled word and a bit that a client wrote and left
// before its word was ever read (kept by the connection, whose worker fetches that word first and writes
// the bit into it). Beside them stands a bare write loop over one socket.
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

// Fetches of `words` data words (or writes of them) over one socket for `seconds`; returns the round
// trips (and adds the loop's CPU time to `cpu` when given).
std::uint64_t bareFetchLoop(std::uint16_t port, int db, int words, double seconds, double* cpu = nullptr,
                            int periodMs = 0, bool write = false) {
    double cpuStart = threadCpuSeconds();
    platform::net::TcpSocket s;
    if (s.connect({0x7F000001, port}, 2000) != 0) return 0;
    const S5HeaderBytes head = BuildS5Request({write ? OpWrite : OpFetch, 1, static_cast<std::uint8_t>(db), 0,
                                               static_cast<std::uint16_t>(words), 0});
    std::vector<std::uint8_t> req(head.begin(), head.end());
    if (write) req.resize(req.size() + 2 * static_cast<std::size_t>(words), 0x5A);
    std::vector<std::uint8_t> reply(kS5HeaderSize + (write ? 0 : 2 * static_cast<std::size_t>(words)));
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

// A client's new value of an item, as the server takes it: its connection's worker sends it.
void clientWrite(ConnRecord& rec, S5Item& item, std::int32_t value) {
    {
        std::lock_guard pending(item.pendingMutex);
        item.pending.integer = value;
        item.writeAttempts = 0;
        item.flags.fetch_or(ItemWritePending);
    }
    rec.events.signal(ConnEvents::WriteRequest);
}

// A bit that a client wrote and left before its word was read: the connection keeps the write, and its
// worker fetches the word before it writes the bit into it.
void keptBitWrite(ConnContext& ctx, ConnRecord& rec, S5Item& bit, std::int32_t value) {
    std::lock_guard lock(rec.lock);
    {
        std::lock_guard pending(bit.pendingMutex);
        bit.pending.integer = value & 1;
    }
    HandOverWrite(ctx, rec, bit);
    rec.events.signal(ConnEvents::WriteRequest);
}

} // namespace

int main(int argc, char** argv) {
    int connections = argc > 1 ? std::atoi(argv[1]) : 100;
    double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    int items = argc > 3 ? std::atoi(argv[3]) : 10;
    int writeShare = argc > 4 ? std::atoi(argv[4]) : 10;
    if (connections < 1 || seconds <= 0 || items < 1 || writeShare < 0 || writeShare > 100) {
        std::fprintf(stderr, "usage: dataserver_poll_bench [connections] [seconds] [items] [write %%]\n");
        return 1;
    }

    // The simulated PLCs in a child process: connection i (and bare loop i) goes to PLC i / 64, so that no
    // connection waits for a place and every one polls.
    const int plcs = std::max(1, (connections + kConnectionsPerPlc - 1) / kConnectionsPerPlc);
    // The child answers each byte on `ask` with the writes its PLCs took since it last answered.
    int ready[2], ask[2];
    if (::pipe(ready) != 0 || ::pipe(ask) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        std::atomic<std::uint64_t> writes{0};
        std::vector<std::unique_ptr<sim::S5PlcSim>> sims;
        for (int i = 0; i < plcs; ++i) {
            sims.push_back(std::make_unique<sim::S5PlcSim>());
            sims.back()->setWriteObserver([&](std::uint8_t, std::uint8_t, std::uint32_t, auto) { ++writes; });
            std::uint16_t port = sims.back()->start(0) == 0 ? sims.back()->port() : 0;
            [[maybe_unused]] auto w = ::write(ready[1], &port, sizeof port);
        }
        for (char c; ::read(ask[0], &c, 1) == 1;) {
            std::uint64_t n = writes.exchange(0);
            [[maybe_unused]] auto w = ::write(ready[1], &n, sizeof n);
        }
        ::_exit(0);
    }
    auto plcWrites = [&] {
        std::uint64_t n = 0;
        if (::write(ask[1], "?", 1) != 1 || ::read(ready[0], &n, sizeof n) != sizeof n)
            return std::uint64_t{0};
        return n;
    };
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

    double bareWrites = static_cast<double>(bareFetchLoop(ports.front(), 1, 1, seconds, nullptr, 0, true));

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
    // Per connection the bit that clients write and leave: DBn D(items+1).3, beyond the polled words, so
    // that no polled block holds its word.
    std::vector<std::unique_ptr<S5Item>> keptBits;
    std::uint64_t asked = 0, written = 0;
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
            auto bit = std::make_unique<S5Item>();
            bit->name = "DB" + std::to_string(1 + i % 255) + "D" + std::to_string(items + 1) + ".3";
            ParseItemAddress(bit->name, bit->address);
            bit->type = PtDiscrete;
            bit->flags = ItemExists;
            keptBits.push_back(std::move(bit));
        }
        // The connections in the order of `topics`.
        std::vector<ConnRecord*> records;
        for (auto& t : topics)
            records.push_back(t->conn);
        cpuBefore = cpuSeconds();
        auto start = SteadyClock::now();
        for (auto& rec : ctx.connections)
            StartConnectionThread(ctx, *rec, TcpConnectionThread);
        plcWrites();
        // The clients' writes, every 10 ms to the next connections in turn.
        const std::size_t perTick = static_cast<std::size_t>(connections * writeShare / 100);
        std::size_t next = 0;
        const auto until = start + std::chrono::duration<double>(seconds);
        for (auto tick = start; perTick && tick < until;) {
            for (std::size_t k = 0; k < perTick; ++k, ++next) {
                const std::size_t c = next % records.size();
                const auto value = static_cast<std::int32_t>(next / records.size());
                if (value % 2 == 0)
                    clientWrite(*records[c], *topics[c]->items.front(), value);
                else
                    keptBitWrite(ctx, *records[c], *keptBits[c], value / 2);
                ++asked;
            }
            tick += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(tick);
        }
        std::this_thread::sleep_until(until);
        values = fw.values.load();
        elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        written = plcWrites();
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
    std::printf("bare write loop, one socket:          %10.0f round trips/s\n", bareWrites / seconds);
    std::printf("client writes: %.0f/s asked (%d %% of the connections every 10 ms, half of them kept bits), "
                "%.0f/s reached the PLCs\n",
                static_cast<double>(asked) / elapsed, writeShare, static_cast<double>(written) / elapsed);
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
