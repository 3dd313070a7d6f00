// The CP request server's edges: clients that go quiet (deadlines on a fake clock) and hosts outside
// the access list, with real sockets on 127.0.0.1.
#include "dataserver/cpserver/CpServer.h"

#include "FakeCpHost.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace cponline;
using platform::bytes::Bytes;

namespace {

// The server's log lines, kept for the test to look at.
struct LogLines {
    std::mutex m; // guards lines
    std::vector<std::string> lines;
    bool Has(const std::string& part) {
        std::lock_guard lock(m);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

class Edges : public ::testing::Test {
protected:
    void StartServer(std::vector<platform::net::AddressRange> allow = {}) {
        CpServerOptions o;
        o.listenAddress = 0x7F000001;
        o.port = 0;
        o.traceStepWaitMs = 200;
        o.clock = &clock;
        o.allow = std::move(allow);
        o.log = [this](const std::string& line) {
            std::lock_guard lock(log.m);
            log.lines.push_back(line);
        };
        server = std::make_unique<CpServer>(host, o);
        ASSERT_EQ(server->Start(), 0);
    }
    platform::net::TcpSocket Connect() {
        platform::net::TcpSocket s;
        EXPECT_EQ(s.connect({0x7F000001, server->Port()}, 5000), 0);
        return s;
    }
    // The identification request; its reply header and 65 bytes of data come back.
    static bool Identified(platform::net::TcpSocket& s, int waitMs) {
        CpRequestHeader h{GroupTest, 2, 1, 0, 0, 0};
        if (s.sendAll(h.encode(), 5000) != 0) return false;
        std::uint8_t reply[10 + 65];
        return s.recvExact(reply, waitMs) == 0 && reply[0] == GroupTest;
    }
    // Moves the fake clock a second at a time until the server closes `s`; the time moved, or -1.
    int AdvanceUntilClosed(platform::net::TcpSocket& s, int limitMs) {
        for (int moved = 0; moved <= limitMs; moved += 1000) {
            bool bytes = false;
            if (s.waitReadable(platform::net::Deadline(platform::clock::systemClock(), 50)) == 0 &&
                s.peek(bytes) == platform::net::WSAEDISCON)
                return moved;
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

TEST_F(Edges, AQuietClientIsClosedAndTheNextOneIsServed) {
    struct Case {
        const char* name;
        Bytes sent;      // what the quiet client sends before it falls silent
        int deadlineMs;  // the deadline that closes it
        const char* why; // its log line
    } cases[] = {
        {"idle", {}, 30000, "no request for 30000 ms"},
        {"half header", {GroupTest, 2}, 10000, "silent for 10000 ms inside a request"},
        // A download announcing 100 bytes that brings 10 (the server is running: it reads them to drop).
        {"half data",
         {GroupModule, 0, 2, 0, 0, 0, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         10000,
         "silent for 10000 ms inside a request"},
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto quiet = Connect();
        if (!c.sent.empty()) {
            ASSERT_EQ(quiet.sendAll(c.sent, 5000), 0);
        }
        // The configurator comes while the quiet client holds the server.
        auto configurator = Connect();
        int moved = AdvanceUntilClosed(quiet, 60000);
        ASSERT_GE(moved, c.deadlineMs);
        EXPECT_TRUE(log.Has(c.why));
        EXPECT_TRUE(Identified(configurator, 5000));
    }
}

TEST_F(Edges, AClientThatKeepsSendingSlowlyIsNotCutOff) {
    StartServer();
    auto c = Connect();
    // A header brought a byte every 9 s: no silence reaches the 10 s deadline.
    CpRequestHeader h{GroupTest, 2, 1, 0, 0, 0};
    auto head = h.encode();
    for (std::size_t i = 0; i < head.size(); ++i) {
        ASSERT_EQ(c.sendAll({head.data() + i, 1}, 5000), 0);
        // Once the byte has been taken, nine seconds pass.
        clock.advance(9000);
    }
    std::uint8_t reply[10 + 65];
    EXPECT_EQ(c.recvExact(reply, 5000), 0);
    EXPECT_FALSE(log.Has("closed"));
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
