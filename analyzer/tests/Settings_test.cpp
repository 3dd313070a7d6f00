// Parameters and filter settings in the settings file, the hardware filter block and the display
// filters.
#include "GoldenFrames.h"

#include "analyzer/QevFilter.h"
#include "analyzer/QevParameter.h"
#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qevano;
using platform::bytes::Bytes;
namespace fs = platform::fs;

// Runs parameters and filter settings through an ini file in a temporary folder, then checks what
// the filter settings turn into: the byte block for the hardware filter and the verdict
// FilterFrame gives on single frames. The settings objects keep flag words derived from their
// lists and boxes; Write and Read refresh them, while tests that set fields directly call the
// update methods before filtering. The display filter tests share the helper passes, whose mode
// number picks the criterion: 0 for marked pairs, 3 for protocol groups, 4 for TPDU types, 5 for
// addresses.
TEST(Parameters, DefaultsClampAndRoundTrip) {
    fs::TempDir dir;
    platform::ini::IniFile ini(dir.path() / "topaxa.ini");
    TQevParameter p;
    // The file is still empty, so this checks that a value already in the object and out of range
    // does not survive Read.
    p.Framegroesse = 1;
    p.Read(ini);
    EXPECT_EQ(p.Framegroesse, 256);
    EXPECT_EQ(p.Puffergroesse, 2);
    EXPECT_EQ(p.FramesZyk, 20);
    EXPECT_EQ(p.TPDUFormat, 2);
    EXPECT_EQ(p.RecordCapacity, 100);
    // Puffergroesse counts mebibytes: 2 * 1048576 / 256 gives room for 8192 frames.
    EXPECT_EQ(p.Capacity(), 2u * 1048576 / 256);

    ASSERT_TRUE(ini.WriteInteger(ParameterSection, "Framegroesse", 2000));
    ASSERT_TRUE(ini.WriteInteger(ParameterSection, "Puffergroesse", 0));
    // 7 must come back as 2, which is also what the empty file gave, so this case does not tell a
    // clamp from a fallback to the default.
    ASSERT_TRUE(ini.WriteInteger(ParameterSection, "TPDU-Format", 7));
    p.Read(ini);
    EXPECT_EQ(p.Framegroesse, 1550);
    EXPECT_EQ(p.Puffergroesse, 1);
    EXPECT_EQ(p.TPDUFormat, 2);

    TQevParameter changed;
    changed.Framegroesse = 1518;
    changed.FramesZyk = 10;
    changed.RecordOn = true;
    changed.RecordPath = "/tmp/rec";
    changed.AdrAnzeige = 1;
    changed.QevSpeed = 60;
    ASSERT_TRUE(changed.Write(ini));
    TQevParameter back;
    back.Read(ini);
    EXPECT_EQ(back.Framegroesse, 1518);
    EXPECT_EQ(back.FramesZyk, 10);
    EXPECT_TRUE(back.RecordOn);
    EXPECT_EQ(back.RecordPath, "/tmp/rec");
    EXPECT_EQ(back.AdrAnzeige, 1);
    EXPECT_EQ(back.QevSpeed, 35); // written, never read back
    // Reading the key directly shows that 60 did reach the file, so the 35 above comes from Read
    // passing over it.
    EXPECT_EQ(ini.ReadInteger(ParameterSection, "Speed", 0), 60);

    TQevParameter zero;
    // A frame size of zero must give capacity 0 instead of a division by zero.
    zero.Framegroesse = 0;
    EXPECT_EQ(zero.Capacity(), 0u);
}

TEST(FilterSettings, RoundTripWithTheirKeysAndFlags) {
    fs::TempDir dir;
    platform::ini::IniFile ini(dir.path() / "topaxa.ini");
    TAnzeigeFilter f;
    f.Read(ini);
    EXPECT_EQ(f.FilterPairGrid.size(), 11u);
    EXPECT_EQ(f.Richtung, 1);
    // Ten bits set: with nothing stored, the TPDU boxes start switched on, while no protocol group
    // is chosen.
    EXPECT_EQ(f.TpduFlags, 0x3FF);
    EXPECT_EQ(f.ProtocolFlags, 0);

    f.Swap = true;
    f.ProtBoxDest = {"Netbios", "<Unbekannt>"};
    f.DA = false;
    f.FilterPairGrid[3][1] = "080006010203";
    f.MacSource = "0A0B";
    // No update method is called before this, so the flag words checked below are rebuilt by Write
    // itself.
    ASSERT_TRUE(f.Write(ini));
    EXPECT_EQ(ini.ReadString(FilterSection, "TpSwap", ""), "1");
    // The key is made of the column and the row: column 1 is B, row 3 is the number at the end.
    EXPECT_EQ(ini.ReadString(FilterSection, "GridPairStatB3", ""), "080006010203");
    EXPECT_EQ(f.ProtocolFlags, 0x8008);
    // Clearing DA takes out bit 5: 0x3FF - 0x20 = 0x3DF.
    EXPECT_EQ(f.TpduFlags, 0x3DF);
    TAnzeigeFilter back;
    back.Read(ini);
    EXPECT_TRUE(back.Swap);
    EXPECT_EQ(back.ProtBoxDest, f.ProtBoxDest);
    EXPECT_FALSE(back.DA);
    EXPECT_EQ(back.FilterPairGrid[3][1], "080006010203");
    EXPECT_EQ(back.MacSource, "0A0B");
    EXPECT_EQ(back.ProtocolFlags, 0x8008);

    // a damaged file cannot ask for huge lists
    ASSERT_TRUE(ini.WriteInteger(FilterSection, "StationPairCount", 1000000));
    ASSERT_TRUE(ini.WriteInteger(FilterSection, "ProtDestCount", -5));
    back.Read(ini);
    EXPECT_LE(back.FilterPairGrid.size(), 100u);
    // The object still held two groups from the earlier Read, so a negative count has to empty the
    // list, not leave it as it was.
    EXPECT_TRUE(back.ProtBoxDest.empty());
}

TEST(HardwareFilterBlock, LayoutAndStationLists) {
    TAnzeigeFilter f;
    auto block = HardwareFilterBlock(f, 1000, 1518);
    // The layout adds up to 140: 16 bytes of leading fields, then for each side a 2-byte count and
    // ten 6-byte addresses, at offsets 16 and 78. The first field holds 136, the size without its
    // own four bytes.
    ASSERT_EQ(block.size(), 140u);
    platform::bytes::ByteSpan b(block);
    EXPECT_EQ(platform::bytes::le32At(b, 0), 136u);
    EXPECT_EQ(platform::bytes::le32At(b, 4), 11u);
    EXPECT_EQ(platform::bytes::le32At(b, 8), 1000u);
    EXPECT_EQ(platform::bytes::le32At(b, 12), 1518u);
    EXPECT_EQ(platform::bytes::le16At(b, 16), 1u); // filter off: any station on both sides
    EXPECT_EQ(platform::bytes::le16At(b, 78), 1u);

    f.PairFilterAktiv = true;
    f.Richtung = 0;
    f.FilterPairGrid[1][0] = "080006010203";
    f.FilterPairGrid[2][0] = "";
    f.FilterPairGrid[3][0] = "0800060a0b0c";
    f.FilterPairGrid[4][0] = "not a station";
    f.JedeStationB = true;
    block = HardwareFilterBlock(f, 1000, 1518);
    b = platform::bytes::ByteSpan(block);
    // Bit 3 stays set and the low two bits follow Richtung: 0 gives 8 + 1 = 9, 1 gives 8 + 3 = 11,
    // 2 gives 8 + 2 = 10.
    EXPECT_EQ(platform::bytes::le32At(b, 4), 9u);
    // Rows 1 and 3 count; the empty row 2 and the unreadable row 4 are skipped, and the kept
    // addresses are packed without a gap.
    EXPECT_EQ(platform::bytes::le16At(b, 16), 2u);
    EXPECT_EQ(platform::bytes::toHex(b.subspan(18, 12), ""), "0800060102030800060A0B0C");
    // Any station on side B is written as one entry with an all-zero address, not as an empty
    // list.
    EXPECT_EQ(platform::bytes::le16At(b, 78), 1u);
    EXPECT_EQ(platform::bytes::toHex(b.subspan(80, 6), ""), "000000000000");

    f.FilterPairGrid.assign(11, {});
    f.JedeStationB = false;
    block = HardwareFilterBlock(f, 1, 256);
    // The pair filter is still active here, so empty rows give a count of 0, unlike the 1 written
    // when the filter is off.
    EXPECT_EQ(platform::bytes::le16At(platform::bytes::ByteSpan(block), 16), 0u);
    EXPECT_EQ(DirectionBits(2), 10u);
    EXPECT_EQ(DirectionBits(-1), 8u);
}

namespace {
Bytes slotOf(const Bytes& frame) {
    return MakeSlot(frame, 1518, {1, 2, 3, 4});
}
bool passes(int mode, const TAnzeigeFilter& f, const Bytes& frame,
            const std::vector<StationPairEntry>* pairs = nullptr) {
    const Bytes slot = slotOf(frame);
    return FilterFrame(mode, pairs, SlotView(slot), f, 2).pass;
}
} // namespace

TEST(DisplayFilters, MarkedPairs) {
    TAnzeigeFilter f;
    std::vector<StationPairEntry> pairs = {{"0800060A0B0C", "080006010203"}};
    EXPECT_TRUE(passes(0, f, golden::tcpWithS5(), &pairs));
    // The ARP reply runs from the second station of the pair to the first, yet the single entry
    // covers it.
    EXPECT_TRUE(passes(0, f, golden::arpReply(), &pairs)); // either direction
    EXPECT_FALSE(passes(0, f, golden::raw8023(), &pairs));
    EXPECT_TRUE(passes(0, f, golden::raw8023(), nullptr));
    // Mode 2 turns away the same frame, so a null pair list is not a pass there as it is in mode
    // 0.
    EXPECT_FALSE(passes(2, f, golden::raw8023()));
}

// A frame passes when its kind belongs to one of the chosen groups, so an empty choice passes
// nothing. Take the grouping from the rows, not from the names: snapTcp belongs to "Tcp-Ip
// Ethernet", tcpWithS5 to "Tcp-Ip 802.2".
TEST(DisplayFilters, ProtocolGroups) {
    struct Case {
        std::vector<std::string> groups;
        Bytes frame;
        bool pass;
    } cases[] = {
        {{}, golden::tcpWithS5(), false},
        {{"Iso-Tp (H1)"}, golden::h1ConnectRequest(), true},
        {{"Iso-Tp (H1)"}, golden::tcpWithS5(), false},
        {{"Tcp-Ip 802.2"}, golden::tcpWithS5(), true},
        {{"Tcp-Ip 802.2"}, golden::snapTcp(), false},
        {{"Tcp-Ip Ethernet"}, golden::snapTcp(), true},
        {{"Tcp-Ip Ethernet"}, golden::icmpEcho(), true},
        {{"Netbios"}, golden::netbiosFrame(), true},
        {{"Netware"}, golden::raw8023(), true},
        {{"<Unbekannt>"}, Bytes(60, 0), true},
        {{"Iso-Tp (H1)", "Tcp-Ip 802.2", "Tcp-Ip Ethernet", "Netware", "Netbios", "<Unbekannt>"},
         [] {
             Bytes igmp = golden::icmpEcho();
             // Byte 23 is the protocol field of the IP header (14 + 9), and 2 is IGMP. With all
             // six groups chosen it still fails, so "<Unbekannt>" does not take in whatever the
             // other groups leave over.
             igmp[23] = 2;
             return igmp;
         }(),
         false},
    };
    for (const auto& c : cases) {
        TAnzeigeFilter f;
        f.ProtBoxDest = c.groups;
        // The groups were put straight into the object, so the flags must be rebuilt before mode 3
        // can see them.
        f.UpdateProtocolFlags();
        EXPECT_EQ(passes(3, f, c.frame), c.pass) << (c.groups.empty() ? "none" : c.groups[0]);
    }
}

TEST(DisplayFilters, TpduTypes) {
    TAnzeigeFilter f;
    f.UpdateTpduFlags();
    EXPECT_TRUE(passes(4, f, golden::h1DataWithS5Write()));
    // A TCP frame carries no TPDU, so it fails even with the boxes on.
    EXPECT_FALSE(passes(4, f, golden::tcpWithS5()));
    f.DA = false; // the DT box
    f.UpdateTpduFlags();
    EXPECT_FALSE(passes(4, f, golden::h1DataWithS5Write()));
    EXPECT_TRUE(passes(4, f, golden::h1ConnectRequest()));
    EXPECT_FALSE(passes(4, f, golden::h1Frame(golden::PlcMac, golden::PcMac, {4, 0x20, 0, 1, 1}))); // EA
}

// With "Und" every given field must match and empty ones are ignored; with "Oder" one match is
// enough, but an empty field does not count as one. Texts match as parts of an address, in either
// letter case.
TEST(DisplayFilters, Addresses) {
    struct Case {
        const char* what;
        std::function<void(TAnzeigeFilter&)> set;
        Bytes frame;
        bool pass;
    } cases[] = {
        {"Und with nothing given", [](TAnzeigeFilter&) {}, golden::udpDatagram(), true},
        {"Oder with part of the source address",
         [](TAnzeigeFilter& f) {
             f.Verknuepfung = 1;
             f.MacSource = "0a0b";
         },
         golden::udpDatagram(), true},
        {"Oder with a symbolic name",
         [](TAnzeigeFilter& f) {
             f.Verknuepfung = 1;
             // The name is compared as plain text and not resolved to a station, so nothing
             // matches.
             f.MacSource = "PLC1";
         },
         golden::udpDatagram(), false},
        {"Und: source port and destination IP",
         [](TAnzeigeFilter& f) {
             f.SourcePort = "4000";
             // "0.20" is found at the end of 192.168.0.20.
             f.TcpIpDest = "0.20";
         },
         golden::udpDatagram(), true},
        {"Und: wrong destination port",
         [](TAnzeigeFilter& f) {
             f.SourcePort = "4000";
             f.DestPort = "9";
         },
         golden::udpDatagram(), false},
        {"Und: exchanged IP without swap", [](TAnzeigeFilter& f) { f.TcpIpSource = "192.168.0.20"; },
         golden::udpDatagram(), false},
        {"Und: exchanged IP with swap",
         [](TAnzeigeFilter& f) {
             f.TcpIpSource = "192.168.0.20";
             // Swap also tries the source text against the frame's destination, which is where
             // this address stands.
             f.Swap = true;
         },
         golden::udpDatagram(), true},
        {"Und: alternative port matches either port", [](TAnzeigeFilter& f) { f.AlterPort = "4001"; },
         golden::udpDatagram(), true},
        {"Oder: reference of an H1 frame",
         [](TAnzeigeFilter& f) {
             f.Verknuepfung = 1;
             // References are typed in decimal: 258 is 0x0102, the source reference of the connect
             // request.
             f.ScrRef = "258";
         },
         golden::h1ConnectRequest(), true},
        {"Oder: reference of a TCP frame",
         [](TAnzeigeFilter& f) {
             f.Verknuepfung = 1;
             f.ScrRef = "258";
         },
         golden::tcpWithS5(), false},
        {"Oder: destination reference swapped",
         [](TAnzeigeFilter& f) {
             f.Verknuepfung = 1;
             f.DestRef = "258";
             // 258 is the frame's source reference, so as a destination entry it matches through
             // the swap.
             f.Swap = true;
         },
         golden::h1ConnectRequest(), true},
        {"Und: five-digit port", [](TAnzeigeFilter& f) { f.DestPort = "50000"; },
         [] {
             Bytes u = golden::udpDatagram();
             // Bytes 36 and 37 hold the UDP destination port, high byte first: 0xC3 * 256 + 0x50 =
             // 50000, a value above the signed 16-bit range.
             u[36] = 0xC3;
             u[37] = 0x50;
             return u;
         }(),
         true},
    };
    for (const auto& c : cases) {
        TAnzeigeFilter f;
        c.set(f);
        EXPECT_EQ(passes(5, f, c.frame), c.pass) << c.what;
    }
}
