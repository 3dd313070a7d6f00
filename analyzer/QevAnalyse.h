// Frame classification and the frame list: `FrameProtocolKind` sorts every frame into one of 15 protocol
// kinds by a fixed sequence of byte tests, and the frame list holds one line per frame that the analysis
// lets through (number, two addresses, time, length, type text, parameter text).
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevDetail.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qevano {

enum ProtocolKind : std::uint8_t {
    KindIsoTp = 0,
    KindNetware = 1,
    KindNetbeui = 2, // defined, never returned by the classification
    KindTcp = 3,
    KindUdp = 4,
    KindArp = 5,
    KindRarp = 6,
    KindSnapTcp = 7,
    KindSnapUdp = 8,
    KindSnapArp = 9,
    KindSnapRarp = 10,
    KindNetbios = 11,
    KindIcmp = 12,
    KindIgmp = 13,
    KindUndef = 14,
};

std::uint8_t FrameProtocolKind(const Frame& frame);
inline std::uint8_t FrameProtocolKind(const SlotView& slot) {
    return FrameProtocolKind(slot.frame());
}
// "ISO TP", "NETWARE", ... "UNDEF" for kinds 0 to 14; "UNDEF" for any other number.
const char* ProtocolKindName(std::uint8_t kind);

// "FIN/SYN/..." for the set bits 0 to 5 of a TCP flag byte, each followed by "/".
std::string TcpFlagText(std::uint8_t flags);
// The ports of a TCP or UDP header at `offset`: kinds 3 and 7 "SP= %d DP= %d  %s" with the flags,
// kinds 4 and 8 "SP= %d DP= %d"; empty for other kinds.
std::string PortSummaryText(const Frame& frame, std::size_t offset, std::uint8_t kind);
// Finds the IPv4 header at byte 14 (Ethernet II) or 22 (SNAP), skips its IHL x 4 bytes and formats the
// TCP or UDP header there.
std::string PortSummary(const Frame& frame, bool snap, std::uint8_t kind);

// The frame list's display settings, taken from the parameter dialog at every analysis.
struct FrameListSettings {
    int addressDisplay = 0; // 0 Ethernet addresses, 1 IP addresses
    int tpduFormat = 2;
    int utcOffsetMinutes = 0; // the local zone's offset; time stamps are UTC
};

// One line of the frame list.
struct FrameLine {
    std::array<std::string, 7> cells; // number, source, destination, time, length, type, parameters
};

// Builds the line of a slot; nullopt when its time stamp is no valid time of day.
std::optional<FrameLine> MakeFrameLine(const SlotView& slot, std::uint32_t frameIndex,
                                       const FrameListSettings& s);

// The detail action of the frame list: kind 0 goes to the ISO decoder, kinds 3 to 8, 12 and 13 to the
// TCP/IP decoder, every other kind (SNAP ARP and RARP among them) shows the MAC header block alone.
void ShowFrameDetail(const SlotView& slot, int tpduFormat, DetailRows& rows, int utcOffsetMinutes);

// The colour of a type cell as 0xRRGGBB.
std::uint32_t TypeTextColour(const std::string& typeText);

// The frame list: the lines of the last analysis; an empty list shows one empty line.
class FrameList {
public:
    // Writes line `listIndex` (the lines so far) for the slot at ring position frameIndex. False when
    // the stamp is no valid time of day: the line is not written and the analysis stops.
    bool AddFrameLine(const SlotView& slot, std::size_t listIndex, std::uint32_t frameIndex,
                      const FrameListSettings& s);
    void ClearList() { lines_.clear(); }
    // Room for the lines of an analysis, made once before it starts.
    void Reserve(std::size_t lines) { lines_.reserve(lines); }
    const std::vector<FrameLine>& lines() const { return lines_; }
    // Grid rows: the header row plus the lines, at least one (empty) line.
    int RowCount() const { return static_cast<int>(std::max<std::size_t>(lines_.size(), 1) + 1); }
    // The ring position of the line's frame (from its number cell), nullopt for an empty list.
    std::optional<std::uint32_t> FrameIndexOfLine(std::size_t line) const;
    // The line whose frame number is `number` (search by halving), or -1.
    int FindFrameNumber(long number) const;
    int selected = 0; // the current line

private:
    std::vector<FrameLine> lines_;
};

} // namespace qevano
