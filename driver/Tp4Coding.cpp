/*
 * Builds the head of each outgoing transport frame in a descriptor, and computes, finds and
 * verifies checksums. Each encoder starts a HeadBuilder, which writes the MAC and LLC octets,
 * appends fields and parameters in wire order, and ends with finish(), whose status it returns.
 * finish() fills in both lengths and then the checksum, so nothing may be appended after it. The
 * user data are counted and summed but not copied; the caller sends them as the frame's second
 * part.
 */
#include "driver/Tp4Coding.h"

#include <algorithm>

namespace harvo {

namespace {

// Frame head assembly in the descriptor's own buffer.
class HeadBuilder {
public:
    HeadBuilder(TxMsg& m, const Mac& dst, const Mac& src) : m_(m) {
        std::copy(dst.begin(), dst.end(), m_.own.begin());
        std::copy(src.begin(), src.end(), m_.own.begin() + 6);
        // 12-13: the 802.3 length, filled in by finish()
        m_.own[14] = 0xFE;            // DSAP
        m_.own[15] = 0xFE;            // SSAP
        m_.own[16] = 0x03;            // UI
        m_.own[17] = 0x00;            // inactive network layer
        pos_ = FrameHeadBeforeLi + 1; // LI follows at 18
    }
    void u8(std::uint8_t v) {
        // Past the end nothing is stored but the position still counts, so finish() sees the full
        // length and answers CODING_NO_FIT instead of passing a cut header.
        if (pos_ < m_.own.size()) m_.own[pos_] = v;
        ++pos_;
    }
    void bytes(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            u8(p[i]);
    }
    void ref(const std::array<std::uint8_t, 2>& r) { bytes(r.data(), 2); }
    void be32(std::uint32_t v) {
        u8(static_cast<std::uint8_t>(v >> 24));
        u8(static_cast<std::uint8_t>(v >> 16));
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void be16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void tsap(std::uint8_t code, std::uint8_t len, const std::array<std::uint8_t, 16>& t) {
        // The length is clamped before it is written, so that the length octet agrees with the
        // octets that follow.
        len = std::min<std::uint8_t>(len, 16);
        u8(code);
        u8(len);
        bytes(t.data(), len);
    }
    // A parameter of one octet.
    void param(std::uint8_t code, std::uint8_t value) {
        u8(code);
        u8(1);
        u8(value);
    }
    void checksumParameter() {
        u8(0xC3);
        u8(2);
        // The two value octets stay 0 until finish(), because the sums are taken with them at
        // zero. Position 0 lies in the MAC header and so can stand for "no checksum".
        checksumAt_ = pos_;
        u8(0);
        u8(0);
    }
    // Sets LI and the 802.3 length and computes the checksum over header and data.
    int finish(ByteSpan data) {
        // LI does not count itself. A normal DT without checksum has LI, code, two reference
        // octets and a number: headerLength is 5, LI is 4, and 100 octets of data give an 802.3
        // length of 4 + 5 + 100 = 109.
        const std::size_t headerLength = pos_ - FrameHeadBeforeLi; // from LI on
        if (FrameHeadBeforeLi + headerLength >= OwnBufferSize || headerLength - 1 > 0xFF)
            return CODING_NO_FIT;
        if (4 + headerLength + data.size() > MaxFrameData) return CODING_NO_FIT;
        // LI is covered by the checksum, so it must be stored before the sums are taken.
        m_.own[FrameHeadBeforeLi] = static_cast<std::uint8_t>(headerLength - 1);
        const std::size_t len8023 = 4 + headerLength + data.size();
        m_.own[12] = static_cast<std::uint8_t>(len8023 >> 8);
        m_.own[13] = static_cast<std::uint8_t>(len8023);
        if (checksumAt_) {
            std::uint8_t x = 0, y = 0;
            const ByteSpan header(m_.own.data() + FrameHeadBeforeLi, headerLength);
            tp4_GenerateXSUM(header, data, checksumAt_ - FrameHeadBeforeLi, x, y);
            m_.own[checksumAt_] = x;
            m_.own[checksumAt_ + 1] = y;
        }
        m_.ownLength = FrameHeadBeforeLi + headerLength;
        return CODING_OK;
    }

private:
    TxMsg& m_;
    std::size_t pos_;
    std::size_t checksumAt_ = 0;
};

std::uint8_t low4(std::uint16_t credit) {
    return static_cast<std::uint8_t>(credit & 0x0F);
}

// A sequence number with its end flag: one octet in the normal format, four in the extended one.
void number(HeadBuilder& b, bool extended, std::uint32_t nr, bool eot) {
    // Number 5 with the end flag becomes 0x85 in the normal format and 0x80000005 in the extended
    // one.
    if (extended)
        b.be32((nr & 0x7FFFFFFFu) | (eot ? 0x80000000u : 0));
    else
        b.u8(static_cast<std::uint8_t>((nr & 0x7F) | (eot ? 0x80 : 0)));
}

} // namespace

int tp4_CRCoding(const Endpoint& env, TxMsg& m, ByteSpan data) {
    const AddressRecord& a = env.address;
    HeadBuilder b(m, a.remoteMac, a.ownMac);
    b.u8(static_cast<std::uint8_t>(0xE0 | low4(env.receiveCredit)));
    // The partner's reference is not known yet, so the destination reference is zero.
    b.u8(0);
    b.u8(0);
    b.ref(env.ownRef());
    b.u8(env.params.ClassOptions);
    b.tsap(0xC2, a.remoteTsapLen, a.remoteTsap);
    b.tsap(0xC1, a.localTsapLen, a.localTsap);
    b.param(0xC0, env.params.TpduSizeCode);
    b.param(0xC6, env.params.AdditionalOptions);
    b.param(0xC4, 1);      // version
    b.checksumParameter(); // a CR always carries it
    return b.finish(data);
}

// The answer carries the negotiated values from env.run, so negotiate() has to run first. The
// called TSAP, 0xC2, is the local one here, since the partner made the call; in a CR it is the
// remote one.
int tp4_CCCoding(const Endpoint& env, TxMsg& m, ByteSpan data) {
    const AddressRecord& a = env.address;
    HeadBuilder b(m, a.remoteMac, a.ownMac);
    b.u8(static_cast<std::uint8_t>(0xD0 | low4(env.receiveCredit)));
    b.ref(env.recordCopy.partnerRef);
    b.ref(env.ownRef());
    b.u8(env.run.classOptions);
    b.tsap(0xC2, a.localTsapLen, a.localTsap);
    b.tsap(0xC1, a.remoteTsapLen, a.remoteTsap);
    b.param(0xC0, env.run.sizeCode);
    b.param(0xC6, env.run.additionalOptions);
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish(data);
}

// Addresses and references come from the ReplyAddress and not from the endpoint, so that a refusal
// can go to a station that is not its partner.
int tp4_DRCoding(const Endpoint& env, const ReplyAddress& to, std::uint8_t reason, TxMsg& m) {
    HeadBuilder b(m, to.remoteMac, to.ownMac);
    b.u8(0x80);
    b.ref(to.remoteRef);
    b.ref(to.ownRef);
    b.u8(reason);
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish({});
}

int tp4_DCCoding(const Endpoint& env, const ReplyAddress& to, TxMsg& m) {
    HeadBuilder b(m, to.remoteMac, to.ownMac);
    b.u8(0xC0);
    b.ref(to.remoteRef);
    b.ref(to.ownRef);
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish({});
}

int tp4_DTCoding(const Endpoint& env, TxMsg& m, std::uint32_t nr, bool eot, ByteSpan data) {
    HeadBuilder b(m, env.address.remoteMac, env.address.ownMac);
    b.u8(0xF0);
    b.ref(env.recordCopy.partnerRef);
    number(b, env.extended(), nr, eot);
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish(data);
}

int tp4_EDCoding(const Endpoint& env, TxMsg& m, std::uint32_t nr, ByteSpan data) {
    HeadBuilder b(m, env.address.remoteMac, env.address.ownMac);
    b.u8(0x10);
    b.ref(env.recordCopy.partnerRef);
    // An ED is not segmented, so its end flag is always set.
    number(b, env.extended(), nr, true);
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish(data);
}

int tp4_AKCoding(const Endpoint& env, TxMsg& m, bool withConfirmation) {
    HeadBuilder b(m, env.address.remoteMac, env.address.ownMac);
    // The extended format gives the credit 16 bits of its own behind the number; in the normal
    // format it is the low half of the code octet.
    if (env.extended()) {
        b.u8(0x60);
        b.ref(env.recordCopy.partnerRef);
        b.be32(env.expectedNr & 0x7FFFFFFFu);
        b.be16(env.receiveCredit);
    } else {
        b.u8(static_cast<std::uint8_t>(0x60 | low4(env.receiveCredit)));
        b.ref(env.recordCopy.partnerRef);
        b.u8(static_cast<std::uint8_t>(env.expectedNr & 0x7F));
    }
    if (withConfirmation) {
        b.u8(0x8C);
        b.u8(8);
        // The partner's own window values are echoed, which tells it that its AK has arrived.
        b.bytes(env.recordCopy.akEcho.data(), 8);
    }
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish({});
}

int tp4_EACoding(const Endpoint& env, TxMsg& m) {
    HeadBuilder b(m, env.address.remoteMac, env.address.ownMac);
    b.u8(0x20);
    b.ref(env.recordCopy.partnerRef);
    if (env.extended())
        b.be32(env.recordCopy.edNr & 0x7FFFFFFFu);
    else
        b.u8(static_cast<std::uint8_t>(env.recordCopy.edNr & 0x7F));
    if (env.checksumInUse()) b.checksumParameter();
    return b.finish({});
}

int tp4_UDCoding(const Endpoint& env, TxMsg& m, ByteSpan data) {
    const AddressRecord& a = env.address;
    HeadBuilder b(m, a.remoteMac, a.ownMac);
    b.u8(0x40);
    b.tsap(0xC2, a.remoteTsapLen, a.remoteTsap);
    b.tsap(0xC1, a.localTsapLen, a.localTsap);
    return b.finish(data);
}

void tp4_GenerateXSUM(ByteSpan header, ByteSpan data, std::size_t p, std::uint8_t& x, std::uint8_t& y) {
    // 8-bit one's-complement sums, with 0xFF folded to 0 so that both stay in 0..254.
    auto add = [](unsigned a, unsigned b) {
        unsigned s = a + b;
        // The carry is added back in: 200 + 100 = 300 becomes 44 + 1 = 45, which is 300 modulo
        // 255.
        s = (s & 0xFF) + (s >> 8);
        return s == 0xFF ? 0u : s;
    };
    unsigned c0 = 0, c1 = 0;
    for (auto part : {header, data}) {
        for (std::uint8_t octet : part) {
            c0 = add(c0, octet);
            c1 = add(c1, c0);
        }
    }
    const std::size_t length = header.size() + data.size();
    // The factor is the number of octets behind X. Octets 3, 0, 0 with p = 1 give c0 = 3, c1 = 9
    // and factor 1, so X = (3 + 246) % 255 = 249 and Y = 3; summed again with these values, c0 and
    // c1 both come to 0.
    const unsigned factor = static_cast<unsigned>((length - p - 1) % 255);
    const unsigned vx = (factor * c0 + (255 - c1)) % 255;
    const unsigned vy = add(255 - c0, 255 - vx);
    x = static_cast<std::uint8_t>(vx);
    y = static_cast<std::uint8_t>(vy);
}

bool tp4_ChecksumValid(ByteSpan tpdu) {
    unsigned c0 = 0, c1 = 0;
    for (std::uint8_t octet : tpdu) {
        c0 = (c0 + octet) % 255;
        c1 = (c1 + c0) % 255;
    }
    return c0 == 0 && c1 == 0;
}

std::optional<std::size_t> tp4_ChecksumOffset(ByteSpan tpdu, bool extended) {
    if (tpdu.size() < 2) return std::nullopt;
    const std::size_t headerLength = std::size_t{tpdu[0]} + 1;
    if (headerLength > tpdu.size()) return std::nullopt;
    std::size_t fixed = 0; // octets after LI up to the variable part
    switch (tpdu[1] >> 4) {
    case 0xE:
    case 0xD:
    case 0x8:
        fixed = 6;
        break;
    case 0xC:
        fixed = 5;
        break;
    case 0xF:
    case 0x1:
    case 0x2:
        // The code takes 1 octet, the reference 2 and the number 1 or 4. An extended AK adds a
        // 2-octet credit, which makes 9.
        fixed = extended ? 7 : 4;
        break;
    case 0x6:
        fixed = extended ? 9 : 4;
        break;
    case 0x7:
        fixed = 4;
        break;
    default:
        return std::nullopt;
    }
    for (std::size_t pos = 1 + fixed; pos + 2 <= headerLength;) {
        const std::uint8_t code = tpdu[pos];
        const std::size_t len = tpdu[pos + 1];
        // A parameter that runs past the header ends the search without a result, so a returned
        // offset has both checksum octets inside the header.
        if (pos + 2 + len > headerLength) return std::nullopt;
        if (code == 0xC3 && len == 2) return pos + 2;
        pos += 2 + len;
    }
    return std::nullopt;
}

std::size_t tp4_TPDUSizeTable(std::uint8_t code) {
    // Codes outside 7 to 13 are held at the ends of the range. Code 10 gives 128 << 3 = 1024.
    if (code <= 7) return 128;
    if (code > 13) return 8192;
    return std::size_t{128} << (code - 7);
}

// Reverses the octet order: 0x11223344 becomes 0x44332211.
std::uint32_t Swapd(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace harvo
