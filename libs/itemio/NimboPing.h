// The library's ICMP echo.
#pragma once

#include "platform/bytes/bytes.h"
#include "platform/clock/clock.h"

#include <cstdint>

namespace nimbo {
// The 44-byte echo request: type 8, code 0, checksum, identifier, sequence 0, the tick, then 32 bytes:
// "+++ Nimbo in automation +++", its zero and zeros.
platform::bytes::Bytes BuildEchoRequest(std::uint16_t identifier, std::uint32_t tick);
// 0, 3 when no reply came in time, or the socket error; time: the time-out on entry, the echo time after.
std::uint16_t Ping(const std::uint8_t address[4], std::uint8_t reply[12], std::uint32_t& time,
                   const platform::clock::Clock& clock);
} // namespace nimbo
