/*
 * Turns requests and answers into single little-endian messages and back, with each decoder
 * checking the sizes before it copies the payload.
 */
#include "protocol/h1/HarvoDevice.h"

#include "platform/bytes/bytes.h"

namespace harvo::device {

using platform::bytes::Reader;
using platform::bytes::Writer;

std::vector<std::uint8_t> encodeRequest(std::uint32_t tag, std::uint32_t code,
                                        std::span<const std::uint8_t> buffer) {
    Writer w;
    w.le32(tag).le32(code).raw(buffer);
    return w.take();
}

std::optional<Request> decodeRequest(std::span<const std::uint8_t> message) {
    // The size test comes first because the subtraction is unsigned and would wrap for a message
    // under 8 bytes. Exactly 8 bytes is a request with an empty buffer.
    if (message.size() < RequestHead || message.size() - RequestHead > MaxBuffer) return std::nullopt;
    Reader r(message);
    Request q;
    q.tag = r.le32();
    q.code = r.le32();
    q.buffer.assign(message.begin() + RequestHead, message.end());
    return q;
}

std::vector<std::uint8_t> encodeAnswer(const Answer& a) {
    Writer w;
    w.le32(a.tag).le32(a.kind).le32(a.status).le32(static_cast<std::uint32_t>(a.bytes.size())).raw(a.bytes);
    return w.take();
}

std::optional<Answer> decodeAnswer(std::span<const std::uint8_t> message) {
    Reader r(message);
    Answer a;
    a.tag = r.le32();
    a.kind = r.le32();
    a.status = r.le32();
    const std::uint32_t n = r.le32();
    // The count must equal what is left, so cut and overlong messages are both refused: 19 bytes
    // need a count of 3.
    if (!r.ok() || n != r.remaining()) return std::nullopt;
    a.bytes.assign(message.begin() + AnswerHead, message.end());
    return a;
}

} // namespace harvo::device
