// The data server behind the CP request server: a configurator (through the online library's own code)
// stops the server, downloads an image whose TCP connection leads to a simulated PLC, starts it, sees
// the new connection in the kind list and its status, uploads the image back and deletes it, after which
// the connections come from the database.
#include "dataserver/cpserver/DataServerCpHost.h"

#include "dataserver/tests/ConnFixture.h"
#include "dataserver/tests/ImageFixture.h"
#include "libs/cponline/SorviInternal.h"
#include "libs/cponline/include/Sorvi.h"

#include <gtest/gtest.h>

using namespace dataserver;
using namespace dataserver::test;

TEST(DataServerCpHost, DownloadStartRebuildsTheConnectionsOnTheRunThread) {
    sim::S5PlcSim plc;
    ASSERT_EQ(plc.start(), 0);
    ImageBuilder b;
    b.block(cpimage::kBlockTcp, 1,
            {{cpimage::kTagConnectionHead, tcpHead("Kessel", {127, 0, 0, 1}, plc.port())},
             {cpimage::kTagJobS, jobRecord(3, 7, 131, 0, 20)}});
    auto newImage = b.bytes();
    std::uint16_t used = *platform::bytes::le16At(newImage, cpimage::kUsedLengthOffset);

    std::vector<std::uint8_t> area(kServerImageSize, 0); // the server's image file, empty at first
    RecordingFramework fw;
    ConnContext ctx;
    ctx.framework = &fw;
    int runThreadJobs = 0, rebinds = 0, databaseReads = 0;
    DatabaseScans database;
    database.tcp = [&](ConnContext&) { return ++databaseReads, 1; };
    DataServerCpHost host(ctx, area, DefaultScanWorkers(), database, [&](const std::function<void()>& job) {
        ++runThreadJobs; // the data server posts this to its run thread; here it runs at once
        job();
    });
    host.SetAfterRebuild([&] { ++rebinds; });
    cponline::CpServer server(host, {0x7F000001, 0, 500});
    host.SetServer(&server);
    ASSERT_EQ(server.Start(), 0);
    EXPECT_EQ(server.State(), cponline::StateNoImage);

    sorvi::SetServerPortForTests(server.Port());
    sorvi::SetTimeBudgetForTests(4000);
    std::uint8_t address[20] = {127, 0, 0, 1}, state = 0;
    ASSERT_EQ(CpConnectFct(1, address, 20), 0);
    ASSERT_EQ(CpConnectFct(2, address, 20), 0);
    std::vector<std::uint8_t> buf(SORVI_MAX_REPLY_BYTES);

    ASSERT_EQ(CpSystemFct(2, &state), 0);
    std::copy(newImage.begin(), newImage.begin() + used, buf.begin());
    std::uint32_t len = used;
    ASSERT_EQ(CpModulFct(2, 0, buf.data(), &len, &state), 0);
    ASSERT_EQ(CpSystemFct(3, &state), 0);
    EXPECT_EQ(state, cponline::StateRunning);
    EXPECT_EQ(runThreadJobs, 1);
    EXPECT_EQ(rebinds, 1);
    EXPECT_EQ(databaseReads, 0); // the image has TCP connections
    ASSERT_NE(FindConnection(ctx, "Kessel"), nullptr);
    EXPECT_TRUE(plc.waitForConnections(1, 5000));

    len = 0;
    ASSERT_EQ(CpTestFct(3, 5, buf.data(), &len, &state), 0); // the TCP kind list
    ASSERT_EQ(len, 2u);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[1], 7);

    // The status record shows the connected state once the worker has connected.
    ASSERT_TRUE(eventually([&] {
        buf[0] = 3;
        buf[1] = 7;
        std::uint32_t n = 2;
        if (CpTestFct(2, 6, buf.data(), &n, &state) != 0 || n != 46) return false;
        return ((buf[2] | buf[3] << 8) & 0xFFF) == StateConnected;
    }));

    len = 0;
    ASSERT_EQ(CpModulFct(1, 0, buf.data(), &len, &state), 0);
    ASSERT_EQ(len, used);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + used, newImage.begin()));

    ASSERT_EQ(CpSystemFct(2, &state), 0);
    len = 0;
    ASSERT_EQ(CpModulFct(3, 0, buf.data(), &len, &state), 0);
    len = 0;
    EXPECT_EQ(CpModulFct(1, 0, buf.data(), &len, &state), 0xFFFE); // a deleted image is not uploaded
    ASSERT_EQ(CpSystemFct(3, &state), 0);
    EXPECT_EQ(state, cponline::StateNoImage);
    // Without an image the rebuild reads the database's connections, as the start-up does.
    EXPECT_EQ(rebinds, 2);
    EXPECT_EQ(databaseReads, 1);
    EXPECT_EQ(FindConnection(ctx, "Kessel"), nullptr);
    CpConnectFct(3, address, 20);
    server.Stop();
    StopConnectionThreads(ctx);
}
