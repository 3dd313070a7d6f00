/*
 * Lists a frame that carries ARP, RARP or IP as rows of the detail window, from the link layer
 * inwards. ShowIpFrame writes the MAC and datalink rows, then either the ARP section, where it
 * returns early, or the IP header with its options and the ICMP, IGMP, TCP or UDP section behind
 * it. Each offset builds on the one before: the datagram at b, the transport header at t, the TCP
 * data at p. TCP data that hold an S5 header go on to the S5 decoder. The helpers at the top tell
 * the datagram's own end from the frame's end, which differ in padded or cut frames.
 */
#include "analyzer/QevTcpIp.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevS5.h"
#include "analyzer/QevText.h"
#include "analyzer/ToolAdr.h"

#include <algorithm>

namespace qevano {

namespace {
std::uint32_t u(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

// The comparison comes first because the unsigned subtraction would wrap: length 60 from 54 gives
// 6, from 70 gives 0.
long dataCount(std::size_t length, std::size_t from) {
    return length > from ? static_cast<long>(length - from) : 0;
}

// Where the IP datagram that begins at byte b ends: at its total length, or at the frame's end when the
// total length is no length (smaller than a header). A frame cut short ends before its datagram does.
std::size_t datagramEnd(const Frame& f, std::size_t b) {
    const std::size_t total = f.has(b + 2, 2) ? f.be16(b + 2) : 0;
    // Not limited to the frame: with b = 14 and a total length of 40 the datagram ends at 54, and
    // a total beyond the captured bytes gives an end behind the frame.
    return total < 20 ? f.size() : b + total;
}

// Where the datagram's bytes end in the frame: the bytes behind it are the Ethernet padding of a short
// frame.
std::size_t payloadEnd(const Frame& f, std::size_t b) {
    // A 60-byte frame whose datagram ends at 54 gives 54, leaving 6 bytes of padding out; one cut
    // at 50 gives 50.
    return std::min(f.size(), datagramEnd(f, b));
}

// "Title: address" or "Title: address - name" when the list has a name for it.
std::string addressRow(const char* title, const std::string& address, const std::string& name) {
    std::string text = std::string(title) + ": " + address;
    if (!name.empty()) text += " - " + name;
    return text;
}
} // namespace

namespace {
// Finds the table entry by its field number, not by its position, and formats the value as the
// entry's `show` asks. A number that is not in the table gives an empty text.
std::string fieldText(std::span<const TransportField> fields, const Frame& f, std::size_t t, int number) {
    for (const auto& d : fields) {
        if (d.number != number) continue;
        const std::uint32_t v = d.field.read(f, t);
        switch (d.show) {
        case FieldShow::Decimal:
        case FieldShow::Unsigned:
            return Fmt("%u", v);
        case FieldShow::HeaderLength:
            // The header stores its length in 32-bit words: 5 is shown as 20 bytes.
            return Fmt("%u", v * 4);
        case FieldShow::Flags:
            return TcpFlagText(static_cast<std::uint8_t>(v));
        case FieldShow::Hex:
            return Fmt("%4x hex", v);
        }
    }
    return {};
}
} // namespace

std::string TcpFieldText(const Frame& f, std::size_t t, int field) {
    return fieldText(TcpFields, f, t, field);
}

std::string UdpFieldText(const Frame& f, std::size_t t, int field) {
    return fieldText(UdpFields, f, t, field);
}

// Lists the single option that begins at o; an option type without a title in the table adds no
// rows.
void DecodeIpOptions(const Frame& f, std::size_t o, DetailRows& rows) {
    const unsigned type = f.u8(o);
    const int len = f.u8(o + 1);
    const char* title = NameOf(IpOptionTitles, type);
    if (!title) return;
    const bool routing = type != 68; // the routing options list addresses, the time stamp option times
    // A routing option has 3 bytes before its addresses, which the division drops: length 39 gives
    // 9, length 7 gives 1. The time stamp option has 4, taken off first: length 12 gives 2. `len`
    // is signed, so a length below 4 gives 0 and does not wrap.
    const int n = routing ? len / 4 : (len - 4) / 4;
    // The options of an IP header take at most 40 bytes, so no more than 9 entries of 4 bytes fit
    // behind the option's own head.
    if (n < 1 || n > 9) return;
    rows.add("IP", title, LayerIp, u(o), u(o));
    for (int i = 1; i <= n; ++i) {
        const std::size_t at = o + (routing ? 3 : 4) + 4 * std::size_t(i - 1);
        if (routing)
            rows.add("IP", Fmt("Routing Adress #%d = %s", i, FormatIpAddress(f.bytes(), at).c_str()), LayerIp,
                     u(at), u(at + 3));
        else
            rows.add("IP", Fmt("Timestamp #%d = %u ms since midnight", i, f.be32(at)), LayerIp, u(at),
                     u(at + 3));
    }
    rows.blank("IP", LayerIp);
}

void ShowIpFrame(const SlotView& slot, std::uint8_t kind, DetailRows& rows, int utcOffsetMinutes) {
    ShowMacHeader(slot, rows, utcOffsetMinutes);
    const Frame f = slot.frame();
    const std::size_t length = f.size();
    const bool snap = kind == KindSnapTcp || kind == KindSnapUdp;
    // In a SNAP frame 8 bytes of LLC and SNAP header follow the 14-byte MAC header, with the type
    // in the last two: type at 20, datagram at 22. Otherwise the type is at 12 and the datagram at
    // 14.
    const std::size_t typeAt = snap ? 20 : 12;
    const std::size_t b = snap ? 22 : 14;

    // The rows of one section: its label, its layer and a byte range each.
    const auto section = [&rows](const char* label, std::uint8_t layer) {
        // Label and layer are captured by value because the returned function outlives the
        // parameters of this call.
        return [&rows, label, layer](const std::string& text, std::size_t first, std::size_t last) {
            rows.add(label, text, layer, u(first), u(last));
        };
    };
    rows.heading("DLC", "*** Datalink Control Header ***", LayerDlc, u(typeAt), u(typeAt + 1));
    rows.blank("DLC", LayerDlc);
    rows.add("DLC", Fmt("Ethertyp : %4x (IP)", unsigned(f.be16(typeAt))), LayerDlc, u(typeAt), u(typeAt + 1));
    rows.blank("DLC", LayerDlc);

    // Label and layer of the innermost section reached so far; the closing end-of-frame row is
    // filed under them.
    std::string lastLabel = "DLC";
    std::uint8_t lastLayer = LayerDlc;
    if (kind == KindArp || kind == KindRarp) {
        const auto arp = section("ARP", LayerArp);
        // Taken before the heading is added, so that the selection falls on the start of this
        // section.
        rows.selected = rows.next();
        rows.heading("ARP", "*** ARP/RARP Frame ***", LayerArp, 14, 41);
        rows.blank("ARP", LayerArp);
        const unsigned op = f.be16(20);
        const char* opName = NameOf(ArpOperations, op);
        const std::size_t hwLen = f.u8(18);
        arp(Fmt("Hardware : %u", unsigned(f.be16(14))), 14, 15);
        arp(Fmt("Protocol : %04x hex (IP)", unsigned(f.be16(16))), 16, 17);
        arp(Fmt("Hardware Addr Len : %u bytes", unsigned(f.u8(18))), 18, 18);
        arp(Fmt("Protocol Addr Len : %u bytes", unsigned(f.u8(19))), 19, 19);
        arp(Fmt("Opcode : %u %s", op, opName ? opName : ""), 20, 21);
        const std::string senderHw = FormatHexBytes(f.bytes(), hwLen, 22);
        const std::string senderIp = FormatIpAddress(f.bytes(), 28);
        const std::string targetHw = FormatHexBytes(f.bytes(), hwLen, 32);
        const std::string targetIp = FormatIpAddress(f.bytes(), 38);
        // The name lists are asked with the formatted address, so a name is found only if the list
        // spells addresses the same way.
        arp(addressRow("Sender HW Address", senderHw, Symbols().MacName(senderHw)), 22, 27);
        arp(addressRow("Sender IP Address", senderIp, Symbols().IpName(senderIp)), 28, 31);
        arp(addressRow("Target HW Address", targetHw, Symbols().MacName(targetHw)), 32, 37);
        arp(addressRow("Target IP Address", targetIp, Symbols().IpName(targetIp)), 38, 41);
        rows.blank("ARP", LayerArp);
        arp(Fmt("(%ld bytes of data)", dataCount(length, 32)), 32, length - 1);
        rows.blank("ARP", LayerArp);
        rows.text("ARP", "Normal End-of-Frame", LayerArp);
        rows.selected = std::min<int>(rows.selected, static_cast<int>(rows.size()) - 1);
        return;
    }

    const auto ip = section("IP", LayerIp);
    // The low four bits count 32-bit words: a first byte of 0x45 gives 20 bytes, 0x46 gives 24 and
    // so 4 bytes of options.
    const std::size_t ihl = (f.u8(b) & 0x0F) * 4u;
    // The name follows the kind passed in, while the number beside it is read from the frame.
    const char* protocolName = NameOf(IpProtocolNames, kind);
    if (!protocolName) protocolName = "";
    rows.heading("IP", "*** Internet Protocol Header ***", LayerIp, u(b), u(b + 19));
    rows.blank("IP", LayerIp);
    ip(Fmt("Version : %2u", unsigned(f.u8(b) >> 4)), b, b);
    ip(Fmt("Header Length : %2u Bytes", unsigned(ihl)), b, b);
    ip(Fmt("Typ of Service : %2u =  Normal Service", unsigned(f.u8(b + 1))), b + 1, b + 1);
    ip(Fmt("Total IP Length : %4u ", unsigned(f.be16(b + 2))), b + 2, b + 3);
    ip(Fmt("Fragment ID : %4u ", unsigned(f.be16(b + 4))), b + 4, b + 5);
    // Flags and fragment offset are shown together as one number: a frame with only "don't
    // fragment" set (0x4000) reads 16384.
    ip(Fmt("Fragmentation : %2u ", unsigned(f.be16(b + 6))), b + 6, b + 7);
    ip(Fmt("Time to Live : %2u ", unsigned(f.u8(b + 8))), b + 8, b + 8);
    ip(Fmt(snap ? "IP-Protocol : %2u  %s" : "IP-Protocol: %2u  %s", unsigned(f.u8(b + 9)), protocolName),
       b + 9, b + 9);
    ip(Fmt("Checksum : %4x", unsigned(f.be16(b + 10))), b + 10, b + 11);
    const std::string source = FormatIpAddress(f.bytes(), b + 12);
    const std::string destination = FormatIpAddress(f.bytes(), b + 16);
    ip(addressRow("Source", source, Symbols().IpName(source)), b + 12, b + 15);
    ip(addressRow("Destination", destination, Symbols().IpName(destination)), b + 16, b + 19);
    rows.blank("IP", LayerIp);
    if (ihl > 20) DecodeIpOptions(f, b + 20, rows);

    // The transport header follows the options, if there are any: with b = 14 it begins at 34 for
    // a 20-byte IP header and at 38 for a 24-byte one.
    const std::size_t t = b + ihl;
    if (kind == KindIcmp || kind == KindIgmp) {
        const bool icmp = kind == KindIcmp;
        lastLabel = icmp ? "ICMP" : "IGMP";
        lastLayer = icmp ? LayerIcmp : LayerIgmp;
        rows.selected = rows.next();
        rows.add(lastLabel,
                 Fmt(icmp ? "(%ld Bytes ICMP-Message)" : "(%ld Bytes IGMP-Message)", dataCount(length, 34)),
                 lastLayer, 34, u(length - 1));
        rows.blank(lastLabel, lastLayer);
    } else if (kind == KindTcp || kind == KindSnapTcp) {
        lastLabel = "TCP";
        lastLayer = LayerTcp;
        const auto tcp = section("TCP", LayerTcp);
        rows.selected = rows.next();
        rows.heading("TCP", "*** Transport Control Protocol ***", LayerTcp, u(t), u(t + 19));
        rows.blank("TCP", LayerTcp);
        for (const auto& d : TcpFields)
            rows.add("TCP", d.title + TcpFieldText(f, t, d.number) + d.tail, LayerTcp, d.field.first(t),
                     d.field.last(t));
        rows.blank("TCP", LayerTcp);
        // The next line takes the header length by its position in the table; this stops the build
        // if the table is reordered.
        static_assert(TcpFields[4].number == 5, "the header length field");
        // With t = 34 and a field value of 5 the data begin at 54.
        const std::size_t p = t + TcpFields[4].field.read(f, t) * 4u; // behind the TCP header
        // The segment's data end where the IP datagram ends; bytes behind it are the Ethernet padding of
        // a short frame. An S5 header lies whole inside the datagram: data that only begin with "S5"
        // (the letters, and padding behind them) are data. A frame cut short inside a datagram that
        // holds the whole header still shows the header up to where the frame ends.
        const std::size_t end = payloadEnd(f, b);
        // The test uses the datagram's end, the byte count below the end within the frame. With p
        // = 54, a datagram that ends at 70 can hold the header, while one that ends at 56 has just
        // two data bytes and fails.
        if (IsS5Header(f, p, datagramEnd(f, b))) {
            // The header length this returns is not used here: the data behind it are counted from
            // the fixed 16 bytes.
            DecodeS5Header(f, p, rows);
            lastLabel = "API";
            lastLayer = LayerS5;
            rows.add("API", Fmt("(%ld bytes of data)", dataCount(end, p + 16)), LayerS5, u(p + 16),
                     u(end - 1));
            rows.blank("API", LayerS5);
        } else {
            tcp(Fmt("(%ld bytes of data)", dataCount(end, p)), p, end - 1);
            rows.blank("TCP", LayerTcp);
        }
    } else if (kind == KindUdp || kind == KindSnapUdp) {
        lastLabel = "UDP";
        lastLayer = LayerUdp;
        const auto udp = section("UDP", LayerUdp);
        rows.selected = rows.next();
        rows.heading("UDP", "*** User Datagramm Protocol ***", LayerUdp, u(t), u(t + 7));
        rows.blank("UDP", LayerUdp);
        for (const auto& d : UdpFields)
            rows.add("UDP", d.title + UdpFieldText(f, t, d.number) + d.tail, LayerUdp, d.field.first(t),
                     d.field.last(t));
        rows.blank("UDP", LayerUdp);
        udp(Fmt("(%ld bytes of data)", dataCount(length, t + 8)), t + 8, length - 1);
        rows.blank("UDP", LayerUdp);
    } else {
        // For other kinds the IP header is the last section, and the selection is not moved.
        lastLabel = "IP";
        lastLayer = LayerIp;
    }
    rows.text(lastLabel, "Normal End-of-Frame", lastLayer);
    // The selection is a row index, so it is held to the last row that exists.
    if (rows.selected >= static_cast<int>(rows.size())) rows.selected = static_cast<int>(rows.size()) - 1;
}

} // namespace qevano
