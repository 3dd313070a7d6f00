// Item addresses as clients write them (DB10DW4, MW100KF, E0.0, T5, DB5S10.20): an optional data block
// prefix, an operand area with its size, an offset and an optional format suffix, parsed against the
// table of 53 patterns into the fields of an item.
#pragma once

#include <cstdint>
#include <string_view>

namespace dataserver {

// The S5 areas (ORG identifiers of the fetch/write header).
enum S5Area : std::uint8_t {
    AreaNone = 0,
    AreaDB = 1,
    AreaFlags = 2,
    AreaInputs = 3,
    AreaOutputs = 4,
    AreaPeriphery = 5,
    AreaTimers = 6,
    AreaCounters = 7,
    AreaBS = 8,
    AreaAS = 9,
    AreaDX = 10,
    AreaExtPeriphery = 11,
    AreaSFlags = 13,
};

// Format suffixes: none, "BCD", "KG" (the item becomes a real), "KC", "KF", "KT".
enum ItemFormat : std::uint32_t { FmtNone = 0, FmtBCD = 1, FmtKG = 2, FmtKC = 3, FmtKF = 4, FmtKT = 5 };

// The fields of an item that the address gives. `length` counts the area's unit (bytes or data words).
struct ItemAddress {
    std::uint16_t type = 0; // PointType: 1 discrete, 2 integer, 3 real, 4 string
    std::uint8_t area = 0;
    std::uint8_t db = 0;
    std::uint16_t start = 0;
    std::uint16_t length = 0;
    std::uint32_t bit = 0;
    std::uint32_t element = 0; // element code of the matching pattern (6 to 35)
    std::uint32_t format = FmtNone;
};

// Results of ParseItemAddress.
constexpr int AddrValid = 0;
constexpr int AddrNoPattern = -1;
constexpr int AddrOutOfRange = -2;
constexpr int AddrSuffixNotAllowed = -3;
constexpr int AddrUnknownSuffix = -4;

// Fills `item` from the address text (any letter case). -2 and -3 still leave the fields filled.
int ParseItemAddress(std::string_view address, ItemAddress& item);

// Whether n lies in the range class (0: no check; 1 up to 7 ... 14 up to 32767).
bool CheckAddressRange(std::uint32_t n, int rangeClass);

// Whether the area counts its length in bytes (flags, inputs, outputs, periphery, extended periphery,
// S flags); all other areas count 16-bit words.
bool IsByteArea(std::uint8_t area);

// The number of data bytes that `length` units of the area hold.
std::uint32_t AreaBytes(std::uint8_t area, std::uint32_t length);

} // namespace dataserver
