/*
 * Builds an ICMP echo request carrying the sender's tick and derives the round trip from the tick
 * the reply brings back.
 */
#include "libs/itemio/NimboPing.h"

#include "platform/net/icmp.h"
#include "platform/net/wsaerror.h"

#include <algorithm>
#include <cstring>

namespace nimbo {

namespace {
constexpr char kPayload[] = "+++ Nimbo in automation +++";
constexpr std::size_t kPayloadBytes = 32;
static_assert(sizeof kPayload <= kPayloadBytes);

// Words are read little-endian; the one's-complement sum comes out right as long as the result is
// also stored little-endian.
std::uint16_t checksum(platform::bytes::ByteSpan data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        sum += std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8;
    if (data.size() & 1) sum += data.back();
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The first fold can carry again: 0x1FFFF becomes 0x10000, which this one turns into 1.
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}
} // namespace

platform::bytes::Bytes BuildEchoRequest(std::uint16_t identifier, std::uint32_t tick) {
    platform::bytes::Writer w;
    w.u8(8).u8(0).le16(0).le16(identifier).le16(0).le32(tick);
    std::uint8_t payload[kPayloadBytes] = {};
    std::memcpy(payload, kPayload, sizeof kPayload);
    w.raw(platform::bytes::ByteSpan(payload, sizeof payload));
    // Summed while the checksum field is still zero, after all other bytes are in place.
    w.putLe16(2, checksum(w.bytes()));
    return w.take();
}

std::uint16_t Ping(const std::uint8_t address[4], std::uint8_t reply[12], std::uint32_t& time,
                   const platform::clock::Clock& clock) {
    static std::uint16_t sequence = 0;
    const std::uint16_t id = static_cast<std::uint16_t>(0x4E00 | (++sequence & 0xFF));
    auto request = BuildEchoRequest(id, clock.tickCount());
    std::uint32_t ip = std::uint32_t(address[0]) << 24 | std::uint32_t(address[1]) << 16 |
                       std::uint32_t(address[2]) << 8 | address[3];
    std::size_t length = 0;
    // A time-out of 0 becomes 1; the upper cap keeps the int from turning negative.
    const int budget =
        static_cast<int>(std::min<std::uint32_t>(std::max<std::uint32_t>(time, 1), 0x7FFFFFFF));
    int e = platform::net::icmpEcho(ip, request, std::span(reply, 12), length,
                                    platform::net::Deadline(clock, budget));
    if (e == platform::net::WSAETIMEDOUT) return 3;
    if (e) return static_cast<std::uint16_t>(e);
    // The tick follows the 8-byte ICMP header; unsigned subtraction stays right across a tick
    // wrap.
    time = clock.tickCount() - *platform::bytes::le32At(platform::bytes::ByteSpan(reply, 12), 8);
    return 0;
}

} // namespace nimbo
