// brisko_bench [connections] [items] [seconds]
//
// Values per second from the simulated PLC through the data server program to blocked-DDE clients: the
// PLC (a child process) changes every data word of its data blocks all the time, `brisko` runs as its own
// process in a private folder with one polling TCP connection per data block (from the database), and one
// client thread per connection advises `items` data words in the blocked format and counts the values it
// gets. Beside it stands the engine's figure: run bench/dataserver_poll_bench.
#include "platform/dde/client.h"
#include "platform/fs/fs.h"
#include "platform/msgloop/msgloop.h"
#include "platform/net/testing/TestPort.h"
#include "platform/registry/registry.h"
#include "protocol/ddeformat/DdeFormats.h"
#include "sim/S5PlcSim.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dde = platform::dde;
namespace msg = platform::msgloop;
namespace blk = ddeformat::blocked;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a whole data path with three parties running at once: a forked PLC child, a server
// started with fork and exec, and client threads in this process. Each step needs the one before
// it: the PLC's port comes back through a pipe, goes into the server's database, and only then is
// the server started and waited for. The client threads share atomic counters and flags with main,
// which opens and closes the counting window around a timed sleep. Shutdown runs against the data
// flow: clients first, then the server, then the PLC.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

int main(int argc, char** argv) {
    int connections = argc > 1 ? std::atoi(argv[1]) : 10;
    int items = argc > 2 ? std::atoi(argv[2]) : 100;
    double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    // Taken from the running binary, so the suite's program files are found whatever the working
    // directory is.
    const fs::path self = fs::canonical("/proc/self/exe").parent_path(); // build/bench
    const fs::path suite = self.parent_path() / "suite";

    // The PLC in a child process, changing every word of DB1 ... DBn all the time.
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    pid_t plcPid = ::fork();
    // The child never leaves this branch: its loop has no exit, so it runs until the parent kills
    // it at the end.
    if (plcPid == 0) {
        sim::S5PlcSim plc;
        // Port 0 stands for a failed start; the parent reads it from the pipe and gives up before
        // it sets up a server.
        std::uint16_t port = plc.start(0) == 0 ? plc.port() : 0;
        [[maybe_unused]] auto w = ::write(ready[1], &port, sizeof port);
        std::vector<std::uint8_t> data(2 * static_cast<std::size_t>(items));
        for (std::uint16_t round = 1;; ++round) {
            for (std::size_t i = 0; i < data.size(); i += 2) {
                // High byte first: round 258 (0x0102) puts the bytes 1 and 2 into every word.
                // After 65535 the counter wraps to 0, which is still a change.
                data[i] = static_cast<std::uint8_t>(round >> 8);
                data[i + 1] = static_cast<std::uint8_t>(round);
            }
            // The block number is one byte, so up to 255 connections get distinct blocks, 1 to
            // 255.
            for (int c = 0; c < connections; ++c)
                plc.setBytes(1, static_cast<std::uint8_t>(1 + c), 0, data);
            // The pause is well below the 10 ms polling interval, so the words have normally
            // changed between two polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::uint16_t plcPort = 0;
    // Blocks until the child has written its port, which must be known before the connection rows
    // are built.
    if (::read(ready[0], &plcPort, sizeof plcPort) != sizeof plcPort || plcPort == 0) return 1;

    // brisko in a private program folder and working folder, with its connections in the database.
    platform::fs::TempDir program("brisko-bench"), work("brisko-work"), run("brisko-run");
    for (const char* f : {"brisko", "DURED32A.so", "DZSL.so", "DZDEBUG.so"})
        fs::copy_file(suite / f, program.path() / f);
    platform::registry::Registry(program.path())
        .SetDword(platform::registry::Root::LocalMachine, "Software\\Dravo\\Brisko", "CpServerPort",
                  platform::net::testing::ReservedPort());
    std::ofstream(program.path() / "DZSL.ini")
        << "[Brisko]\nAddress=127.0.0.1\nPort=" << platform::net::testing::ReservedPort() << "\n";
    {
        sqlite3* db = nullptr;
        sqlite3_open((work.path() / "Brisko.db").c_str(), &db);
        std::string sql = readFile(fs::path(SUITE_SOURCE_DIR) / "dataserver/brisko/BriskoDb.sql");
        // Row numbers start at 1 but names at 0: c = 0 gives row 1 with 'PLC0', the topic client
        // thread 0 connects to. All rows carry the same port, because one simulated PLC serves
        // every connection.
        for (int c = 0; c < connections; ++c)
            sql += "INSERT INTO \"Verbindungskonfiguration TCP\" VALUES (" + std::to_string(1 + c) +
                   ", 'x', 0, '127.0.0.1', " + std::to_string(plcPort) + ", 'PLC" + std::to_string(c) +
                   "', 0, 0);";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    pid_t briskoPid = ::fork();
    if (briskoPid == 0) {
        // The server must start in the folder that holds Brisko.db. _exit ends a failed child
        // without running exit handlers or flushing stdio buffers copied from the parent.
        if (::chdir(work.path().c_str()) != 0) ::_exit(127);
        std::string exe = (program.path() / "brisko").string();
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto until = Clock::now() + std::chrono::seconds(10);
    // The entry lies below the runtime folder set before the fork, so server and clients share it.
    // After 10 seconds the run goes on regardless, and clients that cannot connect show up as a
    // lower linked count.
    while (!fs::exists(run.path() / "dde" / "brisko") && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::atomic<long> values{0};
    std::atomic<bool> counting{false}, stop{false};
    std::atomic<int> linked{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
        // c is captured by value because the loop changes it while threads run; the locals
        // captured by reference stay alive until the joins below.
        clients.emplace_back([&, c] {
            dde::Client client;
            if (!client.Connect("Brisko", "PLC" + std::to_string(c), 5000)) return;
            ++linked;
            auto post = [&](std::uint16_t m, const std::string& item, ddeformat::Bytes mem = {}) {
                dde::Frame f;
                f.message = m;
                f.name1 = item;
                f.word = m == msg::WM_DDE_ACK ? 0x8000 : 0;
                f.memory = std::move(mem);
                f.name2 = m == msg::WM_DDE_ACK ? "" : ddeformat::kBlockedFormatName;
                return client.Post(std::move(f));
            };
            post(msg::WM_DDE_ADVISE, "__blockDDE__", ddeformat::MakeDdeBlock(0x8000, 0xC000, {}));
            blk::BlockBuilder b(0x2000, 0xC000, 65000);
            // Client ids start at 1: for c = 2 and i = 0 the record asks for "DB3DW0" under id 1.
            // The words DW0 to DW(items - 1) are exactly those the PLC child fills.
            for (int i = 0; i < items; ++i)
                b.Append(blk::kAdvise,
                         blk::AdviseNewBytes(static_cast<std::uint32_t>(i + 1),
                                             "DB" + std::to_string(1 + c) + "DW" + std::to_string(i)));
            post(msg::WM_DDE_POKE, "__blockDDE__", b.Finish());
            std::map<std::uint32_t, std::uint32_t> handles; // client id -> server handle
            while (!stop) {
                auto f = client.Receive(100);
                if (!f || f->message != msg::WM_DDE_DATA) continue;
                auto walk = blk::WalkBlock(f->memory);
                blk::BlockBuilder acks(0x2000, 0xC000, 65000);
                bool any = false;
                for (auto& r : walk.records)
                    for (auto& e : r.entries) {
                        // A new-item record ties the client's id to the server's handle. Data
                        // entries carry the client id in their handle field, while
                        // acknowledgements need the server's handle, so the new-item record has to
                        // come before the first data of its item.
                        if (r.code == blk::kNewItem) handles[e.clientId] = e.handle;
                        if (r.code == blk::kData) {
                            // Values outside the window are still acknowledged, just not counted,
                            // so the exchange runs the same before, during and after the
                            // measurement.
                            if (counting) ++values;
                            acks.Append(blk::kAck, blk::HandleBytes(handles[e.value.handle]));
                            any = true;
                        }
                    }
                // Two acknowledgements answer a data frame: one for the frame itself, then a poke
                // block with one record per value, left out when the frame held none.
                post(msg::WM_DDE_ACK, f->name1);
                if (any) post(msg::WM_DDE_POKE, "__blockDDE__", acks.Finish());
            }
            post(msg::WM_DDE_TERMINATE, "");
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the advises settle
    counting = true;
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    counting = false;
    // The rate uses the measured time, since a sleep can last longer than asked.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The clients are stopped and joined while the server still runs, so their terminate messages
    // have a receiver.
    stop = true;
    for (auto& t : clients)
        t.join();

    ::kill(briskoPid, SIGTERM);
    ::waitpid(briskoPid, nullptr, 0);
    ::kill(plcPid, SIGKILL);
    ::waitpid(plcPid, nullptr, 0);

    std::printf("connections: %d (%d linked), items per connection: %d, %.1f s\n", connections, linked.load(),
                items, elapsed);
    std::printf("values from the PLC through brisko to blocked-DDE clients: %10.0f values/s\n",
                static_cast<double>(values) / elapsed);
    // 10 ms means 100 polls a second: the defaults give 10 * 100 * 100 = 100000 values/s.
    std::printf("(each connection polls every 10 ms at most: %d values/s is the polling limit)\n",
                connections * items * 100);
    return 0;
}
