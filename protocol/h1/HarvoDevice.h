// How a device request travels between the user-mode H1 library and the harvo daemon: one message per
// request on a Unix-domain SOCK_SEQPACKET connection (one connection = one open handle of the device).
//
//   request:  tag (le32), control code (le32), the system buffer (its whole length is the output length)
//   answer:   tag (le32), kind (le32), NT status (le32), byte count (le32), the first `byte count` bytes
//
// Kinds of answer: the completion of the request with that tag; the id notice of a transport open, sent
// as soon as the connection id stands at offset 76 (the bytes are the 82-byte block); and the open answer
// (tag 0) that the daemon sends once when it accepted the connection, with STATUS_SUCCESS when the
// adapter could be bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace harvo::device {

enum AnswerKind : std::uint32_t { ANSWER_COMPLETION = 0, ANSWER_ID_NOTICE = 1, ANSWER_OPEN = 2 };

constexpr std::size_t RequestHead = 8;
constexpr std::size_t AnswerHead = 16;
// The largest system buffer: a transfer header, an offset and a length of 16 bits each.
constexpr std::size_t MaxBuffer = 14 + 0xFFFF + 0xFFFF;

struct Request {
    std::uint32_t tag = 0;
    std::uint32_t code = 0;
    std::vector<std::uint8_t> buffer;
};

struct Answer {
    std::uint32_t tag = 0;
    std::uint32_t kind = ANSWER_COMPLETION;
    std::uint32_t status = 0;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> encodeRequest(std::uint32_t tag, std::uint32_t code,
                                        std::span<const std::uint8_t> buffer);
std::optional<Request> decodeRequest(std::span<const std::uint8_t> message);
std::vector<std::uint8_t> encodeAnswer(const Answer& a);
std::optional<Answer> decodeAnswer(std::span<const std::uint8_t> message);

} // namespace harvo::device
