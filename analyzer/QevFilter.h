// The analyzer's filters by mode: marked station pairs (0), the hardware filter block for the capture
// library (1), protocol groups (3), TPDU types (4) and addresses (5).
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevAFilter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qevano {

// A station pair marked for analysis: both addresses as absolute 12-digit texts (at most 13 characters).
struct StationPairEntry {
    std::string stationA;
    std::string stationB;
};

// The hardware filter block (140 bytes, little-endian): byte count 136, direction bits, ring capacity C,
// slot size S, then the A and B station lists (count and ten 6-byte addresses each).
inline constexpr std::size_t HardwareFilterBlockSize = 140;
Bytes HardwareFilterBlock(const TAnzeigeFilter& filter, std::uint32_t capacity, std::uint32_t slotSize);
// The direction bits of the direction radio group's item.
std::uint32_t DirectionBits(int item);

struct FilterResult {
    bool pass = false;
    std::uint8_t kind = 14; // the frame's protocol kind for modes 3, 4 and 5; 14 otherwise
};

enum FilterMode : int {
    FilterMarkedPairs = 0,
    FilterHardwareBlock = 1,
    FilterProtocols = 3,
    FilterTpdus = 4,
    FilterAddresses = 5,
};

// Mode 1 passes without a slot; build its block with HardwareFilterBlock. Any unknown mode fails.
FilterResult FilterFrame(int mode, const std::vector<StationPairEntry>* pairs, const SlotView& slot,
                         const TAnzeigeFilter& filter, int tpduFormat);

} // namespace qevano
