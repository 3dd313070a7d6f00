// The configurator's road to a CP on 127.0.0.1: Sorvi loaded by file name, the CP request server on
// port 7777 with a host of its own.
#include "libs/cponline/include/Sorvi.h"

#include "dataserver/cpserver/CpServer.h"
#include "dataserver/cpserver/tests/FakeCpHost.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace cponline;

namespace {
// The entry points of the loaded library. Members are initialised in the order of their
// declaration, so lib has to stay first: each bind below uses it. SetUp checks that the load
// worked and no pointer is null.
struct SorviLibrary {
    platform::dynlib::Library lib = platform::dynlib::Library::load(SUITE_DIR, "Sorvi.dll");
    CpConnectFctType connect = lib.bind<CpConnectFctType>("CpConnectFct");
    CpSystemFctType system = lib.bind<CpSystemFctType>("CpSystemFct");
    CpModulFctType modul = lib.bind<CpModulFctType>("CpModulFct");
    CpTestFctType test = lib.bind<CpTestFctType>("CpTestFct");
    CpAdrFctType adr = lib.bind<CpAdrFctType>("CpAdrFct");
};

class EndToEnd : public ::testing::Test {
protected:
    // The host gets its entries before the server starts on it, and the server listens before
    // Sorvi connects. Mode 1 only discards an old socket; mode 2 makes the connection.
    void SetUp() override {
        host.Add(0, 3, EntryTcp);
        host.Add(0, 4, EntryTcp);
        host.Add(1, 0, EntryH1Transport);
        StartServer();
        ASSERT_TRUE(sorvi.lib.loaded()) << sorvi.lib.error();
        ASSERT_TRUE(sorvi.connect && sorvi.system && sorvi.modul && sorvi.test && sorvi.adr);
        ASSERT_EQ(sorvi.connect(1, address, 20), 0);
        ASSERT_EQ(sorvi.connect(2, address, 20), 0);
    }
    void TearDown() override { sorvi.connect(3, address, 20); }
    // Port 7777 is fixed (Sorvi knows no other); another test run on this machine may hold it a moment.
    void StartServer() {
        // Only a taken port is tried again, up to 100 times with 100 ms between, so for about 10
        // s; any other start error fails the test at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            server = std::make_unique<CpServer>(host, CpServerOptions{0x7F000001, kCpServerPort, 200});
            int e = server->Start();
            if (e == 0) return;
            ASSERT_EQ(e, platform::net::WSAEADDRINUSE);
            server.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "port 7777 stays taken";
    }
    std::uint8_t address[20] = {127, 0, 0, 1};
    // Members are destroyed in reverse order: the library goes first, then the server, and the
    // host it was built on last.
    FakeCpHost host;
    std::unique_ptr<CpServer> server;
    SorviLibrary sorvi;
};
} // namespace

TEST_F(EndToEnd, DownloadStartListUploadDelete) {
    // The library is never told the buffer's size, so the buffer has room for the largest reply it
    // accepts.
    std::vector<std::uint8_t> buf(SORVI_MAX_REPLY_BYTES);
    std::uint8_t state = 0;
    std::uint32_t len = 0;
    EXPECT_EQ(sorvi.system(0, &state), 0);
    EXPECT_EQ(state, StateNoImage);
    EXPECT_EQ(sorvi.system(2, &state), 0); // stop
    EXPECT_EQ(state, StateStopped);

    auto image = FakeCpHost::MakeImage(4000, "ANLAGE 1", 3);
    std::copy(image.begin(), image.end(), buf.begin());
    // len works both ways: on entry the count of request bytes taken from buf, afterwards the
    // count of reply bytes, or 10 after a write.
    len = static_cast<std::uint32_t>(image.size());
    EXPECT_EQ(sorvi.modul(2, 0, buf.data(), &len, &state), 0); // download
    EXPECT_EQ(sorvi.system(3, &state), 0);                     // start
    EXPECT_EQ(state, StateRunning);
    EXPECT_EQ(host.rebuilds, 1);

    // The download left 10 in len; without the reset ten bytes of buf would go out as request
    // data.
    len = 0;
    EXPECT_EQ(sorvi.test(3, 5, buf.data(), &len, &state), 0); // TCP connections
    // Two numbers of two bytes, high byte first: the TCP entries 3 and 4 from SetUp. The H1 entry
    // is not among them.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(buf[1], 3);
    EXPECT_EQ(buf[3], 4);
    std::uint8_t selection[] = {0, 3, 0, 4};
    std::copy(std::begin(selection), std::end(selection), buf.begin());
    len = 4;
    EXPECT_EQ(sorvi.test(2, 6, buf.data(), &len, &state), 0); // status list
    // 46 bytes for each of the two selected connections, 92 in all.
    EXPECT_EQ(len, 2u * 46);

    // The buffer still begins with old data; clearing it makes sure that the comparison below sees
    // uploaded bytes.
    std::fill(buf.begin(), buf.end(), 0);
    len = 0;
    EXPECT_EQ(sorvi.modul(1, 0, buf.data(), &len, &state), 0); // upload
    ASSERT_EQ(len, image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin()));

    len = 0;                                                        // delete carries no data
    // The CP's result word comes back as 16 bits, so 0xFFFD is -3 and the 0xFFFE below is -2.
    EXPECT_EQ(sorvi.modul(3, 0, buf.data(), &len, &state), 0xFFFD); // refused while running
    EXPECT_EQ(sorvi.system(2, &state), 0);
    len = 0;
    EXPECT_EQ(sorvi.modul(3, 0, buf.data(), &len, &state), 0);
    EXPECT_EQ(sorvi.modul(1, 0, buf.data(), &len, &state), 0xFFFE); // nothing left to upload
}

TEST_F(EndToEnd, ARawClientGetsTheSameUploadAsSorvi) {
    if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
    auto image = FakeCpHost::MakeImage(1200, "RAW", 9);
    host.Store(image);
    // This stops the server that SetUp connected to, which is why Sorvi disconnects and connects
    // again further down.
    server->Stop();
    StartServer();

    // The raw client: a 10-byte upload request written by printf, the answer collected by socat.
    platform::fs::TempDir t;
    auto out = t.path() / "reply.bin";
    // The octal bytes are 0x41, 0, 1 and seven zeros: the header that modul(1, 0) sends when len
    // is 0. With -t 2 socat waits up to two seconds for the answer after its input has ended.
    std::string cmd =
        "printf '\\101\\000\\001\\000\\000\\000\\000\\000\\000\\000' | socat -t 2 - TCP:127.0.0.1:7777 > " +
        out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto raw = platform::fs::readFile(out);
    ASSERT_TRUE(raw);

    ASSERT_EQ(sorvi.connect(3, address, 20), 0);
    ASSERT_EQ(sorvi.connect(1, address, 20), 0);
    ASSERT_EQ(sorvi.connect(2, address, 20), 0);
    std::vector<std::uint8_t> buf(SORVI_MAX_REPLY_BYTES);
    std::uint32_t len = 0;
    std::uint8_t state = 0;
    ASSERT_EQ(sorvi.modul(1, 0, buf.data(), &len, &state), 0);
    // The raw reply still has the 10-byte header that Sorvi strips; its byte 3 is the state that
    // Sorvi hands out separately.
    ASSERT_EQ(raw->size(), 10u + len);
    EXPECT_EQ(static_cast<std::uint8_t>((*raw)[3]), state);
    EXPECT_TRUE(
        std::equal(buf.begin(), buf.begin() + len, reinterpret_cast<const std::uint8_t*>(raw->data()) + 10));
}
