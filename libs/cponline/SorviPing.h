// The pieces of the ping, for the library's own tests.
#pragma once

#include "platform/bytes/bytes.h"
#include "platform/clock/clock.h"

#include <cstdint>

namespace sorvi {
// RFC 1071 over the bytes as they lie in memory; the result is stored in the same byte order.
std::uint16_t InternetChecksum(platform::bytes::ByteSpan data);
// The 44-byte echo request: type 8, code 0, checksum, identifier, sequence 0, tick, 32 bytes of text.
platform::bytes::Bytes BuildEchoRequest(std::uint16_t identifier, std::uint32_t tick);
// time: the time-out on entry, the round-trip time on success.
std::uint16_t Ping(const std::uint8_t address[4], std::uint8_t reply[12], std::uint32_t& time,
                   const platform::clock::Clock& clock);
} // namespace sorvi
