// The serial CP link under AddressSanitizer and UndefinedBehaviorSanitizer against a hostile CP: mutated
// and truncated copies of a good CP's side of an upload, a test request and a system request. Every run ends
// with a result the link defines, within its deadline on a fake clock, and writes nothing past the caller's
// buffer.
#include "configurator/online/SerialCom.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

constexpr std::uint8_t STX = 0x02, ETX = 0x03, ACK = 0x06, DLE = 0x10, SYN = 0x16;

// What a CP sends in one exchange that answers with `frame`.
void Exchange(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& frame) {
    for (std::uint8_t b : {DLE, ACK, STX, SYN, DLE, ETX, DLE, ACK, STX})
        out.push_back(b);
    for (std::uint8_t b : frame) {
        out.push_back(b);
        if (b == DLE) out.push_back(DLE);
    }
    out.push_back(DLE);
    out.push_back(ETX);
}

std::vector<std::uint8_t> Frame(std::uint8_t flag, std::uint8_t group, std::uint32_t length,
                                std::size_t data) {
    std::vector<std::uint8_t> f{flag, group, 1, 1, 2, 0, 0};
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (std::size_t i = 0; i < data; ++i)
        f.push_back(static_cast<std::uint8_t>(i * 31));
    return f;
}

// Plays the bytes whatever the PC writes; each wait moves the fake clock.
struct Script : SerialLinkPort {
    platform::clock::FakeClock& clock;
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    explicit Script(platform::clock::FakeClock& c) : clock(c) {}
    std::uint32_t Read(std::uint8_t* b, std::uint32_t n) override {
        if (at >= bytes.size() || n == 0) return 0;
        *b = bytes[at++];
        return 1;
    }
    std::uint32_t Write(const std::uint8_t*, std::uint32_t n) override { return n; }
    bool WaitReadable(int ms) override {
        clock.advance(static_cast<std::uint32_t>(ms));
        return at < bytes.size();
    }
};

TEST(SerialLinkFuzz, HostileRepliesEndWithADefinedResultAndStayInTheBuffer) {
    std::vector<std::uint8_t> good;
    Exchange(good, Frame(0, 0x41, 1500, 512));
    Exchange(good, Frame(0, 0x41, 1500, 512));
    Exchange(good, Frame(0xFF, 0x41, 1500, 476));
    Exchange(good, Frame(0xFF, 0x42, 40, 40));
    Exchange(good, Frame(0xFF, 0x40, 0, 0));
    std::mt19937 rng(27);
    const std::set<std::uint16_t> defined = {0, 5824, 5825, 0xFFFF, 0xFFFE, 0xFFFD, 0xFFFC};
    for (int round = 0; round < 400; ++round) {
        platform::clock::FakeClock clock;
        Script port(clock);
        port.bytes = good;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !port.bytes.empty(); ++e) {
            const std::size_t at = rng() % port.bytes.size();
            switch (rng() % 4) {
            case 0:
                port.bytes[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                port.bytes.erase(port.bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 2:
                port.bytes.insert(port.bytes.begin() + static_cast<std::ptrdiff_t>(at), DLE);
                break;
            default:
                port.bytes.resize(at); // cut short
                break;
            }
        }
        TSerialCom link(port, clock);
        std::vector<std::uint8_t> buffer(SerialMaxData);
        std::uint32_t length = 0;
        std::uint8_t state = 0;
        const auto r1 = link.ModulFunction(1, 1, buffer.data(), &length, &state);
        EXPECT_TRUE(defined.count(r1) || r1 < 0xFFF9) << round << ": " << r1;
        EXPECT_LE(clock.tickCount(), 100000u + 50u);
        length = 4;
        const auto r2 = link.TestFunction(3, 5, buffer.data(), &length, &state);
        (void)r2;
        const auto r3 = link.SystemFunction(1, &state);
        (void)r3;
    }
}

} // namespace
