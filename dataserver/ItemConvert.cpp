/*
 * Converts item values to and from the big-endian bytes of PLC data, choosing the layout by item
 * type and element code. ReadConvert finds an item's bytes in its access block, settles the
 * quality and decodes the value; WriteConvert encodes a new value into a byte vector for a write
 * job. The two share item.raw: reading a bit or a byte half keeps the surrounding byte or word
 * there, and a later write merges its change into that copy. Such an item therefore needs a read
 * before its first write, or the neighbouring bits go out as whatever item.raw held.
 */
#include "dataserver/ItemConvert.h"

#include "protocol/s5/ItemAddress.h"
#include "dataserver/S5Item.h"
#include "dataserver/S5Zugr.h"
#include "protocol/kg/KGFormat.h"

#include <algorithm>
#include <cstring>

namespace dataserver {

namespace {

// The four code sets do not overlap, so the order in which callers test them does not matter.
// Codes 26, 30 and 31 belong to none of them and get branches of their own.
bool isBitCode(std::uint32_t c) {
    return c == 6 || c == 10 || c == 14 || c == 18 || c == 22;
}
bool isByteCode(std::uint32_t c) {
    return c == 7 || c == 11 || c == 15 || c == 19 || c == 23;
}
bool isWordCode(std::uint32_t c) {
    return c == 8 || c == 12 || c == 16 || c == 20 || c == 24 || c == 27 || (c >= 32 && c <= 35);
}
bool isDoubleCode(std::uint32_t c) {
    return c == 9 || c == 13 || c == 17 || c == 21 || c == 25 || c == 28;
}

std::uint32_t be(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Appends rather than overwrites, high byte first: 0x1234 with n = 2 adds 0x12, then 0x34.
void putBe(std::vector<std::uint8_t>& out, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A single byte is signed unless it is BCD on the TCP channel: 0xFF gives -1, while BCD 0x25 gives
// 25.
std::int32_t byteValue(ChannelForm form, std::uint32_t format, std::uint8_t b) {
    if (form == ChannelForm::Tcp && format == FmtBCD) return static_cast<std::int32_t>(BcdDecode(1, b));
    return static_cast<std::int8_t>(b);
}

// Bytes of the item's data that the conversion reads, by element code and type.
std::uint32_t bytesRead(const S5Item& item) {
    const auto& a = item.address;
    // The type goes first because a real takes four bytes whatever its element code. The final 2
    // also covers codes 26, 30 and 31, which load a whole word.
    if (item.type == PtReal) return 4;
    if (item.type == PtString) return AreaBytes(a.area, a.length);
    if (isBitCode(a.element) || isByteCode(a.element)) return 1;
    if (isDoubleCode(a.element)) return 4;
    return 2;
}

} // namespace

// Sums the nibbles from the lowest up, without checking them: 0x1234 gives 1234, and 0x1A gives 10
// + 10 = 20.
std::uint32_t BcdDecode(int size, std::uint32_t raw) {
    int digits = size * 2;
    std::uint32_t v = 0;
    std::uint32_t weight = 1;
    for (int d = 0; d < digits; ++d) {
        v += ((raw >> (4 * d)) & 0xF) * weight;
        weight *= 10;
    }
    return v;
}

std::uint32_t BcdEncode(int size, std::uint32_t value) {
    int digits = size * 2;
    std::uint32_t raw = 0;
    for (int d = 0; d < digits - 1; ++d) {
        raw |= (value % 10) << (4 * d);
        value /= 10;
    }
    // The top nibble takes what is left, so values beyond the digits show above 9 there.
    raw |= value << (4 * (digits - 1));
    // Cuts off what overflowed the top nibble: with size 2, 12345 gives 0xC345, but 16345 gives
    // 0x0345. Size 4 is left out because shifting a 32-bit value by 32 is undefined.
    if (size < 4) raw &= (1u << (8 * size)) - 1;
    return raw;
}

int ReadConvert(ChannelForm form, S5Item& item, const S5Zugr& block) {
    const auto& a = item.address;
    if (a.area == AreaNone) return ConvOk;

    std::uint32_t offset = ItemOffsetInBlock(block, a);
    // This check must come before any access through p, since the branches below read without
    // testing the length again.
    bool inBuffer = offset + bytesRead(item) <= block.buffer.size();
    if (block.status != 0 || !inBuffer) {
        item.quality = QualityBad;
        // Outside the buffer the old value stays and only the quality turns bad. With an error
        // status but enough bytes, decoding still goes on and the quality remains bad.
        if (!inBuffer) return ConvOk;
    } else if (form == ChannelForm::Tcp) {
        item.quality = QualityGood;
    }
    const std::uint8_t* p = block.buffer.data() + offset;

    switch (item.type) {
    case PtDiscrete:
        if (isBitCode(a.element)) {
            // Keeps the whole byte, not just the bit, for WriteConvert to merge into. With 0x24
            // and bit 5 the value is 1.
            item.raw = p[0];
            item.value.integer = static_cast<std::int32_t>((p[0] >> (a.bit & 7)) & 1);
        } else if (a.element == 26) {
            item.raw = be(p, 2);
            item.value.integer = static_cast<std::int32_t>((item.raw >> (a.bit & 15)) & 1);
        } else {
            return ConvBadElement;
        }
        return ConvOk;
    case PtInteger:
        if (isByteCode(a.element)) {
            item.value.integer = byteValue(form, a.format, p[0]);
        } else if (isWordCode(a.element)) {
            std::uint32_t w = be(p, 2);
            // Only KF on the TCP channel makes a word signed: 0xFFFE is then -2, otherwise 65534.
            if (form == ChannelForm::Tcp && a.format == FmtBCD)
                item.value.integer = static_cast<std::int32_t>(BcdDecode(2, w));
            else if (form == ChannelForm::Tcp && a.format == FmtKF)
                item.value.integer = static_cast<std::int16_t>(w);
            else
                item.value.integer = static_cast<std::int32_t>(w);
        } else if (isDoubleCode(a.element)) {
            std::uint32_t d = be(p, 4);
            if (form == ChannelForm::Tcp && a.format == FmtBCD) d = BcdDecode(4, d);
            item.value.integer = static_cast<std::int32_t>(d);
        } else if (a.element == 30 || a.element == 31) {
            item.raw = be(p, 2);
            // Code 30 is the high byte, which comes first in the data, and 31 the low one.
            item.value.integer = byteValue(form, a.format, a.element == 30 ? p[0] : p[1]);
        } else {
            return ConvBadElement;
        }
        return ConvOk;
    case PtReal:
        item.value.real = static_cast<float>(valfmt::KgToReal(be(p, 4)));
        return ConvOk;
    case PtString: {
        std::uint32_t n = AreaBytes(a.area, a.length);
        // The text ends at the first zero byte; without one it fills all n bytes, so the search
        // must stay bounded by n.
        const void* zero = std::memchr(p, 0, n);
        std::size_t len = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n;
        item.value.text.assign(reinterpret_cast<const char*>(p), len);
        item.value.hasText = true;
        return ConvOk;
    }
    default:
        return ConvBadType;
    }
}

// Has to match the branches of WriteConvert that merge into item.raw; a new merging branch there
// needs its case here.
bool WriteKeepsOtherBits(const S5Item& item) {
    const std::uint32_t e = item.address.element;
    if (item.type == PtDiscrete) return isBitCode(e) || e == 26;
    if (item.type == PtInteger) return e == 30 || e == 31;
    return false;
}

// On an error result, out is left empty and the item's value and raw data are unchanged.
int WriteConvert(S5Item& item, const PointValue& value, std::vector<std::uint8_t>& out) {
    const auto& a = item.address;
    out.clear();
    std::uint32_t v = static_cast<std::uint32_t>(value.integer);
    bool bcd = a.format == FmtBCD;
    switch (item.type) {
    case PtDiscrete:
        if (isBitCode(a.element)) {
            std::uint32_t mask = 1u << (a.bit & 7);
            // Changes one bit of the kept byte: 0x24 with bit 0 set is sent as 0x25.
            item.raw = (v & 1) ? (item.raw | mask) : (item.raw & ~mask);
            putBe(out, item.raw & 0xFF, 1);
        } else if (a.element == 26) {
            std::uint32_t mask = 1u << (a.bit & 15);
            item.raw = (v & 1) ? (item.raw | mask) : (item.raw & ~mask);
            putBe(out, item.raw & 0xFFFF, 2);
        } else {
            return ConvBadElement;
        }
        break;
    case PtInteger:
        if (isByteCode(a.element)) {
            putBe(out, (bcd ? BcdEncode(1, v) : v) & 0xFF, 1);
        } else if (isWordCode(a.element)) {
            putBe(out, (bcd ? BcdEncode(2, v) : v) & 0xFFFF, 2);
        } else if (isDoubleCode(a.element)) {
            putBe(out, bcd ? BcdEncode(4, v) : v, 4);
        } else if (a.element == 30 || a.element == 31) {
            std::uint32_t b = (bcd ? BcdEncode(1, v) : v) & 0xFF;
            // Replaces one half of the kept word: with 0x1234 and b = 0xAB, code 30 gives 0xAB34
            // and code 31 gives 0x12AB.
            item.raw = a.element == 30 ? ((b << 8) | (item.raw & 0xFF)) : ((item.raw & 0xFF00) | b);
            putBe(out, item.raw & 0xFFFF, 2);
        } else {
            return ConvBadElement;
        }
        break;
    case PtReal:
        // The server writes zero as the word 0 (the text form's zero, 0x80000000, reads the same).
        putBe(out, value.real == 0.0f ? 0u : valfmt::RealToKg(value.real), 4);
        break;
    case PtString: {
        if (!value.hasText) return ConvNoString;
        if (value.text.empty()) return ConvEmptyString;
        // The telegram announces the item's length: the text is cut or padded with zero bytes to it.
        std::uint32_t n = AreaBytes(a.area, a.length);
        // "AB" in a four-byte item becomes 41 42 00 00; ReadConvert stops at the first zero, so
        // the padding does not come back as text.
        out.assign(n, 0);
        std::copy_n(value.text.begin(), std::min<std::size_t>(n, value.text.size()), out.begin());
        break;
    }
    default:
        return ConvBadType;
    }
    // A KG item shorter than a double word was widened to one by the parser: fill the rest with zeros.
    std::uint32_t want = AreaBytes(a.area, a.length);
    if (out.size() < want) out.resize(want, 0);
    // Also cuts data longer than the item, so the byte count always agrees with the length the job
    // announces.
    out.resize(want);
    item.value = value;
    return ConvOk;
}

} // namespace dataserver
