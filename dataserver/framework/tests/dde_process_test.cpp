// DDE over real sockets: ddeprobe runs as its own process against the framework, which serves a fake
// server through the socket transport. The framework's clock is a fake one that the test moves while it
// pumps the loop, so the send and post-queue checks come when the test says.
#include "dataserver/framework/Framework.h"
#include "dataserver/framework/UDDDE.h"

#include "FakeServer.h"
#include "platform/dde/socket.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace dataserver::framework;
using namespace dataserver::framework::testing;
using platform::clock::FakeClock;
namespace msgloop = platform::msgloop;

namespace {

// ddeprobe as a child process with its standard input and output on pipes.
class Probe {
public:
    explicit Probe(std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::string exe = SUITE_BINARY_DIR "/sim/ddeprobe";
        std::vector<char*> argv{exe.data()};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        ::fcntl(stdout_, F_SETFL, O_NONBLOCK);
    }
    ~Probe() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        if (stdout_ >= 0) ::close(stdout_);
    }
    // Reads what is there; true once the child has ended (its exit status in Status()).
    bool Poll() {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(stdout_, buf, sizeof buf)) > 0)
            output_.append(buf, static_cast<std::size_t>(n));
        if (status_ >= 0) return true;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            while ((n = ::read(stdout_, buf, sizeof buf)) > 0)
                output_.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }
    void Line() { [[maybe_unused]] auto n = ::write(stdin_, "\n", 1); }
    void CloseInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    void Kill() { ::kill(pid_, SIGKILL); }
    int Status() const { return status_; }
    const std::string& Output() const { return output_; }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    int status_ = -1;
    std::string output_;
};

class DdeProcessTest : public ::testing::Test {
public:
    platform::fs::TempDir dir;
    platform::fs::TempDir run{"run"};
    platform::service::ScopedRecordingSink reports;
    FakeClock clock{5000, std::chrono::system_clock::from_time_t(1700000000)};
    msgloop::MessageLoop loop{clock};
    FakeServer server;
    platform::dde::SocketTransport transport;
    std::unique_ptr<Framework> fw;
    std::unique_ptr<DdeServer> dde;

    void SetUp() override {
        // The runtime folder is the test's own, for the server and for the child it starts.
        ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
        server.itemTypes = {{"I1", PT_INTEGER}, {"S1", PT_STRING}};
        for (int i = 1; i <= 20; ++i)
            server.itemTypes["F" + std::to_string(i)] = PT_INTEGER;
        fw = std::make_unique<Framework>(server, clock, dir.path(), &transport);
        dde = std::make_unique<DdeServer>(*fw, transport);
        server.fw = fw.get();
        fw->SetDdeSide(dde.get());
        fw->Log().SetSink([](std::string_view) {});
        // No limit of unacknowledged data that would come before the socket's own.
        platform::registry::WinIni ini(dir.path());
        ASSERT_TRUE(ini.WriteProfileString("Brisko", "MaxDataPerBurst", "100"));
        ASSERT_EQ(fw->StartFramework(), 1);
    }
    void Serve() { ASSERT_TRUE(transport.Serve("Brisko", fw->MainWindow())) << transport.Error(); }
    void TearDown() override {
        transport.Stop();
        fw.reset();
        dde.reset();
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Pumps the loop (moving the fake clock `stepMs` a round) until `done` or 20 s of real time.
    template <class Done> bool PumpUntil(Done done, std::uint32_t stepMs = 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (stepMs) clock.advance(stepMs);
            loop.pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int RunProbe(Probe& p) {
        EXPECT_TRUE(PumpUntil([&] { return p.Poll(); }, 100)) << p.Output();
        return p.Status();
    }
    DdeConversation* OnlyConversation() {
        return fw->Conversations().size() == 1 ? fw->Conversation(fw->Conversations().front()) : nullptr;
    }
};

TEST_F(DdeProcessTest, SystemFormatsAreRequestedByAnotherProcess) {
    Serve();
    Probe p({"--app", "Brisko", "--topic", "SYSTEM", "request", "Formats"});
    ASSERT_TRUE(p.Started());
    EXPECT_EQ(RunProbe(p), 0);
    EXPECT_EQ(p.Output(), "Text\tDazoview Blocked DDE V2\tCsv\tXlTable\n");
    EXPECT_TRUE(PumpUntil([&] { return fw->Conversations().empty(); })); // terminated
}

TEST_F(DdeProcessTest, AdvisePokeExecuteAndTerminateInOneConversation) {
    Serve();
    server.executeResult = 1;
    // No application: the initiate reaches every server.
    Probe p({"--topic", "PLC1", "advise", "I1", "poke", "I1", "5", "wait", "I1", "5", "execute", "[Reset]",
             "unadvise", "I1"});
    EXPECT_EQ(RunProbe(p), 0);
    EXPECT_NE(p.Output().find("I1\t5\n"), std::string::npos) << p.Output();
    ASSERT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(server.writes[0].second, 5u);
    ASSERT_EQ(server.executed.size(), 1u);
    EXPECT_EQ(server.executed[0], "[Reset]");
    EXPECT_TRUE(PumpUntil([&] { return fw->Conversations().empty(); }));
    EXPECT_EQ(fw->Stats().Row(DDETerminates)->value, 1u);
    EXPECT_EQ(transport.GlobalCount(), 0u);
}

TEST_F(DdeProcessTest, BlockedAndXlTableClientsGetTheirValues) {
    Serve();
    Probe b({"--topic", "PLC1", "--format", "blocked", "advise", "I1", "poke", "I1", "7", "wait", "I1", "7"});
    EXPECT_EQ(RunProbe(b), 0) << b.Output();
    // The poked text comes back to the advising client as XlTable data.
    Probe x({"--topic", "PLC1", "--format", "xltable", "advise", "S1", "poke", "S1", "Hallo", "wait", "S1",
             "Hallo"});
    EXPECT_EQ(RunProbe(x), 0) << x.Output();
    EXPECT_EQ(x.Output(), "S1\tHallo\n");
}

TEST_F(DdeProcessTest, ExitStatusSaysRefusalOrNoServer) {
    Serve();
    Probe refused({"--topic", "PLC1", "request", "Unknown"});
    EXPECT_EQ(RunProbe(refused), 1);
    Probe nobody({"--app", "Nobody", "--topic", "PLC1", "request", "I1"});
    EXPECT_EQ(RunProbe(nobody), 2);
    // A second server of the name is refused and says so.
    platform::dde::SocketTransport second;
    EXPECT_FALSE(second.Serve("Brisko", fw->MainWindow()));
    EXPECT_NE(second.Error().find("runs already"), std::string::npos) << second.Error();
}

TEST_F(DdeProcessTest, AClientThatStopsReadingStaysTerminatingUntilItExits) {
    transport.SetClientSendBuffer(1); // the smallest the system allows
    Serve();
    std::vector<std::string> args{"--topic", "PLC1"};
    for (int i = 1; i <= 20; ++i) {
        args.push_back("advise");
        args.push_back("F" + std::to_string(i));
    }
    args.push_back("--stop-reading");
    Probe p(args);
    ASSERT_TRUE(PumpUntil([&] {
        p.Poll();
        return p.Output() == "ready\n";
    }));
    auto* conv = OnlyConversation();
    ASSERT_NE(conv, nullptr);
    // Values for every item until the client's socket takes no more: the rest waits on the data list.
    for (int i = 1; i <= 20; ++i) {
        HDb h = fw->DbFindPoint(conv->topic, "F" + std::to_string(i));
        fw->DbNewValueFromDevice(conv->topic, h, static_cast<std::uint32_t>(i), kQualityGood);
    }
    ASSERT_FALSE(conv->dataList.empty());
    p.Line(); // the client terminates; the server's answer cannot be posted
    ASSERT_TRUE(PumpUntil([&] { return OnlyConversation() && OnlyConversation()->terminating; }));
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000); // post-queue checks
        loop.pump();
    }
    ASSERT_NE(OnlyConversation(), nullptr);
    EXPECT_TRUE(OnlyConversation()->terminating);
    p.CloseInput(); // the client exits
    EXPECT_TRUE(PumpUntil([&] { return p.Poll() && fw->Conversations().empty(); }, 1000));
    EXPECT_EQ(p.Status(), 0);
}

TEST_F(DdeProcessTest, AKilledClientFreesItsConversations) {
    Serve();
    Probe p({"--topic", "PLC1", "advise", "I1", "--stop-reading"});
    ASSERT_TRUE(PumpUntil([&] {
        p.Poll();
        return p.Output() == "ready\n";
    }));
    ASSERT_EQ(fw->Conversations().size(), 1u);
    p.Kill();
    EXPECT_TRUE(PumpUntil([&] { return p.Poll() && fw->Conversations().empty(); }));
    EXPECT_TRUE(PumpUntil([&] { return transport.Connections() == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return !server.Calls("Free:").empty(); })); // its topic closed
}

} // namespace
