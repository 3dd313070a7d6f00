// The item library's entry points against the simulated PLC on 127.0.0.1: values, writes, IPK, the
// argument checks and the lifetimes of devices, items and blocks.
#include "libs/itemio/NimboPing.h"
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/net/icmp.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "sim/S5PlcSim.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace nimbo;
using namespace nimbo::test;
using platform::net::testing::ReservedPort;

namespace {

// Gives each test its own simulated PLC, temporary folder and library instance. The helpers cover
// the usual path: Connect makes a connection and a device, Read takes a value once, WaitValue
// repeats Read until the value arrives, and Fetches looks at what the PLC received.
class NimboApi : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator must be up before a test asks for plc.port(). A failed assertion here also
        // keeps the test body from running.
        ASSERT_EQ(plc.start(), 0);
        lib = std::make_unique<Library>(Options(dir));
    }
    void TearDown() override {
        // The library goes first, so its connections still have their peer while it shuts down.
        lib.reset();
        plc.stop();
    }
    // A connection to the PLC with one device; the device's handle.
    std::uint32_t Connect(bool ipk = false, std::int32_t id = 5) {
        auto vc = Vc(id, "PLC", plc.port(), 'A', 10, ipk);
        EXPECT_EQ(lib->NewVC(vc.data()), 0);
        // The device finds its connection by name, so this text must equal the name in the
        // descriptor above.
        return lib->NewLogDev("PLC");
    }
    // Returns the item's data without the time stamp, or an empty vector for any status but 0; a
    // caller that needs the reason passes status. Items here may hold up to 64 bytes.
    std::vector<std::uint8_t> Read(std::uint32_t dev, std::uint32_t item, std::int32_t* status = nullptr) {
        std::vector<std::uint8_t> buf(16 + 64, 0xCC);
        std::int32_t count = 64, update = 0;
        std::int32_t r = lib->ReadItem(dev, item, buf.data(), &count, &update);
        if (status) *status = r;
        if (r != 0) return {};
        // count now holds the item's size, not the capacity: a data word gives 2, so bytes 16 and
        // 17 are returned.
        return std::vector<std::uint8_t>(buf.begin() + 16, buf.begin() + 16 + count);
    }
    std::vector<std::uint8_t> WaitValue(std::uint32_t dev, std::uint32_t item,
                                        std::vector<std::uint8_t> want) {
        std::vector<std::uint8_t> got;
        // The result of the wait is dropped on purpose. After a time-out got holds the last value
        // read, so the caller's comparison shows what came instead.
        Eventually([&] { return (got = Read(dev, item)) == want; });
        return got;
    }
    // Counts the fetch telegrams (operation code 5) for one block. Start and length stand high
    // byte first and count words in a data block: start 4000 arrives as 0x0F, 0xA0. Polling
    // repeats a fetch, so callers test for more than 0 and not for an exact number.
    std::size_t Fetches(std::uint8_t db, std::uint16_t start, std::uint16_t length) {
        std::size_t n = 0;
        for (auto& t : plc.received())
            if (t.header[5] == 5 && t.header[9] == db && (t.header[10] << 8 | t.header[11]) == start &&
                (t.header[12] << 8 | t.header[13]) == length)
                ++n;
        return n;
    }

    platform::fs::TempDir dir;
    sim::S5PlcSim plc;
    std::unique_ptr<Library> lib;
};

} // namespace

TEST_F(NimboApi, NewVCRefusesBadDescriptors) {
    // This connection stays in place during the cases, which is what makes the unchanged
    // descriptor with id 5 a duplicate.
    auto good = Vc(5, "PLC", plc.port());
    ASSERT_EQ(lib->NewVC(good.data()), 0);
    // Each change is applied to a fresh valid descriptor. Cases about another field also move to
    // the free id 6, since otherwise the duplicate id 5 alone would explain the refusal.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> change;
    } cases[] = {
        {"id 0", [](auto& d) { put32(d, NIMBO_VC_ID, 0); }},
        {"existing id", [](auto&) {}},
        {"id beyond the table", [](auto& d) { put32(d, NIMBO_VC_ID, 4 * 224); }},
        {"address form 3", [](auto& d) { put32(d, NIMBO_VC_ID, 6), put32(d, NIMBO_VC_ADDRFORM, 3); }},
        {"bad dotted text",
         [](auto& d) {
             put32(d, NIMBO_VC_ID, 6), put32(d, NIMBO_VC_ADDRFORM, 2);
             // Three number groups instead of four; the 8 bytes are the seven characters and the
             // terminating zero.
             std::memcpy(d.data() + NIMBO_VC_ADDRESS, "127.0.0\0", 8);
         }},
        {"mode X", [](auto& d) { put32(d, NIMBO_VC_ID, 6), d[NIMBO_VC_MODE] = 'X'; }},
    };
    for (auto& c : cases) {
        auto d = Vc(5, "PLC", plc.port());
        c.change(d);
        EXPECT_EQ(lib->NewVC(d.data()), 5900) << c.what;
    }
    EXPECT_EQ(lib->NewVC(nullptr), 5900);
    auto dotted = Vc(7, "DOTTED", plc.port());
    put32(dotted, NIMBO_VC_ADDRFORM, 2);
    std::memcpy(dotted.data() + NIMBO_VC_ADDRESS, "127.0.0.1\0", 10);
    EXPECT_EQ(lib->NewVC(dotted.data()), 0);
    std::int32_t state = -1;
    // NewVC returns before the connection is up, so state 1 has to be waited for.
    EXPECT_TRUE(Eventually([&] { return lib->InfoVC(7, &state) == 0 && state == 1; }));
    EXPECT_EQ(lib->InfoVC(7, nullptr), 5900);
    EXPECT_EQ(lib->InfoVC(9, &state), 5900);
}

TEST_F(NimboApi, DevicesAndItemsRefuseWhatTheyCannotUse) {
    std::uint32_t dev = Connect();
    ASSERT_NE(dev, 0u);
    // Functions that return a handle report failure as 0, not as a status number.
    EXPECT_EQ(lib->NewLogDev("NOSUCH"), 0u);
    EXPECT_EQ(lib->NewLogDev(""), 0u);
    EXPECT_EQ(lib->NewLogDev(nullptr), 0u);
    const char* refused[] = {"XYZ", "DB10DW", "", "DB10S0.2049" /* 4098 bytes */};
    for (const char* a : refused)
        EXPECT_EQ(lib->NewItem(dev, ItemDef(a).data()), 0u) << a;
    EXPECT_EQ(lib->NewItem(0, ItemDef("MW0").data()), 0u);
    EXPECT_EQ(lib->NewItem(dev, nullptr), 0u);
    // The size limit is inclusive: 2048 words are exactly NIMBO_ITEM_DATA_MAX, while one word more
    // is refused above.
    EXPECT_NE(lib->NewItem(dev, ItemDef("DB10S0.2048").data()), 0u); // 4096 bytes
}

TEST_F(NimboApi, ReadsBeforeTheFirstValueAndWithTooSmallBuffers) {
    // Nobody listens: the item never gets a value.
    auto vc = Vc(3, "NONE", ReservedPort());
    // Succeeds although no peer answers: the result covers the descriptor, not the connecting.
    ASSERT_EQ(lib->NewVC(vc.data()), 0);
    std::uint32_t dev = lib->NewLogDev("NONE");
    std::uint32_t item = lib->NewItem(dev, ItemDef("DB10DW0").data());
    ASSERT_NE(item, 0u);
    std::vector<std::uint8_t> buf(16 + 2, 0xCC);
    // update starts at 7 so that the -1 checked below must have been written by the call.
    std::int32_t count = 2, update = 7;
    EXPECT_EQ(lib->ReadItem(dev, item, buf.data(), &count, &update), 5908);
    EXPECT_EQ(update, -1);
    // Without the counter the buffer's (zero) bytes are read.
    EXPECT_EQ(lib->ReadItem(dev, item, buf.data(), &count, nullptr), 0);
    // One byte is too little for a data word. The refusal must leave both the buffer and count
    // untouched, hence the new fill pattern before the call.
    count = 1;
    std::fill(buf.begin(), buf.end(), 0xCC);
    EXPECT_EQ(lib->ReadItem(dev, item, buf.data(), &count, &update), 5900);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0xCC; }));
    EXPECT_EQ(lib->WriteItem(dev, item, buf.data(), 1), 5900);
    EXPECT_EQ(lib->ReadItem(dev, item, nullptr, &count, nullptr), 5900);
}

TEST_F(NimboApi, ValuesComeFromThePlc) {
    // Word n of a data block starts at byte 2n, so 0xA5, 0x0F are the left and right byte of word
    // 4.
    std::uint8_t db10[10] = {0x12, 0x34, 0, 0, 0, 0, 0, 0, 0xA5, 0x0F};
    plc.setBytes(1, 10, 0, db10);
    std::uint8_t flags[2] = {0x81, 0x42};
    plc.setBytes(2, 0, 100, flags);
    std::uint32_t dev = Connect();
    // Word 4 is 0xA50F. Bits 0 to 7 lie in the right byte and 8 to 15 in the left, so D4.3 is 1
    // (0x0F), D4.4 is 0 and D4.8 is 1 (bit 0 of 0xA5). A data block bit or byte fills a two-byte
    // item, the bit in the first byte and the DL or DR value in the second; flag bits and bytes
    // take one byte.
    struct Case {
        const char* address;
        std::vector<std::uint8_t> value;
    } cases[] = {
        {"DB10DW0", {0x12, 0x34}}, {"DB10DL4", {0, 0xA5}},  {"DB10DR4", {0, 0x0F}}, {"DB10D4.3", {1, 0}},
        {"DB10D4.4", {0, 0}},      {"DB10D4.8", {1, 0}},    {"MB100", {0x81}},      {"M100.7", {1}},
        {"M101.0", {0}},           {"MW100", {0x81, 0x42}},
    };
    // All items are made before the first wait, so they are served side by side on one connection.
    std::vector<std::uint32_t> items;
    for (auto& c : cases)
        items.push_back(lib->NewItem(dev, ItemDef(c.address).data()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        ASSERT_NE(items[i], 0u) << cases[i].address;
        EXPECT_EQ(WaitValue(dev, items[i], cases[i].value), cases[i].value) << cases[i].address;
    }
    std::vector<std::uint8_t> buf(16 + 2);
    std::int32_t count = 2, update = -1;
    ASSERT_EQ(lib->ReadItem(dev, items[0], buf.data(), &count, &update), 0);
    // A count of 0 or more tells a real value from the -1 of an item without one.
    EXPECT_GE(update, 0);
    EXPECT_EQ(count, 2);
    EXPECT_GE(buf[0] | buf[1] << 8, 2026); // the year of the time stamp
}

TEST_F(NimboApi, BitWriteKeepsTheOtherBitsOfTheWord) {
    std::uint8_t word4[2] = {0x80, 0x05};
    plc.setBytes(1, 10, 8, word4);
    std::uint32_t dev = Connect();
    std::uint32_t bit = lib->NewItem(dev, ItemDef("DB10D4.3").data());
    // Bit 3 of 0x05 is 0. Waiting for it also shows that the block has been read, so the word's
    // other bits are known before the write.
    ASSERT_EQ(WaitValue(dev, bit, {0, 0}), (std::vector<std::uint8_t>{0, 0}));
    // Drops the earlier telegrams, so that a write found below comes from this test's WriteItem.
    plc.clearReceived();
    std::uint8_t one[2] = {1, 0};
    ASSERT_EQ(lib->WriteItem(dev, bit, one, 2), 0);
    // Setting bit 3 turns 0x05 into 0x0D; the left byte 0x80 must come through unchanged.
    ASSERT_TRUE(Eventually([&] { return plc.bytes(1, 10, 8, 2) == std::vector<std::uint8_t>{0x80, 0x0D}; }));
    // Without this flag the loop would pass when no write telegram was received at all.
    bool sent = false;
    for (auto& t : plc.received())
        if (t.header[5] == 3) {
            // The bit travels as a whole word: data block 10, start word 4, length 1, with both
            // bytes of the merged word as data.
            sent = true;
            EXPECT_EQ(t.header[9], 10);
            EXPECT_EQ(t.header[11], 4);
            EXPECT_EQ(t.header[13], 1);
            EXPECT_EQ(t.data, (std::vector<std::uint8_t>{0x80, 0x0D}));
        }
    EXPECT_TRUE(sent);
    EXPECT_EQ(WaitValue(dev, bit, {1, 0}), (std::vector<std::uint8_t>{1, 0}));
    // A byte of the word written: DL takes the item's second byte.
    std::uint32_t left = lib->NewItem(dev, ItemDef("DB10DL4").data());
    ASSERT_EQ(WaitValue(dev, left, {0, 0x80}), (std::vector<std::uint8_t>{0, 0x80}));
    // The right byte must stay 0x0D, which includes the bit set just before; the item's first byte
    // has no place in the PLC word.
    std::uint8_t v[2] = {0, 0x33};
    ASSERT_EQ(lib->WriteItem(dev, left, v, 2), 0);
    EXPECT_TRUE(Eventually([&] { return plc.bytes(1, 10, 8, 2) == std::vector<std::uint8_t>{0x33, 0x0D}; }));
}

TEST_F(NimboApi, BlockModeDecidesWhetherItemsShareABlock) {
    // Joined items are fetched as one span from the lowest to the highest word: words 0 and 4 give
    // length 4 + 1 = 5. In the last case the span would be 6000 words, or 12000 bytes, so the
    // items stay apart despite mode 1.
    struct Case {
        std::int32_t mode;
        const char* a;
        const char* b;
        std::vector<std::array<std::uint16_t, 3>> fetches; // db, start, length
    } cases[] = {
        {1, "DB10DW0", "DB10DW4", {{10, 0, 5}}},
        {0, "DB10DW0", "DB10DW4", {{10, 0, 1}, {10, 4, 1}}},
        // Widened beyond 8192 bytes the second item gets a block of its own.
        {1, "DB11S0.2000", "DB11S4000.2000", {{11, 0, 2000}, {11, 4000, 2000}}},
    };
    std::int32_t id = 10;
    for (auto& c : cases) {
        // A connection of its own for each case keeps its items from joining a block made by an
        // earlier case.
        auto vc = Vc(id, "C" + std::to_string(id), plc.port());
        ASSERT_EQ(lib->NewVC(vc.data()), 0);
        std::uint32_t dev = lib->NewLogDev(("C" + std::to_string(id)).c_str());
        ++id;
        std::uint32_t a = lib->NewItem(dev, ItemDef(c.a, c.mode).data());
        std::uint32_t b = lib->NewItem(dev, ItemDef(c.b, c.mode).data());
        ASSERT_TRUE(a && b);
        std::vector<std::uint8_t> buf(16 + 4096);
        std::int32_t count = 4096, update = 0;
        ASSERT_TRUE(Eventually([&] {
            // count is both input and output, so the capacity is set again before each try.
            count = 4096;
            return lib->ReadItem(dev, b, buf.data(), &count, &update) == 0;
        }));
        for (auto& f : c.fetches)
            EXPECT_GT(Fetches(static_cast<std::uint8_t>(f[0]), f[1], f[2]), 0u)
                << c.a << " " << c.b << " " << f[1];
        EXPECT_EQ(lib->DelLogDev(dev), 0);
        // The next case must not count fetches recorded for this one.
        plc.clearReceived();
    }
}

TEST_F(NimboApi, IpkDeliversChangesWithoutPolling) {
    std::uint32_t dev = Connect(true);
    std::uint32_t item = lib->NewItem(dev, ItemDef("DB10DW2").data());
    // The change is made after the simulator has seen the registration, since this connection does
    // not poll for a value it missed.
    ASSERT_TRUE(plc.waitForRegistrations(1, 10000));
    std::uint8_t v[2] = {0xBE, 0xEF};
    // Byte 4 is the start of word 2, the item's address.
    plc.setBytes(1, 10, 4, v);
    EXPECT_EQ(WaitValue(dev, item, {0xBE, 0xEF}), (std::vector<std::uint8_t>{0xBE, 0xEF}));
    for (auto& t : plc.received())
        EXPECT_NE(t.header[5], 5) << "an IPK connection does not poll";
    // A write goes out without waiting for its acknowledgement.
    std::uint8_t w[2] = {0x01, 0x02};
    ASSERT_EQ(lib->WriteItem(dev, item, w, 2), 0);
    EXPECT_TRUE(Eventually([&] { return plc.bytes(1, 10, 4, 2) == std::vector<std::uint8_t>{1, 2}; }));
}

TEST_F(NimboApi, BackOffGrowsBy100Ms) {
    // The hook below runs outside the test's thread, so the list it fills is guarded by this
    // mutex.
    std::mutex m;
    std::vector<std::uint32_t> delays;
    // The hook is part of the options given at construction, so the fixture's library is replaced;
    // the old one is ended first because both use the same folder.
    lib.reset();
    auto o = Options(dir);
    // Records the delay and returns at once, so more than a hundred failed connection attempts
    // take little real time.
    o.backoffSleep = [&](dataserver::ConnRecord&, std::uint32_t ms) {
        std::lock_guard l(m);
        delays.push_back(ms);
    };
    lib = std::make_unique<Library>(o);
    auto vc = Vc(3, "NONE", ReservedPort());
    ASSERT_EQ(lib->NewVC(vc.data()), 0);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard l(m);
        return delays.size() >= 101;
    }));
    // Deleted before m is locked, because the hook needs m to return, and before m and delays
    // leave scope, because the hook refers to both.
    lib->DelVC(3);
    std::lock_guard l(m);
    EXPECT_EQ(delays[0], 100u);
    EXPECT_EQ(delays[1], 200u);
    EXPECT_EQ(delays[2], 300u);
    // The hundredth delay is 100 * 100 = 10000 ms; the next one stays there, so this is the
    // ceiling.
    EXPECT_EQ(delays[99], 10000u);
    EXPECT_EQ(delays[100], 10000u);
}

TEST_F(NimboApi, LifetimesOfConnectionsDevicesAndItems) {
    std::uint8_t v[2] = {0x11, 0x22};
    plc.setBytes(1, 10, 0, v);
    std::uint32_t dev = Connect();
    std::uint32_t other = lib->NewLogDev("PLC");
    std::uint32_t a = lib->NewItem(dev, ItemDef("DB10DW0", 1).data());
    // Same address, same connection and a non-zero block mode: both items count on one block
    // although they belong to different devices.
    std::uint32_t b = lib->NewItem(other, ItemDef("DB10DW0", 1).data());
    ASSERT_EQ(WaitValue(dev, a, {0x11, 0x22}), (std::vector<std::uint8_t>{0x11, 0x22}));
    // Deleting one device keeps the block that the other device's item still counts on.
    EXPECT_EQ(lib->DelLogDev(dev), 0);
    EXPECT_EQ(lib->DelLogDev(dev), 5900) << "a stale device handle";
    std::int32_t status = 0;
    Read(dev, a, &status);
    EXPECT_EQ(status, 5900) << "a stale item handle";
    // A new value is needed here: the old one could still come from the buffer even if the block
    // were no longer polled.
    v[0] = 0x33;
    plc.setBytes(1, 10, 0, v);
    EXPECT_EQ(WaitValue(other, b, {0x33, 0x22}), (std::vector<std::uint8_t>{0x33, 0x22}));
    // The connection goes: the item has no buffer any more; deleting it says the device is unbound.
    EXPECT_EQ(lib->DelVC(5), 0);
    EXPECT_EQ(lib->DelVC(5), 5900);
    Read(other, b, &status);
    EXPECT_EQ(status, 5903);
    EXPECT_EQ(lib->DelItem(other, b), 5906);
    // A device that has lost its connection can still be deleted, and its handle stays valid until
    // then.
    EXPECT_EQ(lib->DelLogDev(other), 0);
    EXPECT_EQ(lib->DelItem(0, b), 5900);
}

TEST_F(NimboApi, ExitEndsEveryConnection) {
    std::uint32_t dev = Connect();
    std::uint32_t item = lib->NewItem(dev, ItemDef("DB10DW0").data());
    std::int32_t state = 0;
    // Waits for an established connection, so that Exit has a live one to end.
    ASSERT_TRUE(Eventually([&] { return lib->InfoVC(5, &state) == 0 && state == 1; }));
    EXPECT_EQ(lib->Exit(), 0);
    EXPECT_EQ(lib->InfoVC(5, &state), 5900);
    std::int32_t status = 0;
    Read(dev, item, &status);
    // Exit ends the connections but leaves device and item handles known: the read reports the
    // lost buffer, not a stale handle.
    EXPECT_EQ(status, 5903);
    EXPECT_EQ(lib->DelLogDev(dev), 0);
    // The slot is free again.
    EXPECT_EQ(Connect() != 0, true);
}

// The lower limit is applied first and the cut to 16 bits second. So -5 is raised to the limit and
// does not wrap, 70000 becomes 70000 - 65536 = 4464, and 65536 becomes 0, below the limit. The IPK
// time-out has a limit of 500 and gives -1 for period 0.
TEST(NimboWaits, LowerLimitsThenLow16Bits) {
    struct Case {
        std::int32_t period;
        int polling, ipk, server;
    } cases[] = {
        {0, 10, -1, 10},           {5, 10, 500, 10}, {700, 700, 700, 700},
        {70000, 4464, 4464, 4464}, {65536, 0, 0, 0}, {-5, 10, 500, 10},
    };
    for (auto& c : cases) {
        EXPECT_EQ(PollingWait(c.period), c.polling) << c.period;
        EXPECT_EQ(IpkReceiveTimeout(c.period), c.ipk) << c.period;
        EXPECT_EQ(ServerReceiveTimeout(c.period), c.server) << c.period;
    }
}

TEST(NimboPing, EchoRequestCarriesTheLibrarysText) {
    auto r = nimbo::BuildEchoRequest(0x1234, 0xAABBCCDD);
    // The text starts at byte 12 and takes 27 characters and a zero, up to byte 39; the last 4 of
    // the 44 bytes are zero padding.
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(r[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 12), "+++ Nimbo in automation +++");
    EXPECT_TRUE(std::all_of(r.begin() + 12 + 28, r.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(NimboPing, LoopbackAnswers) {
    if (!platform::net::icmpAvailable()) GTEST_SKIP() << "this process may open no ICMP socket";
    const std::uint8_t lo[4] = {127, 0, 0, 1};
    std::uint8_t reply[12] = {};
    // Time-out on entry, round-trip time on return; a value below 2000 therefore shows that the
    // call replaced it.
    std::uint32_t time = 2000;
    EXPECT_EQ(nimbo::Ping(lo, reply, time, platform::clock::systemClock()), 0);
    EXPECT_EQ(reply[0], 0) << "an echo reply";
    EXPECT_LT(time, 2000u);
}
