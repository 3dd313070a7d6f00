// The 10-byte header that opens every request and every reply of the CP online protocol, in both
// directions and on both transports (TCP port 7777, and the frames of the serial link). All multi-byte
// fields are little-endian.
#pragma once

#include "platform/bytes/bytes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace cponline {

inline constexpr std::size_t kCpHeaderSize = 10;
inline constexpr std::uint16_t kCpServerPort = 7777;

enum CpGroup : std::uint8_t { GroupSystem = 0x40, GroupModule = 0x41, GroupTest = 0x42 };

// Server state in byte 3 of every reply.
enum CpState : std::uint8_t { StateNoImage = 1, StateRunning = 2, StateStopped = 3 };

// Result codes in bytes 4-5 of a reply.
enum CpResult : std::int16_t {
    ResultDone = 0,
    ResultNoImage = -2,    // no valid image to upload
    ResultNotAllowed = -3, // not allowed in the current state
    ResultBadLength = -4,  // data given where none is allowed, or none where it is required
    ResultNotServed = -6,  // request not served by the group
};

struct CpRequestHeader {
    std::uint8_t group = 0;
    std::uint8_t subFunction = 0;
    std::uint8_t function = 0;
    std::uint8_t state = 0;
    std::int16_t result = 0;
    std::uint32_t length = 0; // data bytes that follow the header

    std::array<std::uint8_t, kCpHeaderSize> encode() const;
    // nullopt when fewer than 10 bytes are given.
    static std::optional<CpRequestHeader> decode(platform::bytes::ByteSpan bytes);
};

} // namespace cponline
