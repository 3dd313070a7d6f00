// The decoders' field and value tables: every field reads the bytes it states and its detail row lights
// exactly those bytes; every code has the name its table gives, in the frame list and in the detail rows.
#include "GoldenFrames.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevIso.h"
#include "analyzer/QevS5.h"
#include "analyzer/QevTcpIp.h"
#include "analyzer/QevTpdu.h"

#include <gtest/gtest.h>

#include <string>

using namespace qevano;
using platform::bytes::Bytes;

namespace {

// An H1 frame whose TPDU bytes 18 to 27 are given.
Bytes tpduFrame(std::initializer_list<std::uint8_t> tpdu) {
    // The first byte of the list lands on frame byte 18, the second on 19 and so on, so ten bytes
    // fill 18 to 27. The offsets expected in the tests below count from the start of the frame,
    // not of the TPDU.
    Bytes f = golden::h1Frame(golden::PlcMac, golden::PcMac, Bytes(tpdu));
    return f;
}

// The detail rows of a frame.
DetailRows detail(const Bytes& frame, int tpduFormat = TpduFormatExtended) {
    // The slot lives only until this function returns, while the callers read the rows afterwards.
    const Bytes slot = MakeSlot(frame, 1518, {10, 0, 0, 0});
    DetailRows rows;
    ShowFrameDetail(SlotView(ByteSpan(slot)), tpduFormat, rows, 0);
    return rows;
}

// The row of that text, within the section of that label when one is given.
const DetailRow* rowWith(const DetailRows& rows, const std::string& text, const std::string& label = "") {
    // The first match wins, and an empty label accepts a row of any section. The pointer leads
    // into `rows`, so the caller has to keep the rows in a variable of its own for as long as it
    // uses the result.
    for (const auto& r : rows.rows())
        if (r.text == text && (label.empty() || r.label == label)) return &r;
    return nullptr;
}

} // namespace

// Each field is read from one of two frames and checked for its value and for its first and last
// byte. The bytes differ from each other so that a field reading the wrong offset gives a wrong
// number.
TEST(DecoderTables, TpduFieldsReadTheBytesTheyState) {
    // LI, code with credit 5, DST-REF 1234, SRC-REF 5678, then 9A BC DE F0 / with the EOT bits set.
    const Bytes plainBytes = tpduFrame({0x0B, 0xE5, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    const Frame plain(plainBytes);
    // Bytes 20 and 22 are both 0x85: the top bit is the EOT and the rest is the number 5. This
    // shows for either position that the EOT and the number are separated.
    const Bytes eotBytes = tpduFrame({0x0B, 0xF0, 0x85, 0x34, 0x85, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    const Frame eot(eotBytes);
    struct Case {
        const char* name;
        Field field;
        // A reference, so both frames must outlive the array of cases.
        const Frame& frame;
        std::uint32_t value, first, last;
    };
    using namespace tpdu;
    // Some fields are parts of one byte. Byte 19 is 0xE5: the code keeps its place as 0xE0, the
    // credit is 5. Byte 24 is 0x9A: the class is shifted down to 9, the options give 2 because bit
    // 3 of the low nibble A is left out, and the reason takes the whole byte. The extended NR
    // reads 85 78 9A BC and drops the top bit, which leaves 0x05789ABC.
    const Case cases[] = {
        {"LI", Li, plain, 0x0B, 18, 18},
        {"code", Code, plain, 0xE0, 19, 19},
        {"credit", Credit, plain, 5, 19, 19},
        {"DST-REF", DstRef, plain, 0x1234, 20, 21},
        {"SRC-REF", SrcRef, plain, 0x5678, 22, 23},
        {"class", Class, plain, 9, 24, 24},
        {"options", Options, plain, 2, 24, 24},
        {"reason", Reason, plain, 0x9A, 24, 24},
        {"EOT of class 0/1, clear", EotClass01, plain, 0, 20, 20},
        {"EOT of class 0/1, set", EotClass01, eot, 1, 20, 20},
        {"NR of class 0/1 without EOT", NrClass01, eot, 5, 20, 20},
        {"EOT, clear", Eot, plain, 0, 22, 22},
        {"EOT, set", Eot, eot, 1, 22, 22},
        {"NR normal without EOT", NrNormal, eot, 5, 22, 22},
        {"NR extended without EOT", NrExtended, eot, 0x05789ABC, 22, 25},
        {"YR-TU-NR normal keeps the top bit", YrTuNrNormal, eot, 0x85, 22, 22},
        {"YR-TU-NR extended", YrTuNrExtended, plain, 0x56789ABC, 22, 25},
        {"CDT extended", CreditExtended, plain, 0xDEF0, 26, 27},
        {"reject cause", RejectCause, plain, 0x56, 22, 22},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.read(c.frame), c.value) << c.name;
        // Both ends are inclusive, so a field within one byte has the same first and last.
        EXPECT_EQ(c.field.first(), c.first) << c.name;
        EXPECT_EQ(c.field.last(), c.last) << c.name;
    }
}

// Every code nibble: the list's type and the detail window's type row come from the one table.
TEST(DecoderTables, TpduTypesNameTheListLineAndTheTypeRow) {
    // The index is the high nibble of the code byte; nullptr marks a nibble that has no type.
    const char* names[16] = {nullptr, "ED",    "EA",    nullptr, "DG", "RJ", "AK", "ER",
                             "DR",    nullptr, nullptr, nullptr, "DC", "CC", "CR", "DT"};
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        // The low nibble is filled on purpose, since it must not disturb the lookup: nibble 14
        // gives 0xE3, which still has to be found as CR.
        const std::uint8_t code = static_cast<std::uint8_t>(nibble << 4 | 0x03);
        const Bytes frame = tpduFrame({0x07, code, 0, 1, 0, 2, 0, 0, 0, 0});
        const TpduType* type = FindTpduType(code);
        // An ASSERT, because the lines below rely on it: once both sides agree, a type that was
        // found also has a name here, and no std::string is built from a null pointer.
        ASSERT_EQ(type != nullptr, names[nibble] != nullptr) << nibble;
        EXPECT_EQ(TpduSummary(Frame(frame), TpduFormatExtended).type, names[nibble] ? names[nibble] : "UNDEF")
            << nibble;
        // A code without a type shows as UNDEF in the list and has no table text to look for in
        // the detail rows.
        if (!type) continue;
        EXPECT_EQ(type->name, std::string(names[nibble]));
        const DetailRows rows = detail(frame);
        const DetailRow* typeRow = rowWith(rows, type->detail);
        ASSERT_NE(typeRow, nullptr) << type->detail;
        // Only the code byte may be lit, not the length before it or the references behind it.
        EXPECT_EQ(typeRow->first, 19u);
        EXPECT_EQ(typeRow->last, 19u);
    }
}

// Each TCP and UDP field: its text by number, and the detail row with its title lighting its bytes.
TEST(DecoderTables, TransportFieldsShowTheirBytes) {
    const Bytes tcp = golden::tcpWithS5(), udp = golden::udpDatagram();
    // 14 bytes of Ethernet II header and 20 of IPv4 make 34. Both golden frames, TCP and UDP, are
    // read with this offset.
    constexpr std::size_t T = 34; // behind the Ethernet II and a 20-byte IPv4 header
    struct Case {
        const Bytes& frame;
        std::span<const TransportField> fields;
        int number;
        std::string text;
    };
    // Numbers 1, 2 and 8 occur with both protocols, so a number means something only together with
    // its field list. The hex texts are padded with blanks to four digits, as in "   0 hex".
    const Case cases[] = {
        {tcp, TcpFields, 1, "1025"},     {tcp, TcpFields, 2, "2000"},     {tcp, TcpFields, 3, "4096"},
        {tcp, TcpFields, 4, "8192"},     {tcp, TcpFields, 5, "20"},       {tcp, TcpFields, 6, "PSH/ACK/"},
        {tcp, TcpFields, 7, "8192"},     {tcp, TcpFields, 8, "abcd hex"}, {tcp, TcpFields, 9, "0"},
        {udp, UdpFields, 1, "4000"},     {udp, UdpFields, 2, "4001"},     {udp, UdpFields, 10, "18"},
        {udp, UdpFields, 8, "   0 hex"},
    };
    for (const auto& c : cases) {
        // The list is recognised by the address of its first element, so a case must pass the
        // table itself and not a copy.
        const bool isTcp = c.fields.data() == TcpFields;
        const Frame f(c.frame);
        EXPECT_EQ(isTcp ? TcpFieldText(f, T, c.number) : UdpFieldText(f, T, c.number), c.text) << c.number;
        const TransportField* d = nullptr;
        for (const auto& x : c.fields)
            if (x.number == c.number) d = &x;
        ASSERT_NE(d, nullptr);
        const DetailRows rows = detail(c.frame);
        // The row must read title, value and tail without a gap. The label keeps the search in the
        // section of the right protocol.
        const DetailRow* row = rowWith(rows, d->title + c.text + d->tail, isTcp ? "TCP" : "UDP");
        ASSERT_NE(row, nullptr) << d->title << c.text;
        // Field offsets count from the transport header, rows from the start of the frame. A
        // two-byte field at offset 0 lights 34 to 35.
        EXPECT_EQ(row->first, T + d->field.offset) << d->title;
        EXPECT_EQ(row->last, T + d->field.offset + d->field.length - 1) << d->title;
    }
    // A number that the protocol lacks gives an empty text.
    EXPECT_EQ(TcpFieldText(Frame(tcp), T, 10), "") << "TCP has no field 10";
    EXPECT_EQ(UdpFieldText(Frame(udp), T, 3), "") << "UDP has no field 3";
}

TEST(DecoderTables, CodesHaveTheNamesOfTheirTables) {
    struct Case {
        const char* table;
        std::span<const NamedValue> values;
        std::uint32_t value;
        const char* name;
    };
    // A nullptr name means that the value must not be found. Such values lie right beside the
    // known ones, as 18 and 25 around the S5 codes 19 to 24, or 0 and 5 around the ARP operations
    // 1 to 4. Several values may share a name, as 19 and 21 do.
    const Case cases[] = {
        {"S5", S5OpCodes, 3, "Write"},
        {"S5", S5OpCodes, 4, "Write Quittung"},
        {"S5", S5OpCodes, 5, "Read"},
        {"S5", S5OpCodes, 6, "Read Quittung"},
        {"S5", S5OpCodes, 19, "IPK Fetch"},
        {"S5", S5OpCodes, 21, "IPK Fetch"},
        {"S5", S5OpCodes, 22, "IPK Fetch Quittung"},
        {"S5", S5OpCodes, 24, "IPK Fetch Quittung"},
        {"S5", S5OpCodes, 7, nullptr},
        {"S5", S5OpCodes, 18, nullptr},
        {"S5", S5OpCodes, 25, nullptr},
        {"ARP", ArpOperations, 1, "ARP Request"},
        {"ARP", ArpOperations, 2, "ARP Reply"},
        {"ARP", ArpOperations, 3, "RARP Request"},
        {"ARP", ArpOperations, 4, "RARP Reply"},
        {"ARP", ArpOperations, 0, nullptr},
        {"ARP", ArpOperations, 5, nullptr},
        {"IP option", IpOptionTitles, 7, "IP-Option : Record-Routing"},
        {"IP option", IpOptionTitles, 68, "IP-Option : Timestamp"},
        {"IP option", IpOptionTitles, 131, "IP-Option : Loose Source-Routing"},
        {"IP option", IpOptionTitles, 137, "IP-Option : Strike Source-Routing"},
        {"IP option", IpOptionTitles, 1, nullptr},
        {"IP protocol", IpProtocolNames, 3, "(TCP)"},
        {"IP protocol", IpProtocolNames, 8, "(UDP)"},
        {"IP protocol", IpProtocolNames, 12, "(ICMP)"},
        {"IP protocol", IpProtocolNames, 13, "(IGMP)"},
        {"IP protocol", IpProtocolNames, 5, nullptr},
    };
    for (const auto& c : cases) {
        const char* name = NameOf(c.values, c.value);
        EXPECT_EQ(name ? std::string(name) : "<none>", c.name ? std::string(c.name) : "<none>")
            << c.table << " " << c.value;
    }
    // For the same unknown code NameOf gives null, but this function gives an empty text that can
    // be shown directly.
    EXPECT_STREQ(S5OpCodeName(7), "");
}
