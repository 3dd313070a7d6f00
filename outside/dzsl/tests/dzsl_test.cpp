// Both halves of the Dazolink library over loopback, loaded by name from a private copy: a client links,
// configures, reads and gets updates; a corrupt frame, a client that stops reading and a silent client
// are met as the protocol says. Events here reach the callback on the library's threads (no window).
#include "DzslTestLib.h"

#include "outside/dzsl/Wire.h"

#include "platform/clock/clock.h"
#include "platform/msgloop/msgloop.h"
#include "platform/net/wsaerror.h"

#include <unistd.h>

using namespace dzsl::testing;
namespace net = platform::net;

namespace {

class DzslTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = ReservedPort();
        dir = std::filesystem::temp_directory_path() /
              ("dzsl_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void Start(const std::string& extra = "") {
        std::string ini = "[Srv]\nAddress=127.0.0.1\nPort=" + std::to_string(port) + "\n" + extra;
        ASSERT_NO_FATAL_FAILURE(dz.Load(dir, ini));
        ASSERT_EQ(dz.slInit(0, 14), SL_OK);
        ASSERT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &server), SL_OK);
    }
    void TearDown() override {
        if (dz.slTerm) dz.slTerm();
        std::filesystem::remove_all(dir);
    }
    // A client link through the library, accepted by the server; returns (client, server) handles.
    std::pair<SL_HIOT, SL_HIOT> Link() {
        auto info = LinkInfo("Srv", "PLC1");
        SL_HIOT client = 0;
        EXPECT_EQ(dz.slConnLink(nullptr, P(app), info.data(), Recorder::Callback, &clientTag, &client),
                  SL_OK);
        Got req = rec.Wait(SL_EVT_CONN_LINK);
        EXPECT_EQ(req.linkInfo, info);
        SL_LINK_ANSWER answer{1, {1, 3, 0, 0, 0, 0}};
        EXPECT_EQ(dz.slChangeAppData(req.hiot, &serverTag), SL_OK);
        EXPECT_EQ(dz.slConnLinkResp(req.hiot, &answer), SL_OK);
        Got resp = rec.Wait(SL_EVT_CONN_LINK_RESP);
        EXPECT_EQ(resp.hiot, client);
        EXPECT_EQ(resp.appData, &clientTag);
        EXPECT_EQ(resp.success, 1u);
        EXPECT_EQ(resp.value, 1u | (3u << 16));
        return {client, req.hiot};
    }
    // A raw socket that has sent a link request, accepted by the server. receiveBuffer > 0 fixes the
    // socket's receive buffer at that size, so the system cannot widen the window while the client does
    // not read.
    net::TcpSocket RawLink(SL_HIOT& serverLink, int receiveBuffer = 0) {
        net::TcpSocket raw;
        EXPECT_EQ(raw.open(), 0);
        if (receiveBuffer > 0) {
            EXPECT_EQ(raw.setReceiveBuffer(receiveBuffer), 0);
        }
        EXPECT_EQ(raw.connect({0x7F000001, port}, 5000), 0);
        dzsl::wire::Frame f;
        f.type = dzsl::wire::Type::LinkRequest;
        f.linkInfo = LinkInfo("Srv", "PLC1");
        EXPECT_EQ(raw.sendAll(dzsl::wire::Encode(f), 5000), 0);
        Got req = rec.Wait(SL_EVT_CONN_LINK);
        serverLink = req.hiot;
        SL_LINK_ANSWER answer{1, {1, 3, 0, 0, 0, 0}};
        dz.slChangeAppData(serverLink, &serverTag);
        EXPECT_EQ(dz.slConnLinkResp(serverLink, &answer), SL_OK);
        return raw;
    }

    Recorder rec;
    DzslLib dz;
    std::filesystem::path dir;
    std::uint16_t port = 0;
    std::u16string app = u"Srv";
    SL_HSERVER server = 0;
    int clientTag = 0, serverTag = 0;
};

} // namespace

TEST_F(DzslTest, AClientLinksConfiguresReadsAndGetsUpdates) {
    Start();
    auto [client, link] = Link();

    // Configure two items: one event per item, then the end of the batch.
    SL_HMEM req = 0, resp = 0;
    ASSERT_EQ(dz.slMemInit(&req, 8192), SL_OK);
    ASSERT_EQ(dz.slMemInit(&resp, 8192), SL_OK);
    auto a = U16("PLC1!MW10"), b = U16("PLC1!MB3");
    ASSERT_EQ(dz.slBuildConfigIo(req, 5, P(a)), SL_OK);
    ASSERT_EQ(dz.slBuildConfigIo(req, 6, P(b)), SL_OK);
    ASSERT_EQ(dz.slConfigIo(client, req, 0), SL_OK);
    rec.Wait(SL_EVT_CONFIG_IO, 3);
    auto cfg = rec.Of(SL_EVT_CONFIG_IO);
    EXPECT_EQ(cfg[0].id, 5u);
    EXPECT_EQ(cfg[0].text, "PLC1!MW10");
    EXPECT_EQ(cfg[0].appData, &serverTag);
    EXPECT_EQ(cfg[1].text, "PLC1!MB3");
    EXPECT_FALSE(cfg[2].hasData);

    ASSERT_EQ(dz.slBuildIdResp(resp, 5, 1), SL_OK);
    ASSERT_EQ(dz.slBuildIdResp(resp, 6, 0), SL_OK);
    ASSERT_EQ(dz.slConfigIoResp(link, resp), SL_OK);
    rec.Wait(SL_EVT_CONFIG_IO_RESP, 3);
    auto answers = rec.Of(SL_EVT_CONFIG_IO_RESP);
    EXPECT_EQ(answers[0].success, 1u);
    EXPECT_EQ(answers[1].id, 6u);
    EXPECT_EQ(answers[1].success, 0u);

    // Updates collect until the null call sends them as one batch; strings travel as text.
    std::u16string text = u"Hallo";
    SL_VALUE v1{5, 133000000000000000ull, 192, SL_TYPE_INTEGER, {}};
    v1.value.u = 1234;
    SL_VALUE v2{6, 133000000000000000ull, 192, SL_TYPE_STRING, {}};
    v2.value.str = P(text);
    ASSERT_EQ(dz.slUpdExceptData(link, &v1), SL_OK);
    ASSERT_EQ(dz.slUpdExceptData(link, &v2), SL_OK);
    EXPECT_EQ(rec.Count(SL_EVT_UPD_EXCEPT_DATA), 0u);
    ASSERT_EQ(dz.slUpdExceptData(link, nullptr), SL_OK);
    rec.Wait(SL_EVT_UPD_EXCEPT_DATA, 3);
    auto updates = rec.Of(SL_EVT_UPD_EXCEPT_DATA);
    EXPECT_EQ(updates[0].value, 1234u);
    EXPECT_EQ(updates[1].text, "Hallo");
    EXPECT_EQ(updates[1].quality, 192);

    // Block and scan answers, a write and an error report.
    dz.slMemClear(req);
    dz.slBuildIds(req, 5);
    dz.slBuildIds(req, 6);
    ASSERT_EQ(dz.slStartScan(client, req, 1), SL_OK);
    Got block = rec.Wait(SL_EVT_START_SCAN_BLOCK);
    EXPECT_EQ(block.count, 2u);
    EXPECT_EQ(block.id, 5u);
    ASSERT_EQ(dz.slStartScanResp(link, 1), SL_OK);
    EXPECT_EQ(rec.Wait(SL_EVT_START_SCAN_RESP).id, 1u);
    dz.slMemClear(req);
    SL_VALUE w{5, 0, 192, SL_TYPE_REAL, {}};
    w.value.f = 2.5f;
    dz.slBuildWriteData(req, &w);
    ASSERT_EQ(dz.slWriteData(client, req), SL_OK);
    Got write = rec.Wait(SL_EVT_WRITE_DATA);
    EXPECT_EQ(write.type, SL_TYPE_REAL);
    EXPECT_EQ(write.value, 0x40200000u);
    auto msg = U16("stop that");
    ASSERT_EQ(dz.slError(client, 7, 9, P(msg)), SL_OK);
    Got err = rec.Wait(SL_EVT_ERROR);
    EXPECT_EQ(err.text, "stop that");
    EXPECT_EQ(err.id, 7u);

    // A goodbye reaches the server as a disconnect, then the close.
    ASSERT_EQ(dz.slDisconnLink(client), SL_OK);
    rec.Wait(SL_EVT_DISCONN_LINK);
    Got closed = rec.Wait(SL_EVT_CLOSE);
    EXPECT_EQ(closed.hiot, link);
    EXPECT_EQ(closed.appData, &serverTag);
}

TEST_F(DzslTest, ACorruptFrameFromARawSocketClosesTheLink) {
    Start();
    SL_HIOT link = 0;
    auto raw = RawLink(link);
    // A read request whose count runs past its data.
    dzsl::wire::Frame f;
    f.type = dzsl::wire::Type::ReadData;
    f.entries.resize(1);
    auto bytes = dzsl::wire::Encode(f);
    bytes[12] = 9;
    ASSERT_EQ(raw.sendAll(bytes, 5000), 0);
    Got corrupt = rec.Wait(SL_EVT_CORRUPT_PACKET);
    EXPECT_EQ(corrupt.hiot, link);
    EXPECT_EQ(corrupt.appData, &serverTag);
    rec.Wait(SL_EVT_CLOSE);
    EXPECT_EQ(rec.Count(SL_EVT_READ_DATA), 0u);
    // The server closed its end.
    std::uint8_t buf[256];
    std::size_t got = 0;
    int r = 0;
    while ((r = raw.recvSome(buf, 5000, got)) == 0) {
    }
    EXPECT_EQ(r, net::WSAEDISCON);
    // A link that is gone refuses calls with a bad handle.
    EXPECT_EQ(dz.slStartScanResp(link, 1), SL_FAILED(SL_ERR_BAD_HANDLE));
}

TEST_F(DzslTest, AClientThatStopsReadingFillsTheQueueThenDrainsIt) {
    Start("[Dazolink]\nHighWater=20000\nLowWater=4000\n");
    SL_HIOT link = 0;
    // A small fixed receive buffer: once the socket is full, it takes nothing more that could drain the
    // queue below the low-water mark before the client reads.
    auto raw = RawLink(link, 4096);
    // Updates of 1,000 bytes each. The socket buffers are filled first, in bursts that stay below the
    // high-water mark, each waited for until the link's thread has handed it to the socket; a burst that
    // stays queued shows the socket full. (Filled at full speed, a link thread that the machine's load
    // holds back would find the socket still empty after the queue's refusal and drain the queue below
    // the low-water mark.)
    std::u16string text(400, u'x');
    SL_VALUE v{1, 0, 192, SL_TYPE_STRING, {}};
    v.value.str = P(text);
    const auto queuedBytes = [&] {
        SL_DIAGS d{};
        EXPECT_EQ(dz.slGetDiags(link, &d), SL_OK);
        return d.queuedBytes;
    };
    int sent = 0;
    SL_RESULT r = SL_OK;
    for (bool socketFull = false; !socketFull && sent < 100000;) {
        for (int k = 0; k < 10; ++k, ++sent) {
            ASSERT_EQ(dz.slUpdExceptData(link, &v), SL_OK);
            ASSERT_EQ(dz.slUpdExceptData(link, nullptr), SL_OK);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (queuedBytes() != 0 && !(socketFull = std::chrono::steady_clock::now() > until))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(rec.Count(SL_EVT_BUFFER_WARNING), 0u);
    // Then the queue, until it refuses.
    while (sent < 100000) {
        ASSERT_EQ(dz.slUpdExceptData(link, &v), SL_OK);
        r = dz.slUpdExceptData(link, nullptr);
        if (r != SL_OK) break;
        ++sent;
    }
    EXPECT_EQ(r, SL_FAILED(SL_ERR_BUSY));
    rec.Wait(SL_EVT_BUFFER_WARNING);
    EXPECT_EQ(rec.Count(SL_EVT_BUFFER_LOWATER), 0u);
    // The refused batch stays and goes with the next successful flush.
    SL_DIAGS diags{};
    ASSERT_EQ(dz.slGetDiags(link, &diags), SL_OK);
    EXPECT_GE(diags.queuedBytes, 20000u);
    EXPECT_EQ(diags.bufferWarnings, 1u);

    // The client reads everything: the queue drains, the low-water mark is reported.
    dzsl::wire::StreamDecoder dec;
    std::vector<std::uint8_t> buf(65536);
    std::size_t updates = 0;
    bool lowWater = false;
    while (updates < static_cast<std::size_t>(sent) + 1) {
        std::size_t got = 0;
        if (raw.recvSome(buf, 5000, got) != 0) break;
        dec.Append(std::span(buf.data(), got));
        dzsl::wire::Frame f;
        while (dec.Next(f) == dzsl::wire::StreamDecoder::Status::Frame)
            if (f.type == dzsl::wire::Type::UpdExceptData) updates += f.entries.size();
        if (!lowWater && rec.Count(SL_EVT_BUFFER_LOWATER)) {
            lowWater = true;
            ASSERT_EQ(dz.slUpdExceptData(link, nullptr), SL_OK); // the kept batch
        }
    }
    EXPECT_TRUE(lowWater);
    EXPECT_EQ(updates, static_cast<std::size_t>(sent) + 1);
}

TEST_F(DzslTest, ASilentClientIsReportedOnceAtTheHeartbeatCheck) {
    // Short heartbeat times in DZSL.ini; the client sends nothing after its link request.
    Start("[Dazolink]\nSendHeartBeat=20\nCheckHeartBeat=150\n");
    SL_HIOT link = 0;
    auto raw = RawLink(link);
    Got lost = rec.Wait(SL_EVT_NO_HEARTBEAT);
    EXPECT_EQ(lost.hiot, link);
    EXPECT_EQ(lost.appData, &serverTag);
    // Meanwhile the server sent heartbeats of its own.
    std::uint8_t buf[4096];
    std::size_t got = 0;
    ASSERT_EQ(raw.recvSome(buf, 5000, got), 0);
    // Terminating the link reports its close to the owner.
    ASSERT_EQ(dz.slStopHeartbeat(link), SL_OK);
    ASSERT_EQ(dz.slTerminateLink(link, 0), SL_OK);
    rec.Wait(SL_EVT_CLOSE);
    EXPECT_EQ(rec.Count(SL_EVT_NO_HEARTBEAT), 1u);
}

TEST_F(DzslTest, ARefusedLinkIsAnsweredAndClosedAndFiletimesReadAsUtc) {
    Start();
    auto info = LinkInfo("Srv", "NOPE");
    SL_HIOT client = 0;
    ASSERT_EQ(dz.slConnLink(nullptr, P(app), info.data(), Recorder::Callback, nullptr, &client), SL_OK);
    Got req = rec.Wait(SL_EVT_CONN_LINK);
    SL_LINK_ANSWER no{0, {1, 3, 0, 0, 0, 0}};
    ASSERT_EQ(dz.slConnLinkResp(req.hiot, &no), SL_OK);
    EXPECT_EQ(rec.Wait(SL_EVT_CONN_LINK_RESP).success, 0u);
    EXPECT_TRUE(rec.WaitFor([&](const std::vector<Got>& all) {
        int closes = 0;
        for (auto& g : all)
            closes += g.code == SL_EVT_CLOSE;
        return closes == 2; // both ends
    }));
    // Nobody listens on a port: the link is not made, and the stream error says why.
    EXPECT_EQ(dz.slCloseServer(server, 0), SL_OK);
    EXPECT_EQ(dz.slConnLink(nullptr, P(app), info.data(), Recorder::Callback, nullptr, &client),
              SL_FAILED(SL_ERR_CONNECT));
    std::int32_t code = 0;
    std::uint16_t text[200];
    dz.slGetSlsError(&code, text, 200);
    EXPECT_EQ(code, net::WSAECONNREFUSED);
    EXPECT_NE(Narrow(text).find("cannot connect"), std::string::npos);

    std::uint16_t when[100];
    ASSERT_EQ(dz.slConvertFiletimeToString(116444736000000000ull + 10000ull * 1234, when, 100), SL_OK);
    EXPECT_EQ(Narrow(when), "1970-01-01 00:00:01.234");
    ASSERT_EQ(dz.slConvertFiletimeToString(133485408000000000ull, when, 11), SL_OK);
    EXPECT_EQ(Narrow(when), "2024-01-01");
}

TEST_F(DzslTest, WithAWindowEventsArriveOnTheWindowsThreadThroughTheHostsLoop) {
    platform::msgloop::MessageLoop loop;
    ASSERT_TRUE(platform::msgloop::registerClass("DzslTestMain", [](auto, auto, auto, auto) { return 0; }));
    auto window = platform::msgloop::createWindow("DzslTestMain", "main");
    ASSERT_NE(window, 0u);
    std::string ini = "[Srv]\nPort=" + std::to_string(port) + "\n";
    ASSERT_NO_FATAL_FAILURE(dz.Load(dir, ini));
    ASSERT_EQ(dz.slInit(window, 14), SL_OK);
    ASSERT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &server), SL_OK);

    net::TcpSocket raw;
    ASSERT_EQ(raw.connect({0x7F000001, port}, 5000), 0);
    dzsl::wire::Frame f;
    f.type = dzsl::wire::Type::LinkRequest;
    f.linkInfo = LinkInfo("Srv", "PLC1");
    ASSERT_EQ(raw.sendAll(dzsl::wire::Encode(f), 5000), 0);
    // Nothing is delivered until the loop runs; then on this thread.
    for (int i = 0; i < 1000 && rec.Count(SL_EVT_CONN_LINK) == 0; ++i) {
        EXPECT_EQ(rec.Count(SL_EVT_CONN_LINK), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform::msgloop::Message m;
        while (loop.peekMessage(m))
            loop.dispatchMessage(m);
    }
    ASSERT_EQ(rec.Count(SL_EVT_CONN_LINK), 1u);
    EXPECT_EQ(rec.Of(SL_EVT_CONN_LINK)[0].thread, std::this_thread::get_id());
    dz.slTerm();
    dz.slTerm = nullptr;
    platform::msgloop::destroyWindow(window);
    platform::msgloop::unregisterClass("DzslTestMain");
}
