/*
 * Decides by mode whether a frame passes, and packs the station filter into the byte block for the
 * capture library. FilterFrame classifies the frame once for the protocol, TPDU and address modes
 * and hands the kind to the matching helper, which interprets the frame by it. The address mode
 * compares texts, not bytes: the frame's addresses are first formatted, and what the user entered
 * must agree with that form. Nothing is kept between calls, but the symbolic display setting
 * behind Symbols() changes the IP texts that are compared.
 */
#include "analyzer/QevFilter.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevTpdu.h"
#include "analyzer/ToolAdr.h"
#include "platform/fs/fs.h"

#include <cctype>

namespace qevano {

namespace bytes = platform::bytes;

// Bit 3 is set in every result; A -> B adds bit 0 and A <- B adds bit 1, so both directions give 8
// + 1 + 2 = 11. An unknown item gets neither direction.
std::uint32_t DirectionBits(int item) {
    switch (item) {
    case 0:
        return 9; // A -> B
    case 1:
        return 11; // A <-> B
    case 2:
        return 10; // A <- B
    default:
        return 8;
    }
}

Bytes HardwareFilterBlock(const TAnzeigeFilter& filter, std::uint32_t capacity, std::uint32_t slotSize) {
    // The block starts zeroed, so address slots that are not filled stay zero. The first field
    // counts the bytes behind itself, hence the minus 4.
    bytes::Writer w(Bytes(HardwareFilterBlockSize, 0));
    w.putLe32(0, HardwareFilterBlockSize - 4);
    w.putLe32(4, DirectionBits(filter.Richtung));
    w.putLe32(8, capacity);
    w.putLe32(12, slotSize);
    // With the pair filter off both sides accept any station, whatever the grid holds.
    const bool allBoth = !filter.PairFilterAktiv || (filter.JedeStationA && filter.JedeStationB);
    for (int side = 0; side < 2; ++side) {
        // Each list takes 2 count bytes and 10 * 6 address bytes, so the B list starts at 16 + 62
        // = 78 and ends at 140, the block size.
        const std::size_t countAt = side == 0 ? 16 : 78;
        const bool any = allBoth || (side == 0 ? filter.JedeStationA : filter.JedeStationB);
        if (any) {
            w.putLe16(countAt, 1); // one all-zero address: any station
            continue;
        }
        std::uint16_t count = 0;
        // Grid row 0 is not read, and the list has room for ten addresses, so rows beyond 10 are
        // ignored.
        for (std::size_t r = 1; r <= 10 && r < filter.FilterPairGrid.size(); ++r) {
            const std::string& text = filter.FilterPairGrid[r][side];
            std::uint8_t mac[6];
            if (CheckMacAddress(text) != 0 || ParseMacAddress(text, mac, 6) != 0)
                continue; // skipped silently
            // The slot follows count, not the row, so skipped rows leave no gap: if only rows 1
            // and 3 of side A are valid, they land at offsets 18 and 24. A side without a valid
            // row ends with count 0, unlike the count 1 of "any station".
            for (int k = 0; k < 6; ++k)
                w.putU8(countAt + 2 + 6u * count + k, mac[k]);
            ++count;
        }
        w.putLe16(countAt, count);
    }
    return w.take();
}

namespace {

struct FrameAddresses {
    std::string macDest, macSource;
    std::string dstRef = "noRef", srcRef = "noRef";
    std::string ipSource = "NoAdr", ipDest = "NoAdr";
    std::string sourcePort = "NoPort", destPort = "NoPort";
};

// The decimal port that follows "SP=" ("DP=") in a port summary, blanks removed.
std::string portAfter(const std::string& summary, const char* marker) {
    auto at = summary.find(marker);
    if (at == std::string::npos) return "NoPort";
    // The callers pass the marker without its "=", so 3 steps over the two letters and the sign:
    // "SP= 102" gives "102". A marker with no digits behind it gives an empty text, not "NoPort".
    std::size_t i = at + 3;
    while (i < summary.size() && summary[i] == ' ')
        ++i;
    std::size_t j = i;
    while (j < summary.size() && std::isdigit(static_cast<unsigned char>(summary[j])))
        ++j;
    return summary.substr(i, j - i);
}

// Values the kind does not carry keep their placeholder texts ("noRef", "NoAdr", "NoPort"), which
// are then compared like real ones.
FrameAddresses frameAddresses(const Frame& f, std::uint8_t kind) {
    FrameAddresses a;
    a.macDest = FormatHexBytes(f.bytes(), 6, 0);
    a.macSource = FormatHexBytes(f.bytes(), 6, 6);
    if (kind == KindIsoTp) {
        a.dstRef = std::to_string(f.be16(20));
        a.srcRef = std::to_string(f.be16(22));
    }
    // Offsets count from the frame's start. An IP header at 14 has its addresses at +12 and +16
    // (26 and 30), an ARP packet at +14 and +24 (28 and 38); the SNAP kinds lie 8 bytes further
    // on. A src of 0 means the kind has no IP addresses.
    std::size_t src = 0, dst = 0;
    switch (kind) {
    case KindTcp:
    case KindUdp:
    case KindIcmp:
    case KindIgmp:
        src = 26;
        dst = 30;
        break;
    case KindArp:
    case KindRarp:
        src = 28;
        dst = 38;
        break;
    case KindSnapTcp:
    case KindSnapUdp:
        src = 34;
        dst = 38;
        break;
    case KindSnapArp:
    case KindSnapRarp:
        src = 36;
        dst = 46;
        break;
    default:
        break;
    }
    if (src != 0) {
        a.ipSource = FormatIpAddress(f.bytes(), src);
        a.ipDest = FormatIpAddress(f.bytes(), dst);
        // With symbolic display on, the symbol replaces the address, so the filter's IP fields are
        // then compared with symbols.
        if (Symbols().SymbolicDisplay()) {
            a.ipSource = IpAddressToSymbol(a.ipSource);
            a.ipDest = IpAddressToSymbol(a.ipDest);
        }
    }
    if (kind == KindTcp || kind == KindUdp || kind == KindSnapTcp || kind == KindSnapUdp) {
        const std::string summary = PortSummary(f, kind == KindSnapTcp || kind == KindSnapUdp, kind);
        a.sourcePort = portAfter(summary, "SP");
        a.destPort = portAfter(summary, "DP");
    }
    return a;
}

// A MAC or IP field matches when its text, upper-cased, occurs in the frame's text; an empty field never.
bool occurs(const std::string& field, const std::string& frameText) {
    // Only the field is upper-cased, the frame text is taken as it is. A part of an address is
    // enough to match.
    return !field.empty() && frameText.find(platform::fs::toUpperAscii(field)) != std::string::npos;
}
// References and ports must agree whole and in case: "10" does not match "102".
bool equalsText(const std::string& field, const std::string& frameText) {
    return field == frameText;
}

bool addressFilter(const TAnzeigeFilter& flt, const FrameAddresses& a) {
    const bool swap = flt.Swap;
    // Here one matching field is enough; otherwise every filled field must match. Empty MAC and IP
    // fields cannot match in this branch, while in the other one a filter with all fields empty
    // passes every frame.
    if (flt.Verknuepfung == 1) {
        if (occurs(flt.MacSource, a.macSource) || occurs(flt.MacDest, a.macDest) ||
            equalsText(flt.ScrRef, a.srcRef) || equalsText(flt.DestRef, a.dstRef) ||
            occurs(flt.TcpIpSource, a.ipSource) || occurs(flt.TcpIpDest, a.ipDest) ||
            equalsText(flt.SourcePort, a.sourcePort) || equalsText(flt.DestPort, a.destPort) ||
            equalsText(flt.AlterPort, a.sourcePort) || equalsText(flt.AlterPort, a.destPort))
            return true;
        // The alternative port is not repeated, as it was already compared with both ports above.
        return swap && (occurs(flt.MacSource, a.macDest) || occurs(flt.MacDest, a.macSource) ||
                        equalsText(flt.ScrRef, a.dstRef) || equalsText(flt.DestRef, a.srcRef) ||
                        occurs(flt.TcpIpSource, a.ipDest) || occurs(flt.TcpIpDest, a.ipSource) ||
                        equalsText(flt.SourcePort, a.destPort) || equalsText(flt.DestPort, a.sourcePort));
    }
    // An empty field sets no condition.
    const auto fits = [](const std::string& field, bool match) { return field.empty() || match; };
    // The alternative port lets a frame through when it is either of the frame's ports.
    const bool alter =
        fits(flt.AlterPort, equalsText(flt.AlterPort, a.sourcePort) || equalsText(flt.AlterPort, a.destPort));
    // These conditions hold for both attempts below; only the MAC and IP fields are exchanged in
    // the second one.
    const bool common = fits(flt.ScrRef, equalsText(flt.ScrRef, a.srcRef)) &&
                        fits(flt.DestRef, equalsText(flt.DestRef, a.dstRef)) &&
                        fits(flt.SourcePort, equalsText(flt.SourcePort, a.sourcePort)) &&
                        fits(flt.DestPort, equalsText(flt.DestPort, a.destPort)) && alter;
    const bool direct = fits(flt.MacSource, occurs(flt.MacSource, a.macSource)) &&
                        fits(flt.MacDest, occurs(flt.MacDest, a.macDest)) &&
                        fits(flt.TcpIpSource, occurs(flt.TcpIpSource, a.ipSource)) &&
                        fits(flt.TcpIpDest, occurs(flt.TcpIpDest, a.ipDest));
    if (common && direct) return true;
    // All four addresses change sides together, so a frame that fits partly directly and partly
    // exchanged does not pass.
    const bool exchanged = fits(flt.MacSource, occurs(flt.MacSource, a.macDest)) &&
                           fits(flt.MacDest, occurs(flt.MacDest, a.macSource)) &&
                           fits(flt.TcpIpSource, occurs(flt.TcpIpSource, a.ipDest)) &&
                           fits(flt.TcpIpDest, occurs(flt.TcpIpDest, a.ipSource));
    return swap && common && exchanged;
}

bool protocolFilter(const TAnzeigeFilter& flt, std::uint8_t kind) {
    // An empty list of chosen protocols stops every frame, whatever the flags say.
    if (flt.ProtBoxDest.empty()) return false;
    const std::uint16_t g = flt.ProtocolFlags;
    switch (kind) {
    case KindIsoTp:
        return g & 0x01;
    case KindTcp:
    case KindUdp:
    case KindArp:
    case KindRarp:
        return g & 0x02;
    case KindSnapTcp:
    case KindSnapUdp:
    case KindSnapArp:
    case KindSnapRarp:
        return g & 0x04;
    case KindIcmp:
        // ICMP passes when either the 0x02 or the 0x04 group is chosen, since this kind is used
        // for both.
        return g & 0x06;
    case KindNetware:
        return g & 0x10;
    case KindNetbios:
        return g & 0x08;
    case KindUndef:
        return g & 0x8000;
    default:
        return false; // NETBEUI and IP-IGMP belong to no group
    }
}

bool tpduFilter(const TAnzeigeFilter& flt, const Frame& f, int tpduFormat) {
    static const struct {
        const char* type;
        std::uint16_t bit;
    } types[] = {{"CR", 0x001}, {"DR", 0x002}, {"CC", 0x004}, {"DC", 0x008}, {"AK", 0x010},
                 {"DT", 0x020}, {"ED", 0x040}, {"RJ", 0x080}, {"ER", 0x100}, {"DG", 0x200}};
    // The type is compared as the summary's text; one that is not in the list fails. TpduFlags
    // 0x030, for example, lets AK and DT through.
    const std::string type = TpduSummary(f, tpduFormat).type;
    for (const auto& t : types)
        if (type == t.type) return (flt.TpduFlags & t.bit) != 0;
    return false;
}

} // namespace

FilterResult FilterFrame(int mode, const std::vector<StationPairEntry>* pairs, const SlotView& slot,
                         const TAnzeigeFilter& filter, int tpduFormat) {
    const Frame f = slot.frame();
    switch (mode) {
    case FilterMarkedPairs: {
        // With no pair marked there is nothing to restrict, so every frame passes.
        if (!pairs || pairs->empty()) return {true, KindUndef};
        const std::string d = FormatHexBytes(f.bytes(), 6, 0), r = FormatHexBytes(f.bytes(), 6, 6);
        // Each station may be the frame's destination or source, so a marked pair covers both
        // directions. The texts must be equal, so entries need the form FormatHexBytes gives.
        for (const auto& e : *pairs)
            if ((e.stationA == d || e.stationA == r) && (e.stationB == d || e.stationB == r))
                return {true, KindUndef};
        return {false, KindUndef};
    }
    case FilterHardwareBlock:
        return {true, KindUndef};
    case FilterProtocols: {
        const std::uint8_t kind = FrameProtocolKind(f);
        return {protocolFilter(filter, kind), kind};
    }
    case FilterTpdus: {
        const std::uint8_t kind = FrameProtocolKind(f);
        // The kind is tested first, so only ISO transport frames are read as TPDUs. The kind is
        // returned for rejected frames too.
        return {kind == KindIsoTp && tpduFilter(filter, f, tpduFormat), kind};
    }
    case FilterAddresses: {
        const std::uint8_t kind = FrameProtocolKind(f);
        return {addressFilter(filter, frameAddresses(f, kind)), kind};
    }
    default:
        return {false, KindUndef};
    }
}

} // namespace qevano
