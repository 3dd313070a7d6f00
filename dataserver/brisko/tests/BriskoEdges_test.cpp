// brisko's network edges as a process: the CP request port with quiet and refused clients (its deadlines
// shortened through CPSERVER_IDLE_MS and CPSERVER_REQUEST_MS so that the run takes seconds), and who may
// link to its Dazolink server.
#include "ProcessEnvironment.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/net/wsaerror.h"
#include "platform/registry/registry.h"
#include "protocol/cprequest/CpRequestHeader.h"

#include <gtest/gtest.h>

#include <atomic>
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::net::testing::ReservedPort;
using platform::registry::Root;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// How often `part` occurs in `text`.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// brisko in a private program folder, its output in a file, killed if a test leaves it running.
class Brisko {
public:
    Brisko(const fs::path& program, const fs::path& work, const std::vector<std::string>& env) : work_(work) {
        std::string exe = (program / "brisko").string();
        std::vector<char*> argv = {exe.data(), nullptr};
        std::vector<std::string> envText = EnvironmentWith(env);
        std::vector<char*> envp;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string out = (work / "brisko.out").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Brisko() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 250; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The ring log's text, without the zero bytes of its space not yet written.
    std::string Log() const {
        std::string text = ReadFile(work_ / "dravolog.log");
        std::erase(text, '\0');
        return text;
    }
    std::string Output() const { return ReadFile(work_ / "brisko.out"); }

private:
    pid_t pid_ = -1;
    fs::path work_;
};

class BriskoEdges : public ::testing::Test {
protected:
    platform::fs::TempDir program{"prog"}, work{"work"}, run{"run"};
    std::uint16_t cpPort = ReservedPort();
    std::uint16_t dazolinkPort = ReservedPort();
    std::vector<std::string> env;

    void SetUp() override {
        const fs::path bin(SUITE_BINARY_DIR);
        for (const char* f : {"suite/brisko", "suite/DURED32A.so", "suite/DZSL.so", "suite/DZDEBUG.so"})
            fs::copy_file(bin / f, program.path() / fs::path(f).filename());
        Set("CpServerPort", cpPort);
        std::ofstream(program.path() / "DZSL.ini")
            << "[Brisko]\nAddress=127.0.0.1\nPort=" << dazolinkPort << "\n";
        env = {"XDG_RUNTIME_DIR=" + run.path().string(), "CPSERVER_IDLE_MS=1500", "CPSERVER_REQUEST_MS=1000"};
    }
    void Set(const char* value, std::uint32_t n) {
        ASSERT_TRUE(platform::registry::Registry(program.path())
                        .SetDword(Root::LocalMachine, "Software\\Dravo\\Brisko", value, n));
    }
    void Set(const char* value, const std::string& text) {
        ASSERT_TRUE(platform::registry::Registry(program.path())
                        .SetString(Root::LocalMachine, "Software\\Dravo\\Brisko", value, text));
    }
    // The value as a user writes it into registry.ini by hand, type and all.
    void SetAsWritten(const char* value, const std::string& text) {
        ASSERT_TRUE(platform::ini::IniFile(program.path() / "registry.ini")
                        .WriteString("HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko", value, text));
    }
    // Started once its DDE socket is there (its CP request server listens before).
    std::unique_ptr<Brisko> Start() {
        std::error_code ignored;
        fs::remove(run.path() / "dde" / "brisko", ignored); // a socket left by the last run
        auto b = std::make_unique<Brisko>(program.path(), work.path(), env);
        EXPECT_TRUE(Eventually([&] { return fs::exists(run.path() / "dde" / "brisko"); })) << b->Output();
        return b;
    }
    platform::net::TcpSocket Connect(std::uint16_t port) {
        platform::net::TcpSocket s;
        EXPECT_EQ(s.connect({0x7F000001, port}, 5000), 0);
        return s;
    }
};

// The identification request; true when its reply comes within `ms`.
bool Identified(platform::net::TcpSocket& s, int ms) {
    cponline::CpRequestHeader h{cponline::GroupTest, 2, 1, 0, 0, 0};
    if (s.sendAll(h.encode(), 5000) != 0) return false;
    std::uint8_t reply[10 + 65];
    return s.recvExact(reply, ms) == 0 && reply[0] == cponline::GroupTest;
}

// True when the server closes `s` within `ms` (without sending anything first).
bool ClosedByServer(platform::net::TcpSocket& s, int ms) {
    std::uint8_t b;
    int e = s.recvExact({&b, 1}, ms);
    return e == platform::net::WSAEDISCON || e == platform::net::WSAECONNRESET;
}

} // namespace

TEST_F(BriskoEdges, QuietCpClientsAreClosedAndTheConfiguratorIsAnsweredInTime) {
    auto brisko = Start();
    // Idle: connects and sends nothing. Half header: 2 bytes. Half data: a download announcing 100 bytes
    // that brings 10.
    auto idle = Connect(cpPort);
    ASSERT_TRUE(Eventually([&] { return brisko->Log().find("accepted") != std::string::npos; }));
    auto halfHeader = Connect(cpPort);
    std::uint8_t two[] = {cponline::GroupTest, 2};
    ASSERT_EQ(halfHeader.sendAll(two, 5000), 0);
    auto halfData = Connect(cpPort);
    std::uint8_t download[20] = {cponline::GroupModule, 0, 2, 0, 0, 0, 100};
    ASSERT_EQ(halfData.sendAll(download, 5000), 0);

    auto configurator = Connect(cpPort);
    auto asked = Clock::now();
    // Answered while the quiet clients are still held: before the first of their deadlines.
    EXPECT_TRUE(Identified(configurator, 1500));
    EXPECT_LE(Clock::now() - asked, std::chrono::milliseconds(1500));
    // Each is closed at its own deadline (at most 1.5 s from now), and 2 s to spare, with its reason in
    // the log. The configurator, idle once answered, may by now have been closed for that too.
    const auto closed = [](platform::net::TcpSocket& s, const char* reason) {
        return "CP client 127.0.0.1:" +
               std::to_string(s.localEndpoint().value_or(platform::net::Endpoint{}).port) +
               " closed: " + reason;
    };
    const std::string lines[] = {closed(idle, "no request for 1500 ms"),
                                 closed(halfHeader, "request not complete within 1000 ms"),
                                 closed(halfData, "request not complete within 1000 ms")};
    for (auto* quiet : {&idle, &halfHeader, &halfData})
        EXPECT_TRUE(ClosedByServer(*quiet, 1500 + 2000));
    auto log = brisko->Log();
    for (const auto& line : lines)
        EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
    EXPECT_EQ(Count(log, " accepted"), 4) << log;
}

TEST_F(BriskoEdges, CpServerAddressAndAllowDecideWhoIsServed) {
    // The values as they stand in registry.ini: "sz:" text, text written without a type, another type.
    struct Case {
        const char* address;
        const char* allow;
        bool served;
        const char* logged;
        const char* output; // on standard error, when the server stays closed
    } cases[] = {
        {"sz:", "sz:10.0.0.0/8", false, "refused: not in CpServerAllow", ""},
        {"sz:127.0.0.1", "sz:192.168.0.0/16, 127.0.0.1", true, "accepted", ""},
        {"sz:", "sz:192.168.0.0/33", false, "CpServerStart failed: CpServerAllow", "CpServerAllow"},
        {"sz:127.0.0.l", "sz:", false, "CpServerStart failed: CpServerAddress", "CpServerAddress"},
        {"", "10.0.0.0/8", false, "refused: not in CpServerAllow", ""},
        {"127.0.0.1", "127.0.0.1", true, "accepted", ""},
        {"", "dword:0000000a", false, "CpServerStart failed: CpServerAllow", "CpServerAllow"},
        {"dword:7f000001", "", false, "CpServerStart failed: CpServerAddress", "CpServerAddress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.allow);
        SetAsWritten("CpServerAddress", c.address);
        SetAsWritten("CpServerAllow", c.allow);
        auto brisko = Start();
        platform::net::TcpSocket s;
        int e = s.connect({0x7F000001, cpPort}, 5000);
        if (c.served) {
            ASSERT_EQ(e, 0);
            EXPECT_TRUE(Identified(s, 5000));
        } else if (e == 0) {
            EXPECT_TRUE(ClosedByServer(s, 5000));
        }
        EXPECT_TRUE(Eventually([&] { return brisko->Log().find(c.logged) != std::string::npos; }))
            << brisko->Log();
        if (*c.output) {
            EXPECT_NE(brisko->Output().find(std::string("CP server settings refused: ") + c.output),
                      std::string::npos)
                << brisko->Output();
        }
    }
}

TEST_F(BriskoEdges, ADazolinkLinkFromAnotherLocalUserIsRefusedAndLogged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as user nobody";
    auto brisko = Start();
    const std::uint16_t port = dazolinkPort;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        platform::net::TcpSocket s;
        if (s.connect({0x7F000001, port}, 5000) != 0) ::_exit(3);
        ::_exit(ClosedByServer(s, 10000) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Eventually([&] {
        return brisko->Output().find("link from 127.0.0.1:") != std::string::npos &&
               brisko->Output().find("refused: user 65534") != std::string::npos;
    })) << brisko->Output();
    // brisko's own user links: the connection stays open for its link request.
    auto own = Connect(dazolinkPort);
    bool bytes = false;
    EXPECT_EQ(own.peek(bytes), 0);
}

// A good client is answered within a few seconds behind a client that sends a byte a second, behind
// clients that send nothing, and among clients that keep reopening their connections as they are closed.
TEST_F(BriskoEdges, AGoodClientIsAnsweredBehindSlowSilentAndReturningClients) {
    env = {"XDG_RUNTIME_DIR=" + run.path().string(), "CPSERVER_IDLE_MS=4000", "CPSERVER_REQUEST_MS=2000"};
    auto brisko = Start();
    const auto header = cponline::CpRequestHeader{cponline::GroupTest, 2, 1, 0, 0, 0}.encode();
    std::atomic<bool> done{false};
    // A client that is silent, or sends a byte a second, until the server closes it; then it comes again.
    auto holder = [&](bool slow) {
        while (!done) {
            platform::net::TcpSocket s;
            if (s.connect({0x7F000001, cpPort}, 2000) != 0) continue;
            for (std::size_t b = 0; !done; ++b) {
                if (slow && s.sendAll({header.data() + b % header.size(), 1}, 1000) != 0) break;
                // A second's pace, ended early when the server closes the connection (or answers).
                if (s.waitReadable(platform::net::Deadline(platform::clock::systemClock(), 1000)) == 0) break;
            }
        }
    };
    auto answeredWithin = [&](int ms) {
        auto good = Connect(cpPort);
        auto asked = Clock::now();
        return Identified(good, ms) && Clock::now() - asked <= std::chrono::milliseconds(ms);
    };
    {
        SCOPED_TRACE("one byte a second");
        std::thread slow(holder, true);
        EXPECT_TRUE(Eventually([&] { return brisko->Log().find("accepted") != std::string::npos; }));
        EXPECT_TRUE(answeredWithin(6000));
        done = true;
        slow.join();
    }
    {
        SCOPED_TRACE("four silent clients");
        std::vector<platform::net::TcpSocket> silent;
        for (int i = 0; i < 4; ++i)
            silent.push_back(Connect(cpPort));
        EXPECT_TRUE(answeredWithin(6000));
    }
    {
        SCOPED_TRACE("sixteen clients that hold or reopen connections");
        done = false;
        std::vector<std::thread> held;
        for (int i = 0; i < 16; ++i)
            held.emplace_back(holder, i % 2 == 1);
        // Across the clients' deadlines, so that some are closed and come again meanwhile.
        for (int round = 0; round < 4; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the holders' pace goes on
            EXPECT_TRUE(answeredWithin(3000)) << round;
        }
        done = true;
        for (auto& t : held)
            t.join();
        auto log = brisko->Log();
        EXPECT_GT(Count(log, "closed: request not complete within 2000 ms"), 8) << log;
        EXPECT_GT(Count(log, "closed: no request for 4000 ms"), 4) << log;
    }
}
