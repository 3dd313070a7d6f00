// A station with a transport, a TCP and an ICP connection, and the CP image that it must give, laid out
// byte by byte from the image's record tables (not with the converter's own encoders).
#pragma once

#include "converter/KonvertRow.h"
#include "platform/bytes/bytes.h"

#include <string>
#include <vector>

namespace fixture {

using platform::bytes::Bytes;

// The station row: every field the Ethernet export reads.
inline tpx::RowValues stationRow() {
    tpx::RowValues s;
    s.setText("Datum", "14.12.2026");
    s.setText("Version", "V2.1");
    s.setText("Stationsname", "Presse 1");
    s.setText("Stationsadresse", "08000601abcd");
    s.setText("UhrZieladresse", "ffffffffffff");
    s.setText("HostName", "plc1");
    s.setText("DomainName", "plant.local");
    const std::pair<const char*, std::int32_t> numbers[] = {{"KachelBasisadresse", 16},
                                                            {"Kachelanzahl", 2},
                                                            {"IPAdresse0", 192},
                                                            {"IPAdresse1", 168},
                                                            {"IPAdresse2", 0},
                                                            {"IPAdresse3", 10},
                                                            {"SubnetMask0", 255},
                                                            {"SubnetMask1", 255},
                                                            {"SubnetMask2", 255},
                                                            {"SubnetMask3", 0},
                                                            {"Router1_0", 192},
                                                            {"Router1_1", 168},
                                                            {"Router1_2", 0},
                                                            {"Router1_3", 1},
                                                            {"Router2_0", 0},
                                                            {"Router2_1", 0},
                                                            {"Router2_2", 0},
                                                            {"Router2_3", 0},
                                                            {"Router3_0", 0},
                                                            {"Router3_1", 0},
                                                            {"Router3_2", 0},
                                                            {"Router3_3", 0},
                                                            {"DnsSvr0", 192},
                                                            {"DnsSvr1", 168},
                                                            {"DnsSvr2", 0},
                                                            {"DnsSvr3", 2},
                                                            {"UhrZykluszeit", 10},
                                                            {"UhrZeitformat", 1},
                                                            {"UhrZieladresseTyp", 0},
                                                            {"PersistenceCount", 1},
                                                            {"AbortTimeout", 6000},
                                                            {"TpduSize", 10},
                                                            {"RetransTimeout", 100},
                                                            {"MinRetransTime", 10},
                                                            {"ClosingAbortTimeout", 600},
                                                            {"FlowControlWinTimeout", 1000},
                                                            {"InactivityMaxCount", 3},
                                                            {"OpenWinTimeout", 10},
                                                            {"MaxOpenWinCount", 8},
                                                            {"KeepAliveTime", 30000},
                                                            {"WindowSize", 1024},
                                                            {"LargePacketsNum", 5},
                                                            {"LargePacketsSize", 1514},
                                                            {"SmallPacketsNum", 5},
                                                            {"SmallPacketsSize", 160},
                                                            {"HugePacketsNum", 0},
                                                            {"HugePacketsSize", 4096},
                                                            {"TimeoutTime", 10000},
                                                            {"SysIPPduSize", 512},
                                                            {"SysH1PduSize", 512},
                                                            {"AnzIPKListen", 4},
                                                            {"Baudrate", 9},
                                                            {"DataBits", 3},
                                                            {"Parity", 0},
                                                            {"StopBits", 1},
                                                            {"FlowControl", 0},
                                                            {"Protokoll", 5},
                                                            {"RK512_BufferSize", 256},
                                                            {"RK512_ZNA", 220},
                                                            {"RK512_ZVZ", 300},
                                                            {"RK512_QVZSend", 2000},
                                                            {"RK512_BWZ", 500},
                                                            {"RK512_STX", 2},
                                                            {"RK512_DBL", 1},
                                                            {"RK512_Prio", 1},
                                                            {"RK512_QVZReceive", 4000}};
    for (auto [field, value] : numbers)
        s.setInteger(field, value);
    s.setBoolean("UhrMaster", true);
    s.setBoolean("SysSSNPAktiv", true);
    s.setBoolean("SysDNSAktiv", true);
    s.setBoolean("SysDHCPAktiv", false);
    s.setBoolean("IPKActive", true);
    return s;
}

// A slot without a job, with the values an import gives such a slot.
inline void noJob(tpx::RowValues& c, int slot) {
    c.setInteger("Kacheloffset" + std::to_string(slot), 0);
    c.setNull("Auftragsnummer" + std::to_string(slot));
    c.setInteger("Prioritaet" + std::to_string(slot), slot < 2 ? 2 : 0);
    c.setInteger("Auftragsart" + std::to_string(slot), slot == 0 ? 0 : 1);
}

inline void job(tpx::RowValues& c, int slot, int tile, int number, int priority, int art) {
    c.setInteger("Kacheloffset" + std::to_string(slot), tile);
    c.setInteger("Auftragsnummer" + std::to_string(slot), number);
    c.setInteger("Prioritaet" + std::to_string(slot), priority);
    c.setInteger("Auftragsart" + std::to_string(slot), art);
}

// Fields that every connection row has; those that the image of its kind does not carry hold the values
// an import gives them.
inline tpx::RowValues connectionRow(int verbindung, const char* name) {
    tpx::RowValues c;
    c.setInteger("VerbindungIndex", 0);
    c.setInteger("Verbindung", verbindung);
    c.setText("Verbindungsname", name);
    c.setInteger("Auftragstyp", 0);
    for (int slot = 0; slot < 4; ++slot)
        noJob(c, slot);
    c.setText("LokalerTsapHex", "202021");
    c.setText("FremderTsapHex", "202021");
    c.setInteger("LokalerTsapLaenge", 8);
    c.setInteger("FremderTsapLaenge", 8);
    c.setText("AdresseFremd", "02A0B4000000");
    c.setInteger("LokalerPort", 0);
    c.setInteger("FremderPort", 0);
    const std::int32_t ip[] = {132, 2, 4, 1};
    for (int i = 0; i < 4; ++i)
        c.setInteger("FremdeIPAdresse" + std::to_string(i), ip[i]);
    c.setText("OperandQZ", "");
    c.setText("OperandAW", "");
    for (const char* f : {"DBNrQZ", "OffsetQZ", "LaengeQZ", "DBNrAW", "OffsetAW", "TimeoutIPK", "PDUSizeIPK"})
        c.setInteger(f, 0);
    c.setText("HostName", "");
    c.setInteger("DNSRetry", 1);
    c.setBoolean("DNSCheck", false);
    return c;
}

inline std::vector<tpx::RowValues> connectionRows() {
    // Transport: 8-byte TSAPs "TSAP0001" / "TSAP0002", a send and a receive job, QZ DB10 from 0, 64 words,
    // AW MW100.
    tpx::RowValues transport = connectionRow(0, "Transport");
    transport.setText("LokalerTsapHex", "5453415030303031");
    transport.setText("FremderTsapHex", "5453415030303032");
    transport.setText("AdresseFremd", "080006010204");
    job(transport, 0, 1, 1, 2, 0);
    job(transport, 1, 1, 2, 2, 1);
    transport.setText("OperandQZ", "DB");
    transport.setInteger("DBNrQZ", 10);
    transport.setInteger("LaengeQZ", 64);
    transport.setText("OperandAW", "MW");
    transport.setInteger("OffsetAW", 100);

    // TCP: local port 2000 to 192.168.0.20:102, one fetch job of job type 1, QZ MB20 (written in small
    // letters), 10 bytes, IPK time-out 1000 ms, PDU 512.
    tpx::RowValues tcp = connectionRow(2, "TCP");
    tcp.setInteger("LokalerPort", 2000);
    const std::int32_t ip[] = {192, 168, 0, 20};
    for (int i = 0; i < 4; ++i)
        tcp.setInteger("FremdeIPAdresse" + std::to_string(i), ip[i]);
    tcp.setInteger("FremderPort", 102);
    tcp.setInteger("Auftragstyp", 1);
    job(tcp, 0, 2, 5, 2, 2);
    tcp.setText("OperandQZ", "MB");
    tcp.setInteger("OffsetQZ", 20);
    tcp.setInteger("LaengeQZ", 10);
    tcp.setInteger("TimeoutIPK", 1000);
    tcp.setInteger("PDUSizeIPK", 512);

    // ICP: local port 3000 to 10.0.0.5:3001, host name "peer", DNS retry 2 with check, a send and a
    // receive job in the 0xFF mode, job type 3, IPK time-out -1.
    tpx::RowValues icp = connectionRow(4, "ICP");
    icp.setInteger("LokalerPort", 3000);
    const std::int32_t ip2[] = {10, 0, 0, 5};
    for (int i = 0; i < 4; ++i)
        icp.setInteger("FremdeIPAdresse" + std::to_string(i), ip2[i]);
    icp.setInteger("FremderPort", 3001);
    icp.setText("HostName", "peer");
    icp.setInteger("DNSRetry", 2);
    icp.setBoolean("DNSCheck", true);
    icp.setInteger("Auftragstyp", 3);
    job(icp, 0, 3, 7, 1, 3);
    job(icp, 1, 3, 8, 1, 5);
    icp.setInteger("TimeoutIPK", -1);
    return {transport, tcp, icp};
}

// Writes fields into the expected image at their offsets.
class Layout {
public:
    explicit Layout(std::size_t size) : b_(size, 0) {}
    Layout& bytes(std::size_t off, std::initializer_list<int> v) {
        for (int x : v)
            b_.at(off++) = static_cast<std::uint8_t>(x);
        return *this;
    }
    Layout& text(std::size_t off, const std::string& s) {
        for (char c : s)
            b_.at(off++) = static_cast<std::uint8_t>(c);
        return *this;
    }
    Layout& fill(std::size_t off, std::size_t n, int v) {
        for (std::size_t i = 0; i < n; ++i)
            b_.at(off + i) = static_cast<std::uint8_t>(v);
        return *this;
    }
    Layout& le16(std::size_t off, unsigned v) { return bytes(off, {int(v & 0xFF), int(v >> 8 & 0xFF)}); }
    Layout& le32(std::size_t off, unsigned v) {
        return bytes(off, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24 & 0xFF)});
    }
    // The checksum byte of the block at `off`: the bytes of its first `length` bytes sum to 0.
    Layout& checksum(std::size_t off) {
        const unsigned length = b_.at(off + 4) | b_.at(off + 5) << 8;
        unsigned sum = 0;
        for (unsigned i = 0; i < length; ++i)
            if (i != 3) sum += b_.at(off + i);
        b_.at(off + 3) = static_cast<std::uint8_t>(-sum);
        return *this;
    }
    const Bytes& image() const { return b_; }

private:
    Bytes b_;
};

// The image of stationRow() with connectionRows(): 1536 bytes of header, directory and system blocks,
// and one page per connection. Each block head overwrites the free-page mark of its page; the rest of a
// block's page is zero.
inline Bytes goldenImage() {
    Layout g(1536 + 3 * 256);
    // Header: fixed texts, version, station name, date, MAC text and tile base, blanks elsewhere.
    g.fill(0, 192, ' ');
    g.text(0, "pp").bytes(2, {0xC1, 0x00, 0x0C, 0, 0, 0, 0x00, 0x60}).text(10, "EPROM  ").bytes(17, {0});
    g.text(18, "64KB\r").text(23, "CP143   \r");
    g.text(32, "V2.1    \r").text(41, "Presse 1           \r").text(61, "14.12.20\r");
    g.bytes(82, {'\r'}).text(83, "08000601abcd\r").text(96, "12345\rabcdefgh\r \r").text(113, " 16\r");
    g.bytes(117, {3});
    // Validity word, format byte 2, used length 2304, 0xFF up to 767.
    g.fill(192, 768 - 192, 0xFF).le32(192, 0xA5A5A5A5).bytes(196, {2}).le16(197, 2304);
    for (int i = 0; i < 8; ++i)
        g.fill(256 + 16 * i, 8, ' ');
    // Free pointer, system blocks 1 and 4, connection blocks 1 to 3.
    g.le16(384, 2304).le16(386, 1024).le16(392, 1280);
    g.le16(514, 1536).le16(516, 1792).le16(518, 2048);
    g.fill(768, 256, 0);

    // System block 1: head, then 17 (MAC, 0, tile count), 19 (40 zeros), 20 (clock master, cycle 10, 'B',
    // target MAC), 21 (IP, mask, routers), 22 (host, domain, DNS server), end record.
    std::size_t p = 1024;
    g.bytes(p, {1, 6, 1, 0}).le16(p + 4, 6 + 161);
    g.bytes(p + 6, {17, 11, 0x08, 0x00, 0x06, 0x01, 0xAB, 0xCD, 0, 0, 2});
    g.bytes(p + 17, {19, 42}); // 40 zero bytes follow
    g.bytes(p + 59, {20, 14, 0, 0, 1, 0, 10, 'B', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    g.bytes(p + 73, {21, 22, 192, 168, 0, 10, 255, 255, 255, 0, 192, 168, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    g.bytes(p + 95, {22, 72, 4}).text(p + 98, "plc1").bytes(p + 130, {11}).text(p + 131, "plant.local");
    g.bytes(p + 163, {192, 168, 0, 2});
    g.bytes(p + 167, {0xFD, 2}).checksum(p);

    // System block 4: 147 transport parameters, 146 TCP/IP sizes, 148 switches, 149 RK512 port.
    p = 1280;
    g.bytes(p, {1, 6, 4, 0}).le16(p + 4, 6 + 27 + 22 + 11 + 45);
    std::size_t r = p + 6;
    g.bytes(r, {147, 27, 0x11, 0x0B, 0, 0}).le16(r + 6, 1).le16(r + 8, 6000).bytes(r + 10, {0x42, 10, 3});
    g.le16(r + 13, 100).le16(r + 15, 10).le16(r + 17, 600).le16(r + 19, 1000).le16(r + 21, 3);
    g.le16(r + 23, 10).le16(r + 25, 8);
    r += 27;
    g.bytes(r, {146, 22}).le32(r + 2, 30000).le16(r + 6, 1024).le16(r + 8, 5).le16(r + 10, 5);
    g.le16(r + 12, 160).le16(r + 14, 0).le16(r + 16, 4096).le32(r + 18, 10000);
    r += 22;
    g.bytes(r, {148, 11, 1}).le16(r + 3, 512).le16(r + 5, 512).bytes(r + 7, {1, 0, 1, 4});
    r += 11;
    g.bytes(r, {149, 45, 9, 3, 0, 1, 0, 1, 5, 1, 4}).le16(r + 11, 256).le32(r + 13, 220).le32(r + 17, 300);
    g.le32(r + 21, 2000).le32(r + 25, 500).le16(r + 29, 2).le16(r + 31, 1).le16(r + 33, 1).le32(r + 35, 4000);
    r += 45; // 6 zero bytes end the record
    g.bytes(r, {0xFD, 2}).checksum(p);

    // Connection 1, transport (kind 2): head 81 with TSAPs, remote MAC and name; two job records 83
    // (byte 2 = 1 transport), send and receive; QZ DB (1) 10, offset 0, length 64 big-endian; AW MW (1)
    // DB 0, offset 100.
    p = 1536;
    g.bytes(p, {2, 6, 1, 0}).le16(p + 4, 6 + 67 + 18 + 18);
    g.bytes(p + 6, {81, 67, 0, 8}).text(p + 10, "TSAP0001").bytes(p + 18, {12, 1, 0, 0, 0});
    g.bytes(p + 23, {0x08, 0x00, 0x06, 0x01, 0x02, 0x04, 1, 0, 8}).text(p + 32, "TSAP0002");
    g.bytes(p + 40, {9}).text(p + 41, "Transport");
    r = p + 73;
    g.bytes(r, {83, 18, 1, 1, 1, 0x81, 2, 0x00, 0, 1, 10, 0, 0, 0, 64, 1, 0, 100});
    g.bytes(r + 18, {83, 18, 1, 2, 1, 0x82, 2, 0x00, 0, 1, 10, 0, 0, 0, 64, 1, 0, 100});
    g.bytes(r + 36, {0xFD, 2}).checksum(p);

    // Connection 2, TCP (kind 130): head 81 with ports and address, name, no host, DNS retry 1; one job
    // record 83, fetch (0x83, mode 0xFF), job type 1, QZ MB (2) offset 20 length 10, no AW (0xFF),
    // IPK time-out 1000, PDU 512.
    p = 1792;
    g.bytes(p, {130, 6, 2, 0}).le16(p + 4, 6 + 78 + 22);
    g.bytes(p + 6, {81, 78}).le16(p + 8, 2000).bytes(p + 10, {192, 168, 0, 20}).le16(p + 14, 102);
    g.bytes(p + 16, {3}).text(p + 17, "TCP").bytes(p + 82, {1, 0});
    r = p + 84;
    g.bytes(r, {83, 22, 2, 5, 1, 0x83, 2, 0xFF, 0, 2, 0, 0, 20, 0, 10, 0xFF, 0, 0}).le16(r + 18, 1000);
    g.le16(r + 20, 512);
    g.bytes(r + 22, {0xFD, 2}).checksum(p);

    // Connection 3, ICP (kind 162): head 81 with ports, address, name, host "peer", DNS retry 2, check
    // bit; two job records 83 with job type 3: send and receive in the 0xFF mode, IPK time-out -1.
    p = 2048;
    g.bytes(p, {162, 6, 3, 0}).le16(p + 4, 6 + 78 + 22 + 22);
    g.bytes(p + 6, {81, 78}).le16(p + 8, 3000).bytes(p + 10, {10, 0, 0, 5}).le16(p + 14, 3001);
    g.bytes(p + 16, {3}).text(p + 17, "ICP").bytes(p + 49, {4}).text(p + 50, "peer").bytes(p + 82, {2, 1});
    r = p + 84;
    g.bytes(r, {83, 22, 3, 7, 3, 0x81, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0});
    g.bytes(r + 22, {83, 22, 3, 8, 3, 0x82, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0});
    g.bytes(r + 44, {0xFD, 2}).checksum(p);
    return g.image();
}

} // namespace fixture
