// brisko at its edges, as a process: parts that cannot start (a read-only or full folder, ports and the
// DDE name taken), a download cut by a kill, a delete and start, what advised clients see of a poke, and
// the service unit in folders with awkward names.
#include "BriskoProcessFixture.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace brisko_test;

// A tmpfs mounted on a new folder, taken off again with the object; root only.
class Tmpfs {
public:
    Tmpfs(const fs::path& at, const char* options) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string error_;
};

class BriskoHardening : public BriskoProcess {
protected:
    // brisko started in `folder`, running until the test ends it.
    void StartIn(const fs::path& folder) {
        brisko = std::make_unique<Process>(std::vector<std::string>{(program.path() / "brisko").string()},
                                           folder, Out(), env);
    }
    // The advised values of `item` in a ddeprobe output, in the order they came.
    static std::vector<std::string> Advised(const std::string& output, const std::string& item) {
        std::vector<std::string> values;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(item + "\t", 0) == 0) values.push_back(line.substr(item.size() + 1));
        return values;
    }
};

// Each part that cannot start says so in a line of its own; the server still starts and ends cleanly.
TEST_F(BriskoHardening, APartThatCannotStartIsAnEventLine) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool rootOnly;
        std::vector<std::string> lines; // what the output must hold
        std::vector<std::string> notLines;
    } cases[] = {
        {"read-only folder", false, {"brisko: ring log ", "brisko: image file "}, {}},
        {"full file system", true, {"brisko: ring log ", "No space left on device"}, {"brisko: image file"}},
        {"CP port taken",
         false,
         {"brisko: CP server cannot listen on port " + std::to_string(cpPort) + ": the port is in use"},
         {"brisko: ring log", "brisko: image file"}},
        {"Dazolink port taken",
         false,
         {"brisko: Dazolink server not started",
          "brisko: Dazolink server not started: cannot listen on 127.0.0.1:" + std::to_string(dazolinkPort) +
              ": the port is in use"},
         {"brisko: CP server"}},
        {"DDE name served already", false, {"brisko: DDE socket not served: another DDE server"}, {}},
    };
    std::string skipped;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !root) {
            skipped += std::string(c.what) + " (needs root to mount a small tmpfs); ";
            continue;
        }
        const fs::path folder = work.path() / ("case" + std::to_string(++n));
        fs::create_directories(folder);
        std::unique_ptr<Tmpfs> mount;
        platform::net::TcpListener taken;
        platform::ipc::Listener ddeName;
        const std::string what = c.what;
        if (what == "read-only folder") {
            if (root) {
                mount = std::make_unique<Tmpfs>(folder, "size=1m,ro");
                if (!mount->mounted()) {
                    skipped += "read-only folder (" + mount->error() + "); ";
                    continue;
                }
            } else {
                ::chmod(folder.c_str(), 0555);
            }
        } else if (what == "full file system") {
            // The image (64 KB) fits, the ring log (256 KB) does not.
            mount = std::make_unique<Tmpfs>(folder, "size=128k");
            if (!mount->mounted()) {
                skipped += "full file system (" + mount->error() + "); ";
                continue;
            }
        } else if (what == "CP port taken") {
            ASSERT_EQ(taken.listen({0x7F000001, cpPort}), 0);
        } else if (what == "Dazolink port taken") {
            ASSERT_EQ(taken.listen({0x7F000001, dazolinkPort}), 0);
        } else {
            ASSERT_TRUE(ddeName.listen(run.path() / "dde" / "brisko"));
        }
        StartIn(folder);
        ASSERT_TRUE(Eventually([&] {
            auto out = brisko->Output();
            return std::all_of(c.lines.begin(), c.lines.end(),
                               [&](auto& l) { return out.find(l) != std::string::npos; }) ||
                   brisko->Wait(0) >= 0;
        })) << brisko->Output();
        // Started all the same; SIGTERM ends it cleanly (no SIGBUS on a full disk).
        EXPECT_TRUE(
            Eventually([&] { return brisko->Output().find("Dienst gestartet") != std::string::npos; }));
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(20000), 0) << brisko->Output();
        const auto out = brisko->Output();
        for (const auto& l : c.lines)
            EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
        for (const auto& l : c.notLines)
            EXPECT_EQ(out.find(l), std::string::npos) << l << "\n" << out;
        brisko.reset();
        ::chmod(folder.c_str(), 0755);
    }
    if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped;
}

TEST_F(BriskoHardening, ADownloadCutByAKillIsNotServedAfterTheRestart) {
    StartPlc();
    MakeDatabase();
    PlcWrite(10, 4, 4660);
    StartBrisko();
    // The new image's connection PLC1 leads nowhere: served, it would answer no request.
    dataserver::test::ImageBuilder b;
    b.block(cpimage::kBlockTcp, 1,
            {{cpimage::kTagConnectionHead, dataserver::test::tcpHead("PLC1", {127, 0, 0, 1}, ReservedPort())},
             {cpimage::kTagJobS, dataserver::test::jobRecord(0, 3, 131, 0, 50)}});
    auto image = b.bytes();
    image.resize(cpimage::kEthernetImageSize);
    const std::size_t used = *platform::bytes::le16At(image, cpimage::kUsedLengthOffset);
    ASSERT_GT(used, 300u);
    {
        CpClient cp(cpPort);
        EXPECT_EQ(cp.Request(cponline::GroupSystem, 1, 2).state, cponline::StateStopped);
        cponline::CpRequestHeader h{
            cponline::GroupModule, 0, 2, 0, 0, static_cast<std::uint32_t>(image.size())};
        ASSERT_EQ(cp.s.sendAll(h.encode(), 5000), 0);
        // All but the last bytes: the used part of the new image is on the disk when the kill comes.
        ASSERT_EQ(cp.s.sendAll(std::span(image).first(image.size() - 1000), 10000), 0);
        ASSERT_TRUE(Eventually([&] {
            auto disk = ReadFile(work.path() / "Brisko.tpx");
            return disk.size() == 65536 &&
                   std::memcmp(image.data() + 196, disk.data() + 196, used - 196) == 0;
        }));
        brisko->Signal(SIGKILL);
        EXPECT_EQ(brisko->Wait(10000), 128 + SIGKILL);
    }
    fs::remove(run.path() / "dde" / "brisko"); // the killed server's socket
    StartBrisko();
    CpClient cp(cpPort);
    EXPECT_EQ(cp.Request(cponline::GroupModule, 0, 1).result, cponline::ResultNoImage);
    // The database's connection serves, as at any start without an image.
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "request", "DB10DW4"}).output, "4660\n");
}

TEST_F(BriskoHardening, AfterStopDeleteAndStartTheDatabasesConnectionsServe) {
    StartPlc();
    MakeDatabase();
    PlcWrite(10, 4, 4660);
    StartBrisko();
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "request", "DB10DW4"}).output, "4660\n");
    CpClient cp(cpPort);
    EXPECT_EQ(cp.Request(cponline::GroupSystem, 1, 2).state, cponline::StateStopped);
    EXPECT_EQ(cp.Request(cponline::GroupModule, 0, 3).result, cponline::ResultDone);
    EXPECT_EQ(cp.Request(cponline::GroupSystem, 1, 3).state, cponline::StateNoImage);
    PlcWrite(10, 4, 4661);
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "request", "DB10DW4"}).output, "4661\n");
}

// A client advised on a value sees a poke of another client once, and never the value from before it.
TEST_F(BriskoHardening, AnAdvisedClientSeesAPokedValueOnceAndNoStaleOneAfterIt) {
    StartPlc();
    MakeDatabase();
    PlcWrite(10, 4, 101);
    PlcWrite(10, 8, 0);
    StartBrisko();
    auto out = Out();
    Process watcher({std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "20000", "--topic", "PLC1",
                     "advise", "DB10DW4", "advise", "DB10DW8", "wait", "DB10DW8", "9"},
                    work.path(), out, env);
    ASSERT_TRUE(Eventually([&] { return ReadFile(out).find("DB10DW8\t0") != std::string::npos; }));
    auto poke = DdeProbe({"--topic", "PLC1", "advise", "DB10DW4", "poke", "DB10DW4", "2222"});
    ASSERT_EQ(poke.status, 0) << poke.output;
    ASSERT_TRUE(Eventually([&] { return PlcRead(10, 4) == 2222; }));
    // A fence: written after the poke's pass, seen by the watcher after everything that pass reported.
    PlcWrite(10, 8, 9);
    ASSERT_EQ(watcher.Wait(30000), 0) << ReadFile(out);
    EXPECT_EQ(Advised(ReadFile(out), "DB10DW4"), (std::vector<std::string>{"101", "2222"})) << ReadFile(out);
    EXPECT_EQ(Advised(ReadFile(out), "DB10DW8"), (std::vector<std::string>{"0", "9"})) << ReadFile(out);
}

// -Service in folders whose names need systemd's quoting: the unit passes systemd-analyze verify, which
// also finds the program under the name that systemd reads from ExecStart. A name that systemd refuses for
// a program (quotes, backslashes) is refused at once, with the folder named, and no unit is written.
TEST_F(BriskoHardening, SystemdAcceptsTheUnitWhateverTheFolderIsCalled) {
    const fs::path analyze = "/usr/bin/systemd-analyze";
    if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"mit Leerzeichen", true}, {"Wörk dir", true},  {"50%", true},  {"a$HOME", true},
                 {"back\\slash", false},    {"quote\"d", false}, {"it's", false}};
    const fs::path unit = units.path() / "Brisko_IOServer.service";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = work.path() / c.name;
        fs::create_directories(folder);
        fs::copy_file(program.path() / "brisko", folder / "brisko", fs::copy_options::overwrite_existing);
        auto registration = Out();
        const int status =
            Process({(folder / "brisko").string(), "-Service"}, folder, registration, env).Wait(10000);
        if (!c.accepted) {
            EXPECT_NE(status, 0);
            EXPECT_NE(ReadFile(registration).find(folder.string()), std::string::npos)
                << ReadFile(registration);
            EXPECT_FALSE(fs::exists(unit));
            continue;
        }
        ASSERT_EQ(status, 0) << ReadFile(registration);
        auto out = Out();
        Process verify({analyze.string(), "verify", unit.string()}, work.path(), out, env);
        EXPECT_EQ(verify.Wait(30000), 0) << ReadFile(out) << ReadFile(unit);
        EXPECT_EQ(Process({(folder / "brisko").string(), "-UnregServer"}, folder, Out(), env).Wait(10000), 0);
    }
}

} // namespace
