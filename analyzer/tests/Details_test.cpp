// The detail rows of the ISO and TCP/IP decoders, the S5 header block and the hex dump.
#include "GoldenFrames.h"
#include "LanguageFixture.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevIso.h"
#include "analyzer/QevS5.h"
#include "analyzer/QevTcpIp.h"
#include "analyzer/QevTpdu.h"
#include "analyzer/ToolAdr.h"

#include <gtest/gtest.h>

using namespace qevano;
using platform::bytes::Bytes;

namespace {
// Keeps the slot next to the rows decoded from it, so a test can hold one result and query it by
// text.
struct Decoded {
    Bytes slot;
    DetailRows rows;
    // The first row whose text begins with `text`, or nullptr.
    const DetailRow* find(const std::string& text) const {
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test. Expected texts may therefore stop early, but a short one can hit an earlier row
        // than intended.
        for (const auto& r : rows.rows())
            if (r.text.rfind(text, 0) == 0) return &r;
        return nullptr;
    }
    // Matches the same way as find but gives the position, for comparing with rows.selected or
    // looking at a neighbouring row. It is -1 when nothing matches.
    int indexOf(const std::string& text) const {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows.rows()[i].text.rfind(text, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> texts(const std::string& label) const {
        std::vector<std::string> out;
        for (const auto& r : rows.rows())
            if (r.label == label && !r.text.empty()) out.push_back(r.text);
        return out;
    }
};

// The format selects how TPDU numbers are read, as in TpduSummary: the tests pass 2 for four-byte
// numbers and 1 for one-byte numbers.
Decoded iso(const Bytes& frame, int format) {
    Decoded d{MakeSlot(frame, 1518, {12, 0, 0, 0}), {}};
    ShowIsoFrame(SlotView(d.slot), format, d.rows, 0);
    return d;
}
// The kind is passed in and not worked out from the frame. It uses the numbers of
// FrameProtocolKind, such as 3 for TCP, 7 for TCP over SNAP and 12 for ICMP.
Decoded ip(const Bytes& frame, std::uint8_t kind) {
    Decoded d{MakeSlot(frame, 1518, {12, 0, 0, 0}), {}};
    ShowIpFrame(SlotView(d.slot), kind, d.rows, 0);
    return d;
}
// Both ends are inclusive byte offsets within the frame, so a one-byte field has first equal to
// last.
void expectRange(const DetailRow* r, std::uint32_t first, std::uint32_t last, std::uint8_t layer) {
    // Leaves only this helper, before r is dereferenced. The calling test goes on with its next
    // check.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->first, first) << r->text;
    EXPECT_EQ(r->last, last) << r->text;
    EXPECT_EQ(r->layer, layer) << r->text;
}
} // namespace

using Details = EnglishTexts;

TEST_F(Details, MacBlockRowsAndRanges) {
    Decoded d = iso(golden::h1ConnectRequest(), 2);
    const auto& rows = d.rows.rows();
    // Guards the fixed indexes below. The MAC block alone accounts for nine rows.
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0].text, "*** MAC Header ***");
    EXPECT_EQ(rows[2].text, "Time Stamp: 12:00:00.000");
    // The time stamp comes from the slot and not from the frame bytes, so there is nothing to mark
    // in the hex dump.
    EXPECT_FALSE(rows[2].hasRange());
    EXPECT_EQ(rows[3].text, "Frame Length: 60");
    EXPECT_EQ(rows[4].text, "Destination: 080006010203");
    expectRange(&rows[5], 6, 11, LayerMac);
    EXPECT_EQ(rows[5].text, "Source: 0800060A0B0C");
    // Column 0 of the dump holds the offset, so column c of row r is byte 16 * r + c - 1. Column 7
    // is byte 6, the first of the source address; column 6 is byte 5 and still belongs to the
    // destination.
    EXPECT_TRUE(HexCellHighlighted(rows[5], 0, 7));
    EXPECT_FALSE(HexCellHighlighted(rows[5], 0, 6));
    // A row without a range must not light up byte 0, which is what column 1 of row 0 shows.
    EXPECT_FALSE(HexCellHighlighted(rows[2], 0, 1));
    EXPECT_EQ(LayerColour(LayerMac), 0x00FFFFu);
}

TEST_F(Details, ConnectRequestShowsItsFieldsAndBothTsaps) {
    Decoded d = iso(golden::h1ConnectRequest(), 2);
    // The view opens on the transport heading and not on the MAC block above it.
    EXPECT_EQ(d.rows.selected, d.indexOf("*** ISO Transport Layer Protocol ***"));
    expectRange(d.find("*** ISO Transport Layer Protocol ***"), 18, 59, LayerIsoTransport);
    expectRange(d.find("Type: CR (Connect Request)"), 19, 19, LayerIsoTransport);
    expectRange(d.find("Source Ref: 258"), 22, 23, LayerIsoTransport);
    EXPECT_NE(d.find("Class: 4"), nullptr);
    // The size parameter holds a power of two: 2 to the power 10 is 1024.
    EXPECT_NE(d.find("Size : 10 = 1024 Bytes"), nullptr);
    expectRange(d.find("TSAP ID : 43414C4C4E47  (Hex)    <CALLNG>  (Asc)"), 30, 35, LayerIsoTransport);
    expectRange(d.find("TSAP ID : 43414C4C4544  (Hex)    <CALLED>  (Asc)"), 38, 43, LayerIsoTransport);
    // each parameter is followed by a blank row
    const int called = d.indexOf("Variable : ID of Called TSAP");
    EXPECT_EQ(d.rows.rows()[called - 1].text, "");
    // the TPDU header ends at 19 + 25 = 44: the rest of the 60 bytes is padding
    expectRange(d.find("Padded with 16 Bytes"), 44, 59, LayerIsoTransport);
    EXPECT_EQ(d.find("Network Layer Protocoll ID: 0")->first, 17u);
}

TEST_F(Details, DataWithS5HeaderByFormat) {
    Decoded ext = iso(golden::h1DataWithS5Write(), 2);
    // The TPDU starts at 18 with a length byte of 7, so its header ends before 18 + 1 + 7 = 26.
    // The 16 header bytes of S5 then fill 26 to 41.
    expectRange(ext.find("*** Simatic-S5 Header ***"), 26, 41, LayerS5);
    EXPECT_NE(ext.find("Op-Code: 3 - Write"), nullptr);
    expectRange(ext.find("DB-Startadress: 0"), 36, 37, LayerS5);
    EXPECT_EQ(ext.find("Datenbaustein DB: 10")->label, "API");
    // The ORG number is byte 8 of the S5 header: 26 + 8 = 34.
    EXPECT_EQ(ext.find("ORG-Label: 1 = Data block")->first, 34u);
    EXPECT_EQ(ext.find("*** ISO Session Layer Protocol ***"), nullptr);
    // padding counts from the end of the S5 header: 60 - 42
    expectRange(ext.find("Padded with 18 Bytes"), 42, 59, LayerS5);

    // The same bytes read in format 1 show no S5 header; everything from 26 on counts as session
    // data.
    Decoded normal = iso(golden::h1DataWithS5Write(), 1);
    EXPECT_EQ(normal.find("*** Simatic-S5 Header ***"), nullptr);
    expectRange(normal.find("*** ISO Session Layer Protocol ***"), 26, 59, LayerIsoSession);
    // The frame holds the number field 80 00 00 03. Four bytes wide it is 3 with the end mark;
    // format 1 takes only the 80, which leaves number 0.
    EXPECT_NE(normal.find("Tpdu-Nr: 0"), nullptr);
}

TEST_F(Details, TpduVariants) {
    struct Case {
        const char* what;
        Bytes tpdu;
        int format;
        // Looked up by prefix in any order; further rows are allowed. In the last case the unknown
        // 0x99 uses up one byte only, so C3 02 00 2A is read next and gives checksum 0x002A = 42.
        // Taking C3 as the length of 0x99 would have lost it.
        std::vector<std::string> expected; // texts that must appear
        // The frames are 60 bytes long and the TPDU header ends after 18 + 1 + length byte, so the
        // padding is 41 minus that byte: length 6 gives 35 and length 9 gives 32.
        const char* padding;
    } cases[] = {
        {"DR with reason",
         {6, 0x80, 0, 7, 1, 2, 128},
         2,
         {"Type: DR (Disconnect Request)", "Reason: Normal disconnect initiated by the session entity"},
         "Padded with 35 Bytes"},
        {"DC",
         {5, 0xC0, 0, 7, 1, 2},
         2,
         {"Type: DC (Disconnect Confirm)", "Destination Ref: 7"},
         "Padded with 36 Bytes"},
        {"AK normal", {4, 0x63, 0, 9, 0x85}, 1, {"Credit: 3", "YR-TU-Nr.: 133"}, "Padded with 37 Bytes"},
        {"AK extended",
         {9, 0x60, 0, 9, 0, 0, 0, 4, 0, 8},
         2,
         {"YR-TU-Nr.: 4", "Credit: 8"},
         "Padded with 32 Bytes"},
        {"RJ normal",
         {4, 0x52, 0, 9, 5},
         1,
         {"Type: RJ (Reject)", "Credit: 2", "YR-TU-Nr.: 5"},
         "Padded with 37 Bytes"},
        {"RJ extended", {9, 0x50, 0, 9, 0, 0, 0, 5, 0, 7}, 2, {"Credit= 7"}, "Padded with 32 Bytes"},
        {"EA",
         {4, 0x20, 0, 9, 5},
         1,
         {"Type: EA (Expedited Data Acknowledge)", "YR-TU-Nr.: 5"},
         "Padded with 37 Bytes"},
        {"ER with TPDU in error",
         {6, 0x70, 0, 9, 2, 0xC1, 0},
         2,
         {"Reject Cause: Invalid TPDU type", "Variable : ID of Calling TSAP"},
         "Padded with 35 Bytes"},
        {"DT format 0",
         {2, 0xF0, 0x84},
         0,
         {"EOT: End of TSDU", "Tpdu-Nr: 4", "*** ISO Session Layer Protocol ***"},
         "Padded with 39 Bytes"},
        {"DT with checksum, format 1",
         {8, 0xF0, 0, 9, 0x01, 0xC3, 2, 0x12, 0x34},
         1,
         {"Checksum : 4660", "*** ISO Session Layer Protocol ***"},
         "Padded with 33 Bytes"},
        {"DG with called and calling TSAP",
         {7, 0x40, 0xC2, 1, 'A', 0xC1, 1, 'B'},
         2,
         {"Type: DG (Datagramm)", "TSAP ID : 41  (Hex)    <A>  (Asc)", "TSAP ID : 42  (Hex)    <B>  (Asc)"},
         "Padded with 34 Bytes"},
        {"unknown code skipped byte by byte",
         {9, 0x40, 0x99, 0xC3, 0x02, 0x00, 0x2A, 0, 0, 0},
         2,
         {"Checksum : 42"},
         "Padded with 32 Bytes"},
    };
    for (const auto& c : cases) {
        Decoded d = iso(golden::h1Frame(golden::PlcMac, golden::PcMac, c.tpdu), c.format);
        for (const auto& e : c.expected)
            EXPECT_NE(d.find(e), nullptr) << c.what << ": " << e;
        EXPECT_NE(d.find(c.padding), nullptr) << c.what;
        // The frames are complete, so no decoder may report running out of bytes, even where a
        // header has odd contents.
        EXPECT_FALSE(d.rows.cut()) << c.what;
    }
    // The checksum parameter belongs to the header. With length byte 8 the session part begins at
    // 18 + 1 + 8 = 27, behind the checksum.
    Decoded session =
        iso(golden::h1Frame(golden::PlcMac, golden::PcMac, {8, 0xF0, 0, 9, 0x01, 0xC3, 2, 0x12, 0x34}), 1);
    EXPECT_EQ(session.find("*** ISO Session Layer Protocol ***")->first, 27u);
}

TEST_F(Details, ParameterLineCounts) {
    auto linesOf = [](const Bytes& variable) {
        // The length byte covers the code 0x40 and the variable part but not itself. This type has
        // no fixed fields after the code, so the parameters follow directly.
        Bytes tpdu = {static_cast<std::uint8_t>(1 + variable.size()), 0x40};
        tpdu.insert(tpdu.end(), variable.begin(), variable.end());
        const Bytes slot = MakeSlot(golden::h1Frame(golden::PlcMac, golden::PcMac, tpdu), 1518);
        DetailRows rows;
        // The parameter decoder is called on its own here, without the MAC and transport rows. The
        // row list therefore has to be given the frame length first, and the counts below cover
        // parameter rows alone.
        rows.start(SlotView(slot).length());
        DecodeTpduParameters(SlotView(slot).frame(), 1, rows);
        std::size_t n = 0;
        for (const auto& r : rows.rows())
            n += !r.text.empty() || r.first != 0;
        return std::make_pair(n, rows.rows().size());
    };
    Bytes throughput12 = {0x89, 12};
    // Code and length take two bytes, so 14 leaves exactly the announced 12 value bytes; 26 below
    // does the same for 24.
    throughput12.resize(14, 1);
    Bytes throughput24 = {0x89, 24};
    throughput24.resize(26, 1);
    // title, length, heading and four values; with the average block an empty line, its heading and four
    // values more (the empty line counts as a line, not as the separator)
    EXPECT_EQ(linesOf(throughput12).second, 7u + 1);
    EXPECT_EQ(linesOf(throughput24).second, 13u + 1);
    EXPECT_EQ(linesOf({0xC0, 1, 10}).second, 3u + 1);
    // a parameter that ends beyond the variable part is dropped
    EXPECT_EQ(linesOf({0xC3, 9, 1, 2}).second, 0u);
}

TEST_F(Details, S5HeaderLines) {
    struct Case {
        const char* what;
        Bytes header;
        // Counts the field lines only. Zero marks an op-code for which no fields are listed.
        std::size_t lines;
        const char* last;
    } cases[] = {
        {"write request to DB 10", golden::s5WriteRequest(), 13, "Length Blankblock: 2"},
        {"fetch of flag words", golden::s5ReadRequest(2, 0, 10, 4), 12, "Length Blankblock: 2"},
        {"read acknowledgement", golden::s5ReadAck(), 10, "Length Blankblock: 7"},
        {"IPK fetch acknowledgement",
         {'S', '5', 16, 1, 3, 22, 15, 3, 0, 1, 10, 0, 4, 0, 2, 1},
         13,
         "Count: 1"},
        {"op-code 7", {'S', '5', 16, 1, 3, 7, 3, 8, 1, 10, 0, 0, 0, 4, 0xFF, 2}, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Twenty filler bytes put the header at a nonzero offset, so a decoder that ignored its
        // start argument would fail.
        Bytes frame(20, 0);
        frame.insert(frame.end(), c.header.begin(), c.header.end());
        DetailRows rows;
        rows.start(static_cast<std::uint32_t>(frame.size()));
        // The 16 header bytes are consumed even for op-code 7, which lists no fields, so a caller
        // can continue behind the header in either case.
        EXPECT_EQ(DecodeS5Header(Frame(frame), 20, rows), 16u);
        // Three rows come on top of the field lines, one of them after the last line, which is why
        // the last text is looked up at size - 2. Without fields only two rows remain.
        const std::size_t expectedRows = c.lines == 0 ? 2 : c.lines + 3;
        ASSERT_EQ(rows.size(), expectedRows) << c.what;
        EXPECT_EQ(rows.rows()[0].text, "*** Simatic-S5 Header ***");
        if (c.last) {
            EXPECT_EQ(rows.rows()[rows.size() - 2].text, c.last) << c.what;
        }
    }
    // An area number without a text gives an empty string, not an error. The ORG row checked below
    // then ends right after the equals sign and its blank.
    EXPECT_EQ(S5AreaText(0), "");
    Bytes org0(20, 0);
    const Bytes h = golden::s5ReadRequest(0, 0, 0, 1);
    org0.insert(org0.end(), h.begin(), h.end());
    DetailRows rows;
    rows.start(static_cast<std::uint32_t>(org0.size()));
    DecodeS5Header(Frame(org0), 20, rows);
    EXPECT_EQ(rows.rows()[9].text, "ORG-Label: 0 = ");
}

TEST_F(Details, TcpWithS5AndOptionsAndSnap) {
    // a TCP header of 32 bytes (12 option bytes) in front of the S5 header
    Bytes f = golden::tcpWithS5();
    // Keeps 14 Ethernet, 20 IP and 20 TCP bytes and drops the S5 header, which is appended again
    // behind the options.
    f.resize(54);
    // Byte 46 is 34 + 12, the TCP header length in its high half, counted in four-byte words: 8 *
    // 4 = 32.
    f[46] = 0x80;
    f.insert(f.end(), 12, 0x01);
    const Bytes s5 = golden::s5ReadRequest(1, 10, 0, 4);
    f.insert(f.end(), s5.begin(), s5.end());
    f[17] = 20 + 32 + 16; // the IP datagram's total length: the header grew by the options
    Decoded d = ip(f, 3);
    // 14 + 20 + 32 = 66. A decoder that assumed a 20-byte TCP header would look at 54 and find
    // option bytes.
    expectRange(d.find("*** Simatic-S5 Header ***"), 66, 81, LayerS5);
    EXPECT_NE(d.find("Header Length : 32 Bytes"), nullptr);
    EXPECT_NE(d.find("Flags : PSH/ACK/ "), nullptr);
    EXPECT_NE(d.find("Checksum : abcd hex "), nullptr);
    // The IP total of 68 is used up by 20 + 32 + 16, so no payload is left after the S5 header.
    EXPECT_NE(d.find("(0 bytes of data)"), nullptr);
    EXPECT_EQ(d.rows.rows().back().text, "Normal End-of-Frame");
    EXPECT_EQ(d.rows.selected, d.indexOf("*** Transport Control Protocol ***"));

    Bytes snap = golden::snapTcp();
    // Over SNAP the IP header starts at 22, so the TCP header ends at 22 + 20 + 20 = 62.
    snap.resize(62);
    snap.insert(snap.end(), s5.begin(), s5.end());
    // Low byte of the IP total length, at 22 + 3. It has to cover the appended S5 header as well.
    snap[25] = 20 + 20 + 16; // the IP datagram carries the S5 header
    Decoded s = ip(snap, 7);
    expectRange(s.find("*** Simatic-S5 Header ***"), 62, 77, LayerS5);
    EXPECT_NE(s.find("IP-Protocol :  6  (TCP)"), nullptr);
    expectRange(s.find("Ethertyp :  800 (IP)"), 20, 21, LayerDlc);
}

TEST_F(Details, IpOptionsUdpArpAndIcmp) {
    // an IPv4 header with a record-route option of length 7
    Bytes f = golden::udpDatagram();
    f.resize(34);
    // The low half counts four-byte words: 7 * 4 = 28 header bytes, which moves the UDP header
    // from 34 to 42.
    f[14] = 0x47; // 28 header bytes: 8 option bytes
    // Type 7, length 7 and pointer 4 take three bytes, leaving room for exactly one address,
    // 10.0.0.1. The last 0 fills the header up to a multiple of four, and no second address may be
    // read from it.
    f.insert(f.end(), {7, 7, 4, 10, 0, 0, 1, 0});
    // Ports 0x0FA0 = 4000 and 0x0FA1 = 4001, then length 18 and checksum 0.
    f.insert(f.end(), {0x0F, 0xA0, 0x0F, 0xA1, 0x00, 0x12, 0x00, 0x00});
    f.resize(60, 0);
    Decoded d = ip(f, 4);
    EXPECT_NE(d.find("IP-Option : Record-Routing"), nullptr);
    EXPECT_NE(d.find("Routing Adress #1 = 10.0.0.1"), nullptr);
    EXPECT_EQ(d.find("Routing Adress #2"), nullptr);
    EXPECT_NE(d.find("Source Port : 4000 "), nullptr);

    Decoded udp = ip(golden::udpDatagram(), 4);
    // 8 header bytes and 10 data bytes, then Ethernet padding up to 60
    expectRange(udp.find("(18 bytes of data)"), 42, 59, LayerUdp);

    // Names addresses without switching the symbolic display on. In the detail rows the name
    // follows the address and does not replace it.
    struct Names : AddressSymbols {
        std::string MacName(const std::string& a) const override { return a == "080006010203" ? "PLC1" : ""; }
    } names;
    SetSymbols(&names);
    Decoded arp = ip(golden::arpReply(), 5);
    // The registered object is local to this test, so the pointer is withdrawn as soon as the
    // decode is done.
    SetSymbols(nullptr);
    EXPECT_NE(arp.find("Opcode : 2 ARP Reply"), nullptr);
    expectRange(arp.find("Sender HW Address: 080006010203 - PLC1"), 22, 27, LayerArp);
    EXPECT_NE(arp.find("Target IP Address: 192.168.0.10"), nullptr);
    EXPECT_EQ(arp.rows.selected, arp.indexOf("*** ARP/RARP Frame ***"));

    Decoded icmp = ip(golden::icmpEcho(), 12);
    expectRange(icmp.find("(26 Bytes ICMP-Message)"), 34, 59, LayerIcmp);
}

TEST_F(Details, ShortFramesDecodeAsFarAsTheirBytesGo) {
    for (const auto& g : golden::all()) {
        // The lengths range from an empty frame through cuts inside the MAC addresses, around the
        // start of the TPDU and within the IP and transport headers.
        for (std::size_t cut : {0, 5, 12, 17, 19, 22, 30, 40, 50}) {
            Bytes f = g.frame;
            // The minimum keeps a golden frame that is shorter than the cut from being extended
            // with zeros.
            f.resize(std::min(cut, f.size()));
            const Bytes slot = MakeSlot(f, 1518);
            DetailRows rows;
            // Uses the kind of the whole frame, since a shortened one may no longer be recognised.
            // That way each decoder is really run on missing bytes.
            const std::uint8_t kind = static_cast<std::uint8_t>(g.kind);
            if (kind == 0)
                ShowIsoFrame(SlotView(slot), 2, rows, 0);
            else
                ShowIpFrame(SlotView(slot), kind, rows, 0);
            for (const auto& r : rows.rows())
                if (r.hasRange()) {
                    // The last offset is inclusive, so it must be below the size. For an empty
                    // frame this means no row may carry a range.
                    EXPECT_LT(r.last, f.size()) << g.name << " cut at " << cut << ": " << r.text;
                }
            // Under 12 bytes the two MAC addresses are incomplete, so the cut must be reported.
            // Longer pieces may still hold all that their decoder reads.
            if (cut < 12) {
                EXPECT_TRUE(rows.cut()) << g.name << " cut at " << cut;
            }
            if (rows.cut()) {
                // The notice has to be the final row, with nothing decoded after it.
                EXPECT_NE(rows.rows().back().text.find("Frame ends after"), std::string::npos) << g.name;
            }
        }
    }
}

TEST_F(Details, RowsStopAtTheWindowsHundredRows) {
    // Eighty values in a single parameter, on top of the MAC and header rows, exceed the limit.
    // The frame itself is complete, so it is the row limit and not a lack of bytes that stops the
    // list.
    Bytes classes = {0xC7, 80};
    classes.resize(82, 2);
    Bytes tpdu = {static_cast<std::uint8_t>(1 + classes.size()), 0x40};
    tpdu.insert(tpdu.end(), classes.begin(), classes.end());
    Decoded d = iso(golden::h1Frame(golden::PlcMac, golden::PcMac, tpdu), 2);
    // The list is filled exactly to the limit, and the overflow flag tells a cut-off list from one
    // that happens to fit.
    EXPECT_EQ(d.rows.size(), DetailRows::MaxRows);
    EXPECT_TRUE(d.rows.overflow());
}

TEST_F(Details, DetailActionPicksTheDecoderByKind) {
    struct Case {
        Bytes frame;
        std::size_t rows; // 0: more than the MAC block
    } cases[] = {
        {golden::h1ConnectRequest(), 0},
        {golden::arpReply(), 0},
        {golden::snapTcp(), 0},
        {[] {
             // Changes the type behind the SNAP header from IP to 0806, which is kind 9. That kind
             // gets the nine MAC rows and no decoder of its own, although plain ARP has one.
             Bytes f = golden::snapTcp();
             f[20] = 0x08;
             f[21] = 0x06;
             return f;
         }(),
         9}, // TPARP
        {golden::netbiosFrame(), 9},
        {golden::raw8023(), 9},
    };
    for (const auto& c : cases) {
        const Bytes slot = MakeSlot(c.frame, 1518, {1, 2, 3, 4});
        DetailRows rows;
        ShowFrameDetail(SlotView(slot), 2, rows, 0);
        if (c.rows == 0) {
            EXPECT_GT(rows.size(), 9u);
        } else {
            EXPECT_EQ(rows.size(), c.rows);
        }
    }
}

TEST(HexDump, RowsAndCells) {
    Bytes f(60);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i);
    f[16] = 0x41;
    f[17] = 0xE4;
    // The slot is a temporary that ends with this statement, so the dump has to hold its own
    // texts.
    auto dump = ShowHexDump(SlotView(MakeSlot(f, 256)));
    // Sixty bytes fill three rows and part of a fourth, followed by a blank one. Both sizes tested
    // here fit size / 16 + 2: 60 gives 5, and 64 gives 6 although its last data row is full.
    ASSERT_EQ(dump.size(), 5u);
    // Column 0 is the offset in hex, 1 to 16 are the bytes and 17 to 32 their characters.
    EXPECT_EQ(dump[1][0], "010");
    EXPECT_EQ(dump[1][1], "41");
    EXPECT_EQ(dump[1][17], "A");
    // 0xE4 lies outside ASCII and is shown as a dot, like the control codes.
    EXPECT_EQ(dump[1][18], ".");
    // 17 + 15 = 32, the last character column of the first row; byte 15 is the control code 0x0F.
    EXPECT_EQ(dump[0][17 + 0x1F % 16], ".");
    // Row 3, column 12 is byte 48 + 11 = 59, the last one, with value 0x3B. The next cell lies
    // past the end and stays empty instead of showing 00.
    EXPECT_EQ(dump[3][12], "3B");
    EXPECT_EQ(dump[3][13], "");
    EXPECT_EQ(dump[4][0], "");
    EXPECT_EQ(ShowHexDump(SlotView(MakeSlot(Bytes(64, 1), 256))).size(), 6u);
}
