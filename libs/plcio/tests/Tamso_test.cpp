// The port I/O library as its callers use it, loaded by file name, against the simulated card of the
// port driver's stand-in on a device socket in a runtime folder of the test's own.
#include "libs/plcio/include/Tamso.h"

#include "outside/morvik/SimulatedCard.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Block = std::array<unsigned char, 4 + 16>;

// Only the low 16 bits of count are stored, which is enough up to 65535: 60001 is 0xEA61 and gives
// the bytes 0x61, 0xEA. The count is independent of how much data is passed. At most 16 data bytes
// fit, and those not given stay zero.
Block block(std::uint32_t count, std::initializer_list<unsigned char> data = {}) {
    Block b{};
    b[0] = static_cast<unsigned char>(count);
    b[1] = static_cast<unsigned char>(count >> 8);
    std::copy(data.begin(), data.end(), b.begin() + 4);
    return b;
}
std::uint32_t countOf(const Block& b) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 would reach the sign bit of an int.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The library is loaded once for the suite, so its open device outlives a single test, while each
// test has a simulated card of its own with a fresh record of requests. A test must therefore
// leave the device closed, or the next open_ would return 3.
class TamsoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment is inherited across fork and exec, so the driver program started in the
        // last test gets the same runtime folder as the library.
        runtime_ = new platform::fs::TempDir("tamso-run");
        ::setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
        lib_ = new platform::dynlib::Library(platform::dynlib::Library::load(SUITE_DIR, "Tamso"));
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
        // The bound pointers are usable only while lib_ exists.
        open_ = lib_->bind<DriverOpenFn>("DriverOpen");
        close_ = lib_->bind<DriverCloseFn>("DriverClose");
        entry_ = lib_->bind<DriverEntryFn>("DriverEntry");
        read_ = lib_->bind<IoReadFn>("IoRead");
        write_ = lib_->bind<IoWriteFn>("IoWrite");
        ASSERT_TRUE(open_ && close_ && entry_ && read_ && write_);
    }
    static void TearDownTestSuite() {
        delete lib_;
        delete runtime_;
    }
    void SetUp() override { ASSERT_TRUE(card_.start()); }
    void TearDown() override {
        // Closing comes before stopping the card so that the driver can still answer the closing
        // request. The status is ignored, since a test that has already closed the device gets 3
        // here.
        close_();
        card_.stop();
    }

    std::vector<std::uint32_t> codesSeen() const {
        std::vector<std::uint32_t> codes;
        for (const auto& s : card_.seen())
            codes.push_back(s.code);
        return codes;
    }

    static platform::fs::TempDir* runtime_;
    static platform::dynlib::Library* lib_;
    static DriverOpenFn open_;
    static DriverCloseFn close_;
    static DriverEntryFn entry_;
    static IoReadFn read_;
    static IoWriteFn write_;
    morvik::SimulatedCard card_;
};

platform::fs::TempDir* TamsoTest::runtime_ = nullptr;
platform::dynlib::Library* TamsoTest::lib_ = nullptr;
DriverOpenFn TamsoTest::open_ = nullptr;
DriverCloseFn TamsoTest::close_ = nullptr;
DriverEntryFn TamsoTest::entry_ = nullptr;
IoReadFn TamsoTest::read_ = nullptr;
IoWriteFn TamsoTest::write_ = nullptr;

} // namespace

TEST_F(TamsoTest, ReadsAndWritesPortBytesBetweenOpenAndClose) {
    ASSERT_EQ(open_(), TAMSO_DONE);
    write_(0x1234, 0x5A);
    EXPECT_EQ(card_.port(0x1234), 0x5A);
    card_.setPort(7, 0x99);
    EXPECT_EQ(read_(7), 0x99);
    EXPECT_EQ(read_(0x10007), 0x99); // the port is the low half of the index
    EXPECT_EQ(close_(), TAMSO_DONE);
    EXPECT_EQ(codesSeen(), (std::vector<std::uint32_t>{2000, 2608, 2600, 2600, 2008}));
    // A port request carries the whole 10-byte block, while opening and closing send no data.
    for (const auto& s : card_.seen())
        EXPECT_EQ(s.count, s.code >= 2600 ? 10u : 0u);
}

TEST_F(TamsoTest, DriverEntryReturnsTheDriversAnswerAndItsCount) {
    ASSERT_EQ(open_(), TAMSO_DONE);
    card_.setPort(3, 0x42);
    // Little-endian words: 1, port 3, 1, then the value byte 0; the three unused bytes come from
    // the zeroed block.
    Block b = block(10, {1, 0, 3, 0, 1, 0, 0});
    ASSERT_EQ(entry_(TAMSO_READ_PORT, 5, b.data()), TAMSO_DONE);
    EXPECT_EQ(countOf(b), 10u);
    EXPECT_EQ(b[4 + TAMSO_PORT_VALUE], 0x42);
}

TEST_F(TamsoTest, StatusesOfTheCallShape) {
    // Without an open device.
    EXPECT_EQ(close_(), TAMSO_NOT_OPEN);
    Block b = block(10, {1, 0, 3, 0, 1, 0, 0});
    EXPECT_EQ(entry_(TAMSO_READ_PORT, 0, b.data()), TAMSO_NOT_OPEN);
    // Without a device the call returns before it writes to the block, so the count keeps its 10.
    EXPECT_EQ(countOf(b), 10u);
    card_.setPort(3, 0x42);
    // IoRead drops the status and returns the value byte of its own block, which it had set to 0
    // before the request.
    EXPECT_EQ(read_(3), 0);

    ASSERT_EQ(open_(), TAMSO_DONE);
    EXPECT_EQ(open_(), TAMSO_NOT_OPEN); // the first open stays intact
    EXPECT_EQ(read_(3), 0x42);

    struct Case {
        std::uint32_t code;
        std::uint32_t count;
        std::uint16_t status;
        // On success this is the number of bytes returned; on failure it is the count that was
        // sent, since the block is left alone.
        std::uint32_t countAfter;
    } cases[] = {
        {TAMSO_OPEN, 0, TAMSO_DONE, 0}, // a count of 0 issues the code with no data
        {TAMSO_WRITE_PORT, 10, TAMSO_DONE, 10},
        {TAMSO_READ_PORT, 4, TAMSO_NOT_OPEN, 4}, // accepted, but the block has no value byte: failed
        {4711, 2, TAMSO_IO_ERROR, 2},            // refused by the driver
        {TAMSO_READ_PORT, TAMSO_MAX_DATA + 1, TAMSO_IO_ERROR, TAMSO_MAX_DATA + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The last case announces 60001 bytes although a Block has room for 16. That works only
        // because the library compares the size with its limit before it copies any data.
        Block req = block(c.count, {1, 0, 3, 0, 1, 0, 0});
        req[2] = static_cast<unsigned char>(c.count >> 16);
        EXPECT_EQ(entry_(c.code, 0, req.data()), c.status);
        EXPECT_EQ(countOf(req), c.countAfter);
    }
    auto seen = card_.seen();
    ASSERT_GE(seen.size(), 2u);
    // Four of the five cases reach the driver, the oversized one being turned away in the library,
    // so the first case is the fourth request from the end.
    EXPECT_EQ(seen[seen.size() - 4].code, 2000u);
    EXPECT_EQ(seen[seen.size() - 4].count, 0u);
    EXPECT_EQ(close_(), TAMSO_DONE);
    EXPECT_EQ(close_(), TAMSO_NOT_OPEN);
}

TEST_F(TamsoTest, AnOpenThatFailsLeavesTheDeviceClosed) {
    card_.stop(); // no driver
    EXPECT_EQ(open_(), TAMSO_IO_ERROR);
    Block b = block(0);
    EXPECT_EQ(entry_(TAMSO_OPEN, 0, b.data()), TAMSO_NOT_OPEN);

    // The device is not shared: with another handle open, the driver refuses this one.
    ASSERT_TRUE(card_.start());
    auto other = platform::ipc::Connection::connect(morvik::devicePath());
    ASSERT_TRUE(other.isOpen());
    ASSERT_TRUE(other.send(morvik::encode({1, morvik::kOpen, {}})));
    std::array<std::uint8_t, 64> reply{};
    // Waiting for the reply ensures that the driver has handled this open before the library tries
    // its own.
    ASSERT_EQ(other.receive(reply).status,
              platform::ipc::Connection::Status::Message); // the other handle is served
    EXPECT_EQ(open_(), TAMSO_IO_ERROR);
    // After the refused open the library has dropped its connection again, so the call finds no
    // device and gets 3 rather than 4.
    EXPECT_EQ(entry_(TAMSO_OPEN, 0, b.data()), TAMSO_NOT_OPEN);
    other.close();
}

TEST_F(TamsoTest, CallsWithoutADescriptorForTheirEventGetSix) {
    ASSERT_EQ(open_(), TAMSO_DONE);
    // Lower the descriptor limit to the lowest free descriptor: no call can create its event.
    int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit tight = old;
    // Descriptors must be below the limit: if the lowest free one is 9, a limit of 9 allows only 0
    // to 8, which are all taken.
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    Block b = block(10, {1, 0, 3, 0, 1, 0, 0});
    std::uint16_t entry = entry_(TAMSO_READ_PORT, 0, b.data());
    // The close gives up before it touches the device, which is why the open below still finds it
    // open and the last close succeeds.
    std::uint16_t close = close_();
    std::uint16_t open = open_();
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(entry, TAMSO_NO_EVENT);
    EXPECT_EQ(close, TAMSO_NO_EVENT);
    EXPECT_EQ(open, TAMSO_NOT_OPEN); // still open: checked before the event is made
    EXPECT_EQ(close_(), TAMSO_DONE);
}

TEST_F(TamsoTest, ADriverThatGoesAwayFailsTheCallsInsteadOfHangingThem) {
    ASSERT_EQ(open_(), TAMSO_DONE);
    card_.stop();
    Block b = block(10, {1, 0, 3, 0, 1, 0, 0});
    std::uint16_t status = entry_(TAMSO_READ_PORT, 0, b.data());
    // It is 4 when the request can no longer be sent, or the connection is already known to be
    // broken, and 3 when it was sent but the connection ended before an answer came.
    EXPECT_TRUE(status == TAMSO_NOT_OPEN || status == TAMSO_IO_ERROR) << status;
    EXPECT_EQ(read_(3), 0);
    // The close status depends only on whether a device was open; a failed closing request does
    // not change it.
    EXPECT_EQ(close_(), TAMSO_DONE);
}

TEST_F(TamsoTest, CallsFromSeveralThreadsEachGetTheirOwnAnswer) {
    ASSERT_EQ(open_(), TAMSO_DONE);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread has its own ports, thread 2 for example 2000 to 2299, so a wrong
                // value means that an answer reached the wrong call. One thread may well receive
                // the completion of another, and the tag decides whose it is.
                auto port = static_cast<std::uint32_t>(t * 1000 + i);
                auto value = static_cast<std::uint8_t>(i * 7 + t);
                write_(port, value);
                if (read_(port) != value) ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(TamsoTest, WorksWithTheDriverProgramUntilItIsTerminated) {
    card_.stop(); // the program serves the device instead
    const auto socket = morvik::devicePath();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        const std::string program = std::string(SUITE_DIR) + "/morvik";
        ::execl(program.c_str(), "morvik", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char line[64] = {};
    // The read blocks until the program reports. As the parent has closed its write end, a program
    // that dies early yields 0 here instead of a hang. The byte left out of the size keeps the
    // line zero-terminated.
    ASSERT_GT(::read(out[0], line, sizeof line - 1), 0); // written once the device is served
    EXPECT_STREQ(line, "morvik: serving\n");

    ASSERT_EQ(open_(), TAMSO_DONE);
    write_(300, 0xC3);
    EXPECT_EQ(read_(300), 0xC3);
    EXPECT_EQ(close_(), TAMSO_DONE);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The program has to catch SIGTERM and exit with 0; death by the signal itself would make
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(platform::fs::exists(socket));
    ::close(out[0]);
}
