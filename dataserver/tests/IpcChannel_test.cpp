// The IPC channel: its job blocks and polling against the simulated PLC's CP through the real Kavnet.so,
// and its waits and back-off on a fake clock against an in-process stand-in for the library.
#include "ConnFixture.h"

#include "ImageFixture.h"

#include "dataserver/ConnScan.h"
#include "dataserver/H1Channel.h"
#include "dataserver/IpcChannel.h"
#include "dataserver/RingLog.h"
#include "platform/clock/clock.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace dataserver;
using namespace dataserver::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Kavnet.so of the program folder, talking to the CP on the socket `device`.
struct RealKavnet {
    platform::dynlib::Library lib = platform::dynlib::Library::load(SUITE_DIR, "Kavnet");
    KavnetCalls calls{lib.bind<decltype(KavnetCalls::ipc_DriverOpen)>("ipc_DriverOpen"),
                      lib.bind<decltype(KavnetCalls::ipc_DriverClose)>("ipc_DriverClose"),
                      lib.bind<decltype(KavnetCalls::ipc_DriverEntry)>("ipc_DriverEntry")};
    explicit RealKavnet(const std::filesystem::path& device) {
        ::setenv("KAVNET_DEVICE", device.c_str(), 1);
        EXPECT_TRUE(lib.loaded()) << lib.error();
    }
    ~RealKavnet() {
        if (calls.ipc_DriverClose) calls.ipc_DriverClose();
    }
};

// The bytes of a job block from the area code on: area, DB, start, length, "NN", six bytes not set, tile.
Bytes jobHead(const Bytes& block) {
    return Bytes(block.begin() + KAVNET_OFF_AREA, block.begin() + KAVNET_OFF_STATUS);
}

// An in-process library: answers every job with `result` and notes the fake clock's tick of each job.
struct FakeKavnet {
    static inline std::mutex mutex; // guards ticks and result
    static inline std::vector<std::uint32_t> ticks;
    static inline std::uint16_t result = 0;
    static inline const platform::clock::Clock* clock = nullptr;
    // An item that a write job leaves with a write pending again, as a client's next poke would.
    static inline S5Item* pokedAgain = nullptr;
    static inline int failWrites = 0;        // write jobs that fail (the CP is not there)
    static inline std::vector<Bytes> writes; // the data words of every write job
    static std::uint16_t entry(std::uint16_t code, std::uint16_t, std::uint8_t* block) {
        std::lock_guard lock(mutex);
        ticks.push_back(clock ? clock->tickCount() : 0);
        if (code == KAVNET_JOB_WRITE && pokedAgain) pokedAgain->flags |= ItemWritePending;
        block[KAVNET_OFF_STATUS] = 0;
        block[KAVNET_OFF_STATUS + 1] = 0;
        if (code == KAVNET_JOB_WRITE) {
            writes.emplace_back(block + KAVNET_OFF_DATA, block + KAVNET_OFF_DATA + 2);
            if (failWrites > 0) {
                --failWrites;
                return KAVNET_NO_CP;
            }
        }
        return result;
    }
    static std::size_t jobs() {
        std::lock_guard lock(mutex);
        return ticks.size();
    }
    static std::size_t writeJobs() {
        std::lock_guard lock(mutex);
        return writes.size();
    }
    FakeKavnet(const platform::clock::Clock* c, std::uint16_t r) {
        std::lock_guard lock(mutex);
        ticks.clear();
        result = r;
        clock = c;
        pokedAgain = nullptr;
        failWrites = 0;
        writes.clear();
    }
    KavnetCalls calls{nullptr, nullptr, &FakeKavnet::entry};
};

struct RecordingStepper : TestStepper {
    std::mutex mutex; // guards pairs
    std::vector<std::pair<int, int>> pairs;
    void WaitTestStep(int block, int slot) override {
        std::lock_guard lock(mutex);
        pairs.emplace_back(block, slot);
    }
    void ReleaseTestStep() override {}
};

} // namespace

TEST(IpcChannel, JobBlocksCarryTheAreaCodesAndTheDataInPlcOrder) {
    // Area codes: two letters, high byte first; the CP has none for the periphery.
    struct Case {
        std::uint8_t area;
        std::uint16_t code;
    } cases[] = {{AreaDB, 0x4442},        {AreaFlags, 0x4D42},    {AreaInputs, 0x4542}, {AreaOutputs, 0x4142},
                 {AreaTimers, 0x545A},    {AreaCounters, 0x5A5A}, {AreaDX, 0x4458},     {AreaSFlags, 0x534D},
                 {AreaPeriphery, 0x4E4E}, {AreaBS, 0x4E4E}};
    for (const auto& c : cases)
        EXPECT_EQ(IpcAreaCode(c.area), c.code) << int(c.area);

    platform::fs::TempDir dir("ipcjobs");
    RealKavnet kavnet(dir.path() / "Kavnet.sock"); // outlives the worker
    Loopback lb(KindFetch, 0);
    ASSERT_TRUE(lb.plc.startIpc(dir.path() / "Kavnet.sock"));
    ASSERT_TRUE(kavnet.calls.ipc_DriverOpen) << kavnet.lib.error();
    ASSERT_EQ(kavnet.calls.ipc_DriverOpen(), 0);
    lb.rec->job[0] = 3; // tile offset
    lb.rec->job[1] = 9; // job number
    lb.plc.setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34, 0xFF, 0xFE});
    lb.addItem("DB10DW4", 1);
    lb.addItem("DB10DW5KF", 2);
    lb.addItem("DB10DW9", 3);
    S5Item& mw10 = lb.addItem("MW10", 4);
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(kavnet.calls)), 0);
    ASSERT_TRUE(lb.fw.waitForValue(1, 0x1234));
    EXPECT_TRUE(lb.fw.waitForValue(2, -2));

    // A fetch of data words 4 to 9 of DB 10: count 8218, "DB", DB 10, start 4, length 6, "NN", the tile.
    auto jobs = lb.plc.ipcJobs();
    const Bytes* db10 = nullptr;
    for (const auto& j : jobs)
        if (j.code == KAVNET_JOB_FETCH && j.block[KAVNET_OFF_AREA + 1] == 'D') db10 = &j.block;
    ASSERT_NE(db10, nullptr);
    EXPECT_EQ(db10->size(), KAVNET_JOB_SIZE);
    EXPECT_EQ(Bytes(db10->begin(), db10->begin() + 4), (Bytes{0x1A, 0x20, 0, 0}));
    Bytes head = jobHead(*db10);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 10), (Bytes{0x42, 0x44, 10, 0, 4, 0, 6, 0, 0x4E, 0x4E}));
    EXPECT_EQ(Bytes(head.begin() + 16, head.begin() + 18), (Bytes{3, 0}));

    // A write to MW10: "MB", start 10, length 2, two data bytes high byte first, tile field 0.
    lb.write(mw10, integer(0x1234));
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaFlags, 0, 10, 2) == Bytes{0x12, 0x34}; }));
    jobs = lb.plc.ipcJobs();
    const Bytes* write = nullptr;
    for (const auto& j : jobs)
        if (j.code == KAVNET_JOB_WRITE) write = &j.block;
    ASSERT_NE(write, nullptr);
    head = jobHead(*write);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 10), (Bytes{0x42, 0x4D, 0, 0, 10, 0, 2, 0, 0x4E, 0x4E}));
    EXPECT_EQ(Bytes(head.begin() + 16, head.begin() + 18), (Bytes{0, 0}));
    EXPECT_EQ(Bytes(write->begin() + KAVNET_OFF_DATA, write->begin() + KAVNET_OFF_DATA + 2),
              (Bytes{0x12, 0x34}));
    lb.rec->events.signal(ConnEvents::WriteRequest); // the next cycle now, not in 2 s
    EXPECT_TRUE(lb.fw.waitForValue(4, 0x1234));
}

TEST(IpcChannel, AJobStatusMakesItemsBadAndTheNextGoodReadMakesThemGoodWithBcdAndKf) {
    platform::fs::TempDir dir("ipcstatus");
    RealKavnet kavnet(dir.path() / "Kavnet.sock"); // outlives the worker
    Loopback lb(KindFetch, 0);
    ASSERT_TRUE(lb.plc.startIpc(dir.path() / "Kavnet.sock"));
    ASSERT_TRUE(kavnet.calls.ipc_DriverOpen) << kavnet.lib.error();
    ASSERT_EQ(kavnet.calls.ipc_DriverOpen(), 0);
    lb.plc.setBytes(AreaFlags, 0, 5, Bytes{0x81, 0x12, 0x34, 0xFF, 0xFE});
    S5Item& bcd = lb.addItem("MW6BCD", 1);
    lb.addItem("MW8KF", 2);
    lb.addItem("MB5BCD", 3);
    lb.plc.setErrorNumber(7);
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(kavnet.calls)), 0);
    EXPECT_TRUE(lb.fw.waitForValue(1, 0, QualityBad)) << "status 7 gives quality 24";
    EXPECT_EQ(lb.state(), StateConnected) << "a job status does not end the cycle";

    lb.plc.setErrorNumber(0);
    lb.rec->events.signal(ConnEvents::WriteRequest); // the next cycle now, not in 2 s
    EXPECT_TRUE(lb.fw.waitForValue(1, 1234));
    EXPECT_TRUE(lb.fw.waitForValue(2, -2));
    EXPECT_TRUE(lb.fw.waitForValue(3, 81));
    EXPECT_EQ(bcd.quality, QualityGood);

    // A BCD write is encoded and read back as the same number.
    lb.write(bcd, integer(4321));
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaFlags, 0, 6, 2) == Bytes{0x43, 0x21}; }));
    lb.rec->events.signal(ConnEvents::WriteRequest);
    EXPECT_TRUE(lb.fw.waitForValue(1, 4321));
}

// A fake clock that knows whether a wait watches it: a worker that waits on it has taken its deadline.
class WatchedClock : public platform::clock::FakeClock {
public:
    int watch(std::function<void()> fn) const override {
        const int id = FakeClock::watch(std::move(fn));
        ++watching_;
        return id;
    }
    void unwatch(int id) const override {
        --watching_;
        FakeClock::unwatch(id);
    }
    bool watched() const { return watching_.load() > 0; }

private:
    mutable std::atomic<int> watching_{0};
};

TEST(IpcChannel, APollPeriodBelowTwoSecondsPollsEveryTwoSeconds) {
    WatchedClock clock;
    FakeKavnet fake(&clock, 0);
    Loopback lb(KindFetch, 500, false);
    lb.ctx.clock = &clock;
    lb.addItem("MW0", 1);
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(fake.calls)), 0);
    // The new block of the item starts a second cycle at once; the period runs from there. The clock moves
    // only once the worker waits on it, so that the wait's deadline is taken from the second cycle's tick.
    ASSERT_TRUE(eventually([&] { return FakeKavnet::jobs() >= 2 && clock.watched(); }));
    EXPECT_EQ(lb.rec->pollPeriod(), kIpcMinPeriodMs) << "raised in the record";
    std::uint32_t second = 0;
    {
        std::lock_guard lock(FakeKavnet::mutex);
        second = FakeKavnet::ticks[1];
    }
    // Moved in steps, which give a worker that polls sooner the time to fetch early, up to the end of the
    // period; there it stands until the third cycle fetched.
    ASSERT_TRUE(eventually([&] {
        if (FakeKavnet::jobs() >= 3) return true;
        if (clock.tickCount() - second < std::uint32_t{kIpcMinPeriodMs}) clock.advance(50);
        return false;
    }));
    std::lock_guard lock(FakeKavnet::mutex);
    EXPECT_EQ(FakeKavnet::ticks[2] - second, std::uint32_t{kIpcMinPeriodMs});
}

TEST(IpcChannel, AnActiveItemIsReportedEvenWhileAWriteForItIsPending) {
    // Noted by the worker as it reports the item, not looked at afterwards: by then the worker may have
    // taken the next write. Declared before the connection, so that they outlive its worker.
    struct Noted {
        std::size_t writeJobs; // the write jobs the library had had
        bool writePending;
    };
    std::mutex notedMutex;
    std::vector<Noted> noted;
    platform::clock::FakeClock clock; // never advanced: only the write request starts a cycle
    FakeKavnet fake(&clock, 0);
    Loopback lb(KindFetch, 0, false);
    lb.ctx.clock = &clock;
    S5Item& mw = lb.addItem("MW0", 1);
    lb.fw.atEachReport([&](const Report& r) {
        if (r.hDb != 1) return;
        std::lock_guard lock(notedMutex);
        noted.push_back({FakeKavnet::writeJobs(), (mw.flags.load() & ItemWritePending) != 0});
    });
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(fake.calls)), 0);
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    {
        std::lock_guard lock(FakeKavnet::mutex);
        FakeKavnet::pokedAgain = &mw;
    }
    lb.write(mw, integer(5));
    // The cycle of the write reports the item although the next write is already pending for it: the
    // report between the first write job and the second.
    std::optional<Noted> ofTheWrite;
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(notedMutex);
        for (const Noted& n : noted)
            if (n.writeJobs == 1) ofTheWrite = n;
        return ofTheWrite.has_value();
    })) << "the cycle of the write did not report the item";
    EXPECT_TRUE(ofTheWrite->writePending);
    StopConnectionThreads(lb.ctx);
}

// A write job that fails is not lost: the job is made again after the back-off, with the same data.
TEST(IpcChannel, AFailedWriteJobIsMadeAgain) {
    FakeKavnet fake(nullptr, 0);
    Loopback lb(KindFetch, 0, false);
    lb.ctx.backoffSleep = [](ConnRecord&, std::uint32_t) {};
    S5Item& mw = lb.addItem("MW0", 1);
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(fake.calls)), 0);
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    {
        std::lock_guard lock(FakeKavnet::mutex);
        FakeKavnet::failWrites = 1;
    }
    lb.write(mw, integer(0x1234));
    ASSERT_TRUE(eventually([] {
        std::lock_guard lock(FakeKavnet::mutex);
        return FakeKavnet::writes.size() >= 2;
    }));
    EXPECT_TRUE(eventually([&] { return !(mw.flags.load() & ItemWritePending); }));
    StopConnectionThreads(lb.ctx);
    std::lock_guard lock(FakeKavnet::mutex);
    EXPECT_EQ(FakeKavnet::writes, (std::vector<Bytes>{{0x12, 0x34}, {0x12, 0x34}}));
}

TEST(IpcChannel, FailingJobsBackOffLikeFailedConnects) {
    FakeKavnet fake(nullptr, KAVNET_NO_CP);
    Loopback lb(KindFetch, 0, false);
    lb.addItem("MW0", 1);
    std::mutex m;
    std::vector<std::uint32_t> delays;
    lb.ctx.backoffSleep = [&](ConnRecord&, std::uint32_t ms) {
        std::lock_guard lock(m);
        delays.push_back(ms);
        if (delays.size() == 3) {
            std::lock_guard fl(FakeKavnet::mutex);
            FakeKavnet::result = 0; // the CP answers again
        }
    };
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(fake.calls)), 0);
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    EXPECT_EQ(lb.rec->exitCode.load(), 0);
    std::lock_guard lock(m);
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{100, 200, 300}));
}

TEST(IpcChannel, AConnectionIsSteppedAtItsTablePosition) {
    FakeKavnet fake(nullptr, 0);
    RecordingStepper stepper;
    Loopback lb(KindFetch, 0, false);
    lb.ctx.stepper = &stepper;
    lb.rec->job[0] = 2; // tile offset: not part of the IPC table position
    lb.rec->job[1] = 5;
    lb.addItem("MW0", 1);
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(fake.calls)), 0);
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    StopConnectionThreads(lb.ctx);
    std::lock_guard lock(stepper.mutex);
    ASSERT_FALSE(stepper.pairs.empty());
    for (const auto& p : stepper.pairs)
        EXPECT_EQ(p, (std::pair<int, int>{0, 5}));
}

TEST(IpcChannel, AKindThatIsNotServedEndsTheWorker) {
    FakeKavnet fake(nullptr, 0);
    Loopback lb(KindWrite, 0, false);
    ASSERT_EQ(StartConnectionThread(lb.ctx, *lb.rec, IpcWorker(fake.calls)), 0);
    EXPECT_TRUE(eventually([&] { return lb.state() == StateWorkerEnded; }));
    EXPECT_EQ(lb.rec->exitCode.load(), ChNotServed);
}

namespace {

// s5plc as a user starts it, as the CP behind Kavnet.so on `device` (no TCP face); ends on SIGTERM.
struct PlcProcess {
    pid_t pid = -1;
    explicit PlcProcess(const std::filesystem::path& device, const char* preset) {
        pid = ::fork();
        if (pid == 0) {
            std::string program = std::string(SUITE_BINARY_DIR) + "/sim/s5plc";
            ::execl(program.c_str(), "s5plc", "--no-tcp", "--ipc", device.c_str(), "--set", preset,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The socket file is there from the bind on, before the CP listens: wait until it takes a peer.
        EXPECT_TRUE(eventually([&] { return platform::ipc::Connection::connect(device).isOpen(); }));
    }
    ~PlcProcess() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

} // namespace

TEST(IpcChannel, ScannedConnectionsRunTheServersWorkersOverTheProgramFoldersLibraries) {
    // The libraries as the server opens them at start-up: the CP behind Kavnet.so is s5plc, the H1 driver
    // is not there (no harvo daemon serves the device named below).
    platform::fs::TempDir dir("scanworkers");
    PlcProcess plc(dir.path() / "Kavnet.sock", "2:0:10:4321");
    ::setenv("KAVNET_DEVICE", (dir.path() / "Kavnet.sock").c_str(), 1);
    ::setenv("HARVONET_DEVICE", (dir.path() / "Harvo.sock").c_str(), 1);
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
    log.setTraceMask(TraceErrors);
    OpenChannelLibraries(SUITE_DIR, &log);
    auto text = platform::fs::readFile(dir.path() / "log");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("ipc_DriverOpen failed"), std::string::npos);
    EXPECT_NE(text->find("H1DriverOpen failed"), std::string::npos);

    ImageBuilder b;
    b.block(cpimage::kBlockIcp, 1,
            {{cpimage::kTagConnectionHead, tcpHead("Ofen", {0, 0, 0, 0}, 0)},
             {cpimage::kTagJobS, jobRecord(3, 7, 131, 0, 100)}});
    b.block(cpimage::kBlockH1, 2,
            {{cpimage::kTagConnectionHead, h1Head("Presse")}, {cpimage::kTagJobS, jobRecord(1, 4, 131)}});
    auto image = b.bytes();
    CpImageReader reader(image);
    ASSERT_EQ(reader.ImageCheck(), 0);
    RecordingFramework fw;
    LogicalDevice topic;
    {
        ConnContext ctx;
        ctx.framework = &fw;
        ScanConnections(ctx, reader, DefaultScanWorkers());
        ConnRecord* ofen = FindConnection(ctx, "Ofen");
        ConnRecord* presse = FindConnection(ctx, "Presse");
        ASSERT_NE(ofen, nullptr);
        ASSERT_NE(presse, nullptr);
        EXPECT_EQ(ctx.table.ConnTableGet(0, 7).record, ofen);
        EXPECT_EQ(ctx.table.ConnTableGet(1, 4).record, presse);
        // The IPC connection is connected at once and polls every 2 s: an item activated on it gets the
        // PLC's value with its new block.
        topic.conn = ofen;
        {
            std::lock_guard lock(ofen->lock);
            ofen->topics.push_back(&topic);
        }
        ofen->flags |= ConnTopicOpen;
        addItemTo(*ofen, topic, "MW10", 1);
        EXPECT_TRUE(fw.waitForValue(1, 0x4321));
        EXPECT_EQ(ofen->pollPeriod(), kIpcMinPeriodMs);
        // The H1 driver is not open: the worker ends and the connection stays without values.
        EXPECT_TRUE(eventually([&] { return (presse->trace.state.load() & 0xFFF) == StateWorkerEnded; }));
        EXPECT_EQ(presse->pollPeriod(), kH1PollPeriodMs);
    }
    CloseChannelLibraries();
}
