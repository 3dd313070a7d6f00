// The point record: one per item name per topic, holding the item's current value, time stamp and
// quality, its activation count, its clients and the server's handle.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"

#include <cstdint>
#include <string>

namespace dataserver::framework {

// While a name is inserted: the search went right at this point (left when clear).
constexpr std::uint32_t kPointWentRight = 8;

struct PointRecord {
    HDb left = 0, right = 0; // subtrees of the topic's point tree
    std::int8_t balance = 0; // height of the right subtree minus that of the left: -1, 0 or +1
    IdLogDev topic = 0;
    // Active uses by clients. Wide enough never to wrap: the server sees one activation however
    // many clients share the point.
    std::uint32_t act = 0;
    std::uint16_t type = PT_NONE;
    std::uint32_t flags = 0; // kPointValidVal, kPointValidVTQ, kPointSystemItem
    std::uint32_t ptVal = 0; // by type: discrete in the low byte, integer, float bits, string handle
    std::uint64_t time = 0;  // FILETIME, UTC
    std::uint16_t quality = 0;
    HComm hComm = 0;  // first client; the clients chain through their own next-notify link
    HProt hProt = 0;  // the server's point, or the system item (kPointSystemItem); 0 when none
    std::string name; // as first given; compared ignoring case
};

// A number as a point of `type` holds it (discrete, integer or real; not strings): a discrete is 0
// for -0.5 <= x < 0.5, else 1; an integer is rounded half away from zero and clamped to 32 bits (NaN
// as the lowest); a real is clamped to float's range, values below its smallest normal and NaN as 0.
std::uint32_t NumberToPointValue(double x, std::uint16_t type);

} // namespace dataserver::framework
