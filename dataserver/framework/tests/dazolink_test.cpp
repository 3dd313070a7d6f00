// Dazolink serving end to end: the framework with a fake server and its Dazolink side on this thread's
// loop, the real DZSL.so from a private program folder, and dzslprobe started as its own process (or a
// raw socket where a client must misbehave).
#include "dataserver/framework/UDIOT.h"

#include "FakeServer.h"
#include "dataserver/framework/Framework.h"
#include "outside/dzsl/Wire.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/net/wsaerror.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace dataserver::framework;
using namespace dataserver::framework::testing;
namespace msgloop = platform::msgloop;
namespace net = platform::net;
using platform::net::testing::ReservedPort;

namespace {

struct ProbeRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    bool Has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

class DazolinkServing : public ::testing::Test {
public:
    platform::fs::TempDir dir;
    platform::clock::FakeClock clock{5000, std::chrono::system_clock::from_time_t(1700000000)};
    msgloop::MessageLoop loop{clock};
    FakeServer server;
    std::unique_ptr<Framework> fw;
    std::unique_ptr<UDIOT> side;
    std::vector<std::string> logged;
    std::uint16_t port = ReservedPort();
    // The library's heartbeat times: a link lives through a loaded computer's pauses; the heartbeat test
    // sets short ones of its own.
    std::string dazolinkIni = "[Dazolink]\n";

    void SetUp() override {
        for (const char* f : {"suite/DZSL.so", "sim/dzslprobe"})
            std::filesystem::copy_file(std::filesystem::path(SUITE_BINARY_DIR) / f,
                                       dir.path() / std::filesystem::path(f).filename());
        server.protocolPeriod = 50;
        server.itemTypes = {{"MW10", PT_INTEGER}, {"MB3", PT_DISCRETE}, {"MD4", PT_REAL}, {"TXT", PT_STRING}};
        server.refusedTopics = {"NOPE"};
    }
    void TearDown() override {
        fw.reset(); // stops its Dazolink side first
        side.reset();
    }
    void SetRegistry(const char* value, std::uint32_t data) {
        platform::registry::Registry r(dir.path());
        ASSERT_TRUE(r.SetDword(platform::registry::Root::LocalMachine,
                               "Software\\Dazovuride\\" + server.driverName.substr(0, 19), value, data));
    }
    void Start(const std::string& app = "Brisko") {
        std::ofstream(dir.path() / "DZSL.ini") << "[" << app << "]\nAddress=127.0.0.1\nPort=" << port << "\n"
                                               << dazolinkIni;
        fw = std::make_unique<Framework>(server, clock, dir.path());
        server.fw = fw.get();
        side = std::make_unique<UDIOT>(*fw);
        fw->SetDazolinkSide(side.get());
        fw->Log().SetSink([this](std::string_view line) { logged.emplace_back(line); });
        ASSERT_EQ(fw->StartFramework(), 1);
    }
    bool Logged(const std::string& text) const {
        return std::find(logged.begin(), logged.end(), text) != logged.end();
    }
    bool LoggedStart(const std::string& prefix) const {
        for (auto& l : logged)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // One round of the main thread: the timer messages (and with them the flush) and the library's events.
    void Round() {
        clock.advance(server.protocolPeriod);
        loop.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Pumps until `done` holds (bounded generously for a loaded machine).
    bool PumpUntil(const std::function<bool()>& done, int rounds = 5000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            Round();
        }
        return done();
    }
    pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& out) {
        std::vector<std::string> all = {(dir.path() / "dzslprobe").string(), "--timeout", "15000"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Runs the probe as its own process while this thread serves; `during` runs every round.
    ProbeRun Probe(const std::vector<std::string>& args, const std::function<void(pid_t)>& during = {}) {
        auto out = dir.path() / "probe.out";
        pid_t pid = Spawn(args, out);
        ProbeRun run;
        int status = 0;
        bool ended = PumpUntil(
            [&] {
                if (during) during(pid);
                return waitpid(pid, &status, WNOHANG) == pid;
            },
            20000);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "the probe did not end";
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            run.lines.push_back(line);
        return run;
    }
    std::string Dump(const ProbeRun& r) const {
        std::string s = "exit " + std::to_string(r.exitCode) + "\n";
        for (auto& l : r.lines)
            s += "  " + l + "\n";
        s += "log:\n";
        for (auto& l : logged)
            s += "  " + l + "\n";
        return s;
    }
    IdLogDev TopicNamed(const std::string& name) {
        for (IdLogDev t : fw->TopicList())
            if (fw->Topic(t)->name == name) return t;
        return 0;
    }
    // A raw client that sent a link request for PLC1 and got its answer.
    net::TcpSocket RawLink() {
        net::TcpSocket raw;
        EXPECT_EQ(raw.connect({0x7F000001, port}, 5000), 0);
        dzsl::wire::Frame f;
        f.type = dzsl::wire::Type::LinkRequest;
        f.linkInfo.assign(SL_LINKINFO_SIZE, 0);
        std::string topic = "PLC1", node = "rawhost", name = "raw";
        for (std::size_t i = 0; i < topic.size(); ++i)
            f.linkInfo[SL_LI_TOPIC + 2 * i] = topic[i];
        for (std::size_t i = 0; i < node.size(); ++i)
            f.linkInfo[SL_LI_CLIENT_NODE + 2 * i] = node[i];
        for (std::size_t i = 0; i < name.size(); ++i)
            f.linkInfo[SL_LI_CLIENT_NAME + 2 * i] = name[i];
        f.linkInfo[SL_LI_MAJOR] = rawMajor;
        EXPECT_EQ(raw.sendAll(dzsl::wire::Encode(f), 5000), 0);
        EXPECT_TRUE(PumpUntil([&] { return raw.readable(0); }));
        return raw;
    }
    // A raw client whose link to PLC1 was accepted.
    net::TcpSocket AcceptedRawLink() {
        auto raw = RawLink();
        dzsl::wire::StreamDecoder dec;
        auto answer = RawFrame(raw, dec);
        EXPECT_TRUE(answer && answer->type == dzsl::wire::Type::LinkAnswer && answer->accept == 1u);
        return raw;
    }
    // The next whole frame from a raw client's socket other than a heartbeat (serving meanwhile). The
    // server's side sends a heartbeat whenever it has been quiet for its period, from the moment the
    // client connects, so one may come before any answer.
    std::optional<dzsl::wire::Frame> RawFrame(net::TcpSocket& raw, dzsl::wire::StreamDecoder& dec) {
        dzsl::wire::Frame f;
        std::vector<std::uint8_t> buf(65536);
        for (int i = 0; i < 5000; ++i) {
            auto st = dec.Next(f);
            if (st == dzsl::wire::StreamDecoder::Status::Frame) {
                if (f.type == dzsl::wire::Type::Heartbeat) continue;
                return f;
            }
            if (st == dzsl::wire::StreamDecoder::Status::Corrupt) return std::nullopt;
            if (raw.readable(0)) {
                std::size_t got = 0;
                if (raw.recvSome(buf, 1000, got) != 0) return std::nullopt;
                dec.Append(std::span(buf.data(), got));
            } else
                Round();
        }
        return std::nullopt;
    }
    std::uint8_t rawMajor = 1;
};

} // namespace

TEST_F(DazolinkServing, ALinkIsAcceptedForAKnownTopicAndRefusedOtherwise) {
    Start();
    ASSERT_TRUE(side->Running());
    auto ok = Probe({"--topic", "PLC1", "verify", "PLC1!MW10"});
    EXPECT_EQ(ok.exitCode, 0) << Dump(ok);
    EXPECT_TRUE(ok.Has("link accepted"));
    EXPECT_TRUE(ok.Has("verify PLC1!MW10 ok type 2"));
    EXPECT_TRUE(LoggedStart("accepted Dazolink connection from client=localhost dzslprobe")) << Dump(ok);
    EXPECT_TRUE(LoggedStart("SL_EVT_CONN_LINK(localhost dzslprobe"));
    // The verified item is gone again, and with the probe's goodbye its connection.
    EXPECT_TRUE(PumpUntil([&] { return side->Connections().empty(); }));

    auto refused = Probe({"--topic", "NOPE", "verify", "NOPE!MW10"});
    EXPECT_EQ(refused.exitCode, 2) << Dump(refused);
    EXPECT_TRUE(refused.Has("link refused"));

    // Protocol major version 2 is refused as well.
    rawMajor = 2;
    auto raw = RawLink();
    dzsl::wire::StreamDecoder dec;
    auto answer = RawFrame(raw, dec);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, dzsl::wire::Type::LinkAnswer);
    EXPECT_EQ(answer->accept, 0u);
    EXPECT_EQ(answer->answerWords[0], 1);
    EXPECT_EQ(answer->answerWords[1], 3);
    EXPECT_TRUE(side->Connections().empty());
}

TEST_F(DazolinkServing, ConfigureRefusesDuplicatesAndAddressesWithoutBang) {
    Start();
    auto run = Probe({"--topic", "PLC1", "configure", "1", "PLC1!MW10", "configure", "1", "PLC1!MB3",
                      "configure", "2", "PLC1MW10", "verify", "PLC1MW10", "configure", "3", "PLC1!MB3"});
    EXPECT_EQ(run.exitCode, 1) << Dump(run);
    EXPECT_TRUE(run.Has("configure 1 ok"));
    EXPECT_TRUE(run.Has("configure 1 refused"));
    EXPECT_TRUE(run.Has("configure 2 refused"));
    EXPECT_TRUE(run.Has("verify PLC1MW10 refused"));
    EXPECT_TRUE(run.Has("configure 3 ok")) << "the link goes on";
    EXPECT_TRUE(Logged("duplicate ClientId of 1 for PLC1!MB3 -- already assigned to PLC1!MW10."))
        << Dump(run);
}

TEST_F(DazolinkServing, AScanWithOneUnknownIdStartsNoneInABatchOrABlock) {
    Start();
    for (const char* mode : {"batch", "block"}) {
        server.calls.clear();
        std::vector<std::string> args = {"--topic",   "PLC1",      "configure", "1",
                                         "PLC1!MW10", "configure", "2",         "PLC1!MB3",
                                         "scan",      "1,2,99",    "scan",      "1,2"};
        if (std::string(mode) == "block") args.insert(args.begin(), "--block");
        auto run = Probe(args);
        EXPECT_EQ(run.exitCode, 1) << mode << Dump(run);
        EXPECT_TRUE(run.Has("scan 1,2,99 refused")) << mode;
        EXPECT_TRUE(run.Has("scan 1,2 ok")) << mode;
        // Only the second scan activated the two points.
        EXPECT_EQ(server.Calls("Activate:").size(), 2u) << mode;
        PumpUntil([&] { return side->Connections().empty(); });
        for (int i = 0; i < 20; ++i)
            Round(); // the deferred pass frees the points
    }
}

TEST_F(DazolinkServing, ReadsAnswerUnknownIdsAtOnceAndOthersWhenTheirValueComes) {
    Start();
    bool valueGiven = false;
    auto run =
        Probe({"--topic", "PLC1", "read", "77", "configure", "1", "PLC1!MW10", "read", "1"}, [&](pid_t) {
            // Once the read has activated the point, the server reports its first value.
            IdLogDev t = TopicNamed("PLC1");
            HDb p = t ? fw->DbFindPoint(t, "MW10") : 0;
            if (!valueGiven && p && fw->Point(p)->act > 0) {
                fw->DbNewValueFromDevice(t, p, 42, kQualityGood);
                valueGiven = true;
            }
        });
    EXPECT_TRUE(run.Has("read 77 type 0 value none quality 4")) << Dump(run);
    EXPECT_TRUE(run.Has("read 1 type 2 value 42 quality c0")) << Dump(run);
    EXPECT_TRUE(valueGiven);
    EXPECT_EQ(run.exitCode, 1) << "the unknown id";
}

TEST_F(DazolinkServing, WritesAreConvertedToThePointsTypeAndAnsweredWithTheirStatus) {
    Start();
    std::string text, handed;
    // The text the server is handed for the string point, read while the framework holds its handle.
    server.onWrite = [&](HProt, std::uint32_t value) {
        if (server.writes.size() == 3)
            if (auto v = fw->Strings().StrValString(value)) handed = *v;
    };
    // The point's own text is watched from the test's loop while the probe's items exist; under load the
    // write and the probe's leaving can be served in one pass, so it is compared only where it was seen.
    // clang-format off
    auto run = Probe({"--topic", "PLC1",
                      "configure", "1", "PLC1!MW10", "configure", "2", "PLC1!MB3", "configure", "3", "PLC1!TXT",
                      "write", "1", "2.5", "write", "2", "-0.4", "write", "3", "17", "write", "1", "abc",
                      "write", "9", "1", "verify", "PLC1!MW10"},
              // clang-format on
              [&](pid_t) {
                  // The string point's text, while the probe's items exist.
                  IdLogDev t = TopicNamed("PLC1");
                  HDb p = t ? fw->DbFindPoint(t, "TXT") : 0;
                  if (p && fw->Point(p)->ptVal)
                      if (auto v = fw->Strings().StrValString(fw->Point(p)->ptVal); v && !v->empty())
                          text = *v;
              });
    EXPECT_TRUE(run.Has("write 1 success 1 status 0")) << Dump(run);
    EXPECT_TRUE(run.Has("write 2 success 1 status 0"));
    EXPECT_TRUE(run.Has("write 3 success 1 status 0"));
    EXPECT_TRUE(run.Has("write 1 success 0 status 4")) << "no number";
    EXPECT_TRUE(run.Has("write 9 success 0 status 0")) << "not configured";
    ASSERT_GE(server.writes.size(), 3u);
    EXPECT_EQ(server.writes[0].second, 3u) << "2.5 rounds away from zero";
    EXPECT_EQ(server.writes[1].second, 0u) << "-0.4 is below the discrete threshold";
    EXPECT_EQ(handed, "17") << "an integer written to a string point";
    if (!text.empty()) {
        EXPECT_EQ(text, "17") << "the string point reflects the write";
    }
    EXPECT_EQ(server.writes.size(), 3u);

    // A write the server refuses is answered with status 3.
    server.writeResult = 0;
    auto refused = Probe({"--topic", "PLC1", "configure", "1", "PLC1!MW10", "write", "1", "5"});
    EXPECT_TRUE(refused.Has("write 1 success 0 status 3")) << Dump(refused);
}

TEST_F(DazolinkServing, WithoutReflectedPokesAWriteReachesTheServerButNotThePoint) {
    SetRegistry("DazolinkReflectPokes", 0);
    Start();
    IdLogDev t = 0;
    HDb p = 0;
    auto run = Probe({"--topic", "PLC1", "configure", "1", "PLC1!MW10", "write", "1", "5"}, [&](pid_t) {
        if (!p && (t = TopicNamed("PLC1")) && (p = fw->DbFindPoint(t, "MW10")))
            fw->DbNewValueFromDevice(t, p, 11, kQualityGood);
    });
    EXPECT_TRUE(run.Has("write 1 success 1 status 0")) << Dump(run);
    ASSERT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(server.writes[0].second, 5u);
    EXPECT_FALSE(side->DazolinkReflectPokes());
}

TEST_F(DazolinkServing, OnlyEnableDazolink1ServesAndTheAppNameEndsAtABlank) {
    SetRegistry("EnableDazolink", 2);
    Start();
    EXPECT_FALSE(side->Running());
    EXPECT_TRUE(Logged("Dazolink interface is disabled"));
    EXPECT_FALSE(fw->Dazolink().Loaded());
    auto run = Probe({"--topic", "PLC1", "verify", "PLC1!MW10"});
    EXPECT_EQ(run.exitCode, 2) << Dump(run);
    fw.reset();
    side.reset();

    SetRegistry("EnableDazolink", 1);
    server.driverName = "My Server";
    logged.clear();
    // The key of the driver's old name still holds its switch: meant for this one, it keeps the server
    // closed.
    Start("My");
    EXPECT_FALSE(side->Running());
    EXPECT_NE(side->StartProblem().find("[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisko]"),
              std::string::npos)
        << side->StartProblem();
    EXPECT_NE(side->StartProblem().find("\"EnableDazolink\""), std::string::npos) << side->StartProblem();
    fw.reset();
    side.reset();
    ASSERT_TRUE(platform::registry::Registry(dir.path())
                    .DeleteKey(platform::registry::Root::LocalMachine, "Software\\Dazovuride\\Brisko"));
    Start("My");
    ASSERT_TRUE(side->Running()) << Dump(run);
    auto my = Probe({"--app", "My", "--topic", "PLC1", "verify", "PLC1!MW10"});
    EXPECT_EQ(my.exitCode, 0) << Dump(my);
}

// The switch that keeps the server closed, under a section or with a name that shows as the framework's
// and is another, or mistyped: the server stays closed, named with the file, and no client links.
TEST_F(DazolinkServing, ASwitchNotReadAsWrittenKeepsTheServerClosedAndIsNamed) {
    const std::string section = "HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\" + server.driverName;
    const std::string file = (dir.path() / "registry.ini").string();
    struct Case {
        const char* name;
        std::string text, says;
    } cases[] = {
        {"a look-alike section",
         "[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Bris\u043Ao]\nEnableDazolink=dword:0\n",
         "shows as [" + section + "] but is another name"},
        {"a look-alike key", "[" + section + "]\nEn\u0430bleDazolink=dword:00000000\n",
         "shows as EnableDazolink"},
        {"a mistyped key", "[" + section + "]\nDebugDazolinkCalls=dword:1\nEnableDazolnk=dword:00000000\n",
         "\"EnableDazolnk\" in [" + section + "] of " + file + " (line 3) is a setting that no reader"},
        {"a mistyped section", "[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisco]\nEnableDazolink=dword:0\n",
         "the section [HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisco] at line 1 of " + file +
             " holds \"EnableDazolink\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::atomicReplace(dir.path() / "registry.ini", c.text));
        logged.clear();
        Start();
        EXPECT_FALSE(side->Running());
        EXPECT_NE(side->StartProblem().find(file), std::string::npos) << side->StartProblem();
        EXPECT_NE(side->StartProblem().find(c.says), std::string::npos) << side->StartProblem();
        EXPECT_TRUE(Logged("Dazolink not started: " + side->StartProblem()));
        auto run = Probe({"--topic", "PLC1", "verify", "PLC1!MW10"});
        EXPECT_EQ(run.exitCode, 2) << Dump(run);
        fw.reset();
        side.reset();
    }
}

TEST_F(DazolinkServing, AClientHeldBySigstopLosesItsLinkAtTheHeartbeatCheck) {
    dazolinkIni = "[Dazolink]\nSendHeartBeat=50\nCheckHeartBeat=400\n";
    Start();
    bool stopped = false, continued = false;
    // The probe's wait for a value that never comes ends only with the link (its time-out, counted while
    // it is stopped, is longer than any stop); it is continued once, when the server has dropped it.
    auto run = Probe({"--timeout", "60000", "--topic", "PLC1", "configure", "1", "PLC1!MW10", "scan", "1",
                      "wait", "1", "999"},
                     [&](pid_t pid) {
                         if (!stopped && !side->Connections().empty() && !server.Calls("Activate:").empty()) {
                             kill(pid, SIGSTOP);
                             stopped = true;
                         }
                         if (stopped && !continued && side->Connections().empty()) {
                             kill(pid, SIGCONT);
                             continued = true;
                         }
                     });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(Logged("no Dazolink heartbeat to dzslprobe localhost, terminating link")) << Dump(run);
    EXPECT_TRUE(side->Connections().empty());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.Has("link closed")) << Dump(run);
}

TEST_F(DazolinkServing, ACorruptFrameClosesTheLinkWithItsLogLine) {
    Start();
    auto raw = AcceptedRawLink();
    ASSERT_EQ(side->Connections().size(), 1u);
    std::vector<std::uint8_t> junk = {'D', 'Z', 'S', 'L', 1, 0x16, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(raw.sendAll(junk, 5000), 0);
    EXPECT_TRUE(PumpUntil([&] { return side->Connections().empty(); }));
    EXPECT_TRUE(Logged("Dazolink Corrupt packet received on raw rawhost connection"));
}

TEST_F(DazolinkServing, ASlowClientMakesTheServerPostponeAndResumeLosingNoUpdate) {
    dazolinkIni = "[Dazolink]\nHighWater=8192\nLowWater=2048\n";
    Start();
    bool postponed = false, finalSent = false;
    int pushed = 0;
    std::string big(250, 'x');
    auto run =
        Probe({"--stall", "1500", "--topic", "PLC1", "configure", "1", "PLC1!TXT", "scan", "1", "wait", "1",
               "final"},
              [&](pid_t) {
                  IdLogDev t = TopicNamed("PLC1");
                  HDb p = t ? fw->DbFindPoint(t, "TXT") : 0;
                  if (!p || fw->Point(p)->act == 0 || finalSent) return;
                  postponed = postponed || LoggedStart("postponing Dazolink advise sends");
                  if (postponed) {
                      fw->DbNewValueFromDevice(t, p, fw->Strings().StrValSetString(0, "final"), kQualityGood);
                      finalSent = true;
                      return;
                  }
                  // Different texts, so that each is a change the client must see.
                  for (int i = 0; i < 50; ++i, ++pushed)
                      fw->DbNewValueFromDevice(
                          t, p, fw->Strings().StrValSetString(0, big + std::to_string(pushed)), kQualityGood);
              });
    EXPECT_TRUE(postponed) << Dump(run);
    EXPECT_TRUE(
        LoggedStart("resuming Dazolink advise sends at client request on dzslprobe localhost connection"));
    EXPECT_EQ(run.exitCode, 0) << Dump(run);
    EXPECT_TRUE(run.Has("wait 1 value final"));
}

TEST_F(DazolinkServing, AConfigureAnswerRefusedWhileTheQueueIsFullGoesWithTheNextBatch) {
    dazolinkIni = "[Dazolink]\nHighWater=8192\nLowWater=2048\n";
    SetRegistry("DebugDazolinkCalls", 1);
    Start();
    auto raw = RawLink();
    dzsl::wire::StreamDecoder dec;
    ASSERT_TRUE(RawFrame(raw, dec));
    auto send = [&](dzsl::wire::Type type, std::uint32_t id, const std::u16string& address) {
        dzsl::wire::Frame f;
        f.type = type;
        f.entries.resize(1);
        f.entries[0].id = id;
        f.entries[0].text = address;
        ASSERT_EQ(raw.sendAll(dzsl::wire::Encode(f), 5000), 0);
    };
    send(dzsl::wire::Type::ConfigIoScan, 1, u"PLC1!TXT");
    auto first = RawFrame(raw, dec);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->type, dzsl::wire::Type::ConfigIoResp);

    // The client reads no more; the server's updates fill the socket and then the link's queue, which
    // stays above its high-water mark: the updates stay postponed.
    IdLogDev t = TopicNamed("PLC1");
    HDb p = fw->DbFindPoint(t, "TXT");
    ASSERT_NE(p, 0u);
    std::string big(250, 'y');
    int n = 0, quiet = 0;
    auto postponed = [&] {
        for (auto it = logged.rbegin(); it != logged.rend(); ++it) {
            if (it->rfind("postponing Dazolink advise sends", 0) == 0) return true;
            if (it->rfind("resuming Dazolink advise sends", 0) == 0) return false;
        }
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < 400; ++i)
            fw->DbNewValueFromDevice(t, p, fw->Strings().StrValSetString(0, big + std::to_string(n++)),
                                     kQualityGood);
        quiet = postponed() ? quiet + 1 : 0;
        return quiet > 100;
    }));
    // 4,000 reads of the long text fill the queue at once; the configure right behind them cannot have its
    // answer queued, and the answer is kept.
    dzsl::wire::Frame reads;
    reads.type = dzsl::wire::Type::ReadData;
    reads.entries.resize(4000);
    for (auto& e : reads.entries)
        e.id = 1;
    dzsl::wire::Frame configure;
    configure.type = dzsl::wire::Type::ConfigIo;
    configure.entries.resize(1);
    configure.entries[0].id = 2;
    configure.entries[0].text = u"PLC1!MW10";
    auto both = dzsl::wire::Encode(reads);
    auto second = dzsl::wire::Encode(configure);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(raw.sendAll(both, 5000), 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("called slConfigIoResp, hResult = -2130706420"); }, 500))
        << Dump({});

    // The client reads again; after the next configure both answers come in one frame.
    bool resumed = false, sentThird = false;
    std::optional<dzsl::wire::Frame> answer;
    std::vector<std::uint8_t> buf(65536);
    for (int i = 0; i < 20000 && !answer; ++i) {
        std::size_t got = 0;
        while (raw.readable(0) && raw.recvSome(buf, 1000, got) == 0)
            dec.Append(std::span(buf.data(), got));
        dzsl::wire::Frame f;
        while (dec.Next(f) == dzsl::wire::StreamDecoder::Status::Frame)
            if (f.type == dzsl::wire::Type::ConfigIoResp) answer = f;
        resumed = resumed || LoggedStart("resuming Dazolink advise sends");
        if (resumed && !sentThird) {
            send(dzsl::wire::Type::ConfigIo, 3, u"PLC1!MB3");
            sentThird = true;
        }
        Round();
    }
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->entries.size(), 2u);
    EXPECT_EQ(answer->entries[0].id, 2u);
    EXPECT_EQ(answer->entries[0].success, 1u);
    EXPECT_EQ(answer->entries[1].id, 3u);
}

TEST_F(DazolinkServing, AClientThatStopsInsideItsLinkRequestIsClosedAndItsPlaceServesTheNext) {
    // One place only (MaxLinks of the server's section), and a short deadline for the link request.
    dazolinkIni = "MaxLinks=1\n[Dazolink]\nLinkRequestWait=300\n";
    Start();
    dzsl::wire::Frame f;
    f.type = dzsl::wire::Type::LinkRequest;
    f.linkInfo.assign(SL_LINKINFO_SIZE, 0);
    const auto frame = dzsl::wire::Encode(f);
    net::TcpSocket half;
    ASSERT_EQ(half.connect({0x7F000001, port}, 5000), 0);
    ASSERT_EQ(half.sendAll(std::span(frame.data(), 100), 5000), 0);
    // Closed by the server without an answer, and the framework never heard of it.
    ASSERT_TRUE(PumpUntil([&] { return half.readable(0); }));
    std::uint8_t b;
    std::size_t got = 0;
    const int e = half.recvSome({&b, 1}, 1000, got);
    EXPECT_TRUE(e == net::WSAEDISCON || e == net::WSAECONNRESET) << e;
    EXPECT_TRUE(side->Connections().empty());
    EXPECT_EQ(TopicNamed("PLC1"), 0u);

    auto raw = AcceptedRawLink();
    EXPECT_EQ(side->Connections().size(), 1u);
}
