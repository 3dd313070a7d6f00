// The CP request server's edges: clients that go quiet or send slowly (deadlines on a fake clock), many
// of them at once, and hosts outside the access list, with real sockets on 127.0.0.1.
#include "dataserver/cpserver/CpServer.h"

#include "FakeCpHost.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace cponline;
using platform::bytes::Bytes;

namespace {

// Connections that always have a request waiting: each keeps `depth` requests on the way (the
// identification, unless another request and the size of its answer are given), reads the answers and
// sends one more for each answer it has read, all from one thread of their own, until the object goes.
// A connection that the server closes stays closed.
class Pipeliners {
public:
    Pipeliners(std::vector<platform::net::TcpSocket> sockets, int depth,
               platform::bytes::Bytes request = Identification(), std::size_t reply = 10 + 65)
        : sockets_(std::move(sockets)), request_(std::move(request)), reply_(reply) {
        counts_.assign(sockets_.size(), 0);
        thread_ = std::thread([this, depth] { Run(depth); });
    }
    ~Pipeliners() {
        stop_ = true;
        waker_.wake();
        thread_.join();
    }
    // Answers each connection has read so far; -1 for one that the server closed.
    std::vector<long> Answers() {
        std::lock_guard lock(m_);
        return counts_;
    }

private:
    static platform::bytes::Bytes Identification() {
        auto h = CpRequestHeader{GroupTest, 2, 1, 0, 0, 0}.encode();
        return {h.begin(), h.end()};
    }
    void Run(int depth) {
        auto requests = [&](std::size_t n) {
            platform::bytes::Bytes b;
            for (std::size_t i = 0; i < n; ++i)
                b.insert(b.end(), request_.begin(), request_.end());
            return b;
        };
        std::vector<std::size_t> partial(sockets_.size(), 0); // bytes of an answer read so far
        std::vector<bool> open(sockets_.size(), true);
        auto close = [&](std::size_t i) {
            open[i] = false;
            std::lock_guard lock(m_);
            counts_[i] = -1;
        };
        for (std::size_t i = 0; i < sockets_.size(); ++i)
            if (sockets_[i].sendAll(requests(depth), 5000) != 0) close(i);
        std::vector<std::uint8_t> buf(65536);
        while (!stop_) {
            std::vector<platform::net::WaitItem> items;
            std::vector<std::size_t> which;
            for (std::size_t i = 0; i < sockets_.size(); ++i)
                if (open[i]) {
                    items.push_back({sockets_[i].fd()});
                    which.push_back(i);
                }
            if (items.empty()) break;
            if (platform::net::waitForAny(items, platform::net::Deadline::never(), &waker_) != 0) continue;
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (!items[k].ready) continue;
                const std::size_t i = which[k];
                std::size_t got = 0;
                if (sockets_[i].recvSome(buf, 0, got) != 0) {
                    close(i);
                    continue;
                }
                partial[i] += got;
                const std::size_t answers = partial[i] / reply_;
                partial[i] %= reply_;
                {
                    std::lock_guard lock(m_);
                    counts_[i] += static_cast<long>(answers);
                }
                if (answers && sockets_[i].sendAll(requests(answers), 5000) != 0) close(i);
            }
        }
    }
    std::vector<platform::net::TcpSocket> sockets_;
    const platform::bytes::Bytes request_;
    const std::size_t reply_;
    std::mutex m_; // guards counts_
    std::vector<long> counts_;
    std::atomic<bool> stop_{false};
    platform::net::Waker waker_;
    std::thread thread_;
};

// Polls until the condition holds (bounded, so a fault fails the test instead of hanging it).
bool Eventually(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// The server's log lines, kept for the test to look at.
struct LogLines {
    std::mutex m; // guards lines
    std::vector<std::string> lines;
    bool Has(const std::string& part) { return Count(part) > 0; }
    int Count(const std::string& part) {
        std::lock_guard lock(m);
        int n = 0;
        for (const auto& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
};

class Edges : public ::testing::Test {
protected:
    void StartServer(std::vector<platform::net::AddressRange> allow = {}, std::size_t maxClients = 64,
                     std::size_t maxClientsPerHost = 32, int traceStepWaitMs = 200) {
        CpServerOptions o;
        o.listenAddress = 0x7F000001;
        o.port = 0;
        o.traceStepWaitMs = traceStepWaitMs;
        o.clock = &clock;
        o.allow = std::move(allow);
        o.maxClients = maxClients;
        o.maxClientsPerHost = maxClientsPerHost;
        o.log = [this](const std::string& line) {
            std::lock_guard lock(log.m);
            log.lines.push_back(line);
        };
        server = std::make_unique<CpServer>(host, o);
        ASSERT_EQ(server->Start(), 0);
    }
    // A client of 127.0.0.1, or of another loopback address (`from`).
    platform::net::TcpSocket Connect(std::uint32_t from = 0) {
        platform::net::TcpSocket s;
        if (from) {
            EXPECT_EQ(s.open(), 0);
            EXPECT_EQ(s.bindLocal({from, 0}), 0);
            EXPECT_EQ(s.connect({0x7F000001, server->Port()},
                                platform::net::Deadline(platform::clock::systemClock(), 5000)),
                      0);
        } else {
            EXPECT_EQ(s.connect({0x7F000001, server->Port()}, 5000), 0);
        }
        return s;
    }
    // The identification request; its reply header and 65 bytes of data come back.
    static bool Identified(platform::net::TcpSocket& s, int waitMs) {
        CpRequestHeader h{GroupTest, 2, 1, 0, 0, 0};
        if (s.sendAll(h.encode(), 5000) != 0) return false;
        std::uint8_t reply[10 + 65];
        return s.recvExact(reply, waitMs) == 0 && reply[0] == GroupTest;
    }
    // True when the server has closed `s` (looked at for `waitMs` of real time).
    static bool Closed(platform::net::TcpSocket& s, int waitMs = 50) {
        bool bytes = false;
        return s.waitReadable(platform::net::Deadline(platform::clock::systemClock(), waitMs)) == 0 &&
               s.peek(bytes) == platform::net::WSAEDISCON;
    }
    // Moves the fake clock a second at a time until the server closes `s`; the time moved, or -1.
    int AdvanceUntilClosed(platform::net::TcpSocket& s, int limitMs) {
        for (int moved = 0; moved <= limitMs; moved += 1000) {
            if (Closed(s)) return moved;
            clock.advance(1000);
        }
        return -1;
    }
    platform::clock::FakeClock clock;
    FakeCpHost host;
    LogLines log;
    std::unique_ptr<CpServer> server;
};

} // namespace

TEST_F(Edges, AQuietClientIsClosedAtItsDeadlineAndHoldsUpNobody) {
    struct Case {
        const char* name;
        Bytes sent;      // what the quiet client sends before it falls silent
        int deadlineMs;  // the deadline that closes it
        const char* why; // its log line
    } cases[] = {
        {"idle", {}, 30000, "no request for 30000 ms"},
        {"half header", {GroupTest, 2}, 10000, "request not complete within 10000 ms"},
        // A download announcing 100 bytes that brings 10.
        {"half data",
         {GroupModule, 0, 2, 0, 0, 0, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         10000,
         "request not complete within 10000 ms"},
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto quiet = Connect();
        if (!c.sent.empty()) {
            ASSERT_EQ(quiet.sendAll(c.sent, 5000), 0);
        }
        // The configurator comes while the quiet client is held, and is answered at once.
        auto configurator = Connect();
        EXPECT_TRUE(Identified(configurator, 5000));
        int moved = AdvanceUntilClosed(quiet, 60000);
        ASSERT_GE(moved, c.deadlineMs);
        EXPECT_TRUE(log.Has(c.why));
        auto next = Connect();
        EXPECT_TRUE(Identified(next, 5000));
    }
}

TEST_F(Edges, ARequestMustBeCompleteWithinItsDeadlineFromItsFirstByte) {
    struct Case {
        int gapMs;   // between two bytes of the header
        bool served; // else closed
    } cases[] = {{8000, false}, {1000, true}};
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMs);
        const int closedBefore = log.Count("closed");
        auto slow = Connect();
        auto head = CpRequestHeader{GroupTest, 2, 1, 0, 0, 0}.encode();
        std::size_t sent = 0;
        int closedAt = -1;
        // A second at a time (with a look at the socket in between, which gives the server its turn).
        for (int t = 0; sent < head.size() && t <= 90000; t += 1000) {
            if (Closed(slow)) {
                closedAt = t;
                break;
            }
            if (t % c.gapMs == 0) {
                ASSERT_EQ(slow.sendAll({head.data() + sent, 1}, 5000), 0);
                ++sent;
            }
            if (sent < head.size()) clock.advance(1000);
        }
        if (c.served) {
            std::uint8_t reply[10 + 65];
            EXPECT_EQ(slow.recvExact(reply, 5000), 0);
            EXPECT_EQ(log.Count("closed"), closedBefore);
            continue;
        }
        // Two bytes came within the deadline, the third would come after it.
        EXPECT_GE(closedAt, 10000);
        EXPECT_LE(closedAt, 16000);
        EXPECT_TRUE(log.Has("request not complete within 10000 ms"));
    }
}

TEST_F(Edges, ManyQuietAndSlowClientsHoldUpNobody) {
    StartServer();
    std::vector<platform::net::TcpSocket> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(Connect()); // silent
        if (i == 7) break;
        held.push_back(Connect()); // half a header
        std::uint8_t two[] = {GroupTest, 2};
        ASSERT_EQ(held.back().sendAll(two, 5000), 0);
    }
    // A download whose data come slowly.
    held.push_back(Connect());
    std::uint8_t download[16] = {GroupModule, 0, 2, 0, 0, 0, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(held.back().sendAll(download, 5000), 0);
    auto configurator = Connect();
    EXPECT_TRUE(Identified(configurator, 5000));
    EXPECT_TRUE(Identified(configurator, 5000));
    for (auto& h : held)
        EXPECT_FALSE(Closed(h, 0));
}

TEST_F(Edges, ANewClientTakesThePlaceOfOneThatSentNothingWhenTheServerIsFull) {
    struct Case {
        std::size_t maxClients, maxClientsPerHost;
    } cases[] = {{64, 4}, {4, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxClients);
        log.lines.clear();
        StartServer({}, c.maxClients, c.maxClientsPerHost);
        std::vector<platform::net::TcpSocket> silent;
        for (int i = 0; i < 4; ++i) {
            silent.push_back(Connect());
            // Accepted before the next one comes, so that their age is their order.
            ASSERT_TRUE(Eventually([&] { return log.Count("accepted") == i + 1; }));
        }
        // The oldest silent client makes room for the configurator, which is served.
        auto configurator = Connect();
        EXPECT_TRUE(Identified(configurator, 5000));
        EXPECT_TRUE(Closed(silent[0], 5000));
        EXPECT_TRUE(log.Has("closed: room made for a new client"));
        // A client that was served keeps its place: the next silent one makes room.
        auto another = Connect();
        EXPECT_TRUE(Identified(another, 5000));
        EXPECT_TRUE(Closed(silent[1], 5000));
        EXPECT_TRUE(Identified(configurator, 5000));
        server->Stop();
    }
}

// Clients that always have a complete request waiting are served in turn with everyone else, and when
// they fill the server, the address that holds the most places gives one up to a newcomer, however little
// claim a client of another address has to its place.
TEST_F(Edges, ClientsThatAlwaysHaveARequestWaitingKeepNoOtherClientOut) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, int>> busy; // address and number of the busy clients
        std::uint32_t quiet; // the address of one more client that has sent nothing, or 0
        std::size_t maxClientsPerHost;
        std::uint32_t newcomer;
    } cases[] = {
        {"64 from two addresses, one from a third", {{0x7F000002, 32}, {0x7F000003, 32}}, 0, 32, 0x7F000004},
        {"32 from one address, one more of it", {{0x7F000002, 32}}, 0, 32, 0x7F000002},
        {"63 from one address and a quiet one of another, one from a third",
         {{0x7F000002, 63}},
         0x7F000003,
         64,
         0x7F000004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        StartServer({}, 64, c.maxClientsPerHost);
        // Each accepted before the next comes, so that none waits in the listen backlog and their age
        // is their order: the quiet one is the oldest.
        auto accepted = [&](int n) { return Eventually([&] { return log.Count("accepted") == n; }); };
        std::optional<platform::net::TcpSocket> quiet;
        if (c.quiet) {
            quiet = Connect(c.quiet);
            ASSERT_TRUE(accepted(1));
        }
        std::vector<platform::net::TcpSocket> sockets;
        for (auto [from, n] : c.busy)
            for (int i = 0; i < n; ++i) {
                sockets.push_back(Connect(from));
                ASSERT_TRUE(accepted(static_cast<int>(sockets.size()) + (quiet ? 1 : 0)));
            }
        const std::size_t busyCount = sockets.size();
        Pipeliners busy(std::move(sockets), 50);
        auto everyOneAnswered = [&](const std::vector<long>& since) {
            auto now = busy.Answers();
            for (std::size_t i = 0; i < now.size(); ++i)
                if (now[i] >= 0 && now[i] <= since[i]) return false;
            return true;
        };
        ASSERT_TRUE(Eventually([&] { return everyOneAnswered(std::vector<long>(busyCount, 0)); }));

        const auto before = busy.Answers();
        for (int attempt = 0; attempt < 10; ++attempt) {
            auto s = Connect(c.newcomer);
            EXPECT_TRUE(Identified(s, 5000)) << attempt;
        }
        // The busy clients were served on meanwhile, each of them (but for those that made room).
        EXPECT_TRUE(Eventually([&] { return everyOneAnswered(before); }));
        const auto after = busy.Answers();
        EXPECT_LE(std::count(after.begin(), after.end(), -1), 10);
        EXPECT_TRUE(log.Has("CP client " + platform::net::formatIpv4(c.newcomer) + ":"));
        EXPECT_TRUE(log.Has("closed: room made for a new client"));
        EXPECT_FALSE(log.Has("refused"));
        if (quiet) {
            // It kept its place and is served when it asks.
            EXPECT_FALSE(Closed(*quiet, 0));
            EXPECT_TRUE(Identified(*quiet, 5000));
        }
        server->Stop();
    }
}

// Clients that keep requests coming take turns: each has one request served per round, so a client with
// 50 requests waiting holds another client's single request up by one answer, not by 50.
TEST_F(Edges, ClientsWithRequestsWaitingAreServedOneRequestEachPerRound) {
    // The server is held inside the first client's request until the others' requests all wait for it.
    std::mutex m; // guards order, held, go
    std::condition_variable changed;
    std::vector<std::uint8_t> order; // the block of each status record served, in turn
    bool held = false, go = false;
    host.onStatusRecord = [&](std::uint8_t block, std::uint8_t) {
        std::unique_lock lock(m);
        order.push_back(block);
        if (block != 9) return;
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return go; }); // bounded: a hang guard
    };
    StartServer();
    // A status list of one connection (block, 1): its answer is the header and one 46-byte record.
    auto status = [](std::uint8_t block, int times) {
        Bytes b;
        for (int i = 0; i < times; ++i)
            b.insert(b.end(), {GroupTest, 6, 2, 0, 0, 0, 2, 0, 0, 0, block, 1});
        return b;
    };
    struct Client {
        std::uint8_t block;
        int requests;
    } clients[] = {{9, 1}, {1, 50}, {2, 1}, {3, 3}};
    std::vector<platform::net::TcpSocket> sockets;
    for (int i = 0; i < 4; ++i) {
        sockets.push_back(Connect(0x7F000002 + static_cast<std::uint32_t>(i)));
        // Accepted in this order, which is the order their first requests are read in.
        ASSERT_TRUE(Eventually([&] { return log.Count("accepted") == i + 1; }));
    }
    ASSERT_EQ(sockets[0].sendAll(status(9, 1), 5000), 0);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
    }
    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(sockets[i].sendAll(status(clients[i].block, clients[i].requests), 5000), 0);
    // Every byte is with the server before it goes on.
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(Eventually([&] {
            std::size_t left = 1;
            return sockets[i].unacknowledged(left) == 0 && left == 0;
        }));
    {
        std::lock_guard lock(m);
        go = true;
        changed.notify_all();
    }
    for (int i = 0; i < 4; ++i) {
        std::vector<std::uint8_t> answers(static_cast<std::size_t>(clients[i].requests) * (10 + 46));
        EXPECT_EQ(sockets[i].recvExact(answers, 5000), 0) << i;
    }
    // The first round serves one request of each, the next ones of those that still have some.
    std::vector<std::uint8_t> expected = {9, 1, 2, 3, 1, 3, 1, 3};
    expected.resize(expected.size() + 47, 1);
    std::lock_guard lock(m);
    EXPECT_EQ(order, expected);
}

// A trace list waits for a step before its records. That wait holds every other client up, so it ends
// as soon as another client needs the server: clients that keep asking for trace lists hold nobody up.
TEST_F(Edges, ATraceListsWaitForAStepEndsWhenAnotherClientNeedsTheServer) {
    StartServer({}, 64, 32, 3000); // on the fake clock, which does not move here
    // A trace list of TCP connections selecting one free slot: its answer is the bare header.
    platform::bytes::Bytes trace = {GroupTest, 6, 5, 0, 0, 0, 2, 0, 0, 0, 15, 200};
    std::vector<platform::net::TcpSocket> sockets;
    for (int i = 0; i < 4; ++i)
        sockets.push_back(Connect(0x7F000002));
    Pipeliners tracing(std::move(sockets), 10, trace, 10);
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto s = Connect(0x7F000003);
        EXPECT_TRUE(Identified(s, 5000)) << attempt;
    }
    // The trace lists were answered meanwhile, each when the next client came.
    EXPECT_TRUE(Eventually([&] {
        for (long n : tracing.Answers())
            if (n <= 0) return false;
        return true;
    }));
}

// Clients that keep asking and read none of their answers: once their sockets take no more, their
// requests wait, the server serves the others, and they are closed when their answers are not taken in
// time.
TEST_F(Edges, ClientsThatReadNoAnswersHoldUpNobodyAndAreClosed) {
    StartServer();
    // Small receive buffers, so that their sockets fill soon.
    std::vector<platform::net::TcpSocket> flooders(2);
    for (auto& f : flooders) {
        ASSERT_EQ(f.open(), 0);
        ASSERT_EQ(f.setReceiveBuffer(4096), 0);
        ASSERT_EQ(f.bindLocal({0x7F000002, 0}), 0);
        ASSERT_EQ(f.connect({0x7F000001, server->Port()},
                            platform::net::Deadline(platform::clock::systemClock(), 5000)),
                  0);
    }
    std::atomic<bool> done{false};
    std::atomic<std::size_t> sent{0};
    std::thread flood([&] {
        platform::bytes::Bytes many;
        const auto one = CpRequestHeader{GroupTest, 2, 1, 0, 0, 0}.encode();
        for (int i = 0; i < 100; ++i)
            many.insert(many.end(), one.begin(), one.end());
        std::vector<std::size_t> at(flooders.size(), 0);
        while (!done) {
            for (std::size_t i = 0; i < flooders.size(); ++i) {
                std::size_t before = at[i];
                int e = flooders[i].sendAll(many, at[i],
                                            platform::net::Deadline(platform::clock::systemClock(), 5));
                sent += at[i] - before;
                if (e != 0 && e != platform::net::WSAETIMEDOUT) return; // closed by the server
                if (at[i] == many.size()) at[i] = 0;
            }
        }
    });
    // Until the server takes no more of their requests: their answers fill their sockets.
    ASSERT_TRUE(Eventually([&] {
        std::size_t before = sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return sent == before;
    }));
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto s = Connect(0x7F000003);
        EXPECT_TRUE(Identified(s, 5000)) << attempt;
    }
    // Their requests waited all along; the time for taking their answers runs out (the clock moves on
    // until it has, however late the server found their answers waiting).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.Count("closed: answers not taken within 10000 ms") < 2 &&
           std::chrono::steady_clock::now() < end) {
        clock.advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(log.Count("closed: answers not taken within 10000 ms"), 2);
    done = true;
    flood.join();
}

TEST_F(Edges, HostsOutsideTheAccessListAreClosedAtOnce) {
    struct Case {
        const char* allow;
        bool served;
        const char* line;
    } cases[] = {
        {"", true, "CP client 127.0.0.1:"},
        {"127.0.0.1", true, "accepted"},
        {"10.0.0.0/8, 127.0.0.0/8", true, "accepted"},
        {"10.0.0.0/8", false, "refused: not in CpServerAllow"},
        {"127.0.0.2", false, "refused: not in CpServerAllow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allow);
        auto list = platform::net::parseAddressList(c.allow);
        ASSERT_TRUE(list);
        log.lines.clear();
        StartServer(*list);
        auto s = Connect();
        if (c.served) {
            EXPECT_TRUE(Identified(s, 5000));
        } else {
            // Closed without a reply, whatever the client asks.
            CpRequestHeader h{GroupModule, 0, 3, 0, 0, 0};
            s.sendAll(h.encode(), 5000);
            std::uint8_t b;
            int e = s.recvExact({&b, 1}, 5000);
            EXPECT_TRUE(e == platform::net::WSAEDISCON || e == platform::net::WSAECONNRESET) << e;
        }
        server->Stop();
        EXPECT_TRUE(log.Has(c.line));
    }
}

TEST(CpServerSettings, ReadTheAddressAndTheListOrRefuseToStart) {
    struct Case {
        std::optional<std::string> address; // nullopt: there, but no text
        std::optional<std::string> allow;
        bool ok;
        std::uint32_t listen;
        std::size_t entries;
        const char* named; // the setting the refusal names
    } cases[] = {
        {"", "", true, 0, 0, ""},
        {"0.0.0.0", "", true, 0, 0, ""},
        {"192.168.1.5", "192.168.1.0/24,10.0.0.7", true, 0xC0A80105, 2, ""},
        {"192.168.1.500", "", false, 0, 0, "CpServerAddress"},
        {"localhost", "", false, 0, 0, "CpServerAddress"},
        {"", "192.168.1.0/24;10.0.0.7", false, 0, 0, "CpServerAllow"},
        {"", "everyone", false, 0, 0, "CpServerAllow"},
        {"", std::nullopt, false, 0, 0, "CpServerAllow"},
        {std::nullopt, "127.0.0.1", false, 0, 0, "CpServerAddress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.value_or("(no text)") + " / " + c.allow.value_or("(no text)"));
        CpServerOptions o;
        std::string error;
        EXPECT_EQ(ApplyCpServerSettings(o, c.address, c.allow, error), c.ok);
        if (!c.ok) {
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(o.listenAddress, c.listen);
        EXPECT_EQ(o.allow.size(), c.entries);
    }
}
