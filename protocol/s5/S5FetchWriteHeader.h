// The 16-byte application header that opens every S5 fetch or write job over TCP or an H1 transport
// connection, and the acknowledgements that answer it. 16-bit fields are big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace dataserver {

constexpr std::size_t kS5HeaderSize = 16;
using S5HeaderBytes = std::array<std::uint8_t, kS5HeaderSize>;

enum S5Opcode : std::uint8_t {
    OpWrite = 3,
    OpWriteAck = 4,
    OpFetch = 5,
    OpFetchAck = 6,
    OpIpkStart = 19,
    OpIpk20 = 20,
    OpIpkStop = 21,
    OpIpkAck = 22,
    OpIpkStopAck = 23,
    OpIpkData = 24,
};

struct S5FetchWriteHeader {
    std::uint8_t opcode = 0;
    std::uint8_t area = 0;
    std::uint8_t db = 0;
    std::uint16_t start = 0;
    std::uint16_t length = 0;
    std::uint8_t error = 0; // acknowledgements: the PLC's error number, 0 when the job was done
};

// A request: "S5", 16, 1, 3, opcode, then (for opcodes 3, 5, 19, 20 and 21) 3, 8, area, DB, start,
// length, 0xFF, 2; other opcodes leave bytes 6-15 zero.
S5HeaderBytes BuildS5Request(const S5FetchWriteHeader& h);

// An acknowledgement as the PLC sends it: opcode at byte 5, the error number at byte 8; an IPK data
// telegram (opcode 24) also carries area, DB, start and length at bytes 9-14.
S5HeaderBytes BuildS5Ack(const S5FetchWriteHeader& h);

// Reads a request as the PLC does: nullopt unless the bytes begin with "S5" and a header length of 16.
std::optional<S5FetchWriteHeader> ParseS5Request(std::span<const std::uint8_t> bytes);

// Reads an acknowledgement: nullopt unless it begins with "S5" and a header length of 16.
std::optional<S5FetchWriteHeader> ParseS5Ack(std::span<const std::uint8_t> bytes);

} // namespace dataserver
