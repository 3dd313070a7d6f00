/*
 * Sorts frames into protocol kinds and turns them into lines of the frame list, colours and detail
 * rows. The kind is found first and steers the rest: the type and parameter cells, the place of
 * the IP addresses and the choice of the detail decoder. The number cell leads from a line back to
 * its slot in the ring, so its one-based decimal form has to stay in step with the methods that
 * read it.
 */
#include "analyzer/QevAnalyse.h"

#include "analyzer/QevDetail.h"
#include "analyzer/QevIso.h"
#include "analyzer/QevTcpIp.h"
#include "analyzer/QevText.h"
#include "analyzer/QevTpdu.h"
#include "analyzer/ToolAdr.h"

#include <algorithm>
#include <charconv>

namespace qevano {

namespace {
// Both bytes must be present: past the end `is` gives false, so a short frame fails the test where
// `u8` would have supplied zeros.
bool word(const Frame& f, std::size_t k, std::uint8_t hi, std::uint8_t lo) {
    return f.is(k, hi) && f.is(k + 1, lo);
}
} // namespace

// The first match wins, so the order of the tests is part of the result. An IPv4 header holds its
// protocol number at offset 9, which is byte 14 + 9 = 23 in an Ethernet II frame and 22 + 9 = 31
// behind a SNAP header. A protocol number not listed does not end the search; the frame goes on to
// the later tests.
std::uint8_t FrameProtocolKind(const Frame& f) {
    if (f.is(14, 0xFE) && f.is(15, 0xFE) && f.is(16, 0x03)) return KindIsoTp;
    if (word(f, 12, 0x08, 0x00)) {
        if (f.is(23, 6)) return KindTcp;
        if (f.is(23, 17)) return KindUdp;
        if (f.is(23, 1)) return KindIcmp;
        if (f.is(23, 2)) return KindIgmp;
    }
    if (word(f, 20, 0x08, 0x00)) {
        if (f.is(31, 1)) return KindIcmp;
        if (f.is(31, 2)) return KindIgmp;
    }
    if (word(f, 14, 0xF0, 0xF1) || word(f, 14, 0xF0, 0xF0)) return KindNetbios;
    if (word(f, 12, 0x08, 0x06)) return KindArp;
    if (word(f, 12, 0x80, 0x35)) return KindRarp;
    const bool snap = word(f, 14, 0xAA, 0xAA) && f.is(16, 0x03);
    if (snap && word(f, 20, 0x08, 0x00)) {
        if (f.is(31, 6)) return KindSnapTcp;
        if (f.is(31, 17)) return KindSnapUdp;
    }
    if (snap && word(f, 20, 0x08, 0x06)) return KindSnapArp;
    if (snap && word(f, 20, 0x80, 0x35)) return KindSnapRarp;
    // Has to follow the SNAP tests, because AA AA alone would claim their frames too. A SNAP frame
    // with IPv4 protocol 50 matches none of those and ends here as KindNetware.
    if (word(f, 14, 0xFF, 0xFF) || word(f, 14, 0xAA, 0xAA) || word(f, 14, 0xE0, 0xE0)) return KindNetware;
    return KindUndef;
}

const char* ProtocolKindName(std::uint8_t kind) {
    // Indexed by the kind, so the order must follow the values of ProtocolKind.
    static const char* const names[15] = {"ISO TP", "NETWARE", "NETBEUI", "TCP",     "UDP",
                                          "ARP",    "RARP",    "TPTCP",   "TPUDP",   "TPARP",
                                          "TPRARP", "NETBIOS", "IP-ICMP", "IP-IGMP", "UNDEF"};
    return kind < 15 ? names[kind] : "UNDEF";
}

std::string TcpFlagText(std::uint8_t flags) {
    static const char* const names[6] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG"};
    std::string out;
    // Goes from the lowest bit up: 0x12 has bits 1 and 4 set and gives "SYN/ACK/".
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1u << bit)) out += std::string(names[bit]) + "/";
    return out;
}

std::string PortSummaryText(const Frame& f, std::size_t t, std::uint8_t kind) {
    if (!f.has(t, 4)) return {};
    const unsigned sp = f.be16(t), dp = f.be16(t + 2);
    // The flag byte lies at offset 13 of the TCP header; a frame cut off before it still shows its
    // ports, with no flags. The temporary string lives until the whole return expression is done,
    // so its c_str() is valid during the call.
    if (kind == KindTcp || kind == KindSnapTcp)
        return Fmt("SP= %u DP= %u  %s", sp, dp, f.has(t + 13) ? TcpFlagText(f.u8(t + 13)).c_str() : "");
    if (kind == KindUdp || kind == KindSnapUdp) return Fmt("SP= %u DP= %u", sp, dp);
    return {};
}

std::string PortSummary(const Frame& f, bool snap, std::uint8_t kind) {
    const std::size_t ip = snap ? 22 : 14;
    if (!f.has(ip)) return {};
    // The low four bits count the header in 4-byte words: 0x45 at byte 14 gives 5 x 4 = 20 and
    // puts the ports at byte 34, while 0x46, with one word of options, puts them at 38.
    return PortSummaryText(f, ip + (f.u8(ip) & 0x0F) * 4u, kind);
}

std::optional<FrameLine> MakeFrameLine(const SlotView& slot, std::uint32_t frameIndex,
                                       const FrameListSettings& s) {
    FrameLine line;
    auto& c = line.cells;
    const Frame f = slot.frame();
    // Widened before the addition, so the highest 32-bit index does not wrap to 0.
    c[0] = std::to_string(std::uint64_t(frameIndex) + 1);
    auto time = DisplayTime(slot.time(), s.utcOffsetMinutes);
    if (!time) return std::nullopt;
    c[3] = *time;
    c[4] = std::to_string(slot.length());
    const std::uint8_t kind = FrameProtocolKind(f);
    switch (kind) {
    case KindIsoTp: {
        auto summary = TpduSummary(f, s.tpduFormat);
        c[5] = "ISO TP " + summary.type;
        c[6] = summary.parameters;
        break;
    }
    case KindTcp:
    case KindUdp:
        c[5] = ProtocolKindName(kind);
        c[6] = PortSummary(f, false, kind);
        break;
    case KindSnapTcp:
    case KindSnapUdp:
        c[5] = ProtocolKindName(kind);
        c[6] = PortSummary(f, true, kind);
        break;
    default:
        c[5] = ProtocolKindName(kind);
        break;
    }
    const bool symbolic = Symbols().SymbolicDisplay();
    // IP address offsets (source / destination) of the kinds that carry them.
    std::size_t ipA = 0, ipB = 0;
    // In an IPv4 header the addresses lie at offsets 12 and 16, in an ARP packet for Ethernet and
    // IPv4 at 14 and 24. Added to a start at byte 14 this gives 26 and 30, or 28 and 38; SNAP
    // moves each by 8. Other kinds keep 0, which sends them to the MAC addresses below even when
    // IP display is chosen.
    switch (kind) {
    case KindTcp:
    case KindUdp:
    case KindIcmp:
    case KindIgmp:
        ipA = 26;
        ipB = 30;
        break;
    case KindArp:
    case KindRarp:
        ipA = 28;
        ipB = 38;
        break;
    case KindSnapTcp:
    case KindSnapUdp:
        ipA = 34;
        ipB = 38;
        break;
    case KindSnapArp:
    case KindSnapRarp:
        ipA = 36;
        ipB = 46;
        break;
    default:
        break;
    }
    if (ipA != 0 && s.addressDisplay == 1) {
        c[1] = FormatIpAddress(f.bytes(), ipA);
        c[2] = FormatIpAddress(f.bytes(), ipB);
        if (symbolic) c[1] = IpAddressToSymbol(c[1]), c[2] = IpAddressToSymbol(c[2]);
    } else {
        // The sender under "Source", as in the IP display and in the detail window's MAC block.
        c[1] = FormatHexBytes(f.bytes(), 6, 6);
        c[2] = FormatHexBytes(f.bytes(), 6, 0);
        if (symbolic) c[1] = MacAddressToSymbol(c[1]), c[2] = MacAddressToSymbol(c[2]);
    }
    return line;
}

void ShowFrameDetail(const SlotView& slot, int tpduFormat, DetailRows& rows, int utcOffsetMinutes) {
    const std::uint8_t kind = FrameProtocolKind(slot);
    // The range test below relies on the kinds 3 to 8 being adjacent, and so takes in KindArp and
    // KindRarp as well.
    if (kind == KindIsoTp)
        ShowIsoFrame(slot, tpduFormat, rows, utcOffsetMinutes);
    else if ((kind >= KindTcp && kind <= KindSnapUdp) || kind == KindIcmp || kind == KindIgmp)
        ShowIpFrame(slot, kind, rows, utcOffsetMinutes);
    else
        ShowMacHeader(slot, rows, utcOffsetMinutes);
    // A decoder may already have picked a row; a negative value means none, and the first row is
    // taken.
    if (rows.selected < 0 && rows.size() > 0) rows.selected = 0;
}

// Compares the whole text, so the entries must match what MakeFrameLine puts into the type cell,
// including the "ISO TP " prefix. Text found in no list, such as "UNDEF", gives white.
std::uint32_t TypeTextColour(const std::string& t) {
    static const char* const green[] = {"ISO TP DG", "ISO TP CR", "ISO TP CC", "ISO TP DR", "ISO TP DC",
                                        "ISO TP AK", "ISO TP EA", "ISO TP RJ", "ISO TP ER", "TCP",
                                        "UDP",       "ARP",       "RARP",      "TPTCP",     "TPUDP",
                                        "TPARP",     "TPRARP"};
    static const char* const aqua[] = {"NETBIOS", "NETBEUI", "NETWARE", "IP-ICMP", "IP-IGMP"};
    for (const char* g : green)
        if (t == g) return 0x00FF80;
    if (t == "ISO TP DT" || t == "ISO TP ED") return 0xFF00FF;
    for (const char* a : aqua)
        if (t == a) return 0x00FFFF;
    return 0xFFFFFF;
}

bool FrameList::AddFrameLine(const SlotView& slot, std::size_t listIndex, std::uint32_t frameIndex,
                             const FrameListSettings& s) {
    auto line = MakeFrameLine(slot, frameIndex, s);
    if (!line) return false;
    if (listIndex == lines_.size()) {
        lines_.push_back(std::move(*line));
        return true;
    }
    lines_.resize(listIndex + 1);
    lines_[listIndex] = std::move(*line);
    return true;
}

std::optional<std::uint32_t> FrameList::FrameIndexOfLine(std::size_t line) const {
    if (line >= lines_.size()) return std::nullopt;
    const std::string& cell = lines_[line].cells[0];
    std::uint32_t number = 0;
    auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
    // An empty cell fails to parse, and 0 is refused because subtracting 1 would wrap.
    if (ec != std::errc() || number == 0) return std::nullopt;
    return number - 1;
}

// Copies the number cells into a column on every call, so the cost grows with the list. Searching
// by halving needs these numbers in sorted order, which rests on the order in which the lines were
// added.
int FrameList::FindFrameNumber(long number) const {
    std::vector<std::string> column;
    column.reserve(lines_.size());
    for (const auto& l : lines_)
        column.push_back(l.cells[0]);
    return FindGridRow(column, static_cast<int>(column.size()), number);
}

} // namespace qevano
