// Frame classification, the frame-list line, TPDU summaries and the address texts.
#include "GoldenFrames.h"
#include "LanguageFixture.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevTpdu.h"
#include "analyzer/ToolAdr.h"

#include <gtest/gtest.h>

using namespace qevano;
using platform::bytes::Bytes;

namespace {
// Callers pass a named buffer or one held in a case table, so the bytes outlive the returned Frame
// whether it copies them or only views them.
Frame frameOf(const Bytes& b) {
    return Frame(platform::bytes::ByteSpan(b));
}
// A 60-byte frame with the given bytes set at their offsets.
Bytes with(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    // Parentheses matter here: they give 60 zero bytes, where braces would give a two-byte list of
    // 60 and 0.
    Bytes f(60, 0);
    // Offsets are not checked, so they must stay within 0 to 59. A later pair with the same offset
    // wins.
    for (auto [k, v] : bytes)
        f[k] = v;
    return f;
}
} // namespace

TEST(FrameProtocolKind, GoldenFramesTakeTheirKinds) {
    for (const auto& g : golden::all())
        EXPECT_EQ(FrameProtocolKind(frameOf(g.frame)), g.kind) << g.name;
}

// The first row meets two tests at once: FE FE 03 at 14 to 16, and type 0800 with protocol 6 at
// 23. Kind 0 instead of 3 pins which test comes first. The IPv4 protocol byte is at 14 + 9 = 23
// over Ethernet II and at 22 + 9 = 31 behind the LLC and SNAP bytes, so the rows set one or the
// other. Bytes that a row leaves out are zero and can still count, such as the 00 at 21 that
// completes 08 00.
TEST(FrameProtocolKind, TestsApplyInTheirOrder) {
    struct Case {
        const char* what;
        Bytes frame;
        int kind;
    } cases[] = {
        {"FE FE 03 wins over type 0800",
         with({{12, 0x08}, {13, 0}, {14, 0xFE}, {15, 0xFE}, {16, 3}, {23, 6}}), 0},
        {"IPv4 TCP", with({{12, 8}, {23, 6}}), 3},
        {"IPv4 IGMP", with({{12, 8}, {23, 2}}), 13},
        {"IPv4 protocol 89 over Ethernet II", with({{12, 8}, {23, 89}}), 14},
        {"any type with 08 00 at 20 and ICMP at 31", with({{12, 0x86}, {13, 0xDD}, {20, 8}, {31, 1}}), 12},
        {"NetBIOS F0 F1", with({{14, 0xF0}, {15, 0xF1}}), 11},
        {"RARP", with({{12, 0x80}, {13, 0x35}}), 6},
        {"SNAP UDP", with({{14, 0xAA}, {15, 0xAA}, {16, 3}, {20, 8}, {31, 17}}), 8},
        {"SNAP ICMP is IP-ICMP", with({{14, 0xAA}, {15, 0xAA}, {16, 3}, {20, 8}, {31, 1}}), 12},
        {"SNAP IPv4 protocol 89 is NETWARE", with({{14, 0xAA}, {15, 0xAA}, {16, 3}, {20, 8}, {31, 89}}), 1},
        {"SNAP ARP", with({{14, 0xAA}, {15, 0xAA}, {16, 3}, {20, 8}, {21, 6}}), 9},
        {"SNAP RARP", with({{14, 0xAA}, {15, 0xAA}, {16, 3}, {20, 0x80}, {21, 0x35}}), 10},
        {"LLC E0 E0", with({{14, 0xE0}, {15, 0xE0}}), 1},
        {"LLC E0 03", with({{14, 0xE0}, {15, 0x03}}), 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameProtocolKind(frameOf(c.frame)), c.kind) << c.what;
}

TEST(FrameProtocolKind, ShortFramesTestOnlyTheBytesTheyHold) {
    Bytes tcp = golden::tcpWithS5();
    // Offsets 0 to 22 remain, so type 0800 is still present while the protocol at 23 is not. The
    // result must be KindUndef and not a guess from the type alone.
    tcp.resize(23); // the protocol byte is gone
    EXPECT_EQ(FrameProtocolKind(frameOf(tcp)), KindUndef);
    EXPECT_EQ(FrameProtocolKind(Frame()), KindUndef);
}

TEST(TcpFlagText, NamesEachSetBitWithATrailingSlash) {
    // 0x12 is 0x02 plus 0x10, and names run from the lowest bit upwards, so SYN comes before ACK.
    EXPECT_EQ(TcpFlagText(0x12), "SYN/ACK/");
    EXPECT_EQ(TcpFlagText(0x00), "");
    EXPECT_EQ(TcpFlagText(0x3F), "FIN/SYN/RST/PSH/ACK/URG/");
    EXPECT_EQ(TcpFlagText(0xC0), ""); // bits 6 and 7 have no name
}

TEST(TpduSummary, TypesAndParametersByFormat) {
    struct Case {
        // The first byte counts the bytes after it. The high half of the next byte selects the
        // type and, for CC, AK and RJ rows, the low half is the credit: 0xD3 is CC with CDT 3.
        // References are big-endian, so 01 02 reads as 258.
        Bytes tpdu; // from byte 18
        // Format and length byte together decide how wide the number field is. DT with length 4 in
        // format 1 has one number byte, while length 7 in format 2 has four. The top bit is the
        // end mark and is removed from the number: 80 01 00 02 gives the end mark and 65538. AK
        // keeps all eight bits, so 0x85 stays 133.
        int format;
        const char* type;
        // Compared character for character, including double and trailing blanks, as in the RJ
        // row.
        const char* parameters;
    } cases[] = {
        {{6, 0xE0, 0, 0, 0x01, 0x02, 0x40}, 2, "CR", "CDT= 0 D= 0  S= 258 Class= 4 Opt= 0"},
        {{6, 0xD3, 0x01, 0x02, 0x00, 0x07, 0x42}, 1, "CC", "CDT= 3 D= 258  S= 7 Class= 4 Opt= 2"},
        {{6, 0x80, 0x00, 0x07, 0x01, 0x02, 0x80}, 2, "DR", "D= 7  S= 258 Reason= 128"},
        {{5, 0xC0, 0x00, 0x07, 0x01, 0x02}, 2, "DC", "D= 7  S= 258"},
        {{2, 0xF0, 0x85}, 0, "DT", "DT  EOT= End Of TSDU  TpduNr= 5"},
        {{4, 0xF0, 0x00, 0x09, 0x05}, 1, "DT", "D= 9  EOT= No end of TSDU  TpduNr= 5"},
        {{7, 0xF0, 0x00, 0x09, 0x80, 0x01, 0x00, 0x02}, 2, "DT", "D= 9  EOT= End Of TSDU  TpduNr= 65538"},
        {{7, 0x10, 0x00, 0x09, 0x00, 0x00, 0x00, 0x03}, 0, "ED", "D= 9  EOT= No end of TSDU  TpduNr= 3"},
        {{4, 0x61, 0x00, 0x09, 0x85}, 1, "AK", "CDT= 1  D= 9  YR-TU-Nr= 133"},
        {{9, 0x60, 0x00, 0x09, 0, 0, 0, 4, 0, 8}, 2, "AK", "D= 9  YR-TU-Nr= 4  CDT= 8"},
        {{4, 0x20, 0x00, 0x09, 0x05}, 1, "EA", "D= 9  YR-TU-Nr= 5"},
        {{4, 0x52, 0x00, 0x09, 0x05}, 1, "RJ", "CDT= 2  D= 9  YR-TU-Nr= 5  "},
        {{9, 0x50, 0x00, 0x09, 0, 0, 1, 0, 0x01, 0x00}, 0, "RJ", "D= 9  YR-TU-Nr= 256  CDT= 256"},
        {{4, 0x70, 0x00, 0x09, 0x02}, 2, "ER", "D= 9  Reason= 2"},
        {{1, 0x40}, 2, "DG", ""},
        {{1, 0x30}, 2, "UNDEF", "UNDEF"},
    };
    for (const auto& c : cases) {
        const Bytes f = golden::h1Frame(golden::PlcMac, golden::PcMac, c.tpdu);
        const auto s = TpduSummary(frameOf(f), c.format);
        EXPECT_EQ(s.type, c.type) << c.parameters;
        EXPECT_EQ(s.parameters, c.parameters) << c.type;
    }
}

// The sender stands under "Source" in either address display, as in the detail window's MAC and IP
// blocks.
TEST(FrameLine, ColumnsOfTheGoldenFrames) {
    struct Case {
        Bytes frame;
        // With 1, IP and ARP frames show their IP addresses; frames without any, such as the ISO
        // and NETBIOS rows, still show MAC addresses. With 0 the same TCP and ARP frames show MAC
        // addresses.
        int addressDisplay;
        const char* a; // source: the sender
        const char* b; // destination
        const char* type;
        const char* parameters;
    } cases[] = {
        {golden::h1ConnectRequest(), 1, "0800060A0B0C", "080006010203", "ISO TP CR",
         "CDT= 0 D= 0  S= 258 Class= 4 Opt= 0"},
        {golden::h1DataWithS5Write(), 0, "0800060A0B0C", "080006010203", "ISO TP DT",
         "D= 258  EOT= End Of TSDU  TpduNr= 3"},
        {golden::tcpWithS5(), 1, "192.168.0.10", "192.168.0.20", "TCP", "SP= 1025 DP= 2000  PSH/ACK/"},
        {golden::tcpWithS5(), 0, "0800060A0B0C", "080006010203", "TCP", "SP= 1025 DP= 2000  PSH/ACK/"},
        {golden::udpDatagram(), 1, "192.168.0.10", "192.168.0.20", "UDP", "SP= 4000 DP= 4001"},
        {golden::arpReply(), 1, "192.168.0.20", "192.168.0.10", "ARP", ""},
        {golden::arpReply(), 0, "080006010203", "0800060A0B0C", "ARP", ""},
        {golden::snapTcp(), 1, "192.168.0.10", "192.168.0.20", "TPTCP", "SP= 1026 DP= 102  SYN/"},
        {golden::netbiosFrame(), 1, "0800060A0B0C", "030000000001", "NETBIOS", ""},
        {golden::raw8023(), 0, "0800060A0B0C", "FFFFFFFFFFFF", "NETWARE", ""},
    };
    for (const auto& c : cases) {
        // The stamp is hour, minute, second and millisecond, so 6 must come out zero-padded as
        // .006.
        const Bytes slot = MakeSlot(c.frame, 1518, {13, 4, 5, 6});
        FrameListSettings s;
        s.addressDisplay = c.addressDisplay;
        auto line = MakeFrameLine(SlotView(slot), 41, s);
        // Ends the test when no line was made, because the checks below dereference it.
        ASSERT_TRUE(line) << c.type;
        // Frame indexes count from zero and the shown number from one: index 41 is shown as 42.
        EXPECT_EQ(line->cells[0], "42");
        EXPECT_EQ(line->cells[1], c.a) << c.type;
        EXPECT_EQ(line->cells[2], c.b) << c.type;
        EXPECT_EQ(line->cells[3], "13:04:05.006");
        // The length cell is the size of the frame itself, not the 1518 given to MakeSlot.
        EXPECT_EQ(line->cells[4], std::to_string(c.frame.size()));
        EXPECT_EQ(line->cells[5], c.type);
        EXPECT_EQ(line->cells[6], c.parameters) << c.type;
    }
}

TEST(FrameLine, TimeOfDayIsShownInTheLocalZone) {
    struct Case {
        SlotTime stamp;
        // Minutes added to the stamp, wrapping at midnight in both directions: 23:00 + 120 is
        // 25:00, shown as 01:00, and 00:15 - 60 is -45 minutes, shown as 23:15. Seconds and
        // milliseconds pass through unchanged.
        int offset;
        const char* shown;
    } cases[] = {
        {{23, 0, 0, 0}, 120, "01:00:00.000"},  {{22, 59, 59, 999}, 120, "00:59:59.999"},
        {{0, 15, 0, 45}, -60, "23:15:00.045"}, {{10, 0, 0, 7}, 330, "15:30:00.007"},
        {{10, 0, 0, 7}, 0, "10:00:00.007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayTime(c.stamp, c.offset), c.shown);
    // Each stamp has one field just outside its range: hour 24, hour -1, minute 60 and millisecond
    // 1000.
    for (SlotTime bad :
         {SlotTime{24, 0, 0, 0}, SlotTime{-1, 0, 0, 0}, SlotTime{1, 60, 0, 0}, SlotTime{1, 0, 0, 1000}}) {
        EXPECT_FALSE(DisplayTime(bad, 0));
        const Bytes slot = MakeSlot(golden::udpDatagram(), 256, bad);
        // An invalid stamp suppresses the whole line, not just its time cell.
        EXPECT_FALSE(MakeFrameLine(SlotView(slot), 0, {}));
    }
}

TEST(FrameList, LinesKeepTheirFrameNumbersAndAreFoundByHalving) {
    FrameList list;
    const Bytes slot = MakeSlot(golden::udpDatagram(), 256, {1, 2, 3, 4});
    // An empty list still reports two rows, whereas four lines below give five.
    EXPECT_EQ(list.RowCount(), 2);
    // The numbers are added in ascending order, which a search by halving depends on. The gaps let
    // the test tell a line's position from its frame number.
    for (std::uint32_t n : {2u, 5u, 9u, 30u})
        ASSERT_TRUE(list.AddFrameLine(SlotView(slot), list.lines().size(), n, {}));
    EXPECT_EQ(list.RowCount(), 5);
    EXPECT_EQ(list.FindFrameNumber(10), 2);
    EXPECT_EQ(list.FindFrameNumber(4), -1);
    EXPECT_EQ(list.FrameIndexOfLine(3), 30u);
    // Four lines have positions 0 to 3, so 4 is just past the end and yields no value.
    EXPECT_FALSE(list.FrameIndexOfLine(4));
}

// The ISO TP prefix alone does not decide the colour: CR, DT and UNDEF each give a different one.
TEST(TypeTextColour, ByTypeText) {
    EXPECT_EQ(TypeTextColour("ISO TP CR"), 0x00FF80u);
    EXPECT_EQ(TypeTextColour("ISO TP DT"), 0xFF00FFu);
    EXPECT_EQ(TypeTextColour("NETBIOS"), 0x00FFFFu);
    EXPECT_EQ(TypeTextColour("ISO TP UNDEF"), 0xFFFFFFu);
}

TEST(AddressTexts, MacAddresses) {
    std::uint8_t b[6] = {};
    EXPECT_EQ(ParseMacAddress("080006aBcDeF", b, 6), 0);
    EXPECT_EQ(platform::bytes::toHex(platform::bytes::ByteSpan(b, 6), ""), "080006ABCDEF");
    EXPECT_EQ(ParseMacAddress(" 080006ABCDEF", b, 6), 0);
    // Eleven digits fail on length with 5822. Twelve characters with a G among them fail on
    // content with 5821.
    EXPECT_EQ(ParseMacAddress("080006ABCDE", b, 6), 5822);
    EXPECT_EQ(ParseMacAddress("080006ABCDEG", b, 6), 5821);
    EXPECT_EQ(CheckMacAddress(" 080006ABCDEF"), 5822); // no trimming in the check
    // Three bytes from offset 3. They still hold AB CD EF only if the two failed parses above left
    // the last byte alone.
    EXPECT_EQ(FormatHexBytes(platform::bytes::ByteSpan(b, 6), 3, 3), "ABCDEF");
}

TEST(AddressTexts, IpAddresses) {
    struct Case {
        const char* text;
        int status;
        // Compared only for rows with status 0, so failing rows leave it empty.
        std::array<std::uint8_t, 4> bytes;
    } cases[] = {
        {"192.168.0.1", 0, {0xC0, 0xA8, 0x00, 0x01}},
        {" 10.0.0.7 ", 0, {10, 0, 0, 7}},
        {"10.0.256.1", 5820, {}},
        {"10..1.1", 5820, {}},
        {"1.2.3", 0, {1, 2, 3, 0}}, // three parts write three bytes
        {"1.2.3.4.5", 5820, {}},    // a fifth part has no room
        {"1.2.3.4.", 5820, {}},
        {"a.b.c.d", 5820, {}},
    };
    for (const auto& c : cases) {
        // Cleared for each case: "1.2.3" writes three bytes, and the expected fourth 0 comes from
        // here.
        std::uint8_t b[4] = {};
        EXPECT_EQ(ParseIpAddress(c.text, b), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(std::vector<std::uint8_t>(b, b + 4),
                      std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()))
                << c.text;
        }
    }
    EXPECT_EQ(CheckIpAddress(""), 5820);
    const std::uint8_t ip[] = {0x0A, 0, 0, 1};
    EXPECT_EQ(FormatIpAddress(platform::bytes::ByteSpan(ip), 0), "10.0.0.1");
}

TEST(AddressTexts, FindGridRowSearchesAscendingNumbers) {
    const std::vector<std::string> column = {"1", "3", "", "8", "12"};
    // Rows count from zero. The blank cell at row 2 is the midpoint of five rows, so a halving
    // search has to get past it to reach 8 at row 3.
    EXPECT_EQ(FindGridRow(column, 5, 8), 3);
    EXPECT_EQ(FindGridRow(column, 5, 12), 4);
    EXPECT_EQ(FindGridRow({"1", "3", "8"}, 3, 1), 0);
    EXPECT_EQ(FindGridRow(column, 5, 4), -1);
    // 5 is not in the column, and a cell that is no number must not be taken for a hit.
    EXPECT_EQ(FindGridRow({"1", "x", "9"}, 3, 5), -1);
}

namespace {
// An unknown address gets an empty name and an unknown text comes back unchanged, so both
// directions signal "no symbol" without an error.
struct TestSymbols : AddressSymbols {
    std::string MacName(const std::string& a) const override { return a == "080006010203" ? "PLC1" : ""; }
    std::string ResolveMacSymbol(const std::string& t) const override {
        return t == "PLC1" ? "080006010203" : t;
    }
    bool SymbolicDisplay() const override { return true; }
};
} // namespace

TEST(AddressTexts, SymbolsNameAddressesAndResolveNames) {
    TestSymbols symbols;
    // Registers a pointer to a local object, so it has to be withdrawn before the test returns.
    SetSymbols(&symbols);
    std::uint8_t b[6] = {};
    EXPECT_EQ(ParseMacAddress("PLC1", b, 6), 0);
    EXPECT_EQ(b[5], 0x03);
    const Bytes slot = MakeSlot(golden::h1ConnectRequest(), 256, {1, 2, 3, 4});
    auto line = MakeFrameLine(SlotView(slot), 0, {});
    // Comes before the ASSERT below, which returns at once on failure and would leave the pointer
    // to the dead local registered for later tests.
    SetSymbols(nullptr);
    ASSERT_TRUE(line);
    // The source has no name in TestSymbols, so its cell falls back to the hex digits while the
    // destination shows PLC1.
    EXPECT_EQ(line->cells[1], "0800060A0B0C");
    EXPECT_EQ(line->cells[2], "PLC1");
}
