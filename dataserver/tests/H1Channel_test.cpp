// The H1 transport channel against an in-process stand-in of Harvonet that plays the PLC's CP: the
// connect block, the transfer headers and the messages of each telegram, the waits on a fake clock.
#include "ConnFixture.h"

#include "dataserver/H1Channel.h"
#include "dataserver/RingLog.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace dataserver;
using namespace dataserver::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A head record copy in the layout the channel reads: local TSAP length and text, 12, three zero bytes,
// 1, the remote MAC address, 0, 1, remote TSAP length and text.
Bytes h1Head(const std::string& local, const Bytes& mac, const std::string& remote) {
    Bytes h{0x4B, static_cast<std::uint8_t>(local.size())};
    h.insert(h.end(), local.begin(), local.end());
    h.insert(h.end(), {12, 0, 0, 0, 1});
    h.insert(h.end(), mac.begin(), mac.end());
    h.insert(h.end(), {0, 1, static_cast<std::uint8_t>(remote.size())});
    h.insert(h.end(), remote.begin(), remote.end());
    h.resize(kH1HeadSize, 0);
    return h;
}

const Bytes kMac{0x08, 0x00, 0x06, 0x01, 0x02, 0x03};

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The stand-in library: one transport connection to a CP that answers fetches and writes from its own
// memory. Calls complete at once unless the CP is told to keep silent; a receive without a message waits
// for the next one, and a disconnect completes it with result 5.
struct FakeHarvonet {
    static inline std::mutex mutex; // guards everything below
    static inline std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> memory;
    static inline std::deque<Bytes> replies;             // messages the CP will send
    static inline std::vector<Bytes> sends;              // every send: transfer header and data
    static inline std::vector<std::uint16_t> capacities; // every receive's data length
    static inline std::vector<std::uint32_t> cycleTicks; // the fake tick of each fetch request
    static inline Bytes connectBlock;
    static inline int connects = 0;
    static inline std::uint16_t connectAnswer = 0;
    static inline std::uint8_t errorNumber = 0;
    static inline bool silentOnWrite = false;
    static inline int failWrites = 0; // write requests whose send fails (the connection went), not served
    static inline int ipkStarts = 0;
    static inline std::uint8_t* heldReceive = nullptr;
    static inline H1Completion heldCompletion{};
    static inline const platform::clock::Clock* clock = nullptr;
    // What the channel had last recorded (kind, result, bytes, opcode byte) whenever it asked for the next
    // message or disconnected.
    struct Traced {
        char call; // 'r' receive, 'd' disconnect
        std::uint16_t kind, result, length;
        std::uint8_t opcode;
        bool operator==(const Traced&) const = default;
    };
    static inline ConnTrace* trace = nullptr;
    static inline std::vector<Traced> traced;

    static void snapshot(char call) {
        if (!trace) return;
        std::lock_guard tl(trace->telegramLock);
        traced.push_back({call, trace->telegramKind, trace->result, trace->length, trace->telegram[5]});
    }

    static void reset(const platform::clock::Clock* c) {
        std::lock_guard lock(mutex);
        memory.clear();
        replies.clear();
        sends.clear();
        capacities.clear();
        cycleTicks.clear();
        connectBlock.clear();
        connects = 0;
        connectAnswer = 0;
        errorNumber = 0;
        silentOnWrite = false;
        failWrites = 0;
        ipkStarts = 0;
        heldReceive = nullptr;
        clock = c;
        trace = nullptr;
        traced.clear();
    }

    static std::uint16_t connect(std::uint8_t* block, H1Completion* c) {
        {
            std::lock_guard lock(mutex);
            connectBlock.assign(block, block + kH1ConnectBlockSize);
            ++connects;
            block[76] = 0x21; // connection id 0x4321
            block[77] = 0x43;
            block[80] = static_cast<std::uint8_t>(connectAnswer);
        }
        c->signal(c->context);
        return 0;
    }
    static std::uint16_t disconnect(std::uint32_t) {
        std::unique_lock lock(mutex);
        snapshot('d');
        replies.clear();
        if (std::uint8_t* r = heldReceive) {
            heldReceive = nullptr;
            r[12] = 5; // the connection is gone
            H1Completion c = heldCompletion;
            lock.unlock();
            c.signal(c.context);
        }
        return 0;
    }
    // Answers a request as the CP does: the fetch acknowledgement and its data as one message.
    static void answer(const Bytes& telegram) {
        auto h = ParseS5Request(std::span(telegram.data(), kS5HeaderSize));
        if (!h) return;
        std::uint32_t n = AreaBytes(h->area, h->length);
        std::uint32_t off = AreaBytes(h->area, h->start);
        Bytes& mem = memory[{h->area, h->db}];
        if (h->opcode == OpFetch) {
            if (clock) cycleTicks.push_back(clock->tickCount());
            auto ack = BuildS5Ack({OpFetchAck, 0, 0, 0, 0, errorNumber});
            Bytes reply(ack.begin(), ack.end());
            if (errorNumber == 0) {
                if (mem.size() < off + n) mem.resize(off + n, 0);
                reply.insert(reply.end(), mem.begin() + off, mem.begin() + off + n);
            }
            replies.push_back(reply);
        } else if (h->opcode == OpWrite) {
            if (mem.size() < off + n) mem.resize(off + n, 0);
            std::copy(telegram.begin() + kS5HeaderSize, telegram.end(), mem.begin() + off);
            if (silentOnWrite) return;
            auto ack = BuildS5Ack({OpWriteAck, 0, 0, 0, 0, 0});
            replies.emplace_back(ack.begin(), ack.end());
        } else if (h->opcode == OpIpkStart) {
            // A registered block is sent at once with its data.
            ++ipkStarts;
            auto data = BuildS5Ack({OpIpkData, h->area, h->db, h->start, h->length, 0});
            Bytes reply(data.begin(), data.end());
            if (mem.size() < off + n) mem.resize(off + n, 0);
            reply.insert(reply.end(), mem.begin() + off, mem.begin() + off + n);
            replies.push_back(reply);
        } else if (h->opcode == OpIpkStop) {
            auto ack = BuildS5Ack({OpIpkStopAck, 0, 0, 0, 0, 0});
            replies.emplace_back(ack.begin(), ack.end());
        }
    }
    // Fills a receive from the next reply; false when none is there.
    static bool fill(std::uint8_t* header) {
        if (replies.empty()) return false;
        Bytes& r = replies.front();
        std::size_t capacity = le16(header + 8);
        std::size_t n = std::min(capacity, r.size());
        std::copy_n(r.begin(), n, header + kH1TransferHeaderSize);
        header[10] = static_cast<std::uint8_t>(n);
        header[11] = static_cast<std::uint8_t>(n >> 8);
        header[12] = n < r.size() ? 12 : 0;
        r.erase(r.begin(), r.begin() + static_cast<long>(n));
        if (r.empty()) replies.pop_front();
        return true;
    }
    static std::uint16_t send(std::uint8_t* header, H1Completion* c) {
        std::unique_lock lock(mutex);
        std::size_t n = le16(header + 8);
        sends.emplace_back(header, header + kH1TransferHeaderSize + n);
        if (failWrites > 0 && n > kS5HeaderSize && header[kH1TransferHeaderSize + 5] == OpWrite) {
            --failWrites;
            header[12] = 5; // the connection is gone
            lock.unlock();
            c->signal(c->context);
            return 0;
        }
        answer(Bytes(header + kH1TransferHeaderSize, header + kH1TransferHeaderSize + n));
        header[10] = static_cast<std::uint8_t>(n);
        header[11] = static_cast<std::uint8_t>(n >> 8);
        std::uint8_t* held = nullptr;
        if (heldReceive && fill(heldReceive)) std::swap(held, heldReceive);
        H1Completion hc = heldCompletion;
        lock.unlock();
        if (held) hc.signal(hc.context);
        c->signal(c->context);
        return 0;
    }
    static std::uint16_t receive(std::uint8_t* header, H1Completion* c) {
        std::unique_lock lock(mutex);
        snapshot('r');
        capacities.push_back(le16(header + 8));
        if (!fill(header)) {
            heldReceive = header;
            heldCompletion = *c;
            return 0;
        }
        lock.unlock();
        c->signal(c->context);
        return 0;
    }
    // The CP sends a message by itself.
    static void push(const Bytes& message) {
        std::unique_lock lock(mutex);
        replies.push_back(message);
        std::uint8_t* held = nullptr;
        if (heldReceive && fill(heldReceive)) std::swap(held, heldReceive);
        H1Completion hc = heldCompletion;
        lock.unlock();
        if (held) hc.signal(hc.context);
    }
    static Bytes bytes(std::uint8_t area, std::uint8_t db, std::size_t off, std::size_t n) {
        std::lock_guard lock(mutex);
        Bytes& mem = memory[{area, db}];
        if (mem.size() < off + n) mem.resize(off + n, 0);
        return Bytes(mem.begin() + static_cast<long>(off), mem.begin() + static_cast<long>(off + n));
    }
    static void setBytes(std::uint8_t area, std::uint8_t db, std::size_t off, const Bytes& b) {
        std::lock_guard lock(mutex);
        Bytes& mem = memory[{area, db}];
        if (mem.size() < off + b.size()) mem.resize(off + b.size(), 0);
        std::copy(b.begin(), b.end(), mem.begin() + static_cast<long>(off));
    }
    static HarvonetCalls calls() { return {nullptr, nullptr, &connect, &disconnect, &send, &receive}; }
};

// A connection record of an H1 connection to the fake CP.
struct H1Loopback : Loopback {
    explicit H1Loopback(std::uint16_t kind = KindFetch, const platform::clock::Clock* clock = nullptr)
        : Loopback(kind, 5000, false) {
        FakeHarvonet::reset(clock);
        if (clock) ctx.clock = clock;
        Bytes h = h1Head("TSAPLOC1", kMac, "TSAPREM1");
        std::copy(h.begin(), h.end(), rec->head.begin());
    }
    void start(HarvonetCalls calls = FakeHarvonet::calls()) {
        ASSERT_EQ(StartConnectionThread(ctx, *rec, H1Worker(calls)), 0);
    }
};

} // namespace

TEST(H1Channel, ConnectBlocksComeFromTheHeadRecordCopy) {
    struct Case {
        std::string local, remote;
        bool refused;
    } cases[] = {{"TSAPLOC1", "TSAPREM1", false}, // an image connection, 8/8
                 {"LOC4", "REM05", false},        // a database row, 4/5: the MAC at offset 11
                 {std::string(16, 'L'), std::string(16, 'R'), false},
                 {std::string(17, 'L'), "R", true},
                 {"L", std::string(17, 'R'), true}};
    for (const auto& c : cases) {
        Bytes head = h1Head(c.local, kMac, c.remote);
        std::string why;
        auto block = BuildH1ConnectBlock(head, &why);
        ASSERT_EQ(!block, c.refused) << c.local << "/" << c.remote;
        if (c.refused) {
            EXPECT_NE(why.find("longer than 16"), std::string::npos);
            continue;
        }
        Bytes expected(kH1ConnectBlockSize, 0);
        expected[1] = 1; // active transport connection
        expected[4] = 6;
        std::copy(kMac.begin(), kMac.end(), expected.begin() + 5);
        expected[25] = static_cast<std::uint8_t>(c.remote.size());
        std::copy(c.remote.begin(), c.remote.end(), expected.begin() + 26);
        expected[42] = static_cast<std::uint8_t>(c.local.size());
        std::copy(c.local.begin(), c.local.end(), expected.begin() + 43);
        EXPECT_EQ(Bytes(block->begin(), block->end()), expected) << c.local << "/" << c.remote;
    }
    const Bytes database = h1Head("LOC4", kMac, "REM05");
    EXPECT_EQ(Bytes(database.begin() + 11, database.begin() + 17), kMac);
    // A remote part that the head record copy cannot hold is not read past its end.
    Bytes cut = h1Head("TSAPLOC1", kMac, "TSAPREM1");
    cut.resize(30);
    EXPECT_FALSE(BuildH1ConnectBlock(cut));
}

TEST(H1Channel, AFetchOfSixWordsIsOneSendOf16BytesAndOneReceiveOfAtMost28) {
    H1Loopback lb;
    FakeHarvonet::setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34, 0xFF, 0xFE, 0x00, 0x81});
    lb.addItem("DB10DW4", 1);
    lb.addItem("DB10DW5KF", 2);
    lb.addItem("DB10DW6BCD", 3);
    lb.addItem("DB10DW9", 4);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0x1234));
    EXPECT_TRUE(lb.fw.waitForValue(2, -2)) << "KF is read as a signed word";
    EXPECT_TRUE(lb.fw.waitForValue(3, 81)) << "BCD is decoded";
    StopConnectionThreads(lb.ctx);

    std::lock_guard lock(FakeHarvonet::mutex);
    EXPECT_EQ(FakeHarvonet::connectBlock[1], 1);
    EXPECT_EQ(Bytes(FakeHarvonet::connectBlock.begin() + 5, FakeHarvonet::connectBlock.begin() + 11), kMac);
    ASSERT_FALSE(FakeHarvonet::sends.empty());
    // Transfer header: id 0x4321 in bytes 4-7, 16 bytes to send, offset 0, result 0.
    const Bytes& first = FakeHarvonet::sends[0];
    ASSERT_EQ(first.size(), kH1TransferHeaderSize + 16);
    EXPECT_EQ(Bytes(first.begin() + 4, first.begin() + 10), (Bytes{0x21, 0x43, 0, 0, 16, 0}));
    EXPECT_EQ(Bytes(first.begin() + 14, first.end()),
              (Bytes{'S', '5', 16, 1, 3, 5, 3, 8, 1, 10, 0, 4, 0, 6, 0xFF, 2}));
    ASSERT_FALSE(FakeHarvonet::capacities.empty());
    EXPECT_EQ(FakeHarvonet::capacities[0], 28);
    EXPECT_EQ(FakeHarvonet::sends.size(), FakeHarvonet::capacities.size()) << "one receive per send";
}

TEST(H1Channel, AnErrorNumberMakesItemsBadAndTheNextGoodReadMakesThemGood) {
    H1Loopback lb;
    FakeHarvonet::setBytes(AreaFlags, 0, 10, Bytes{0x00, 0x07});
    {
        std::lock_guard lock(FakeHarvonet::mutex);
        FakeHarvonet::errorNumber = 7;
    }
    S5Item& mw10 = lb.addItem("MW10", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0, QualityBad));
    EXPECT_EQ(lb.state(), StateConnected) << "an error number does not end the connection";
    {
        std::lock_guard lock(FakeHarvonet::mutex);
        FakeHarvonet::errorNumber = 0;
    }
    EXPECT_TRUE(lb.fw.waitForValue(1, 7, QualityGood));
    EXPECT_EQ(mw10.quality, QualityGood);
}

TEST(H1Channel, WritesLandWithTheirBytesAndBcdIsEncoded) {
    H1Loopback lb;
    S5Item& bcd = lb.addItem("MW10BCD", 1);
    S5Item& bit = lb.addItem("M12.3", 2);
    FakeHarvonet::setBytes(AreaFlags, 0, 12, Bytes{0x80});
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(2, 0));
    lb.write(bcd, integer(1234));
    ASSERT_TRUE(eventually([&] { return FakeHarvonet::bytes(AreaFlags, 0, 10, 2) == Bytes{0x12, 0x34}; }));
    lb.write(bit, integer(1));
    ASSERT_TRUE(eventually([&] { return FakeHarvonet::bytes(AreaFlags, 0, 12, 1) == Bytes{0x88}; }));
    EXPECT_TRUE(lb.fw.waitForValue(1, 1234));
    // Header and data of a write are one send.
    std::lock_guard lock(FakeHarvonet::mutex);
    bool found = false;
    for (const Bytes& s : FakeHarvonet::sends)
        if (s.size() == kH1TransferHeaderSize + 18 && s[kH1TransferHeaderSize + 5] == OpWrite) found = true;
    EXPECT_TRUE(found);
}

TEST(H1Channel, InTheIpkModeThePlcSendsTheBlocksAndAWriteRegistersItsBlockAgain) {
    H1Loopback lb(KindIpkFetch);
    FakeHarvonet::setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34});
    S5Item& dw4 = lb.addItem("DB10DW4", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0x1234));
    // The block's zeros before the PLC sent it are never reported as the item's value.
    EXPECT_EQ(lb.fw.reports().front().value.integer, 0x1234);
    int starts = 0;
    {
        std::lock_guard lock(FakeHarvonet::mutex);
        starts = FakeHarvonet::ipkStarts;
    }
    lb.write(dw4, integer(0x4321));
    ASSERT_TRUE(eventually([] { return FakeHarvonet::bytes(AreaDB, 10, 8, 2) == Bytes{0x43, 0x21}; }));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(FakeHarvonet::mutex);
        return FakeHarvonet::ipkStarts > starts;
    }));
    EXPECT_TRUE(lb.fw.waitForValue(1, 0x4321));
    EXPECT_EQ(lb.state(), StateConnected);
}

// Every header of the IPK mode is recorded before the channel looks at its opcode: the data telegram's
// header before its data, and a telegram that it cannot take, which then ends the loop.
TEST(H1Channel, InTheIpkModeEveryReceivedHeaderIsRecordedBeforeItsOpcodeIsChecked) {
    H1Loopback lb(KindIpkFetch);
    FakeHarvonet::trace = &lb.rec->trace;
    FakeHarvonet::setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34});
    lb.addItem("DB10DW4", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0x1234));
    auto bad = BuildS5Ack({OpIpkData, 0, 0, 0, 0, 7});
    bad[5] = 0x63; // no opcode of the protocol
    FakeHarvonet::push(Bytes(bad.begin(), bad.end()));
    ASSERT_TRUE(eventually([] {
        std::lock_guard lock(FakeHarvonet::mutex);
        return std::any_of(FakeHarvonet::traced.begin(), FakeHarvonet::traced.end(),
                           [](const auto& t) { return t.call == 'd'; });
    }));
    StopConnectionThreads(lb.ctx);
    std::lock_guard lock(FakeHarvonet::mutex);
    const auto& t = FakeHarvonet::traced;
    using T = FakeHarvonet::Traced;
    auto has = [&](const T& want) { return std::find(t.begin(), t.end(), want) != t.end(); };
    // kind 33 is a reply, 32 a request, 0 the idle record.
    EXPECT_TRUE(has({'r', 0, 0, 0, 0})) << "the first receive follows the idle record";
    EXPECT_TRUE(has({'r', TgReply, 0, kS5HeaderSize, OpIpkData})) << "the header, before the data";
    EXPECT_TRUE(has({'r', TgReply, 0, kS5HeaderSize + 2, OpIpkData})) << "the header with the data";
    auto end = std::find_if(t.begin(), t.end(), [](const T& e) { return e.call == 'd'; });
    EXPECT_EQ(*end, (T{'d', TgReply, 7, kS5HeaderSize, 0x63})) << "the telegram that ended the loop";
}

// Serving a block in the IPK mode: a written item is reported with the value it had before the write,
// then with the new value that the PLC sends; an item of a closed topic loses its active flag.
TEST(H1Channel, InTheIpkModeAWrittenItemIsReportedWithItsOldValueFirst) {
    H1Loopback lb(KindIpkFetch);
    FakeHarvonet::setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34});
    S5Item& dw4 = lb.addItem("DB10DW4", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0x1234));
    lb.fw.clear();
    lb.write(dw4, integer(0x4321));
    ASSERT_TRUE(lb.fw.waitForValue(1, 0x4321));
    StopConnectionThreads(lb.ctx);
    auto reports = lb.fw.reports();
    auto firstNew = std::find_if(reports.begin(), reports.end(),
                                 [](const Report& r) { return r.hDb == 1 && r.value.integer == 0x4321; });
    ASSERT_NE(firstNew, reports.begin()) << "nothing reported before the new value";
    EXPECT_EQ(std::prev(firstNew)->value.integer, 0x1234);
    EXPECT_EQ(FakeHarvonet::bytes(AreaDB, 10, 8, 2), (Bytes{0x43, 0x21}));
}

TEST(H1Channel, InTheIpkModeAnItemOfAClosedTopicLosesItsActiveFlag) {
    platform::fs::TempDir dir;
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
    log.setTraceMask(TraceItems);
    H1Loopback lb(KindIpkFetch);
    lb.ctx.log = &log;
    lb.rec->flags &= ~ConnTopicOpen;
    S5Item& dw4 = lb.addItem("DB10DW4", 1);
    lb.start();
    ASSERT_TRUE(eventually([&] { return !(dw4.flags.load() & ItemActive); }));
    {
        // It left the active list and its block's count with the flag, as a deactivation does.
        std::lock_guard lock(lb.rec->lock);
        EXPECT_TRUE(lb.rec->activeItems.empty());
        ASSERT_NE(dw4.zugr, nullptr);
        EXPECT_EQ(dw4.zugr->m_nLinkedItems, 0);
    }
    StopConnectionThreads(lb.ctx);
    EXPECT_TRUE(lb.fw.reports().empty());
    auto text = platform::fs::readFile(dir.path() / "log");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Active Item: DB10DW4  in Closed Topic: PLC1"), std::string::npos);
}

// A write whose send fails (the transport connection went) is not lost: the next connection sends it, in
// both modes.
TEST(H1Channel, AWriteWhoseSendFailsIsSentOnTheNextConnection) {
    for (std::uint16_t kind : {KindFetch, KindIpkFetch}) {
        SCOPED_TRACE(kind);
        H1Loopback lb(kind);
        lb.ctx.backoffSleep = [](ConnRecord&, std::uint32_t) {};
        FakeHarvonet::setBytes(AreaDB, 10, 8, Bytes{0x12, 0x34});
        S5Item& dw4 = lb.addItem("DB10DW4", 1);
        lb.start();
        ASSERT_TRUE(lb.fw.waitForValue(1, 0x1234));
        {
            std::lock_guard lock(FakeHarvonet::mutex);
            FakeHarvonet::failWrites = 1;
        }
        lb.write(dw4, integer(0x4321));
        ASSERT_TRUE(eventually([] { return FakeHarvonet::bytes(AreaDB, 10, 8, 2) == Bytes{0x43, 0x21}; }));
        EXPECT_TRUE(lb.fw.waitForValue(1, 0x4321));
        StopConnectionThreads(lb.ctx);
        std::lock_guard lock(FakeHarvonet::mutex);
        EXPECT_GE(FakeHarvonet::connects, 2);
        int writes = 0;
        for (const Bytes& b : FakeHarvonet::sends)
            writes +=
                b.size() > kH1TransferHeaderSize + kS5HeaderSize && b[kH1TransferHeaderSize + 5] == OpWrite;
        EXPECT_EQ(writes, 2) << "failed once, then sent once";
    }
}

TEST(H1Channel, ThePollPeriodIsTenMillisecondsWhateverTheJobRecordHolds) {
    platform::clock::FakeClock clock;
    H1Loopback lb(KindFetch, &clock);
    lb.addItem("MW0", 1);
    lb.start();
    // The new block starts a second cycle at once; the period runs from there.
    ASSERT_TRUE(eventually([] {
        std::lock_guard lock(FakeHarvonet::mutex);
        return FakeHarvonet::cycleTicks.size() >= 2;
    }));
    EXPECT_EQ(lb.rec->pollPeriod(), kH1PollPeriodMs);
    ASSERT_TRUE(eventually([&] {
        {
            std::lock_guard lock(FakeHarvonet::mutex);
            if (FakeHarvonet::cycleTicks.size() >= 3) return true;
        }
        clock.advance(1);
        return false;
    }));
    std::lock_guard lock(FakeHarvonet::mutex);
    const std::uint32_t gap = FakeHarvonet::cycleTicks[2] - FakeHarvonet::cycleTicks[1];
    EXPECT_GE(gap, 10u);
    EXPECT_LT(gap, 100u);
}

TEST(H1Channel, AnUnansweredWriteEndsAfterTenSecondsAndTheConnectionIsMadeAgain) {
    platform::clock::FakeClock clock;
    H1Loopback lb(KindFetch, &clock);
    S5Item& mw = lb.addItem("MW0", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    {
        std::lock_guard lock(FakeHarvonet::mutex);
        FakeHarvonet::silentOnWrite = true;
    }
    lb.write(mw, integer(5));
    ASSERT_TRUE(eventually([] { return FakeHarvonet::bytes(AreaFlags, 0, 0, 2) == Bytes{0, 5}; }));
    // Nothing but the connection's clock ends the wait for the acknowledgement.
    clock.advance(static_cast<std::uint32_t>(lb.ctx.timeouts.fetchMs) - 1);
    EXPECT_EQ(FakeHarvonet::connects, 1);
    ASSERT_TRUE(eventually([&] {
        clock.advance(1);
        std::lock_guard lock(FakeHarvonet::mutex);
        return FakeHarvonet::connects >= 2;
    }));
    EXPECT_NE(lb.state(), StateClosedAfterPollError) << "the H1 worker records 1280";
}

TEST(H1Channel, AHeadThatDoesNotFitTheConnectBlockIsRefusedAndLogged) {
    platform::fs::TempDir dir;
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
    log.setTraceMask(TraceErrors);
    H1Loopback lb;
    lb.ctx.log = &log;
    Bytes h = h1Head(std::string(20, 'L'), kMac, "R");
    std::copy(h.begin(), h.end(), lb.rec->head.begin());
    lb.start();
    ASSERT_TRUE(eventually([&] { return lb.state() == StateWorkerEnded; }));
    EXPECT_EQ(FakeHarvonet::connects, 0);
    auto text = platform::fs::readFile(dir.path() / "log");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("H1 connection PLC1 refused: local TSAP longer than 16 characters"),
              std::string::npos);
}

TEST(H1Channel, ALibraryWithoutDriverEndsTheWorkerAndAFailedConnectBacksOff) {
    {
        H1Loopback lb;
        HarvonetCalls none{}; // Harvonet.so missing: every call answers 13
        lb.start(none);
        ASSERT_TRUE(eventually([&] { return lb.state() == StateWorkerEnded; }));
        EXPECT_EQ(lb.rec->exitCode.load(), ChStop);
    }
    H1Loopback lb;
    {
        std::lock_guard lock(FakeHarvonet::mutex);
        FakeHarvonet::connectAnswer = 2; // the partner refuses
    }
    std::mutex m;
    std::vector<std::uint32_t> delays;
    lb.ctx.backoffSleep = [&](ConnRecord&, std::uint32_t ms) {
        std::lock_guard lock(m);
        delays.push_back(ms);
        if (delays.size() == 2) {
            std::lock_guard fl(FakeHarvonet::mutex);
            FakeHarvonet::connectAnswer = 0;
        }
    };
    lb.addItem("MW0", 1);
    lb.start();
    ASSERT_TRUE(lb.fw.waitForValue(1, 0));
    std::lock_guard lock(m);
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{100, 200}));
}
