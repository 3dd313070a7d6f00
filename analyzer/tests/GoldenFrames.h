// Golden frames of the analyzer's tests: one of each kind the analyzer meets on an automation network,
// built byte by byte as the stations send them. Frame byte 0 is the destination address.
#pragma once

#include "platform/bytes/bytes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace golden {

using platform::bytes::Bytes;

inline const Bytes PlcMac = {0x08, 0x00, 0x06, 0x01, 0x02, 0x03};
inline const Bytes PcMac = {0x08, 0x00, 0x06, 0x0A, 0x0B, 0x0C};
inline const Bytes BroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
inline void appendText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}
// Frames shorter than 60 bytes are padded with zeros, as an adapter sends them.
inline Bytes padded(Bytes b) {
    if (b.size() < 60) b.resize(60, 0);
    return b;
}

// 802.3 with LLC FE FE 03 and the inactive network layer (00); the TPDU follows at byte 18.
inline Bytes h1Frame(const Bytes& dst, const Bytes& src, const Bytes& tpdu) {
    Bytes f = dst;
    append(f, src);
    const std::size_t llcLength = 4 + tpdu.size();
    f.push_back(static_cast<std::uint8_t>(llcLength >> 8));
    f.push_back(static_cast<std::uint8_t>(llcLength));
    append(f, {0xFE, 0xFE, 0x03, 0x00});
    append(f, tpdu);
    return padded(f);
}

// CR from reference 0x0102, class 4, TPDU size 1024, calling TSAP "CALLNG", called TSAP "CALLED".
inline Bytes h1ConnectRequest() {
    Bytes t = {25, 0xE0, 0x00, 0x00, 0x01, 0x02, 0x40, 0xC0, 0x01, 0x0A, 0xC1, 0x06};
    appendText(t, "CALLNG");
    append(t, {0xC2, 0x06});
    appendText(t, "CALLED");
    return h1Frame(PlcMac, PcMac, t);
}

// S5 fetch/write headers: a write request to DB 10 from word 0, 4 words; a read acknowledgement.
inline Bytes s5WriteRequest() {
    return {'S', '5', 0x10, 0x01, 0x03, 0x03, 0x03, 0x08, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x04, 0xFF, 0x02};
}
inline Bytes s5ReadRequest(std::uint8_t org, std::uint8_t db, std::uint16_t start, std::uint16_t length) {
    return {'S',
            '5',
            0x10,
            0x01,
            0x03,
            0x05,
            0x03,
            0x08,
            org,
            db,
            static_cast<std::uint8_t>(start >> 8),
            static_cast<std::uint8_t>(start),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0xFF,
            0x02};
}
inline Bytes s5ReadAck() {
    return {'S', '5', 0x10, 0x01, 0x03, 0x06, 0x0F, 0x03, 0x00, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// DT in the extended format (LI 7) to reference 0x0102, TPDU number 3 with EOT, carrying user data.
inline Bytes h1DataExtended(const Bytes& userData, const Bytes& dst = PlcMac, const Bytes& src = PcMac) {
    Bytes t = {7, 0xF0, 0x01, 0x02, 0x80, 0x00, 0x00, 0x03};
    append(t, userData);
    return h1Frame(dst, src, t);
}
inline Bytes h1DataWithS5Write() {
    Bytes data = s5WriteRequest();
    append(data, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    return h1DataExtended(data);
}
inline Bytes h1DataWithS5Ack() {
    Bytes data = s5ReadAck();
    append(data, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    return h1DataExtended(data, PcMac, PlcMac);
}
// DT in the extended format whose user data are the two letters "S5" alone (802.3 length 14: the TPDU
// ends behind them), padded to 60 bytes with bytes that read as the rest of an S5 read request (header
// length 16, op-code label 1, its length 3, op-code 5), as a station's adapter may leave them.
inline Bytes h1DataWithS5LettersOnly() {
    Bytes f = h1DataExtended({'S', '5'});
    const Bytes padding = {0x10, 0x01, 0x03, 0x05};
    std::copy(padding.begin(), padding.end(), f.begin() + 28);
    return f;
}
// AK in the extended format (LI 9): reference 0x0203, YR-TU-NR 4, credit 8.
inline Bytes h1AckExtended() {
    return h1Frame(PcMac, PlcMac, {9, 0x60, 0x02, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x08});
}

inline Bytes ipv4Header(std::uint8_t protocol, std::size_t payload, const Bytes& src, const Bytes& dst) {
    const std::size_t total = 20 + payload;
    Bytes h = {0x45,
               0x00,
               static_cast<std::uint8_t>(total >> 8),
               static_cast<std::uint8_t>(total),
               0x12,
               0x34,
               0x40,
               0x00,
               64,
               protocol,
               0x00,
               0x00};
    append(h, src);
    append(h, dst);
    return h;
}
inline const Bytes PcIp = {192, 168, 0, 10};
inline const Bytes PlcIp = {192, 168, 0, 20};

inline Bytes tcpHeader(std::uint16_t sp, std::uint16_t dp, std::uint8_t flags) {
    return {static_cast<std::uint8_t>(sp >> 8),
            static_cast<std::uint8_t>(sp),
            static_cast<std::uint8_t>(dp >> 8),
            static_cast<std::uint8_t>(dp),
            0x00,
            0x00,
            0x10,
            0x00,
            0x00,
            0x00,
            0x20,
            0x00,
            0x50,
            flags,
            0x20,
            0x00,
            0xAB,
            0xCD,
            0x00,
            0x00};
}

// Ethernet II TCP from the PC (port 1025) to the PLC (port 2000) with PSH/ACK and an S5 read request.
inline Bytes tcpWithS5() {
    Bytes f = PlcMac;
    append(f, PcMac);
    append(f, {0x08, 0x00});
    const Bytes s5 = s5ReadRequest(1, 10, 0, 4);
    append(f, ipv4Header(6, 20 + s5.size(), PcIp, PlcIp));
    append(f, tcpHeader(1025, 2000, 0x18));
    append(f, s5);
    return padded(f);
}

// Ethernet II TCP from the PC to the PLC whose data are the two letters "S5" alone (IP total length 42),
// padded to 60 bytes with bytes that read as the rest of an S5 read request (header length 16, op-code
// label 1, its length 3, op-code 5), as a station's adapter may leave them.
inline Bytes tcpWithS5LettersOnly() {
    Bytes f = PlcMac;
    append(f, PcMac);
    append(f, {0x08, 0x00});
    append(f, ipv4Header(6, 20 + 2, PcIp, PlcIp));
    append(f, tcpHeader(1025, 2000, 0x18));
    append(f, {'S', '5'});
    append(f, {0x10, 0x01, 0x03, 0x05}); // padding
    return f;
}

// Ethernet II UDP from port 4000 to 4001 with 10 data bytes.
inline Bytes udpDatagram() {
    Bytes f = PlcMac;
    append(f, PcMac);
    append(f, {0x08, 0x00});
    append(f, ipv4Header(17, 18, PcIp, PlcIp));
    append(f, {0x0F, 0xA0, 0x0F, 0xA1, 0x00, 0x12, 0x00, 0x00});
    append(f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    return padded(f);
}

// ARP reply from the PLC to the PC.
inline Bytes arpReply() {
    Bytes f = PcMac;
    append(f, PlcMac);
    append(f, {0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x02});
    append(f, PlcMac);
    append(f, PlcIp);
    append(f, PcMac);
    append(f, PcIp);
    return padded(f);
}

// ICMP echo request from the PC to the PLC.
inline Bytes icmpEcho() {
    Bytes f = PlcMac;
    append(f, PcMac);
    append(f, {0x08, 0x00});
    append(f, ipv4Header(1, 16, PcIp, PlcIp));
    append(f, {0x08, 0x00, 0xF7, 0xFE, 0x00, 0x01, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    return padded(f);
}

// 802.3 SNAP (AA AA 03, OUI 0, type 0800) carrying TCP with SYN from port 1026 to 102.
inline Bytes snapTcp() {
    Bytes f = PlcMac;
    append(f, PcMac);
    const Bytes ip = ipv4Header(6, 20, PcIp, PlcIp);
    const std::size_t llcLength = 8 + ip.size() + 20;
    f.push_back(static_cast<std::uint8_t>(llcLength >> 8));
    f.push_back(static_cast<std::uint8_t>(llcLength));
    append(f, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00});
    append(f, ip);
    append(f, tcpHeader(1026, 102, 0x02));
    return padded(f);
}

// NetBIOS over LLC (F0 F0 03): a name query to the broadcast address.
inline Bytes netbiosFrame() {
    Bytes f = {0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    append(f, PcMac);
    Bytes nb = {0x2C, 0x00, 0xFF, 0xEF, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34};
    appendText(nb, "PLC1            ");
    appendText(nb, "PC1             ");
    const std::size_t llcLength = 3 + nb.size();
    f.push_back(static_cast<std::uint8_t>(llcLength >> 8));
    f.push_back(static_cast<std::uint8_t>(llcLength));
    append(f, {0xF0, 0xF0, 0x03});
    append(f, nb);
    return padded(f);
}

// Raw 802.3 (the IPX header's checksum FF FF directly after the length): a Netware frame.
inline Bytes raw8023() {
    Bytes f = BroadcastMac;
    append(f, PcMac);
    append(f, {0x00, 0x1E, 0xFF, 0xFF, 0x00, 0x1E, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x52, 0x00, 0x00, 0x00, 0x00});
    append(f, PcMac);
    append(f, {0x40, 0x00});
    return padded(f);
}

struct Named {
    const char* name;
    Bytes frame;
    int kind; // expected protocol kind
};

inline std::vector<Named> all() {
    return {{"H1 CR with TSAPs", h1ConnectRequest(), 0},
            {"H1 DT with an S5 write request", h1DataWithS5Write(), 0},
            {"H1 DT with an S5 read acknowledgement", h1DataWithS5Ack(), 0},
            {"H1 AK", h1AckExtended(), 0},
            {"TCP with an S5 header", tcpWithS5(), 3},
            {"UDP", udpDatagram(), 4},
            {"ARP reply", arpReply(), 5},
            {"ICMP echo", icmpEcho(), 12},
            {"SNAP TCP", snapTcp(), 7},
            {"NetBIOS", netbiosFrame(), 11},
            {"raw 802.3", raw8023(), 1}};
}

} // namespace golden
