/*
 * Packs and unpacks the fixed 16-byte header that opens an S5 job or its acknowledgement. The
 * build functions append the bytes in wire order to a writer and copy them into an array; the
 * parse functions test the frame first and then read the same positions back. Nothing is kept
 * between calls.
 */
#include "protocol/s5/S5FetchWriteHeader.h"

#include "platform/bytes/bytes.h"

namespace dataserver {

namespace bytes = platform::bytes;

namespace {

bool carriesOrgBlock(std::uint8_t opcode) {
    return opcode == OpWrite || opcode == OpFetch || opcode == OpIpkStart || opcode == OpIpk20 ||
           opcode == OpIpkStop;
}

// Fewer than 16 bytes leave the rest zero and more are cut off, so the result has its fixed size
// either way.
S5HeaderBytes toArray(const bytes::Bytes& b) {
    S5HeaderBytes out{};
    for (std::size_t i = 0; i < out.size() && i < b.size(); ++i)
        out[i] = b[i];
    return out;
}

bool framed(std::span<const std::uint8_t> b) {
    return b.size() >= kS5HeaderSize && b[0] == 'S' && b[1] == '5' && b[2] == kS5HeaderSize;
}

} // namespace

S5HeaderBytes BuildS5Request(const S5FetchWriteHeader& h) {
    bytes::Writer w;
    w.raw("S5").u8(16).u8(1).u8(3).u8(h.opcode);
    if (carriesOrgBlock(h.opcode))
        w.u8(3).u8(8).u8(h.area).u8(h.db).be16(h.start).be16(h.length).u8(0xFF).u8(2);
    else
        w.zeros(10);
    return toArray(w.bytes());
}

S5HeaderBytes BuildS5Ack(const S5FetchWriteHeader& h) {
    bytes::Writer w;
    w.raw("S5").u8(16).u8(1).u8(3).u8(h.opcode).u8(0x0F).u8(3).u8(h.error);
    if (h.opcode == OpIpkData)
        w.u8(h.area).u8(h.db).be16(h.start).be16(h.length).u8(0);
    else
        w.u8(0xFF).u8(7).zeros(5);
    return toArray(w.bytes());
}

std::optional<S5FetchWriteHeader> ParseS5Request(std::span<const std::uint8_t> b) {
    if (!framed(b)) return std::nullopt;
    // Reading starts at the opcode in byte 5. Bytes 3 and 4 before it, and 6 and 7 skipped after
    // it, are not checked.
    bytes::Reader r(b.first(kS5HeaderSize), 5);
    S5FetchWriteHeader h;
    h.opcode = r.u8();
    r.skip(2);
    h.area = r.u8();
    h.db = r.u8();
    h.start = r.be16();
    h.length = r.be16();
    return h;
}

std::optional<S5FetchWriteHeader> ParseS5Ack(std::span<const std::uint8_t> b) {
    if (!framed(b)) return std::nullopt;
    bytes::Reader r(b.first(kS5HeaderSize), 5);
    S5FetchWriteHeader h;
    h.opcode = r.u8();
    r.skip(2);
    h.error = r.u8();
    if (h.opcode == OpIpkData) {
        h.area = r.u8();
        h.db = r.u8();
        h.start = r.be16();
        h.length = r.be16();
    }
    return h;
}

} // namespace dataserver
