// The item library's writes against the simulated PLC on 127.0.0.1: a bit written before its block was
// first read, and writes whose telegram a relay cuts on the wire (sent again on the next connection once,
// replaced by a newer write, given up after three connections), on polling and on IPK connections.
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/net/tcp.h"
#include "sim/CuttingRelay.h"
#include "sim/S5PlcSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace nimbo;
using namespace nimbo::test;
using sim::CuttingRelay;

namespace {

// Holds the connections' back-off waits while the test asks for it, so that the test, not the time of a
// back-off, decides what happens before a connection dials again.
class BackOffGate {
public:
    // From now on a back-off waits at the gate until it is opened.
    void Close() {
        std::lock_guard lock(m_);
        closed_ = true;
        waiting_ = 0;
    }
    void Open() {
        std::lock_guard lock(m_);
        closed_ = false;
        changed_.notify_all();
    }
    // Whether a back-off waits at the gate (waited for at most 10 s).
    bool Waiting() {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ > 0; });
    }
    // The connection's back-off: at the gate while it is closed, then the ordinary wait on the stop event.
    void BackOff(dataserver::ConnRecord& rec, std::uint32_t ms) {
        {
            std::unique_lock lock(m_);
            if (closed_) {
                ++waiting_;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !closed_; }); // a hang guard
            }
        }
        using dataserver::ConnEvents;
        const platform::net::Deadline end(platform::clock::systemClock(), static_cast<int>(ms));
        if (rec.events.wait(ConnEvents::Stop, end) == ConnEvents::Stop) rec.events.signal(ConnEvents::Stop);
    }

private:
    std::mutex m_; // guards closed_ and waiting_
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0; // back-offs that reached the gate since it was closed
};

class NimboWrites : public ::testing::Test {
protected:
    void SetUp() override {
        auto o = Options(dir);
        o.backoffSleep = [this](dataserver::ConnRecord& rec, std::uint32_t ms) { gate.BackOff(rec, ms); };
        lib = std::make_unique<Library>(o);
    }
    void TearDown() override {
        gate.Open();
        lib.reset();
        plc.stop();
    }
    std::vector<std::uint8_t> Read(std::uint32_t dev, std::uint32_t item) {
        std::vector<std::uint8_t> buf(16 + 64, 0);
        std::int32_t count = 64, update = 0;
        if (lib->ReadItem(dev, item, buf.data(), &count, &update) != 0) return {};
        return std::vector<std::uint8_t>(buf.begin() + 16, buf.begin() + 16 + count);
    }
    std::int32_t State(std::uint32_t dev, std::uint32_t item) {
        std::int32_t state = -1;
        EXPECT_EQ(lib->WriteState(dev, item, &state, nullptr), 0);
        return state;
    }
    // The write telegrams the PLC received whole: their data.
    std::vector<std::vector<std::uint8_t>> Writes() {
        std::vector<std::vector<std::uint8_t>> w;
        for (auto& t : plc.received())
            if (t.header[5] == 3) w.push_back(t.data);
        return w;
    }
    std::string RingLogText() {
        std::ifstream f(dir.path() / "dravolog.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    platform::fs::TempDir dir;
    sim::S5PlcSim plc;
    BackOffGate gate;
    std::unique_ptr<Library> lib;
};

} // namespace

// A bit written while the PLC cannot be reached goes out once the PLC is back and its block has been read,
// with the other bits as the PLC holds them (before, the bit was merged into zeros and cleared the rest).
TEST_F(NimboWrites, ABitWrittenBeforeItsBlockWasReadKeepsTheOtherBits) {
    for (bool ipk : {true, false}) {
        SCOPED_TRACE(ipk ? "IPK" : "polling");
        platform::net::TcpListener probe;
        probe.listen({0x7F000001, 0}, 1);
        const std::uint16_t port = probe.port();
        probe.close();
        const std::int32_t id = ipk ? 1 : 2;
        auto vc = Vc(id, "PLC" + std::to_string(id), port, 'A', 10, ipk);
        ASSERT_EQ(lib->NewVC(vc.data()), 0);
        const std::uint32_t dev = lib->NewLogDev(("PLC" + std::to_string(id)).c_str());
        struct Case {
            const char* address;
            std::vector<std::uint8_t> value; // the item's write value
            std::uint8_t area, db;
            std::uint32_t offset;
            std::vector<std::uint8_t> before, after;
        } cases[] = {
            {"M30.3", {0}, 2, 0, 30, {0xF7}, {0xF7}},
            {"M31.3", {1}, 2, 0, 31, {0xF7}, {0xFF}},
            {"DB10D4.3", {1, 0}, 1, 10, 8, {0xF0, 0xF8}, {0xF0, 0xF8}},
            {"DB10D5.15", {0, 0}, 1, 10, 10, {0xF0, 0xF8}, {0x70, 0xF8}},
            {"DB10DR6", {0, 0x5A}, 1, 10, 12, {0xF0, 0xF8}, {0xF0, 0x5A}},
        };
        std::vector<std::uint32_t> items;
        for (auto& c : cases) {
            items.push_back(lib->NewItem(dev, ItemDef(c.address).data()));
            ASSERT_NE(items.back(), 0u) << c.address;
            ASSERT_EQ(
                lib->WriteItem(dev, items.back(), c.value.data(), static_cast<std::int32_t>(c.value.size())),
                0);
            EXPECT_EQ(State(dev, items.back()), NimboWriteWaiting);
        }
        for (auto& c : cases)
            plc.setBytes(c.area, c.db, c.offset, c.before);
        ASSERT_EQ(plc.start(port), 0);
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto& c = cases[i];
            EXPECT_TRUE(Eventually([&] { return State(dev, items[i]) == NimboWriteDone; })) << c.address;
            EXPECT_EQ(plc.bytes(c.area, c.db, c.offset, static_cast<std::uint32_t>(c.after.size())), c.after)
                << c.address;
        }
        EXPECT_EQ(Writes().size(), items.size()) << "each write once";
        EXPECT_EQ(lib->DelVC(id), 0);
        plc.stop();
        plc.clearReceived();
    }
}

// A write of an item's first bytes (a string of odd length in a data block: its last word's other byte is
// the PLC's) goes with the item's other bytes as the PLC holds them when it is sent: written before the
// block was first read, and written while connected after the PLC changed them since the last read. The
// bytes the host put beyond its count never reach the PLC; a count below one is refused.
TEST_F(NimboWrites, APartWriteTakesTheOtherBytesAsThePlcHoldsThemWhenItIsSent) {
    platform::net::TcpListener probe;
    probe.listen({0x7F000001, 0}, 1);
    const std::uint16_t port = probe.port();
    probe.close();
    auto vc = Vc(3, "PLC3", port, 'A', 10, false);
    ASSERT_EQ(lib->NewVC(vc.data()), 0);
    const std::uint32_t dev = lib->NewLogDev("PLC3");
    struct Case {
        const char* address;
        std::int32_t own;                // the host's bytes
        std::uint32_t offset;            // in DB10
        std::vector<std::uint8_t> after; // what the PLC holds once it is written
    };
    // Before: DB10 byte i is i; the value written is 'a', 'b', ... then 0xEE up to the item's size.
    const std::vector<Case> cases = {
        {"DB10S20.2", 3, 40, {'a', 'b', 'c', 0xC3}},
        {"DB10S30.1", 1, 60, {'a', 0xC5}},
        {"DB10S40.2", 4, 80, {'a', 'b', 'c', 'd'}},
        {"DB10S50.2", 9, 100, {'a', 'b', 'c', 'd'}},
        {"DB10S60.3", 5, 120, {'a', 'b', 'c', 'd', 'e', 0xCD}},
    };
    std::vector<std::uint8_t> memory(256);
    for (int i = 0; i < 256; ++i)
        memory[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "before the first read");
        plc.setBytes(1, 10, 0, memory);
        if (connected) {
            ASSERT_EQ(plc.start(port), 0);
        }
        std::vector<std::uint32_t> items;
        for (const Case& c : cases) {
            items.push_back(lib->NewItem(dev, ItemDef(c.address).data()));
            ASSERT_NE(items.back(), 0u) << c.address;
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            if (connected) {
                // Read as it was, then changed at the PLC behind the item's last read.
                ASSERT_TRUE(Eventually([&] {
                    const auto v = Read(dev, items[i]);
                    return !v.empty() && v[0] == memory[c.offset];
                }));
            }
            plc.setBytes(1, 10, c.offset, std::vector<std::uint8_t>(c.after.size(), 0xC0));
            plc.setBytes(1, 10, c.offset + c.after.size() - 1, std::vector<std::uint8_t>{c.after.back()});
            std::vector<std::uint8_t> value(c.after.size(), 0xEE);
            for (std::int32_t k = 0; k < c.own && k < static_cast<std::int32_t>(value.size()); ++k)
                value[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>('a' + k);
            EXPECT_EQ(lib->WriteItem(dev, items[i], value.data(), 0, true), 5900);
            ASSERT_EQ(lib->WriteItem(dev, items[i], value.data(), c.own, true), 0) << c.address;
        }
        if (!connected) {
            ASSERT_EQ(plc.start(port), 0);
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_TRUE(Eventually([&] { return State(dev, items[i]) == NimboWriteDone; })) << c.address;
            EXPECT_EQ(plc.bytes(1, 10, c.offset, static_cast<std::uint32_t>(c.after.size())), c.after)
                << c.address;
        }
        EXPECT_EQ(Writes().size(), cases.size()) << "each write once";
        for (std::uint32_t item : items)
            EXPECT_EQ(lib->DelItem(dev, item), 0);
        plc.stop();
        plc.clearReceived();
    }
}

// A write whose telegram is cut on the wire is sent again on the next connection after its block was
// read, once; a newer write replaces one that waits; after three cut connections the write is given up
// with a line in the ring log, and the item shows what the PLC holds.
TEST_F(NimboWrites, AWriteCutOnTheWireReachesThePlcOnTheNextConnection) {
    ASSERT_EQ(plc.start(), 0);
    for (bool ipk : {true, false}) {
        SCOPED_TRACE(ipk ? "IPK" : "polling");
        const std::uint8_t old[2] = {0x88, 0x88};
        plc.setBytes(1, 20, 0, old);
        plc.clearReceived();
        CuttingRelay relay(plc.port());
        const std::int32_t id = ipk ? 3 : 4;
        const std::string name = "R" + std::to_string(id);
        auto vc = Vc(id, name, relay.port(), 'A', 10, ipk);
        ASSERT_EQ(lib->NewVC(vc.data()), 0);
        const std::uint32_t dev = lib->NewLogDev(name.c_str());
        const std::uint32_t item = lib->NewItem(dev, ItemDef("DB20DW0").data());
        ASSERT_TRUE(Eventually([&] { return Read(dev, item) == std::vector<std::uint8_t>{0x88, 0x88}; }));
        EXPECT_EQ(State(dev, item), NimboWriteNone);

        // Cut once: the write goes again on the next connection.
        relay.cutWrites(1);
        const std::uint8_t v1[2] = {0x99, 0x99};
        ASSERT_EQ(lib->WriteItem(dev, item, v1, 2), 0);
        ASSERT_TRUE(Eventually([&] { return State(dev, item) == NimboWriteDone; }));
        EXPECT_EQ(relay.cuts(), 1);
        EXPECT_EQ(plc.bytes(1, 20, 0, 2), (std::vector<std::uint8_t>{0x99, 0x99}));
        EXPECT_EQ(Writes(), (std::vector<std::vector<std::uint8_t>>{{0x99, 0x99}}));
        EXPECT_TRUE(Eventually([&] { return Read(dev, item) == std::vector<std::uint8_t>{0x99, 0x99}; }));

        // Cut, and the PLC unreachable meanwhile: a newer write replaces the one that waits. The
        // connection's back-off after the cut waits until the PLC is gone and the newer write is in.
        plc.clearReceived();
        relay.cutWrites(1);
        gate.Close();
        const std::uint8_t v2[2] = {0x11, 0x11}, v3[2] = {0x22, 0x22};
        ASSERT_EQ(lib->WriteItem(dev, item, v2, 2), 0);
        ASSERT_TRUE(gate.Waiting());
        EXPECT_EQ(relay.cuts(), 2);
        relay.close();
        ASSERT_EQ(lib->WriteItem(dev, item, v3, 2), 0);
        relay.open();
        gate.Open();
        ASSERT_TRUE(Eventually([&] { return State(dev, item) == NimboWriteDone; }));
        EXPECT_EQ(Writes(), (std::vector<std::vector<std::uint8_t>>{{0x22, 0x22}}));
        EXPECT_EQ(plc.bytes(1, 20, 0, 2), (std::vector<std::uint8_t>{0x22, 0x22}));

        // Cut on three connections: given up, logged, and the item reads the PLC's value again.
        plc.clearReceived();
        relay.cutWrites(3);
        const std::uint8_t v4[2] = {0x44, 0x44};
        ASSERT_EQ(lib->WriteItem(dev, item, v4, 2), 0);
        ASSERT_TRUE(Eventually([&] { return State(dev, item) == NimboWriteGivenUp; }));
        EXPECT_EQ(relay.cuts(), 5);
        EXPECT_TRUE(Eventually([&] { return Read(dev, item) == std::vector<std::uint8_t>{0x22, 0x22}; }));
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(plc.bytes(1, 20, 0, 2), (std::vector<std::uint8_t>{0x22, 0x22}));
        EXPECT_NE(RingLogText().find("write of DB20DW0 on " + name + " given up"), std::string::npos);
        EXPECT_EQ(lib->DelVC(id), 0);
    }
}
