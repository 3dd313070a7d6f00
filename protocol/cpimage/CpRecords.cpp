/*
 * Turns the data bytes of an image's tagged sub-records into structs and back. Each encode lays
 * the fields out at fixed offsets or in a fixed order, and the matching decode reads them in the
 * same order, so a change to one side has to be made on the other as well. A decode returns no
 * value when the data is too short for the fields it must have, while optional trailing parts are
 * recognised by the record's size. The helpers at the end translate job modes, operand names and
 * hex text to and from the codes stored in these records.
 */
#include "protocol/cpimage/CpRecords.h"

#include "platform/fs/fs.h"

#include <algorithm>

namespace cpimage {

using platform::bytes::Reader;
using platform::bytes::Writer;

namespace {

Bytes zeroed(std::size_t n) {
    return Bytes(n, 0);
}

void putBytes(Writer& w, std::size_t off, ByteSpan b) {
    for (std::size_t i = 0; i < b.size(); ++i)
        w.putU8(off + i, b[i]);
}

// Writes the characters only, cut at the field width. There is no terminator, and the rest of the
// field keeps what the buffer held, which is zero in the records built here.
void putText(Writer& w, std::size_t off, std::string_view s, std::size_t width) {
    for (std::size_t i = 0; i < s.size() && i < width; ++i)
        w.putU8(off + i, static_cast<std::uint8_t>(s[i]));
}

// A length byte at `lengthAt` and the text behind it, cut at `width` and at the end of the record.
std::string lengthText(ByteSpan d, std::size_t lengthAt, std::size_t width) {
    if (lengthAt >= d.size()) return {};
    std::size_t n = std::min<std::size_t>(d[lengthAt], width);
    // The second cut keeps a stored length from reaching past the record. With a length byte of
    // 40, a width of 32 and 20 bytes left behind it, n goes from 32 to 20. The check at the top
    // keeps this subtraction from wrapping.
    n = std::min(n, d.size() - lengthAt - 1);
    return std::string(reinterpret_cast<const char*>(d.data() + lengthAt + 1), n);
}

// The array starts zeroed and receives only the bytes the reader hands out, so a short read shows
// in the reader's ok() and not in the returned value.
template <std::size_t N> std::array<std::uint8_t, N> takeArray(Reader& r) {
    std::array<std::uint8_t, N> a{};
    ByteSpan s = r.take(N);
    std::copy(s.begin(), s.end(), a.begin());
    return a;
}

// The first digit of the byte written in decimal: 12 -> 1, 200 -> 2, 7 -> 7.
std::uint8_t firstDecimalDigit(std::uint8_t b) {
    while (b >= 10)
        b /= 10;
    return b;
}

// The position in the table plus one is the stored code, so DB is 1 and QB is 12. Reordering or
// inserting names would change the meaning of existing images.
constexpr std::string_view kQzNames[] = {"DB", "MB", "EB", "AB", "PB", "ZB",
                                         "TB", "BS", "AS", "DX", "DE", "QB"};
// Numbered separately from the table above, again by position plus one: DB is 2 here but 1 there.
constexpr std::string_view kAwNames[] = {"MW", "DB", "DX"};

// A character that is not a hex digit counts as 0 and is not reported.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace

// Bytes 6 and 7 stay zero between the MAC and the count at offset 8; decode skips them.
Bytes StationRecord::encode() const {
    Writer w(zeroed(kSize));
    putBytes(w, 0, mac);
    w.putU8(8, tileCount);
    return w.take();
}

std::optional<StationRecord> StationRecord::decode(ByteSpan d) {
    Reader r(d);
    StationRecord s;
    s.mac = takeArray<6>(r);
    r.skip(2);
    s.tileCount = r.u8();
    if (!r.ok()) return std::nullopt;
    return s;
}

Bytes ClockRecord::encode() const {
    Writer w(zeroed(kSize));
    w.putU8(2, master);
    w.putU8(4, cycle);
    w.putU8(5, timeFormat);
    putBytes(w, 6, target);
    return w.take();
}

std::optional<ClockRecord> ClockRecord::decode(ByteSpan d) {
    // The exact size is required up front, which is why no check of the reader follows the reads.
    if (d.size() != kSize) return std::nullopt;
    Reader r(d, 2);
    ClockRecord c;
    c.master = r.u8();
    r.skip(1);
    c.cycle = r.u8();
    c.timeFormat = r.u8();
    c.target = takeArray<6>(r);
    return c;
}

Bytes IpRecord::encode() const {
    Writer w;
    for (const Octets* o : {&address, &mask, &router1, &router2, &router3})
        w.raw(*o);
    return w.take();
}

std::optional<IpRecord> IpRecord::decode(ByteSpan d) {
    Reader r(d);
    IpRecord ip;
    // The pointers must stand in the same order as in encode, since position alone tells the five
    // addresses apart.
    for (Octets* o : {&ip.address, &ip.mask, &ip.router1, &ip.router2, &ip.router3})
        *o = takeArray<4>(r);
    if (!r.ok()) return std::nullopt;
    return ip;
}

// Two fields of one length byte and 32 text bytes start at offsets 0 and 33, and the four DNS
// server bytes follow at 66.
Bytes NamesRecord::encode() const {
    Writer w(zeroed(kSize));
    w.putU8(0, static_cast<std::uint8_t>(hostName.size()));
    putText(w, 1, hostName, kNameWidth);
    w.putU8(33, static_cast<std::uint8_t>(domainName.size()));
    putText(w, 34, domainName, kNameWidth);
    putBytes(w, 66, dnsServer);
    return w.take();
}

std::optional<NamesRecord> NamesRecord::decode(ByteSpan d) {
    if (d.size() < kSize) return std::nullopt;
    NamesRecord n;
    // Cutting the span at 33, and at 66 for the next field, keeps a too large length byte from
    // pulling in bytes of the following field.
    n.hostName = lengthText(d.first(33), 0, kNameWidth);
    n.domainName = lengthText(d.first(66), 33, kNameWidth);
    Reader r(d, 66);
    n.dnsServer = takeArray<4>(r);
    return n;
}

Bytes TransportRecord::encode() const {
    Writer w;
    // The constants 0x42 and 3 land at offsets 8 and 10, on either side of the TPDU size. Decode
    // skips both without comparing them, so a record read with other values there is written back
    // with these.
    w.raw(reserved).le16(0).le16(persistenceCount).le16(abortTimeout).u8(0x42).u8(tpduSize).u8(3);
    for (std::uint16_t v : {retransTimeout, minRetransTime, closingAbortTimeout, flowControlWinTimeout,
                            inactivityMaxCount, openWinTimeout, maxOpenWinCount})
        w.le16(v);
    return w.take();
}

std::optional<TransportRecord> TransportRecord::decode(ByteSpan d) {
    Reader r(d);
    TransportRecord t;
    t.reserved = takeArray<2>(r);
    r.skip(2);
    t.persistenceCount = r.le16();
    t.abortTimeout = r.le16();
    r.skip(1);
    t.tpduSize = r.u8();
    r.skip(1);
    for (std::uint16_t* v :
         {&t.retransTimeout, &t.minRetransTime, &t.closingAbortTimeout, &t.flowControlWinTimeout,
          &t.inactivityMaxCount, &t.openWinTimeout, &t.maxOpenWinCount})
        *v = r.le16();
    if (!r.ok()) return std::nullopt;
    return t;
}

Bytes TcpSizesRecord::encode() const {
    Writer w;
    w.le32(keepAliveTime);
    for (std::uint16_t v :
         {windowSize, largePacketsNum, smallPacketsNum, smallPacketsSize, hugePacketsNum, hugePacketsSize})
        w.le16(v);
    w.le32(timeoutTime);
    return w.take();
}

std::optional<TcpSizesRecord> TcpSizesRecord::decode(ByteSpan d) {
    Reader r(d);
    TcpSizesRecord t;
    t.keepAliveTime = r.le32();
    for (std::uint16_t* v : {&t.windowSize, &t.largePacketsNum, &t.smallPacketsNum, &t.smallPacketsSize,
                             &t.hugePacketsNum, &t.hugePacketsSize})
        *v = r.le16();
    t.timeoutTime = r.le32();
    if (!r.ok()) return std::nullopt;
    return t;
}

Bytes SwitchesRecord::encode() const {
    Writer w;
    w.u8(ssnpActive)
        .le16(ipPduSize)
        .le16(h1PduSize)
        .u8(dnsActive)
        .u8(dhcpActive)
        .u8(ipkActive)
        .u8(ipkListCount);
    return w.take();
}

std::optional<SwitchesRecord> SwitchesRecord::decode(ByteSpan d) {
    if (d.size() < kMinSize) return std::nullopt;
    Reader r(d);
    SwitchesRecord s;
    s.ssnpActive = r.u8();
    s.ipPduSize = r.le16();
    s.h1PduSize = r.le16();
    // Only a record of exactly kSize supplies the last four switches. At any other accepted size
    // they keep their defaults, and full tells the caller so. Encode writes the long form whatever
    // full says.
    s.full = d.size() == kSize;
    if (s.full) {
        s.dnsActive = r.u8();
        s.dhcpActive = r.u8();
        s.ipkActive = r.u8();
        s.ipkListCount = r.u8();
    }
    return s;
}

Bytes Rk512Record::encode() const {
    Writer w;
    w.u8(baudrate).u8(dataBits).u8(parity).u8(stopBits).u8(flowControl).u8(reserved5).u8(protocol);
    // The signed buffer size is cast only to pass its bit pattern through; decode reads it back as
    // signed, as it does prio.
    w.raw(reserved7).le16(static_cast<std::uint16_t>(bufferSize));
    w.le32(zna).le32(zvz).le32(qvzSend).le32(bwz).le16(stx).le16(dbl).le16(static_cast<std::uint16_t>(prio));
    // Decode does not read the six closing zero bytes, so it also accepts a record that ends after
    // qvzReceive.
    w.le32(qvzReceive).zeros(6);
    return w.take();
}

std::optional<Rk512Record> Rk512Record::decode(ByteSpan d) {
    Reader r(d);
    Rk512Record k;
    k.baudrate = r.u8();
    k.dataBits = r.u8();
    k.parity = r.u8();
    k.stopBits = r.u8();
    k.flowControl = r.u8();
    k.reserved5 = r.u8();
    k.protocol = r.u8();
    k.reserved7 = takeArray<2>(r);
    k.bufferSize = r.le16s();
    k.zna = r.le32();
    k.zvz = r.le32();
    k.qvzSend = r.le32();
    k.bwz = r.le32();
    k.stx = r.le16();
    k.dbl = r.le16();
    k.prio = r.le16s();
    k.qvzReceive = r.le32();
    if (!r.ok()) return std::nullopt;
    return k;
}

// The fields behind the local TSAP shift with its length n, while the name stays at offset 32.
// With both TSAPs at 8 bytes, the MAC starts at 15, the remote length is at 23 and the remote TSAP
// fills 24 to 31, just below the name's length byte. Raising the limit of 8 would make them
// overlap.
Bytes H1HeadRecord::encode() const {
    Writer w(zeroed(kSize));
    const std::size_t n = std::min<std::size_t>(localTsap.size(), 8);
    const std::size_t m = std::min<std::size_t>(remoteTsap.size(), 8);
    w.putU8(1, static_cast<std::uint8_t>(n));
    putBytes(w, 2, ByteSpan(localTsap).first(n));
    // The 12 counts the address bytes that follow: four fixed ones, the six of the MAC and two
    // more, ending right before the remote TSAP's length.
    w.putU8(2 + n, 12);
    w.putU8(3 + n, 1);
    putBytes(w, 7 + n, remoteMac);
    w.putU8(13 + n, 1);
    w.putU8(15 + n, static_cast<std::uint8_t>(m));
    putBytes(w, 16 + n, ByteSpan(remoteTsap).first(m));
    w.putU8(32, static_cast<std::uint8_t>(name.size()));
    putText(w, 33, name, 32);
    return w.take();
}

std::optional<H1HeadRecord> H1HeadRecord::decode(ByteSpan d) {
    Reader r(d, 1);
    H1HeadRecord h;
    // Reducing the length to its first decimal digit limits the TSAP to nine bytes. The lengths 0
    // to 8 that encode writes pass unchanged.
    const std::uint8_t n = firstDecimalDigit(r.u8());
    ByteSpan local = r.take(n);
    r.skip(1 + 4); // address length and its fixed bytes
    h.remoteMac = takeArray<6>(r);
    r.skip(2);
    const std::uint8_t m = firstDecimalDigit(r.u8());
    ByteSpan remote = r.take(m);
    if (!r.ok()) return std::nullopt;
    h.localTsap.assign(local.begin(), local.end());
    h.remoteTsap.assign(remote.begin(), remote.end());
    // The name is optional. It is looked up at its fixed offset 32, not at the reader's position,
    // and stays empty when the record ends before that.
    if (d.size() > r.pos()) h.name = lengthText(d, 32, 32);
    return h;
}

Bytes IpHeadRecord::encode() const {
    Writer w(zeroed(kSize));
    w.putLe16(0, localPort);
    putBytes(w, 2, remoteIp);
    w.putLe16(6, remotePort);
    w.putU8(8, static_cast<std::uint8_t>(name.size()));
    putText(w, 9, name, 32);
    w.putU8(41, static_cast<std::uint8_t>(hostName.size()));
    putText(w, 42, hostName, 32);
    w.putU8(74, dnsRetry);
    w.putU8(75, dnsCheck ? 1 : 0);
    return w.take();
}

std::optional<IpHeadRecord> IpHeadRecord::decode(ByteSpan d) {
    Reader r(d);
    IpHeadRecord h;
    h.localPort = r.le16();
    h.remoteIp = takeArray<4>(r);
    h.remotePort = r.le16();
    // The name's length byte at offset 8 must exist, though the text behind it may be cut short.
    if (!r.has(1)) return std::nullopt;
    h.name = lengthText(d, 8, 32);
    h.full = d.size() == kSize;
    // Host name and DNS settings are taken only from a record of exactly kSize, which is also what
    // makes the direct indexing of bytes 74 and 75 valid.
    if (h.full) {
        h.hostName = lengthText(d, 41, 32);
        h.dnsRetry = d[74];
        // Only the lowest bit counts; the other bits of the byte are dropped and encode writes 0
        // or 1.
        h.dnsCheck = (d[75] & 1) != 0;
    }
    return h;
}

Bytes EthJobRecord::encode() const {
    Writer w;
    w.u8(tileOffset).u8(jobNumber).u8(jobType).u8(direction).u8(priority).u8(mode).u8(jobType2);
    // The QZ offset and length are big-endian, unlike the other 16-bit fields of these records,
    // including the two that may follow here.
    w.u8(qzOperand).u8(qzDb).be16(qzOffset).be16(qzLength).u8(awOperand).u8(awDb).u8(awOffset);
    if (ipPart) w.le16(static_cast<std::uint16_t>(timeoutIpk)).le16(pduSizeIpk);
    return w.take();
}

std::optional<EthJobRecord> EthJobRecord::decode(ByteSpan d) {
    Reader r(d);
    EthJobRecord j;
    j.tileOffset = r.u8();
    j.jobNumber = r.u8();
    j.jobType = r.u8();
    j.direction = r.u8();
    j.priority = r.u8();
    j.mode = r.u8();
    j.jobType2 = r.u8();
    j.qzOperand = r.u8();
    j.qzDb = r.u8();
    j.qzOffset = r.be16();
    j.qzLength = r.be16();
    j.awOperand = r.u8();
    j.awDb = r.u8();
    j.awOffset = r.u8();
    if (!r.ok()) return std::nullopt;
    // The size alone decides whether the IP part is there. A record longer than the basic form but
    // shorter than kIpSize is read as one without it.
    j.ipPart = d.size() >= kIpSize;
    if (j.ipPart) {
        j.timeoutIpk = r.le16s();
        j.pduSizeIpk = r.le16();
    }
    return j;
}

Bytes SerialStationRecord::encode() const {
    return Bytes{tileCount, interfaceModule};
}

std::optional<SerialStationRecord> SerialStationRecord::decode(ByteSpan d) {
    if (d.size() < kSize) return std::nullopt;
    return SerialStationRecord{d[0], d[1]};
}

Bytes SerialHeadRecord::encode() const {
    Writer w(zeroed(kSize));
    std::size_t i = 0;
    for (std::uint8_t v : {baudrate, dataBits, parity, stopBits, flowControl, interfaceNr, protocol})
        w.putU8(i++, v);
    w.putU8(7, static_cast<std::uint8_t>(name.size()));
    putText(w, 8, name, 32);
    return w.take();
}

std::optional<SerialHeadRecord> SerialHeadRecord::decode(ByteSpan d) {
    // Eight bytes cover the seven settings and the name's length byte, so the indexing below stays
    // inside the data.
    if (d.size() < 8) return std::nullopt;
    SerialHeadRecord h{d[0], d[1], d[2], d[3], d[4], d[5], d[6], {}};
    h.name = lengthText(d, 7, 32);
    return h;
}

// The first three bytes are common to all protocols; what follows depends on the protocol, and for
// others than ASCII and STX/ETX it stays zero. Offset 18 holds the ASCII time in one case and the
// start character count in the other, so a record can only be decoded with the protocol it was
// encoded for.
Bytes SerialJobRecord::encode(std::uint8_t protocol) const {
    Writer w(zeroed(kSize));
    w.putU8(0, tileOffset);
    w.putU8(1, jobNumber);
    w.putU8(2, direction);
    if (protocol == kProtocolAscii || protocol == kProtocolStxEtx) {
        w.putLe16(14, static_cast<std::uint16_t>(bufferCount));
        w.putLe16(16, static_cast<std::uint16_t>(bufferSize));
    }
    if (protocol == kProtocolAscii) w.putLe32(18, asciiTime);
    if (protocol == kProtocolStxEtx) {
        auto chars = [&](std::size_t countAt, std::int16_t count, const std::string& text) {
            w.putLe16(countAt, static_cast<std::uint16_t>(count));
            // The count is stored as given, but the characters written are limited to 0 through
            // kMaxChars: a count of -1 writes none, and a count of 3 writes the first three of a
            // longer text. The start characters begin at 20 and the end count sits at 30, which
            // leaves them ten bytes.
            const std::size_t n = std::min<std::size_t>(std::max<std::int16_t>(count, 0), kMaxChars);
            putText(w, countAt + 2, std::string_view(text).substr(0, n), kMaxChars);
        };
        chars(18, startCount, startChars);
        chars(30, endCount, endChars);
    }
    return w.take();
}

std::optional<SerialJobRecord> SerialJobRecord::decode(ByteSpan d, std::uint8_t protocol) {
    Reader r(d);
    SerialJobRecord j;
    j.tileOffset = r.u8();
    j.jobNumber = r.u8();
    j.direction = r.u8();
    if (!r.ok()) return std::nullopt;
    // Other protocols need just the three leading bytes, so the full size is demanded only after
    // this return.
    if (protocol != kProtocolAscii && protocol != kProtocolStxEtx) return j;
    if (d.size() < kSize) return std::nullopt;
    r.seek(14);
    j.bufferCount = r.le16s();
    j.bufferSize = r.le16s();
    if (protocol == kProtocolAscii) {
        j.asciiTime = r.le32();
        return j;
    }
    auto chars = [&](std::size_t countAt, std::int16_t& count, std::string& text) {
        // The result is dereferenced without a test, relying on the kSize check above. The stored
        // count is kept as it is, even when negative or too large; only the text length is
        // limited.
        count = static_cast<std::int16_t>(*platform::bytes::le16At(d, countAt));
        const std::size_t n = std::min<std::size_t>(std::max<std::int16_t>(count, 0), kMaxChars);
        text.assign(reinterpret_cast<const char*>(d.data() + countAt + 2), n);
    };
    chars(18, j.startCount, j.startChars);
    chars(30, j.endCount, j.endChars);
    return j;
}

// Without the full set only 0 and 1 are mapped; anything else gives a default JobMode, as do
// unknown numbers. The mode byte separates pairs that share a direction: 0 and 3 both send, with
// 0x00 and 0xFF.
JobMode jobModeOf(long auftragsart, bool fullSet) {
    if (!fullSet && auftragsart > 1) return {};
    switch (auftragsart) {
    case 0:
        return {kDirectionSend, 0x00};
    case 1:
        return {kDirectionReceive, 0x00};
    case 2:
        return {kDirectionFetch, 0xFF};
    case 3:
        return {kDirectionSend, 0xFF};
    case 4:
        return {kDirectionWrite, 0xFF};
    case 5:
        return {kDirectionReceive, 0xFF};
    default:
        return {};
    }
}

// The inverse of jobModeOf. For send and receive, any mode other than 0xFF counts as the plain
// form; for fetch and write the mode is ignored, as each has a single number.
std::optional<int> auftragsartOf(std::uint8_t direction, std::uint8_t mode) {
    switch (direction) {
    case kDirectionSend:
        return mode == 0xFF ? 3 : 0;
    case kDirectionReceive:
        return mode == 0xFF ? 5 : 1;
    case kDirectionFetch:
        return 2;
    case kDirectionWrite:
        return 4;
    default:
        return std::nullopt;
    }
}

std::uint8_t qzOperandCode(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kQzNames); ++i)
        if (platform::fs::iequals(name, kQzNames[i])) return static_cast<std::uint8_t>(i + 1);
    // An unknown name gives 0, a code that qzOperandName refuses.
    return 0;
}

std::uint8_t awOperandCode(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kAwNames); ++i)
        if (platform::fs::iequals(name, kAwNames[i])) return static_cast<std::uint8_t>(i + 1);
    // The value for an unknown name is 0xFF here, not 0 as for the QZ operands, so callers cannot
    // share one test.
    return 0xFF;
}

std::optional<std::string> qzOperandName(std::uint8_t code) {
    // Code 0 has to be refused before the subtraction below, which would otherwise index in front
    // of the table.
    if (code < 1 || code > std::size(kQzNames)) return std::nullopt;
    return std::string(kQzNames[code - 1]);
}

std::optional<std::string> awOperandName(std::uint8_t code) {
    if (code < 1 || code > std::size(kAwNames)) return std::nullopt;
    return std::string(kAwNames[code - 1]);
}

// Always returns exactly count bytes: missing digits are read as 0 and surplus text is ignored.
// "1A2" with a count of 2 gives 0x1A and 0x20, because the lone last digit is the high half of its
// byte.
Bytes hexTextToBytes(std::string_view text, std::size_t count) {
    Bytes out(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = 2 * i < text.size() ? hexDigit(text[2 * i]) : 0;
        const int lo = 2 * i + 1 < text.size() ? hexDigit(text[2 * i + 1]) : 0;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

Mac hexTextToMac(std::string_view text) {
    Mac m{};
    Bytes b = hexTextToBytes(text, m.size());
    std::copy(b.begin(), b.end(), m.begin());
    return m;
}

// Writes two lower-case digits per byte, high half first, so 0x0A becomes "0a" and hexTextToBytes
// can restore the bytes when given their count.
std::string bytesToHexText(ByteSpan bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace cpimage
