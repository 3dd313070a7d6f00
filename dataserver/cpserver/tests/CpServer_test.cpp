#include "dataserver/cpserver/CpServer.h"

#include "FakeCpHost.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace cponline;
using platform::bytes::Bytes;

namespace {
// A raw client of the protocol: sends headers and data, reads reply headers and data.
class Client {
public:
    explicit Client(std::uint16_t port) { EXPECT_EQ(s.connect({0x7F000001, port}, 5000), 0); }
    CpRequestHeader Request(std::uint8_t group, std::uint8_t sub, std::uint8_t fn, const Bytes& data = {},
                            std::uint32_t announce = UINT32_MAX) {
        CpRequestHeader h{group, sub,
                          fn,    0,
                          0,     announce == UINT32_MAX ? static_cast<std::uint32_t>(data.size()) : announce};
        auto head = h.encode();
        EXPECT_EQ(s.sendAll(head, 5000), 0);
        if (!data.empty()) {
            EXPECT_EQ(s.sendAll(data, 5000), 0);
        }
        std::uint8_t r[10];
        last = s.recvExact(r, 5000);
        if (last) return {};
        return *CpRequestHeader::decode(r);
    }
    Bytes Data(std::uint32_t n) {
        Bytes b(n);
        EXPECT_EQ(s.recvExact(b, 5000), 0);
        return b;
    }
    bool Closed() {
        std::uint8_t b;
        return s.recvExact({&b, 1}, 2000) == platform::net::WSAEDISCON;
    }
    platform::net::TcpSocket s;
    int last = 0;
};

class Server : public ::testing::Test {
protected:
    void StartServer() {
        CpServerOptions o;
        o.listenAddress = 0x7F000001;
        o.port = 0;
        o.traceStepWaitMs = 200;
        server = std::make_unique<CpServer>(host, o);
        ASSERT_EQ(server->Start(), 0);
    }
    FakeCpHost host;
    std::unique_ptr<CpServer> server;
};
} // namespace

TEST_F(Server, UploadWithoutImageAnswersMinusTwoAndNothingMore) {
    StartServer();
    Client c(server->Port());
    auto r = c.Request(GroupModule, 0, 1);
    EXPECT_EQ(r.result, ResultNoImage);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(r.state, StateNoImage);
    // The next request is answered at once: nothing else was sent in between.
    EXPECT_EQ(c.Request(GroupSystem, 1, 0).state, StateNoImage);
}

TEST_F(Server, StopDownloadStartRebuildsOnceAndUploadsTheSameBytes) {
    host.Store(FakeCpHost::MakeImage(2048, "ALT", 1));
    StartServer();
    EXPECT_EQ(server->State(), StateRunning);
    Client c(server->Port());
    auto image = FakeCpHost::MakeImage(3000, "NEU", 7);

    auto r = c.Request(GroupModule, 0, 2, image); // running: refused, the bytes are consumed
    EXPECT_EQ(r.result, ResultNotAllowed);
    EXPECT_EQ(r.length, image.size());
    r = c.Request(GroupModule, 0, 1);
    EXPECT_EQ(r.length, 2048u); // the unchanged image
    c.Data(r.length);

    EXPECT_EQ(c.Request(GroupSystem, 1, 2).state, StateStopped);
    r = c.Request(GroupModule, 0, 2, image);
    EXPECT_EQ(r.result, ResultDone);
    EXPECT_EQ(r.length, image.size());
    EXPECT_EQ(c.Request(GroupSystem, 1, 3).state, StateRunning);
    EXPECT_EQ(host.rebuilds, 1);
    EXPECT_EQ(c.Request(GroupSystem, 1, 3).state, StateRunning);
    EXPECT_EQ(host.rebuilds, 1); // no new image: no rebuild

    r = c.Request(GroupModule, 0, 1);
    ASSERT_EQ(r.result, ResultDone);
    EXPECT_EQ(c.Data(r.length), image);
}

// The stored image is a mapped file: whatever a kill leaves of it midway must not pass the image check.
TEST_F(Server, ADownloadStaysMarkedInvalidUntilItsLastByteHasLanded) {
    host.Store(FakeCpHost::MakeImage(2048, "ALT", 1));
    StartServer();
    Client c(server->Port());
    c.Request(GroupSystem, 1, 2);
    auto image = FakeCpHost::MakeImage(3000, "NEU", 7);
    CpRequestHeader h{GroupModule, 0, 2, 0, 0, static_cast<std::uint32_t>(image.size())};
    ASSERT_EQ(c.s.sendAll(h.encode(), 5000), 0);
    ASSERT_EQ(c.s.sendAll(std::span(image).first(image.size() - 1), 5000), 0);
    // Every byte but the last has landed (the server waits for it): the image as a kill would leave it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.image[2998] != image[2998] && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(host.image[2998], image[2998]);
    EXPECT_EQ(host.image[41], 'N');  // the new header is there ...
    EXPECT_FALSE(host.CheckImage()); // ... but not its validity word

    ASSERT_EQ(c.s.sendAll(std::span(image).last(1), 5000), 0);
    std::uint8_t r[10];
    ASSERT_EQ(c.s.recvExact(r, 5000), 0);
    EXPECT_EQ(CpRequestHeader::decode(r)->result, ResultDone);
    EXPECT_TRUE(host.CheckImage());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), host.image.begin()));
}

TEST_F(Server, DeleteInvalidatesSoNothingIsUploaded) {
    host.Store(FakeCpHost::MakeImage(1500, "X", 0));
    StartServer();
    Client c(server->Port());
    EXPECT_EQ(c.Request(GroupModule, 0, 3).result, ResultNotAllowed);
    c.Request(GroupSystem, 1, 2);
    EXPECT_EQ(c.Request(GroupModule, 0, 3).result, ResultDone);
    EXPECT_EQ(c.Request(GroupModule, 0, 1).result, ResultNoImage);
}

TEST_F(Server, LengthRulesAndUnknownRequests) {
    host.Add(0, 1, EntryTcp);
    StartServer();
    Client c(server->Port());
    struct Case {
        std::uint8_t group, sub, fn;
        Bytes data;
        std::int16_t result;
        std::uint32_t length;
    } cases[] = {
        {GroupModule, 0, 2, {}, ResultBadLength, 0},   // a download of nothing
        {GroupTest, 5, 3, {1, 2}, ResultBadLength, 0}, // a kind list with data
        {GroupTest, 2, 1, {9}, ResultBadLength, 0},    // identify with data
        {GroupModule, 0, 9, {}, ResultNotServed, 0},   {GroupTest, 9, 9, {}, ResultNotServed, 0},
        {GroupTest, 1, 1, {}, ResultNotServed, 0}, // a step before any list request
        {GroupModule, 0, 4, {}, ResultDone, 0},
    };
    for (auto& k : cases) {
        auto r = c.Request(k.group, k.sub, k.fn, k.data);
        EXPECT_EQ(r.result, k.result) << int(k.group) << "/" << int(k.sub) << "/" << int(k.fn);
        EXPECT_EQ(r.length, k.length);
    }
    auto r = c.Request(GroupTest, 5, 3); // the connection stayed usable
    EXPECT_EQ(r.length, 2u);
    EXPECT_EQ(c.Data(2), (Bytes{0, 1}));
}

TEST_F(Server, OtherGroupClosesTheConnectionAndTheNextClientIsServed) {
    StartServer();
    {
        Client c(server->Port());
        c.Request(0x43, 0, 0);
        EXPECT_NE(c.last, 0);
    }
    Client next(server->Port());
    EXPECT_EQ(next.Request(GroupSystem, 1, 0).result, 0);
}

TEST_F(Server, IdentifyCarriesStationNameAndVersion) {
    host.Store(FakeCpHost::MakeImage(1100, "STATION-17", 0));
    StartServer();
    Client c(server->Port());
    auto r = c.Request(GroupTest, 2, 1);
    ASSERT_EQ(r.length, 65u);
    auto id = c.Data(65);
    EXPECT_EQ(std::string(id.begin(), id.begin() + 32), "STATION-17                      ");
    EXPECT_EQ(std::string(id.begin() + 32, id.begin() + 48), "v1.0  (Build 10)");
    EXPECT_EQ(id[64], 0);
}

TEST_F(Server, StatusListOf23GoesOutInTwoChunksInSelectionOrder) {
    Bytes selection;
    for (std::uint8_t i = 0; i < 23; ++i) {
        host.Add(1, i, i % 2 ? EntryTcp : EntryH1Transport);
        selection.push_back(1);
        selection.push_back(i);
    }
    StartServer();
    Client c(server->Port());
    auto r = c.Request(GroupTest, 6, 2, selection);
    ASSERT_EQ(r.length, 23u * 46);
    auto records = c.Data(r.length);
    for (int k = 0; k < 23; ++k)
        EXPECT_EQ(records[k * 46 + 15], k) << "record " << k;
}

TEST_F(Server, TraceListCountsOnlyMatchingKinds) {
    host.Add(0, 5, EntryTcp);
    host.Add(0, 6, EntryH1Transport);
    StartServer();
    Client c(server->Port());
    auto r = c.Request(GroupTest, 6, 5, Bytes{0, 5, 0, 6}); // waits its short step time
    ASSERT_EQ(r.length, 107u);
    auto rec = c.Data(107);
    EXPECT_EQ(rec[0], 5);
}

TEST_F(Server, StepLetsTheSelectedWorkerPassAndReleaseFreesIt) {
    host.Add(2, 3, EntryTcp);
    StartServer();
    Client c(server->Port());
    c.Request(GroupTest, 1, 2); // release: leaves the step signalled for the trace list
    auto r = c.Request(GroupTest, 6, 5, Bytes{2, 3});
    ASSERT_EQ(r.length, 107u);
    c.Data(107);
    // The worker of (2, 3) is now held at its trace point until a step finds a new event.
    std::atomic<int> passes{0};
    std::thread worker([&] {
        server->WaitTestStep(2, 3);
        ++passes;
    });
    host.Event(2, 3);
    r = c.Request(GroupTest, 1, 1);
    ASSERT_EQ(r.length, 46u);
    auto status = c.Data(46);
    EXPECT_EQ(status[0], 1); // one new event since the last report
    worker.join();
    EXPECT_EQ(passes, 1);
    server->WaitTestStep(9, 9); // not selected: never waits
}

TEST_F(Server, AClientThatVanishesMidStepReleasesTheWorker) {
    host.Add(0, 1, EntryTcp);
    StartServer();
    std::atomic<bool> passed{false};
    std::thread worker;
    {
        Client c(server->Port());
        c.Request(GroupTest, 1, 2);
        c.Request(GroupTest, 6, 5, Bytes{0, 1});
        c.Data(107);
        worker = std::thread([&] {
            server->WaitTestStep(0, 1);
            passed = true;
        });
    } // the client closes without a release
    // Released by the server well before the worker's own 10 s bound would end its wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!passed && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(passed);
    worker.join();
}

TEST_F(Server, AStopEndsTheWaitForAClientThatStoppedMidRequest) {
    StartServer();
    Client c(server->Port());
    EXPECT_EQ(c.Request(GroupSystem, 1, 0).result, 0); // the client is being served
    std::uint8_t half[5] = {GroupSystem, 1, 0, 0, 0};
    EXPECT_EQ(c.s.sendAll(half, 5000), 0); // then half a header, and silence
    server->Stop();                        // the server's wait ends at once, woken by the stop
    EXPECT_TRUE(c.Closed());
    // A stopped server starts again and serves.
    ASSERT_EQ(server->Start(), 0);
    Client again(server->Port());
    EXPECT_EQ(again.Request(GroupSystem, 1, 0).result, 0);
}
