// Dalvo.so as the transfer window drives it, over Lutrix.so and the simulated DP master on a device
// socket in a runtime folder of the test's own.
#include "libs/dpmaster/include/Dalvo.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "protocol/dplink/DpLink.h"
#include "sim/dpsim/DpSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace dplink;

namespace {

// A DP master image: the file record (its length 4242 says where the master record begins), the master
// record with the bus parameter set at 4310 (a counting pattern) and the station bytes at 5222-5228.
std::vector<std::uint8_t> Image(std::size_t size = 5600) {
    // The size must be at least 12, because the file record is written unchecked. Each later part
    // is written only where it fits, which lets the tests cut an image short at a chosen place.
    std::vector<std::uint8_t> f(size, 0);
    f[0] = f[1] = 0x70;
    f[10] = 4242 & 0xFF, f[11] = 4242 >> 8;
    if (size > 4242 + 7) {
        f[4242] = f[4243] = 0x70;
        f[4248] = 1;
    }
    for (std::size_t i = 0; i < 66 && 4310 + i < size; ++i)
        f[4310 + i] = static_cast<std::uint8_t>(0x10 + i);
    if (size > 5228) f[5222] = 2, f[5224] = 3, f[5226] = 4, f[5228] = 5;
    return f;
}

// The bytes of request 11/225 for Image(): count 66, station 2, 0x7F, 0, 0, then the set with its
// 16-bit fields at 4, 6, 8, 20, 22, 24, 32 and its 32-bit field at 12 turned big-endian, first 0x00 0x42.
std::vector<std::uint8_t> ExpectedParameters() {
    // Built from the counting pattern instead of the library's own conversion, so the two check
    // each other. The field at 4 is 0x14 0x15 in the file and 0x15 0x14 here; the one at 12 turns
    // from 1C 1D 1E 1F into 1F 1E 1D 1C.
    std::vector<std::uint8_t> b(66);
    for (std::size_t i = 0; i < 66; ++i)
        b[i] = static_cast<std::uint8_t>(0x10 + i);
    for (std::size_t at : {4, 6, 8, 20, 22, 24, 32})
        std::swap(b[at], b[at + 1]);
    std::swap(b[12], b[15]);
    std::swap(b[13], b[14]);
    // These two bytes replace the pattern's 0x10 0x11; 0x42 is 66, the size of the set.
    b[0] = 0x00, b[1] = 0x42;
    std::vector<std::uint8_t> out{66, 0, 2, 0x7F, 0, 0};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The library must stay the first member: members are initialised in the order of declaration, and
// the three binds use it.
struct DalvoSo {
    platform::dynlib::Library lib = platform::dynlib::Library::load(SUITE_DIR, "Dalvo.dll");
    open_master_class2_type open = lib.bind<open_master_class2_type>("open_master_class2");
    execute_master_class2_type execute = lib.bind<execute_master_class2_type>("execute_master_class2");
    close_master_class2_type close = lib.bind<close_master_class2_type>("close_master_class2");
};

class Dalvo : public ::testing::Test {
protected:
    // The runtime folder has to be set before the device path is asked for, and the simulator must
    // listen before a test opens the master. The image is written afresh, so a test may spoil it.
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        master = std::make_unique<dpsim::DpSim>(platform::ipc::devicePath(kDeviceName));
        ASSERT_TRUE(master->start());
        ASSERT_TRUE(dalvo.lib.loaded()) << dalvo.lib.error();
        ASSERT_TRUE(dalvo.open && dalvo.execute && dalvo.close);
        Write(image, Image());
    }
    // The library closes first, while the simulator can still answer. The result is not checked,
    // because some tests end without an open connection.
    void TearDown() override {
        dalvo.close();
        master.reset();
    }
    static void Write(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    }
    // Talks to the simulator directly, past the library, so it adds nothing to the traffic under
    // test. The first byte of the answer is dropped; an empty answer stays empty.
    std::vector<std::uint8_t> Command(std::vector<std::uint8_t> args) {
        std::vector<std::uint8_t> m{OpControl};
        m.insert(m.end(), args.begin(), args.end());
        auto a = master->Serve(m);
        return a.empty() ? a : std::vector<std::uint8_t>(a.begin() + 1, a.end());
    }
    // The log is a row of layer and code pairs. Reading it does not clear it, so the count covers
    // the test from its start.
    std::size_t Requests(std::uint8_t layer, std::uint8_t code) {
        auto log = Command({CmdGetLog});
        std::size_t n = 0;
        for (std::size_t i = 0; i + 1 < log.size(); i += 2)
            n += log[i] == layer && log[i + 1] == code;
        return n;
    }
    std::uint8_t Run(std::uint8_t service, std::vector<std::uint8_t>* buf = nullptr,
                     std::uint32_t* len = nullptr, std::uint8_t* state = nullptr) {
        std::uint32_t none = 0;
        return dalvo.execute(service, 7, 0, buf ? buf->data() : nullptr, len ? len : &none, state);
    }
    // Opened, and the master's start confirmed: idle.
    void Ready() {
        ASSERT_EQ(dalvo.open(image.c_str()), 0);
        ASSERT_EQ(Run(0), 1); // takes the start confirmation
        ASSERT_EQ(Run(0), 1);
    }

    // The order matters: the image path is built from the folder, and destruction runs backwards,
    // so the library and the simulator are gone before their folders are removed.
    platform::fs::TempDir runtime, folder;
    std::filesystem::path image = folder.path() / "Trans6.2bf";
    std::unique_ptr<dpsim::DpSim> master;
    DalvoSo dalvo;
};

} // namespace

TEST_F(Dalvo, OpenSendsTheStartRequestsAndTheBusParameters) {
    ASSERT_EQ(dalvo.open(image.c_str()), 0);
    auto log = Command({CmdGetLog});
    // Read in pairs: 5/27, 11/193, 11/225 and 11/194, in the order they were sent.
    EXPECT_EQ(log, (std::vector<std::uint8_t>{5, 27, 11, 193, 11, 225, 11, 194}));
    EXPECT_EQ(Command({CmdGetParameters}), ExpectedParameters());
}

TEST_F(Dalvo, ImagesThatCannotBeReadFailTheOpenBeforeTheInterfaceIsTouched) {
    // An image of 5000 bytes holds the whole parameter set, which ends at 4375, but not the
    // station bytes from 5222. The two cases with a changed byte differ from a good image in that
    // byte alone.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"too short for the station bytes", Image(5000)},
        {"too short for the second header", Image(4300)},
        {"no mark",
         [] {
             auto f = Image();
             f[0] = 0;
             return f;
         }()},
        {"second header of another kind",
         [] {
             auto f = Image();
             f[4248] = 2;
             return f;
         }()},
        {"empty", {}},
    };
    for (auto& c : cases) {
        Write(image, c.bytes);
        EXPECT_EQ(dalvo.open(image.c_str()), 4) << c.what;
    }
    EXPECT_EQ(dalvo.open((folder.path() / "missing.2bf").c_str()), 4);
    EXPECT_TRUE(Command({CmdGetLog}).empty());
}

TEST_F(Dalvo, NothingStartsBeforeTheMasterConfirmedItsStart) {
    Command({CmdHoldStart, 1});
    ASSERT_EQ(dalvo.open(image.c_str()), 0);
    std::uint8_t state = 0;
    // The service is not queued: the call returns 1, no request goes out, and the read has to be
    // asked for again once the start is confirmed.
    EXPECT_EQ(Run(3, nullptr, nullptr, &state), 1) << "the previous result";
    EXPECT_EQ(Requests(11, 109), 0u);
    Command({CmdHoldStart, 0});
    // With the hold lifted, this idle call takes the confirmation.
    Run(0);
    Command({CmdSetMode, 0x80});
    std::vector<std::uint8_t> buf(240);
    std::uint32_t len = 0;
    EXPECT_EQ(Run(3, &buf, &len, &state), 0);
    EXPECT_EQ(state, 0x80) << "CLEAR";
    EXPECT_EQ(Requests(11, 109), 1u);
}

TEST_F(Dalvo, ReadsAndModes) {
    Ready();
    std::vector<std::uint8_t> buf(240, 0xEE);
    std::uint32_t len = 0;
    std::uint8_t state = 0;
    EXPECT_EQ(Run(2, &buf, &len, &state), 0);
    ASSERT_EQ(len, 3u);
    EXPECT_EQ(buf[0], 126);
    // For service 1 the state byte is an input. The value 0x55 differs from the fixed selectors
    // 126, 127 and 128, so finding it in the answer shows where it came from.
    state = 0x55;
    EXPECT_EQ(Run(1, &buf, &len, &state), 0);
    EXPECT_EQ(buf[0], 0x55) << "service 1 reads the selector in the state byte";
    struct Case {
        std::uint8_t service, mode;
    } modes[] = {{7, 0xC0}, {6, 0x80}, {5, 0x40}};
    for (auto& c : modes) {
        EXPECT_EQ(Run(c.service), 0);
        // The mode is checked twice, first in the simulator itself and then as service 3 reports
        // it.
        EXPECT_EQ(Command({CmdGetMode}), std::vector<std::uint8_t>{c.mode});
        EXPECT_EQ(Run(3, &buf, &len, &state), 0);
        EXPECT_EQ(state, c.mode);
    }
    // A read without a buffer still completes.
    EXPECT_EQ(Run(4), 0);
}

TEST_F(Dalvo, DownloadInSegmentsThenUploadGivesTheSameBytes) {
    Ready();
    std::vector<std::uint8_t> data(460);
    // The pattern repeats only after 256 bytes, so the two segments of 230 differ and a swapped or
    // repeated one would show.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    std::uint32_t len = 460;
    std::vector<std::pair<int, std::size_t>> steps;
    for (int call = 0; call < 20; ++call) {
        int r = Run(8, &data, &len);
        // Pairs the result of each call with the number of 11/104 requests sent so far. Calls 1, 3
        // and 5 each send one, calls 2, 4 and 6 send none, and the seventh ends the service.
        steps.emplace_back(r, Requests(11, 104));
        if (r != 3) break;
    }
    // Segment 0 (8 bytes), then two of 230, each only after the one before was acknowledged.
    std::vector<std::pair<int, std::size_t>> expected{{3, 1}, {3, 1}, {3, 2}, {3, 2}, {3, 3}, {3, 3}, {0, 3}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(Command({CmdGetImage}), data);

    // The upload runs on a new connection, so what it returns comes from the simulator's stored
    // image and not from state left by the download.
    ASSERT_EQ(dalvo.close(), 0);
    Ready();
    std::vector<std::uint8_t> back(2000, 0);
    std::uint32_t cap = 2000;
    int r = 3;
    // The limit of 20 calls turns a transfer that never finishes into a failed check instead of a
    // hang. The capacity goes in as 2000 and comes back as the 460 bytes received.
    for (int call = 0; call < 20 && r == 3; ++call)
        r = Run(9, &back, &cap);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(cap, 460u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
}

TEST_F(Dalvo, TransfersThatCannotBeDone) {
    Ready();
    std::vector<std::uint8_t> buf(2000);
    std::uint32_t len = 0;
    EXPECT_EQ(Run(8, &buf, &len), 4) << "a download of 0 bytes";
    // The error is reported once; the idle call after it already returns 1.
    EXPECT_EQ(Run(0), 1) << "a new service may start";
    // An upload that announces 10 segments does not fit 2000 bytes.
    Command({CmdSegments, 10, 0});
    // Ten segments of 230 bytes make 2300, more than the 2000 offered.
    len = 2000;
    int r = 3;
    for (int call = 0; call < 10 && r == 3; ++call)
        r = Run(9, &buf, &len);
    EXPECT_EQ(r, 4);
    Command({CmdSegments, 0, 0});
    // A segment the master refuses abandons the download.
    len = 460;
    Command({CmdNegative, 1});
    r = 3;
    for (int call = 0; call < 10 && r == 3; ++call)
        r = Run(8, &buf, &len);
    EXPECT_EQ(r, 4);
    // A request the interface does not accept ends the service.
    Command({CmdRefuseSend, 1});
    // The refusal covers one send only, so the same service succeeds on the next call without any
    // reset.
    EXPECT_EQ(Run(5), 4);
    EXPECT_EQ(Run(5), 0);
}

TEST_F(Dalvo, SilentMasterEndsAReadAfter2000Polls) {
    Ready();
    Command({CmdSilent, 1});
    std::vector<std::uint8_t> buf(240);
    std::uint32_t len = 0;
    std::uint8_t state = 0;
    // One call uses up all the polls and returns the error itself, so the caller is blocked for
    // that long. The read after it shows that the connection survives.
    EXPECT_EQ(Run(3, &buf, &len, &state), 4);
    Command({CmdSilent, 0});
    EXPECT_EQ(Run(3, &buf, &len, &state), 0);
}

TEST_F(Dalvo, IndicationsAndPollCodes) {
    Ready();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> command;
        std::uint8_t result;
    } cases[] = {
        {"event 1", {CmdIndication, 11, 19, 1, 0}, 5},
        {"event 2", {CmdIndication, 11, 19, 2, 0}, 6},
        {"event 4", {CmdIndication, 11, 19, 4, 0}, 6},
        {"event 7", {CmdIndication, 11, 19, 7, 0}, 4},
        {"unknown indication", {CmdIndication, 11, 77}, 4},
        {"code 10", {CmdPollCode, 10}, 7},
        {"code 25", {CmdPollCode, 25}, 7},
        {"code 2", {CmdPollCode, 2}, 4},
        {"code 30", {CmdPollCode, 30}, 4},
    };
    for (auto& c : cases) {
        Command(c.command);
        // The first idle call reports the event or code, and the second must be back at 1, so no
        // result sticks.
        EXPECT_EQ(Run(0), c.result) << c.what;
        EXPECT_EQ(Run(0), 1) << c.what;
    }
    // Event 3 changes nothing.
    Command({CmdIndication, 11, 19, 3, 0});
    EXPECT_EQ(Run(0), 1);
    // The master reports another state: no service starts until it is ready again.
    Command({CmdIndication, 11, 194, 0, 0, 0x80});
    EXPECT_EQ(Run(0), 1);
    // The result 1 alone would not prove that STOP was held back; the count of 11/108 requests
    // below does.
    EXPECT_EQ(Run(5), 1);
    EXPECT_EQ(Requests(11, 108), 0u);
    Command({CmdIndication, 11, 194, 0, 0, 0x40});
    // This idle call takes the 0x40 message, which makes the master ready before STOP is tried
    // again.
    Run(0);
    EXPECT_EQ(Run(5), 0);
}
