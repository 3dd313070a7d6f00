// brisko as the user runs it, for the process tests: its own process in a private program folder (with the
// libraries it loads by name), a working folder, a runtime folder for the DDE sockets, s5plc as the PLC,
// and ddeprobe and dzslprobe as clients, all on 127.0.0.1, and a raw CP request client.
#pragma once

#include "ProcessEnvironment.h"
#include "dataserver/tests/ImageFixture.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/registry/registry.h"
#include "platform/service/notify.h"
#include "protocol/cprequest/CpRequestHeader.h"
#include "protocol/s5/ItemAddress.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brisko_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using platform::net::testing::ReservedPort;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child process with its standard output (and error) in a file.
class Process {
public:
    Process(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& out,
            const std::vector<std::string>& env)
        : out_(out) {
        std::vector<std::string> all = args;
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText = EnvironmentWith(env);
        std::vector<char*> envp;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0) << args[0];
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status (128 + signal for a killed one), or -1 when it has not ended within `ms`.
    int Wait(int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (status_ < 0) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (Clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    pid_t Pid() const { return pid_; }
    std::string Output() const { return ReadFile(out_); }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    fs::path out_;
};

// brisko in `program` run with one switch (-Service, -RegServer, -UnregServer) in `cwd`: its exit status, and
// what it said (its output in `out`) in `said`.
inline int RunSwitch(const fs::path& program, const std::string& word, const fs::path& cwd,
                     const fs::path& out, const std::vector<std::string>& env, std::string& said) {
    const int status = Process({(program / "brisko").string(), word}, cwd, out, env).Wait(20000);
    said = ReadFile(out);
    return status;
}

class BriskoProcess : public ::testing::Test {
protected:
    platform::fs::TempDir program{"prog"}, work{"work"}, run{"run"}, units{"units"};
    std::uint16_t cpPort = ReservedPort();
    std::uint16_t plcPort = ReservedPort();
    std::uint16_t dazolinkPort = ReservedPort();
    std::unique_ptr<Process> plc, brisko;
    std::vector<std::string> env;
    int outputs = 0;

    void SetUp() override {
        const fs::path bin(SUITE_BINARY_DIR);
        for (const char* f :
             {"suite/brisko", "suite/DURED32A.so", "suite/DZSL.so", "suite/DZDEBUG.so", "sim/dzslprobe"})
            fs::copy_file(bin / f, program.path() / fs::path(f).filename());
        platform::registry::Registry r(program.path());
        ASSERT_TRUE(r.SetDword(platform::registry::Root::LocalMachine, "Software\\Dravo\\Brisko",
                               "CpServerPort", cpPort));
        // The application's section, which Brisko's server and dzslprobe's links both read.
        std::ofstream(program.path() / "DZSL.ini")
            << "[Brisko]\nAddress=127.0.0.1\nPort=" << dazolinkPort << "\n";
        env = {"XDG_RUNTIME_DIR=" + run.path().string(), "BRISKO_UNIT_DIR=" + units.path().string()};
    }
    void TearDown() override {
        if (brisko) {
            brisko->Signal(SIGTERM);
            brisko->Wait(5000);
        }
        if (plc) plc->Signal(SIGTERM);
    }
    fs::path Out() { return work.path() / ("out" + std::to_string(++outputs) + ".txt"); }
    // s5plc on the PLC's port, with `args` of its own (--delay, --set) when given.
    void StartPlc(const std::vector<std::string>& args = {}) {
        std::vector<std::string> all{std::string(SUITE_BINARY_DIR) + "/sim/s5plc", std::to_string(plcPort)};
        all.insert(all.end(), args.begin(), args.end());
        plc = std::make_unique<Process>(all, work.path(), Out(), env);
        ASSERT_TRUE(Eventually([&] { return plc->Output().find("listening") != std::string::npos; }));
    }
    // The database's one connection PLC1: to the PLC's port, or to `port` (a relay) when given; polled, or
    // IPK when `ipk` is 1; in `file`, by default where brisko looks first.
    void MakeDatabase(std::uint16_t port = 0, int ipk = 0, const fs::path& file = {}) {
        const fs::path at = file.empty() ? work.path() / "Brisko.db" : file;
        fs::remove(at);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(at.c_str(), &db), SQLITE_OK);
        std::string sql = ReadFile(std::string(SUITE_SOURCE_DIR) + "/dataserver/brisko/BriskoDb.sql") +
                          "INSERT INTO \"Verbindungskonfiguration TCP\" VALUES (1, 'x', 2000, '127.0.0.1', " +
                          std::to_string(port ? port : plcPort) + ", 'PLC1', " + std::to_string(ipk) +
                          ", 0);";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    void StartBrisko(std::vector<std::string> args = {"-DebugLevel3"},
                     std::vector<std::string> extraEnv = {}) {
        args.insert(args.begin(), (program.path() / "brisko").string());
        auto e = env;
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        brisko = std::make_unique<Process>(args, work.path(), Out(), e);
        // Serving once its DDE socket is there.
        ASSERT_TRUE(Eventually([&] {
            return fs::exists(run.path() / "dde" / "brisko") || brisko->Wait(0) >= 0;
        })) << brisko->Output();
    }
    struct Run {
        int status;
        std::string output;
    };
    Run DdeProbe(std::vector<std::string> args) {
        args.insert(args.begin(), {std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "15000"});
        Process p(args, work.path(), Out(), env);
        int st = p.Wait(30000);
        return {st, p.Output()};
    }
    Run DzslProbe(std::vector<std::string> args) {
        args.insert(args.begin(), {(program.path() / "dzslprobe").string(), "--timeout", "15000"});
        Process p(args, work.path(), Out(), env);
        int st = p.Wait(30000);
        return {st, p.Output()};
    }
    // The PLC's memory through a client of its own: DB `db`, data word `word`.
    void PlcWrite(std::uint8_t db, std::uint16_t word, std::uint16_t value) {
        platform::net::TcpSocket s;
        ASSERT_EQ(s.connect({0x7F000001, plcPort}, 5000), 0);
        auto h = dataserver::BuildS5Request({dataserver::OpWrite, dataserver::AreaDB, db, word, 1, 0});
        std::uint8_t data[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        ASSERT_EQ(s.sendAll(h, 5000), 0);
        ASSERT_EQ(s.sendAll(data, 5000), 0);
        std::uint8_t ack[16];
        ASSERT_EQ(s.recvExact(ack, 5000), 0);
    }
    std::uint16_t PlcRead(std::uint8_t db, std::uint16_t word) {
        platform::net::TcpSocket s;
        EXPECT_EQ(s.connect({0x7F000001, plcPort}, 5000), 0);
        auto h = dataserver::BuildS5Request({dataserver::OpFetch, dataserver::AreaDB, db, word, 1, 0});
        EXPECT_EQ(s.sendAll(h, 5000), 0);
        std::uint8_t ack[18];
        EXPECT_EQ(s.recvExact(ack, 5000), 0);
        return static_cast<std::uint16_t>(ack[16] << 8 | ack[17]);
    }
    // One CP request (and its reply's data) on a connection to brisko's CP request server.
    struct CpClient {
        platform::net::TcpSocket s;
        explicit CpClient(std::uint16_t port) { EXPECT_EQ(s.connect({0x7F000001, port}, 5000), 0); }
        cponline::CpRequestHeader Request(std::uint8_t group, std::uint8_t sub, std::uint8_t fn,
                                          const std::vector<std::uint8_t>& data = {}) {
            cponline::CpRequestHeader h{group, sub, fn, 0, 0, static_cast<std::uint32_t>(data.size())};
            EXPECT_EQ(s.sendAll(h.encode(), 5000), 0);
            if (!data.empty()) {
                EXPECT_EQ(s.sendAll(data, 10000), 0);
            }
            std::uint8_t r[10];
            EXPECT_EQ(s.recvExact(r, 10000), 0);
            return *cponline::CpRequestHeader::decode(r);
        }
    };
};

} // namespace brisko_test
