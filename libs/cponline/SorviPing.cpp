// ICMP echo for the ping buttons: one request, the matching echo reply, its round-trip time.
#include "libs/cponline/SorviPing.h"
#include "platform/export/export.h"

#include "libs/cponline/SorviInternal.h"

#include "libs/cponline/include/Sorvi.h"
#include "platform/bytes/bytes.h"
#include "platform/clock/clock.h"
#include "platform/net/icmp.h"
#include "platform/net/wsaerror.h"

#include <unistd.h>

#define SORVI_EXPORT SUITE_C_EXPORT

namespace sorvi {

namespace {
constexpr char kPayload[] = "*** Zaro automatisch besser ***"; // 31 characters and the zero
// The terminating zero is sent with the text; the 8-byte ICMP header, the 4-byte tick and these 32
// bytes make up the 44 bytes of the request.
static_assert(sizeof kPayload == 32);
} // namespace

std::uint16_t InternetChecksum(platform::bytes::ByteSpan data) {
    std::uint32_t sum = 0;
    // Words as they lie in memory; the result is stored back in the same byte order.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        sum += std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8;
    // An odd last byte counts as the low half of a word whose high half is zero.
    if (data.size() & 1) sum += data.back();
    // One fold can carry again: 0x1FFFF gives 0xFFFF + 1 = 0x10000, which only the second fold
    // brings down to 1.
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

platform::bytes::Bytes BuildEchoRequest(std::uint16_t identifier, std::uint32_t tick) {
    platform::bytes::Writer w;
    w.u8(8).u8(0).le16(0).le16(identifier).le16(0).le32(tick);
    w.raw(platform::bytes::ByteSpan(reinterpret_cast<const std::uint8_t*>(kPayload), sizeof kPayload));
    // The checksum field at offset 2 has to be zero while the sum is taken, so it is filled in
    // last.
    w.putLe16(2, InternetChecksum(w.bytes()));
    return w.take();
}

std::uint16_t Ping(const std::uint8_t address[4], std::uint8_t reply[12], std::uint32_t& time,
                   const platform::clock::Clock& clock) {
    const std::uint16_t id = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    auto request = BuildEchoRequest(id, clock.tickCount());
    std::uint32_t ip = std::uint32_t(address[0]) << 24 | std::uint32_t(address[1]) << 16 |
                       std::uint32_t(address[2]) << 8 | address[3];
    std::size_t length = 0;
    // The time-out is rounded up to whole steps, 45 ms to 50, and time keeps the caller's value on
    // failure. Twelve reply bytes reach just to the end of the tick at offset 8.
    int e = platform::net::icmpEcho(ip, request, std::span(reply, 12), length,
                                    platform::net::Deadline(clock, SteppedBudget(time)));
    if (e == platform::net::WSAETIMEDOUT) return SorviTimeout;
    if (e) return static_cast<std::uint16_t>(e);
    // The reply carries our request's tick back.
    time = clock.tickCount() - *platform::bytes::le32At(platform::bytes::ByteSpan(reply, 12), 8);
    return SorviOk;
}

} // namespace sorvi

SORVI_EXPORT uint16_t PingFct(uint8_t* address, int32_t /*size*/, uint8_t* reply, uint32_t* time) {
    // Ping goes through all three pointers without a check of its own, so nulls are stopped here.
    if (!address || !reply || !time) return platform::net::WSAEFAULT;
    return sorvi::Ping(address, reply, *time, platform::clock::systemClock());
}
