// The serial port layer over a pseudo-terminal pair made by socat: line settings at odd rates, 4 KiB each
// way unchanged, a read of nothing returns at once, a wait ended by its waker, an exclusive open.
#include "platform/serial/serial.h"

#include "platform/serial/tests/PtyPair.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::serial::Port;

namespace {

TEST(SerialPort, CarriesFourKibibytesEachWayUnchangedAtAnyRate) {
    PtyPair pair;
    ASSERT_TRUE(pair.ready()) << pair.why();
    Port a, b;
    ASSERT_EQ(a.open(pair.a()), 0);
    ASSERT_EQ(b.open(pair.b()), 0);
    // A second open of an opened device is refused.
    Port again;
    EXPECT_NE(again.open(pair.a()), 0);
    for (std::uint32_t rate : {9600u, 14400u, 56000u, 128000u, 256000u}) {
        platform::serial::LineSettings s;
        s.baudRate = rate;
        s.parity = platform::serial::Parity::Even;
        EXPECT_EQ(a.apply(s), 0) << rate;
    }
    // Nothing waits: a read returns 0 at once.
    std::uint8_t none[8];
    EXPECT_EQ(a.read(none), 0u);
    EXPECT_EQ(a.inputCount(), 0u);

    std::vector<std::uint8_t> out(4096);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (auto [from, to] : {std::pair<Port*, Port*>{&a, &b}, {&b, &a}}) {
        std::vector<std::uint8_t> in;
        std::thread writer([&, from = from] { EXPECT_EQ(from->write(out, 5000), out.size()); });
        while (in.size() < out.size() && to->waitReadable(5000)) {
            std::uint8_t chunk[512];
            const auto n = to->read(chunk);
            in.insert(in.end(), chunk, chunk + n);
        }
        writer.join();
        EXPECT_EQ(in, out);
    }
}

TEST(SerialPort, AWakerEndsAWaitAtOnce) {
    PtyPair pair;
    ASSERT_TRUE(pair.ready()) << pair.why();
    Port a;
    ASSERT_EQ(a.open(pair.a()), 0);
    platform::net::Waker waker;
    waker.wake();
    EXPECT_FALSE(a.waitReadable(-1, &waker)); // no time-out: only the waker ends it
    Port closed;
    EXPECT_FALSE(closed.waitReadable(-1));
    EXPECT_EQ(closed.read(std::span<std::uint8_t>()), 0u);
    const std::uint8_t one = 1;
    EXPECT_EQ(closed.write({&one, 1}, 0), 0u);
    EXPECT_NE(closed.open("/nonexistent/tty"), 0);
}

} // namespace
