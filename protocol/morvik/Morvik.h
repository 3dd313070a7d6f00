// The PLC port driver Morvik is not part of the suite; this is its stand-in: a simulated PLC interface card
// behind the device that the port I/O library opens.
//
// A device "\\.\<name>" of the driver is a Unix-domain SOCK_SEQPACKET socket <runtime folder>/<name>;
// opening the device connects to it, and the driver serves one handle at a time (the device is opened
// without sharing). Each I/O control request is one message and is answered by one completion message:
//
//   request:    tag (32-bit), control code (32-bit), byte count n (32-bit), n data bytes
//   completion: tag (32-bit), outcome (32-bit), byte count (32-bit), the bytes returned
//
// all little-endian. The tag is the caller's and comes back unchanged, so several requests of one handle
// may be in progress at a time. Outcome 0: done; 1: refused (the driver does not know the code); 2: the
// request failed (the card is not prepared, or the data do not fit the code).
#pragma once

#include "platform/bytes/bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace morvik {

inline constexpr std::string_view kDriverName = "Morvik";
// Largest data of one request.
inline constexpr std::uint32_t kMaxData = 60000;
inline constexpr std::size_t kHeaderSize = 12;

enum Outcome : std::uint32_t { kDone = 0, kRefused = 1, kFailed = 2 };

// Control codes of the card and the port block they carry.
enum Code : std::uint32_t { kOpen = 2000, kClose = 2008, kReadPort = 2600, kWritePort = 2608 };
inline constexpr std::size_t kPortBlockSize = 10;
inline constexpr std::size_t kPortAt = 2;  // 16-bit port number
inline constexpr std::size_t kValueAt = 6; // the byte written, or read

// The socket of the device "\\.\" + name.
std::filesystem::path devicePath(std::string_view name = kDriverName);

struct Message {
    std::uint32_t tag = 0;
    std::uint32_t word = 0; // the control code of a request, the outcome of a completion
    platform::bytes::Bytes data;
};
platform::bytes::Bytes encode(const Message& m);
// nullopt for a message shorter than its header or than the count it gives.
std::optional<Message> decode(platform::bytes::ByteSpan b);

} // namespace morvik
