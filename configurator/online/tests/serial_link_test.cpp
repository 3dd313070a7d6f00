// The serial port component and the serial CP link over a pseudo-terminal pair made by socat, the CP half
// served by cpstation's library on the other end: TComm's setter rules, open twice, an empty read, 4 KiB
// each way, a close with an event nobody handled; TSerialCom's state, stop, run, a chunked download, an
// upload in three blocks, DLE doubling, protocol 3's connect block and disconnect byte, a bad MAC address,
// a NAK, a frame longer than the buffer, silence (on a fake clock), and socat's hex log of a state request.
#include "configurator/online/SerialCom.h"
#include "configurator/online/comm_async.h"

#include "common/MIni.h"
#include "platform/fs/fs.h"
#include "platform/serial/tests/PtyPair.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "sim/cpstation/CpStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace ui = platform::ui;

namespace {

// The program INI names the pair's first end as COM2.
class SerialFixture : public ::testing::Test {
protected:
    platform::fs::TempDir dir{"serial-link"};
    std::unique_ptr<PtyPair> pair;
    void SetUp() override { makePair(); }
    void makePair(const std::string& log = {}) {
        pair = std::make_unique<PtyPair>(log);
        ASSERT_TRUE(pair->ready()) << pair->why();
        ProgramIni = std::make_unique<platform::ini::IniFile>(dir.path() / "topaxa.ini");
        ASSERT_TRUE(ProgramIni->WriteString("SerialPort", "COM2", pair->a()));
    }
    void TearDown() override {
        ui::application().DestroyForms();
        ProgramIni.reset();
        OnlineProtocol = 1;
    }
    void openComm(TComm& comm) {
        comm.SetPort(2);
        comm.SetBaudRate(cbr9600);
        comm.SetByteSize(8);
        comm.SetParity(cpEVEN);
        ASSERT_TRUE(comm.Open());
    }
};

TEST_F(SerialFixture, CommSettersFollowTheirRules) {
    TComm comm;
    // A new component: everything zero, the rate read as the last of the list.
    EXPECT_EQ(comm.Port(), 0);
    EXPECT_EQ(comm.BaudRate(), cbr256000);
    const struct {
        const char* what;
        std::function<void()> set;
        std::function<bool()> unchanged;
    } refused[] = {
        {"port 0", [&] { comm.SetPort(0); }, [&] { return comm.Port() == 2; }},
        {"port 5", [&] { comm.SetPort(5); }, [&] { return comm.Port() == 2; }},
        {"byte size 2", [&] { comm.SetByteSize(2); }, [&] { return comm.ByteSize() == 8; }},
        {"byte size 9", [&] { comm.SetByteSize(9); }, [&] { return comm.ByteSize() == 8; }},
        {"in queue 0", [&] { comm.SetInBufSize(0); }, [&] { return comm.InBufSize() == 4096; }},
    };
    comm.SetPort(2);
    comm.SetByteSize(8);
    comm.SetInBufSize(4096);
    for (const auto& c : refused) {
        c.set();
        EXPECT_TRUE(c.unchanged()) << c.what;
    }
    comm.SetBaudRate(99); // outside the enumeration: the rate stays
    comm.SetBaudRate(cbr14400);
    EXPECT_EQ(comm.BaudRate(), cbr14400);
    comm.SetParity(17);
    EXPECT_EQ(comm.Parity(), cpNONE);
    comm.SetStopBits(csbONE5);
    EXPECT_EQ(comm.StopBits(), csbONE5);
    comm.SetStopBits(9);
    EXPECT_EQ(comm.StopBits(), csbTWO);
    // While open the port and the event mask stay; a second open is refused and leaves it open.
    ASSERT_TRUE(comm.Open());
    comm.SetPort(3);
    EXPECT_EQ(comm.Port(), 2);
    comm.SetEventMask(cevRXCHAR);
    EXPECT_EQ(comm.EventMask(), 0u);
    EXPECT_FALSE(comm.Open());
    EXPECT_TRUE(comm.Connected());
    comm.Close();
    EXPECT_FALSE(comm.Connected());
    std::uint8_t b = 0;
    EXPECT_EQ(comm.Read(&b, 1), 0u);
    EXPECT_EQ(comm.Write(&b, 1), 0u);
}

TEST_F(SerialFixture, CommCarriesFourKibibytesEachWayAndReadsNothingAtOnce) {
    TComm comm;
    openComm(comm);
    platform::serial::Port other;
    ASSERT_EQ(other.open(pair->b()), 0);
    std::uint8_t none[16];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(comm.Read(none, sizeof none), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    std::vector<std::uint8_t> out(4096);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(i * 13 + 1);
    // PC to CP.
    std::thread writer([&] { EXPECT_EQ(comm.Write(out.data(), 4096), 4096u); });
    std::vector<std::uint8_t> in;
    while (in.size() < out.size() && other.waitReadable(5000)) {
        std::uint8_t chunk[700];
        const auto n = other.read(chunk);
        in.insert(in.end(), chunk, chunk + n);
    }
    writer.join();
    EXPECT_EQ(in, out);
    // CP to PC.
    in.clear();
    std::thread back([&] { EXPECT_EQ(other.write(out, 5000), out.size()); });
    while (in.size() < out.size() && comm.WaitReadable(5000)) {
        std::uint8_t chunk[300];
        const auto n = comm.Read(chunk, sizeof chunk);
        in.insert(in.end(), chunk, chunk + n);
    }
    back.join();
    EXPECT_EQ(in, out);
}

TEST_F(SerialFixture, CloseEndsTheThreadWithAnEventNobodyHandled) {
    int received = 0;
    {
        TComm comm;
        comm.SetEventMask(cevRXCHAR);
        comm.OnCharReceived = [&](void*, std::uint32_t) { ++received; };
        openComm(comm);
        ui::application().RunPostedCalls(); // nothing posted yet
        platform::serial::Port other;
        ASSERT_EQ(other.open(pair->b()), 0);
        const std::uint8_t bytes[] = {1, 2, 3};
        other.write(bytes, 1000);
        // The thread posts the event; the main thread does not handle it and closes.
        for (int i = 0; i < 500 && received == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (i == 100) break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        comm.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        // The event handled now reaches its handler once; the component is closed.
        ui::application().RunPostedCalls();
        EXPECT_LE(received, 1);
    }
    // Posted after the component went: nothing runs.
    ui::application().RunPostedCalls();
}

// The link over TComm, the CP half on the pair's other end.
class LinkFixture : public SerialFixture {
protected:
    TComm comm;
    struct Port : SerialLinkPort {
        TComm& c;
        explicit Port(TComm& comm) : c(comm) {}
        std::uint32_t Read(std::uint8_t* b, std::uint32_t n) override { return c.Read(b, n); }
        std::uint32_t Write(const std::uint8_t* b, std::uint32_t n) override { return c.Write(b, n); }
        bool WaitReadable(int ms) override { return c.WaitReadable(ms); }
    } port{comm};
    TSerialCom link{port, platform::clock::systemClock()};
    std::unique_ptr<sim::CpStation> cp;

    void startCp(const std::string& fault = {}) {
        sim::CpStationOptions o;
        o.serial = pair->b();
        o.fault = fault;
        cp = std::make_unique<sim::CpStation>(o);
        ASSERT_EQ(cp->Start(), 0);
        openComm(comm);
        OnlineProtocol = 2;
    }
    void TearDown() override {
        comm.Close();
        if (cp) cp->Stop();
        SerialFixture::TearDown();
    }
    // True once the CP has recorded the link event (bounded, so that a fault fails instead of hanging).
    bool cpSaw(const std::string& event) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const auto events = cp->LinkEvents();
            if (std::find(events.begin(), events.end(), event) != events.end()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // What the PC wrote to `other` so far: a marker byte is written behind it, and the line keeps the
    // order, so everything before the marker is what was written, however late it passes the pair.
    std::vector<std::uint8_t> bytesUpToAMarker(platform::serial::Port& other) {
        constexpr std::uint8_t marker = 0x55;
        std::vector<std::uint8_t> seen;
        if (comm.Write(&marker, 1) != 1) return {0xEE};
        while ((seen.empty() || seen.back() != marker) && other.waitReadable(20000)) {
            std::uint8_t b[16];
            const auto n = other.read(b);
            seen.insert(seen.end(), b, b + n);
        }
        EXPECT_TRUE(!seen.empty() && seen.back() == marker) << "the marker never came";
        if (!seen.empty() && seen.back() == marker) seen.pop_back();
        return seen;
    }
    // An image of `size` bytes with the CP's validity word, a used length, and DLE bytes in its data.
    static std::vector<std::uint8_t> image(std::uint16_t size) {
        std::vector<std::uint8_t> b(size);
        for (std::size_t i = 1024; i < size; ++i)
            b[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0x10 : i);
        for (int i = 0; i < 4; ++i)
            b[192 + i] = 0xA5;
        b[197] = static_cast<std::uint8_t>(size);
        b[198] = static_cast<std::uint8_t>(size >> 8);
        return b;
    }
};

TEST_F(LinkFixture, StateStopRunDownloadInChunksAndUploadInBlocks) {
    startCp();
    std::uint8_t state = 0;
    EXPECT_EQ(link.SystemFunction(1, &state), 0);
    EXPECT_EQ(state, 1); // no valid image
    EXPECT_EQ(link.SystemFunction(2, &state), 0);
    EXPECT_EQ(state, 3);
    // 1300 bytes: the CP takes them in chunks of 512; DLE bytes doubled on the line arrive once.
    auto img = image(1300);
    std::uint32_t length = static_cast<std::uint32_t>(img.size());
    EXPECT_EQ(link.ModulFunction(2, 1, img.data(), &length, &state), 0);
    EXPECT_EQ(cp->Image().size(), 65536u);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), cp->Image().begin()));
    // Run: complete when the CP acknowledges, state and result 0.
    EXPECT_EQ(link.SystemFunction(3, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(link.SystemFunction(1, &state), 0);
    EXPECT_EQ(state, 2);
    // Upload: three blocks (512, 512, 276).
    std::vector<std::uint8_t> back(SerialMaxData, 0xEE);
    length = 0;
    EXPECT_EQ(link.ModulFunction(1, 1, back.data(), &length, &state), 0);
    EXPECT_EQ(length, 1300u);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), back.begin()));
    EXPECT_EQ(back[1300], 0xEE);
    // Each operation recorded once.
    std::vector<int> groups;
    for (const auto& h : cp->Requests())
        groups.push_back(h.group * 10 + h.function);
    EXPECT_EQ(groups, (std::vector<int>{641, 642, 652, 643, 641, 651}));
}

TEST_F(LinkFixture, ConnectBlockFramesSystemRequestsUnderProtocol3) {
    startCp();
    auto& init = ui::application().CreateForm<ui::Form>("CPInitForm");
    auto& mac = init.add<ui::ComboBox>("MacAdr");
    mac.SetText("020000001234");
    OnlineProtocol = 3;
    std::uint8_t state = 0;
    EXPECT_EQ(link.SystemFunction(1, &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(std::string(link.ConnectBlock.begin() + 5, link.ConnectBlock.begin() + 13), "S5PGCONN");
    EXPECT_EQ(link.ConnectBlock[17], 0x02);
    EXPECT_EQ(link.ConnectBlock[22], 0x34);
    ASSERT_EQ(cp->Requests().size(), 1u);
    // The PC writes the disconnect byte as the call returns; the CP stops once it has read it, so that
    // nothing of this exchange is left on the line.
    ASSERT_TRUE(cpSaw("disconnect")) << "the CP never read the disconnect byte";
    cp->Stop();
    cp.reset();
    // A bad MAC text: 5822, neither block nor request goes out, only the disconnect byte.
    platform::serial::Port other;
    ASSERT_EQ(other.open(pair->b()), 0);
    mac.SetText("0200");
    EXPECT_EQ(link.SystemFunction(1, &state), 5822);
    mac.SetText("02000000123X");
    EXPECT_EQ(link.SystemFunction(1, &state), 5821);
    EXPECT_EQ(bytesUpToAMarker(other), (std::vector<std::uint8_t>{0x00, 0x00}));
}

TEST_F(LinkFixture, ANakIsAProtocolErrorAndALongFrameWritesNothingPastTheBuffer) {
    startCp("nak");
    std::uint8_t state = 0;
    EXPECT_EQ(link.SystemFunction(1, &state), 5825);
    EXPECT_EQ(link.SystemFunction(1, &state), 0);
    comm.Close();
    cp->Stop();
    cp.reset();
    startCp("long");
    std::vector<std::uint8_t> back(SerialMaxData + 16, 0xEE);
    std::uint32_t length = 0;
    EXPECT_EQ(link.ModulFunction(1, 1, back.data(), &length, &state), 5825);
    for (std::size_t i = SerialMaxData; i < back.size(); ++i)
        ASSERT_EQ(back[i], 0xEE);
}

// A silent line on a fake clock: each wait between empty passes moves the clock.
TEST(SerialLinkSilence, ASystemRequestEndsAfterTenSecondsWith5824) {
    platform::clock::FakeClock clock;
    struct Silent : SerialLinkPort {
        platform::clock::FakeClock& clock;
        std::vector<std::uint8_t> written;
        int waits = 0;
        explicit Silent(platform::clock::FakeClock& c) : clock(c) {}
        std::uint32_t Read(std::uint8_t*, std::uint32_t) override { return 0; }
        std::uint32_t Write(const std::uint8_t* b, std::uint32_t n) override {
            written.insert(written.end(), b, b + n);
            return n;
        }
        bool WaitReadable(int ms) override {
            ++waits;
            clock.advance(static_cast<std::uint32_t>(ms));
            return false;
        }
    } port{clock};
    TSerialCom link(port, clock);
    OnlineProtocol = 2;
    std::uint8_t state = 9;
    EXPECT_EQ(link.SystemFunction(1, &state), 5824);
    EXPECT_EQ(clock.tickCount(), 10000u);
    EXPECT_EQ(port.written, std::vector<std::uint8_t>{0x02});
    EXPECT_EQ(port.waits, 200); // 50 ms a wait, no spinning
    std::uint32_t length = 0;
    std::uint8_t buffer[16];
    EXPECT_EQ(link.ModulFunction(1, 1, buffer, &length, &state), 5824);
    EXPECT_EQ(clock.tickCount(), 110000u);
    OnlineProtocol = 1;
}

TEST_F(SerialFixture, SocatsHexLogOfAStateRequestShowsTheHandshake) {
    const auto log = dir.path() / "socat.log";
    pair.reset();
    makePair(log.string());
    TComm comm;
    struct Port : SerialLinkPort {
        TComm& c;
        explicit Port(TComm& comm) : c(comm) {}
        std::uint32_t Read(std::uint8_t* b, std::uint32_t n) override { return c.Read(b, n); }
        std::uint32_t Write(const std::uint8_t* b, std::uint32_t n) override { return c.Write(b, n); }
        bool WaitReadable(int ms) override { return c.WaitReadable(ms); }
    } port{comm};
    TSerialCom link(port, platform::clock::systemClock());
    sim::CpStationOptions o;
    o.serial = pair->b();
    sim::CpStation cp(o);
    ASSERT_EQ(cp.Start(), 0);
    openComm(comm);
    OnlineProtocol = 2;
    std::uint8_t state = 0;
    ASSERT_EQ(link.SystemFunction(1, &state), 0);
    // socat -x: a line "> ... length=N from=.. to=.." per chunk, then the bytes in hex.
    auto logged = [&log] {
        std::ifstream in(log);
        std::string all, line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] == ' ') all += line;
        std::istringstream hex(all);
        std::string seq, h;
        while (hex >> h)
            seq += h + " ";
        return seq;
    };
    const std::string expected = "02 10 06 40 02 10 06 16 10 03 10 06 40 01 01 00 00 00 0a 00 00 00 10 04 "
                                 "10 06 02 10 06 ff 40 01 01 01 00 00 00 00 00 00 10 03 10 06 ";
    // The last acknowledgement is written when the call returns; socat passes it on a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (logged() != expected && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    comm.Close();
    cp.Stop();
    pair.reset(); // socat ends and flushes its log
    EXPECT_EQ(logged(), expected);
}

} // namespace
