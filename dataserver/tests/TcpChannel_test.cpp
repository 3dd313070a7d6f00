#include "ConnFixture.h"

#include "dataserver/RingLog.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "sim/CuttingRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

using namespace dataserver;
using namespace dataserver::test;
using Bytes = std::vector<std::uint8_t>;
using platform::net::testing::ReservedPort;
using sim::CuttingRelay;

namespace {

Bytes headerOf(const sim::ReceivedTelegram& t) {
    return Bytes(t.header.begin(), t.header.end());
}

// Hands a write of `v` to `address` over to the worker, as a client that went before it was sent does.
void leaveWrite(Loopback& lb, const char* address, std::int32_t v) {
    S5Item gone;
    ASSERT_EQ(ParseItemAddress(address, gone.address), 0) << address;
    gone.name = address;
    gone.type = static_cast<PointType>(gone.address.type);
    gone.pending = integer(v);
    std::lock_guard lock(lb.rec->lock);
    HandOverWrite(lb.ctx, *lb.rec, gone);
}

int writesReceived(sim::S5PlcSim& plc) {
    int n = 0;
    for (auto& t : plc.received())
        n += t.header[5] == OpWrite;
    return n;
}

bool noLeftWrites(Loopback& lb) {
    std::lock_guard lock(lb.rec->lock);
    return lb.rec->leftWrites.empty();
}

} // namespace

TEST(TcpChannel, AChangedPlcValueReachesTheFrameworkWithItsQuality) {
    Loopback lb;
    lb.plc.setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34, 0xFF, 0xFE});
    S5Item& dw4 = lb.addItem("DB10DW4", 1);
    lb.addItem("DB10DW5KF", 2);
    lb.addItem("DB10DW9", 3);
    lb.addStatusItem(99);
    lb.start();

    EXPECT_TRUE(lb.fw.waitForValue(1, 0x1234));
    EXPECT_TRUE(lb.fw.waitForValue(2, -2));
    EXPECT_TRUE(lb.fw.waitForValue(99, 1)) << "the Status item is 1 while polling";
    lb.plc.setBytes(AreaDB, 10, 8, Bytes{0x43, 0x21});
    EXPECT_TRUE(lb.fw.waitForValue(1, 0x4321));
    EXPECT_EQ(dw4.quality, QualityGood);

    // One telegram fetches the hull of all three items: data words 4 to 9 of DB 10.
    auto got = lb.plc.received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(headerOf(got[0]), (Bytes{'S', '5', 16, 1, 3, 5, 3, 8, 1, 10, 0, 4, 0, 6, 0xFF, 2}));
    EXPECT_EQ(lb.plc.connectionsAccepted(), 1u);
}

TEST(TcpChannel, FlagBytesAreFetchedWithTheirByteLength) {
    Loopback lb;
    lb.plc.setBytes(AreaFlags, 0, 100, Bytes{0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0x09});
    lb.addItem("MB100BCD", 1);
    lb.addItem("MB109", 2);
    lb.start();
    EXPECT_TRUE(lb.fw.waitForValue(1, 81));
    EXPECT_TRUE(lb.fw.waitForValue(2, 9));
    EXPECT_EQ(headerOf(lb.plc.received()[0]),
              (Bytes{'S', '5', 16, 1, 3, 5, 3, 8, 2, 0, 0, 100, 0, 10, 0xFF, 2}));
}

TEST(TcpChannel, AWriteLandsInPlcMemoryWithItsBytes) {
    Loopback lb;
    S5Item& bcd = lb.addItem("MW10BCD", 1);
    S5Item& bit = lb.addItem("M12.3", 2);
    S5Item& real = lb.addItem("DB3DD0KG", 3);
    lb.plc.setBytes(AreaFlags, 0, 12, Bytes{0x80});
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(2, 0));

    lb.write(bcd, integer(1234));
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaFlags, 0, 10, 2) == Bytes{0x12, 0x34}; }));
    lb.write(bit, integer(1));
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaFlags, 0, 12, 1) == Bytes{0x88}; }));
    PointValue r;
    r.real = 2.5f;
    lb.write(real, r);
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 3, 0, 4) == Bytes{0x02, 0x50, 0, 0}; }));
    EXPECT_TRUE(lb.fw.waitForValue(1, 1234)) << "the written value is read back";

    std::vector<sim::ReceivedTelegram> writes;
    for (auto& t : lb.plc.received())
        if (t.header[5] == OpWrite) writes.push_back(t);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(headerOf(writes[0]), (Bytes{'S', '5', 16, 1, 3, 3, 3, 8, 2, 0, 0, 10, 0, 2, 0xFF, 2}));
    EXPECT_EQ(writes[0].data, (Bytes{0x12, 0x34}));
    EXPECT_EQ(headerOf(writes[2]), (Bytes{'S', '5', 16, 1, 3, 3, 3, 8, 1, 3, 0, 0, 0, 2, 0xFF, 2}));
    EXPECT_EQ(writes[2].data.size(), 4u) << "a double word is two data words on the wire";
}

TEST(TcpChannel, OnlyTheLastOfTwoWritesBeforeACycleIsSent) {
    Loopback lb(KindFetch, 1000);
    S5Item& mw = lb.addItem("MW10", 1);
    // The worker is not running yet, so both writes wait for its first cycle.
    {
        std::lock_guard pl(mw.pendingMutex);
        mw.pending = integer(1);
    }
    mw.flags |= ItemWritePending;
    {
        std::lock_guard pl(mw.pendingMutex);
        mw.pending = integer(2);
    }
    lb.start();
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaFlags, 0, 10, 2) == Bytes{0, 2}; }));
    int writes = 0;
    for (auto& t : lb.plc.received())
        writes += t.header[5] == OpWrite;
    EXPECT_EQ(writes, 1);
}

// Writes whose items went before the worker served them (HandOverWrite): each is sent once, in order,
// after a fetch of its own range, so that a bit lands in the PLC's current byte; nothing is reported. A
// newer write to the same place replaces the older one in its place, or goes last when a write between
// them touches its bytes, so that the PLC ends with the newest value everywhere.
TEST(TcpChannel, LeftWritesAreSentOnceInOrderIntoThePlcsCurrentWord) {
    Loopback lb(KindFetch, 1000);
    S5Item& mw = lb.addItem("MW20", 1);
    lb.plc.setBytes(AreaFlags, 0, 12, Bytes{0x80});
    leaveWrite(lb, "M12.3", 1); // the item never read the byte: 0x80 must stay
    leaveWrite(lb, "MW10", 5);
    leaveWrite(lb, "MW14", 8);
    leaveWrite(lb, "MW10", 6); // in the place of MW10's 5
    leaveWrite(lb, "MW16", 1);
    leaveWrite(lb, "MB17", 2);
    leaveWrite(lb, "MW16", 3); // after MB17, which would otherwise overwrite its low byte
    lb.write(mw, integer(7));  // an item's own write in the same cycle goes after them
    lb.start();
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaFlags, 0, 20, 2) == Bytes{0, 7}; }));
    EXPECT_EQ(lb.plc.bytes(AreaFlags, 0, 12, 1), Bytes{0x88});
    EXPECT_EQ(lb.plc.bytes(AreaFlags, 0, 10, 2), (Bytes{0, 6}));
    EXPECT_EQ(lb.plc.bytes(AreaFlags, 0, 16, 2), (Bytes{0, 3}));
    std::vector<Bytes> writes;
    for (auto& t : lb.plc.received())
        if (t.header[5] == OpWrite) writes.push_back(t.data);
    EXPECT_EQ(writes, (std::vector<Bytes>{{0x88}, {0, 6}, {0, 8}, {2}, {0, 3}, {0, 7}}));
    EXPECT_TRUE(noLeftWrites(lb));
    for (auto& r : lb.fw.reports())
        EXPECT_EQ(r.hDb, 1u) << "a left write is never reported";
}

// A left write waits for the connection like an item's own write, and goes out once it is there.
TEST(TcpChannel, ALeftWriteWaitsForThePlc) {
    std::uint16_t port = ReservedPort();
    Loopback lb(KindFetch, 10, false);
    lb.rec->remote.port = port;
    {
        S5Item gone;
        ASSERT_EQ(ParseItemAddress("DB10DW6", gone.address), 0);
        gone.type = PtInteger;
        gone.pending = integer(321);
        std::lock_guard lock(lb.rec->lock);
        HandOverWrite(lb.ctx, *lb.rec, gone);
    }
    // The PLC comes after the second failed connect.
    std::atomic<int> failures{0};
    lb.ctx.backoffSleep = [&](ConnRecord&, std::uint32_t) {
        if (++failures == 2) {
            EXPECT_EQ(lb.plc.start(port), 0);
        }
    };
    lb.start();
    EXPECT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 10, 12, 2) == Bytes{0x01, 0x41}; }));
    EXPECT_GE(failures.load(), 2);
}

// A left write whose connection breaks before the PLC's acknowledgement comes is not taken as done: the
// next connection sends it again (after a fetch of its range), and then it is gone from the queue.
TEST(TcpChannel, ALeftWriteThatTheConnectionLosesIsSentAgainOnTheNextConnection) {
    const std::uint16_t port = ReservedPort();
    Loopback lb(KindFetch, 10, false);
    lb.rec->remote.port = port;
    std::atomic<int> writes{0};
    lb.plc.setWriteObserver([&](std::uint8_t, std::uint8_t, std::uint32_t, std::span<const std::uint8_t>) {
        if (++writes == 1) lb.plc.closeConnections(); // the first write's acknowledgement never leaves
    });
    ASSERT_EQ(lb.plc.start(port), 0);
    lb.ctx.backoffSleep = [](ConnRecord&, std::uint32_t) {};
    leaveWrite(lb, "DB10DW5", 0x5678);
    lb.start();
    ASSERT_TRUE(eventually([&] { return writes.load() >= 2; })) << "the lost write was not sent again";
    ASSERT_TRUE(eventually([&] { return noLeftWrites(lb); }));
    EXPECT_EQ(lb.plc.bytes(AreaDB, 10, 10, 2), (Bytes{0x56, 0x78}));
    EXPECT_GE(lb.plc.connectionsAccepted(), 2u);
    EXPECT_EQ(writes.load(), 2) << "sent once more, not again after it was acknowledged";
}

// A left write that the PLC refuses with an error number is given up and logged, not counted as written.
TEST(TcpChannel, ALeftWriteThatThePlcRefusesIsLoggedAndNotSentAgain) {
    platform::fs::TempDir dir;
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
    log.setTraceMask(TraceItems);
    Loopback lb(KindFetch, 10);
    lb.ctx.log = &log;
    lb.plc.setErrorNumber(6);
    leaveWrite(lb, "DB10DW5", 0x5678);
    lb.start();
    EXPECT_TRUE(eventually([&] {
        auto text = platform::fs::readFile(dir.path() / "log");
        return text &&
               text->find("Write failed for Item: DB10DW5  of Connection: PLC1\r\n") != std::string::npos;
    }));
    EXPECT_TRUE(noLeftWrites(lb));
    StopConnectionThreads(lb.ctx);
    EXPECT_EQ(writesReceived(lb.plc), 1);
}

// A client's write whose telegram the line cuts after 10 bytes (the connection closed on both sides) stays
// pending: the next connection sends it once more, in the polling mode after its fetch, and the item then
// shows the written value.
TEST(TcpChannel, AWriteThatTheConnectionLosesIsSentAgainOnTheNextConnection) {
    for (std::uint16_t kind : {KindFetch, KindIpkFetch}) {
        SCOPED_TRACE(kind);
        Loopback lb(kind, 10);
        CuttingRelay relay(lb.plc.port());
        ASSERT_TRUE(relay.listening());
        lb.rec->remote.port = relay.port();
        lb.ctx.backoffSleep = [](ConnRecord&, std::uint32_t) {};
        lb.plc.setBytes(AreaDB, 10, 8, Bytes{0x22, 0xB8}); // 8888
        S5Item& dw4 = lb.addItem("DB10DW4", 1);
        lb.start();
        ASSERT_TRUE(lb.fw.waitForValue(1, 8888));
        relay.cutWrites(1);
        lb.write(dw4, integer(9999));
        ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 10, 8, 2) == Bytes{0x27, 0x0F}; }));
        EXPECT_TRUE(lb.fw.waitForValue(1, 9999));
        EXPECT_EQ(relay.cuts(), 1);
        EXPECT_GE(relay.connections(), 2u);
        StopConnectionThreads(lb.ctx);
        EXPECT_EQ(relay.writesTo(10, 4), 2) << "cut once, then sent once";
        if (kind == KindFetch) {
            // The write that landed came after a fetch on its connection.
            auto got = lb.plc.received();
            ASSERT_GE(got.size(), 2u);
            auto write = std::find_if(got.begin(), got.end(), [](auto& t) { return t.header[5] == OpWrite; });
            ASSERT_NE(write, got.begin());
            EXPECT_EQ(std::prev(write)->header[5], OpFetch);
        }
    }
}

// A client's newer write to the item while the connection is down replaces the lost one: only the newer
// value goes out.
TEST(TcpChannel, ANewerWriteReplacesOneThatTheConnectionLost) {
    Loopback lb(KindFetch, 10);
    CuttingRelay relay(lb.plc.port());
    ASSERT_TRUE(relay.listening());
    lb.rec->remote.port = relay.port();
    S5Item& dw4 = lb.addItem("DB10DW4", 1);
    std::atomic<int> pauses{0};
    lb.ctx.backoffSleep = [&](ConnRecord&, std::uint32_t) {
        if (++pauses == 1) lb.write(dw4, integer(7777)); // between the loss and the next connection
    };
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    relay.cutWrites(1);
    lb.write(dw4, integer(9999));
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 10, 8, 2) == Bytes{0x1E, 0x61}; }));
    EXPECT_TRUE(lb.fw.waitForValue(1, 7777));
    StopConnectionThreads(lb.ctx);
    EXPECT_EQ(relay.writesTo(10, 4), 2);
    EXPECT_EQ(writesReceived(lb.plc), 1);
}

// An item whose block comes while the worker serves the items of a cycle (in the gap between two items,
// where the framework's thread creates, activates and writes it): a bit written to it goes with the PLC's
// other bits, read first, not with the zeros of the new block.
TEST(TcpChannel, ABitWrittenIntoABlockNotReadYetGoesWithThePlcsOtherBits) {
    Loopback lb(KindFetch, 1000);
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0xF0, 0xF0});
    lb.addItem("MW0", 1);
    std::atomic<bool> added{false};
    lb.fw.atNextReport(1, [&] {
        S5Item& bit = addItemLocked(*lb.rec, lb.topic, "DB1D0.3", 2);
        std::lock_guard pl(bit.pendingMutex);
        bit.pending = integer(1);
        bit.flags |= ItemWritePending;
        added = true;
    });
    lb.start();
    ASSERT_TRUE(eventually([&] { return added.load() && writesReceived(lb.plc) >= 1; }));
    EXPECT_EQ(lb.plc.bytes(AreaDB, 1, 0, 2), (Bytes{0xF0, 0xF8}));
    StopConnectionThreads(lb.ctx);
    for (auto& t : lb.plc.received()) {
        if (t.header[5] == OpWrite) {
            EXPECT_EQ(t.data, (Bytes{0xF0, 0xF8}));
        }
    }
}

TEST(TcpChannel, AnErrorNumberMakesTheBlockBadWithoutEndingTheConnection) {
    Loopback lb;
    lb.plc.setBytes(AreaFlags, 0, 0, Bytes{0x00, 0x07});
    S5Item& mw = lb.addItem("MW0", 1);
    lb.plc.setErrorNumber(5);
    lb.start();
    ASSERT_TRUE(lb.fw.waitFor(1, [](const Report& r) { return r.quality == QualityBad; }));
    EXPECT_EQ(mw.zugr->status, 5);
    lb.plc.setErrorNumber(0);
    EXPECT_TRUE(lb.fw.waitForValue(1, 7));
    EXPECT_EQ(lb.plc.connectionsAccepted(), 1u);
}

TEST(TcpChannel, AReplyWhoseDataArrivesApartFromItsHeaderIsJoined) {
    Loopback lb;
    lb.plc.setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34});
    lb.addItem("DB10DW4", 1);
    lb.plc.setFault(sim::Fault::SplitReply);
    lb.start();
    EXPECT_TRUE(lb.fw.waitForValue(1, 0x1234));
    lb.plc.setBytes(AreaDB, 10, 8, Bytes{0x43, 0x21});
    EXPECT_TRUE(lb.fw.waitForValue(1, 0x4321));
    EXPECT_EQ(lb.plc.connectionsAccepted(), 1u);
}

TEST(TcpChannel, DataAfterARefusalEndsTheRequestAndReconnects) {
    Loopback lb;
    lb.addItem("MW0", 1);
    lb.plc.setErrorNumber(5);
    lb.plc.setFault(sim::Fault::LongData);
    lb.start();
    EXPECT_TRUE(lb.plc.waitForConnections(2, 5000));
}

TEST(TcpChannel, MalformedRepliesEndTheRequestAndReconnect) {
    for (sim::Fault fault : {sim::Fault::ShortHeader, sim::Fault::WrongOpcode, sim::Fault::ShortData,
                             sim::Fault::LongData, sim::Fault::BadSignature}) {
        Loopback lb;
        lb.plc.setBytes(AreaFlags, 0, 0, Bytes{0x00, 0x2A});
        lb.addItem("MW0", 1);
        lb.addStatusItem(99);
        lb.plc.setFault(fault);
        lb.start();
        EXPECT_TRUE(lb.plc.waitForConnections(3, 5000)) << static_cast<int>(fault) << ": reconnects";
        EXPECT_TRUE(lb.fw.waitForValue(99, 0)) << "the Status item drops to 0";
        lb.plc.setFault(sim::Fault::None);
        EXPECT_TRUE(lb.fw.waitForValue(1, 42)) << static_cast<int>(fault) << ": serves again";
    }
}

TEST(TcpChannel, APeerThatClosesIsReconnectedWithTheBackoff) {
    std::uint16_t port = ReservedPort();
    Loopback lb(KindFetch, 10, false);
    lb.rec->remote.port = port;
    lb.addItem("MW0", 1);
    std::mutex m;
    std::vector<std::uint32_t> delays;
    lb.ctx.backoffSleep = [&](ConnRecord&, std::uint32_t ms) {
        std::size_t n;
        {
            std::lock_guard lock(m);
            delays.push_back(ms);
            n = delays.size();
        }
        if (n == 5 || n == 6) {
            EXPECT_EQ(lb.plc.start(port), 0); // the PLC comes (back) after the fifth and sixth failure
        }
    };
    lb.start();
    ASSERT_TRUE(lb.plc.waitForConnections(1, 5000));
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    EXPECT_TRUE(eventually([&] { return lb.state() == StateConnected; }));

    // The PLC goes away: the poll error closes the socket (1281) and the back-off starts again from 100 ms.
    lb.plc.stop();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return delays.size() >= 6;
    }));
    ASSERT_TRUE(lb.plc.waitForConnections(1, 5000));
    std::lock_guard lock(m);
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{100, 200, 300, 400, 500, 100}));
}

// A PLC that takes every connection and closes it at once: each new dial follows a wait of the first
// back-off step, as after a failed connect, so such a peer is dialled at most ten times a second.
TEST(TcpChannel, APlcThatAcceptsAndClosesAtOnceIsDialledOncePerBackoffStep) {
    platform::net::TcpListener listener;
    ASSERT_EQ(listener.listen({0x7F000001, 0}), 0);
    Loopback lb(KindFetch, 10, false);
    lb.rec->remote.port = listener.port();
    lb.addItem("MW0", 1);
    constexpr int kDials = 20;
    std::atomic<int> dials{0};
    std::mutex m;
    std::vector<std::pair<int, std::uint32_t>> waits; // dials so far at each wait, and the wait
    lb.ctx.backoffSleep = [&](ConnRecord&, std::uint32_t ms) {
        std::lock_guard lock(m);
        waits.emplace_back(dials.load(), ms);
    };
    std::thread acceptor([&] {
        while (dials.load() < kDials) {
            auto s = listener.accept(5000);
            if (!s) break;
            ++dials; // counted before the socket closes, so before the worker sees it closed
        }
    });
    lb.start();
    acceptor.join();
    StopConnectionThreads(lb.ctx);
    ASSERT_EQ(dials.load(), kDials);
    std::lock_guard lock(m);
    ASSERT_GE(waits.size(), static_cast<std::size_t>(kDials - 1));
    for (int i = 0; i + 1 < kDials; ++i)
        EXPECT_EQ(waits[static_cast<std::size_t>(i)], (std::pair<int, std::uint32_t>{i + 1, 100})) << i;
}

TEST(TcpChannel, AConnectionKindThatIsNotServedEndsItsWorker) {
    Loopback lb(KindWrite);
    lb.start();
    EXPECT_TRUE(eventually([&] { return lb.state() == StateWorkerEnded; }));
    EXPECT_EQ(lb.rec->exitCode.load(), ChNotServed);
    EXPECT_TRUE(lb.plc.waitForConnections(1, 5000)) << "it was connected before it ended";
}

TEST(TcpChannel, StoppingEndsAWorkerInItsBackoffPromptly) {
    Loopback lb(KindFetch, 10, false);
    lb.rec->remote.port = ReservedPort();
    lb.ctx.backoffSleep = nullptr;
    lb.start();
    // Wait until the back-off has grown past a few steps, then stop.
    ASSERT_TRUE(eventually([&] { return lb.rec->trace.eventCount.load() >= 4; }));
    auto before = std::chrono::steady_clock::now();
    StopConnectionThreads(lb.ctx);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_TRUE(lb.ctx.connections.empty());
}

TEST(TcpChannel, IpkRegistersItsBlocksAndTakesTheDataThePlcSends) {
    Loopback lb(KindIpkFetch, 0);
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0x00, 0x05});
    lb.addItem("DB1DW0", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 5));
    // The block's zeros before the PLC sent it are never reported as the item's value.
    EXPECT_EQ(lb.fw.reports().front().value.integer, 5);
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0x00, 0x06}); // sent unasked
    ASSERT_TRUE(lb.fw.waitForValue(1, 6));

    // A new item with a new block renews the registration: stop (21), then one start (19) per block.
    lb.plc.clearReceived();
    lb.plc.setBytes(AreaDB, 2, 0, Bytes{0x00, 0x09});
    lb.fw.clear();
    S5Item& second = lb.addItem("DB2DW0", 2);
    ASSERT_TRUE(lb.fw.waitForValue(2, 9));
    for (auto& r : lb.fw.reports())
        EXPECT_EQ(r.value.integer, r.hDb == 2 ? 9 : 6) << "item " << r.hDb;
    ASSERT_TRUE(lb.plc.waitForRequests(3, 5000));
    std::vector<int> opcodes;
    for (auto& t : lb.plc.received())
        opcodes.push_back(t.header[5]);
    EXPECT_EQ(opcodes, (std::vector<int>{OpIpkStop, OpIpkStart, OpIpkStart}))
        << ::testing::PrintToString(opcodes);

    // A write goes out without waiting for its acknowledgement; the PLC's new data come back by IPK.
    lb.write(second, integer(77));
    ASSERT_TRUE(lb.fw.waitForValue(2, 77));
    EXPECT_EQ(lb.plc.bytes(AreaDB, 2, 0, 2), (Bytes{0, 77}));
}

// In the IPK mode a left write goes out at the write request with the item's last word (a byte half keeps
// the other half as the item last read it); one whose item never read its word registers its own range
// and goes out with the word that the PLC sends for it. Acknowledgements come among the IPK telegrams.
TEST(TcpChannel, IpkSendsLeftWritesWithTheWordLastReadFromThePlc) {
    Loopback lb(KindIpkFetch, 0);
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0x00, 0x05});
    lb.plc.setBytes(AreaDB, 1, 12, Bytes{0x56, 0x78});
    lb.addItem("DB1DW0", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 5));
    // The first item read 0x1234 from a block of its own; the PLC holds 0 there by now.
    S5Item seen;
    ASSERT_EQ(ParseItemAddress("DB1DL2", seen.address), 0);
    seen.name = "DB1DL2";
    seen.type = static_cast<PointType>(seen.address.type);
    S5Zugr block = MakeAccessBlock(seen.address);
    AllocBlockBuffer(block);
    block.buffer[0] = 0x12;
    block.buffer[1] = 0x34;
    block.read = true;
    seen.zugr = &block;
    seen.pending = integer(0x41);
    S5Item never;
    ASSERT_EQ(ParseItemAddress("DB1DL6", never.address), 0);
    never.name = "DB1DL6";
    never.type = static_cast<PointType>(never.address.type);
    never.raw = 0x1234; // not read from the PLC
    never.pending = integer(0x42);
    {
        std::lock_guard lock(lb.rec->lock);
        HandOverWrite(lb.ctx, *lb.rec, seen);
        HandOverWrite(lb.ctx, *lb.rec, never);
    }
    lb.rec->events.signal(ConnEvents::WriteRequest);
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 1, 12, 2) == Bytes{0x42, 0x78}; }));
    EXPECT_EQ(lb.plc.bytes(AreaDB, 1, 4, 2), (Bytes{0x41, 0x34}));
    EXPECT_TRUE(noLeftWrites(lb));
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0x00, 0x06});
    EXPECT_TRUE(lb.fw.waitForValue(1, 6)) << "the connection serves on";
    EXPECT_EQ(lb.plc.connectionsAccepted(), 1u);
}

TEST(TcpChannel, ItemTracesNameTheItemAndTheTopic) {
    platform::fs::TempDir dir;
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
    log.setTraceMask(TraceItems);
    Loopback lb;
    lb.ctx.log = &log;
    lb.plc.setErrorNumber(3);
    lb.addItem("MW0", 1);
    S5Item& mb = lb.addItem("MB4", 2);
    mb.flags &= ~ItemActive; // deactivated, but still in the active list for this cycle
    lb.start();
    ASSERT_TRUE(lb.fw.waitFor(1, [](const Report& r) { return r.quality == QualityBad; }));
    lb.rec->flags &= ~ConnTopicOpen;
    auto logged = [&](const std::string& line) {
        return eventually(
            [&] { return platform::fs::readFile(dir.path() / "log")->find(line) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Bad Quality for Item: MW0  in Topic: PLC1\r\n"));
    EXPECT_TRUE(logged("Deactivated Item: MB4  in Active Topic: PLC1\r\n"));
    EXPECT_TRUE(logged("Active Item: MW0  in Closed Topic: PLC1\r\n"));
    StopConnectionThreads(lb.ctx);
}

TEST(TcpChannel, AWriteWithoutDataEndsOnlyTheCycle) {
    Loopback lb;
    S5Item& text = lb.addItem("DB1S0.2", 1);
    S5Item& word = lb.addItem("DB1DW4", 2);
    lb.start();
    ASSERT_TRUE(lb.fw.waitFor(1, [](const Report& r) { return r.value.hasText; }));
    lb.write(text, PointValue{}); // a string item written without a string
    PointValue abc;
    abc.hasText = true;
    abc.text = "ABC";
    lb.write(text, abc);
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 1, 0, 4) == Bytes{'A', 'B', 'C', 0}; }));
    lb.write(text, PointValue{});
    lb.write(word, integer(9));
    ASSERT_TRUE(eventually([&] { return lb.plc.bytes(AreaDB, 1, 8, 2) == Bytes{0, 9}; }));
    EXPECT_EQ(lb.plc.connectionsAccepted(), 1u) << "the PLC connection stays";
}

TEST(TcpChannel, ThePollPeriodGivesTheWaitsOfBothModes) {
    struct Case {
        std::int16_t period;
        int polling, ipk;
    } cases[] = {{0, 10, -1},  {200, 200, 500},    {-1, 10, 500},
                 {5, 10, 500}, {1000, 1000, 1000}, {-32768, 10, 500}};
    for (const auto& c : cases) {
        EXPECT_EQ(PollingWait(c.period), c.polling) << c.period;
        EXPECT_EQ(IpkReceiveTimeout(c.period), c.ipk) << c.period;
    }
}

TEST(TcpChannel, IpkDataForAnUnknownBlockRenewsTheRegistration) {
    Loopback lb(KindIpkFetch, 0);
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0x00, 0x05});
    lb.addItem("DB1DW0", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 5));
    ASSERT_TRUE(lb.plc.waitForRegistrations(1, 5000));
    lb.plc.clearReceived();
    lb.plc.sendIpkBlock(AreaDB, 9, 0, 1);
    ASSERT_TRUE(lb.plc.waitForRequests(2, 5000));
    std::vector<int> opcodes;
    for (auto& t : lb.plc.received())
        opcodes.push_back(t.header[5]);
    EXPECT_EQ(opcodes, (std::vector<int>{OpIpkStop, OpIpkStart}));
    lb.plc.setBytes(AreaDB, 1, 0, Bytes{0x00, 0x06});
    EXPECT_TRUE(lb.fw.waitForValue(1, 6)) << "the connection serves on";
    EXPECT_EQ(lb.plc.connectionsAccepted(), 1u);
}

TEST(TcpChannel, ASilentPlcTimesOutOnTheConnectionsClockAndAStopEndsTheWaitAtOnce) {
    using platform::net::Deadline;
    platform::net::TcpListener silent; // accepts and reads requests, never answers
    ASSERT_EQ(silent.listen({0x7F000001, 0}), 0);
    Loopback lb(KindFetch, 10, false);
    platform::clock::FakeClock clock; // stands still unless the test moves it
    lb.ctx.clock = &clock;
    lb.rec->remote.port = silent.port();
    lb.addItem("DB1DW0", 1);
    lb.start();
    auto within = [](int ms) { return Deadline(platform::clock::systemClock(), ms); };
    auto takeRequest = [&](platform::net::TcpSocket& s) {
        std::array<std::uint8_t, kS5HeaderSize> request{};
        std::size_t done = 0;
        EXPECT_EQ(s.recvExact(request, done, within(5000)), 0);
        EXPECT_EQ(request[5], OpFetch);
    };
    auto first = silent.accept(within(5000));
    ASSERT_TRUE(first);
    takeRequest(*first);

    // Only the connection's clock ends the wait for the acknowledgement: then the worker connects again.
    std::optional<platform::net::TcpSocket> second;
    ASSERT_TRUE(eventually([&] {
        clock.advance(static_cast<std::uint32_t>(lb.ctx.timeouts.fetchMs));
        second = silent.accept(within(0));
        return second.has_value();
    }));

    // The clock stands still now: only the stop event can end the worker's wait for the next answer.
    takeRequest(*second);
    StopConnectionThreads(lb.ctx);
    EXPECT_TRUE(lb.ctx.connections.empty());
}
