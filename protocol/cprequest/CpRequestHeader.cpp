/*
 * Packs the ten header bytes and unpacks them again; encode and decode must list the fields in the
 * same order and widths.
 */
#include "protocol/cprequest/CpRequestHeader.h"

namespace cponline {

std::array<std::uint8_t, kCpHeaderSize> CpRequestHeader::encode() const {
    platform::bytes::Writer w;
    w.u8(group).u8(subFunction).u8(function).u8(state).le16(static_cast<std::uint16_t>(result)).le32(length);
    std::array<std::uint8_t, kCpHeaderSize> out{};
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
    return out;
}

std::optional<CpRequestHeader> CpRequestHeader::decode(platform::bytes::ByteSpan bytes) {
    platform::bytes::Reader r(bytes);
    CpRequestHeader h;
    h.group = r.u8();
    h.subFunction = r.u8();
    h.function = r.u8();
    h.state = r.u8();
    h.result = r.le16s();
    h.length = r.le32();
    // A single check after the reads is enough, since no field is used before it.
    if (!r.ok()) return std::nullopt;
    return h;
}

} // namespace cponline
