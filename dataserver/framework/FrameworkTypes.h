// Handles, point types and flags shared by the modules of the I/O server framework and the server.
#pragma once

#include <cstdint>

namespace dataserver::framework {

// Handles the framework hands out: ids from its handle tables, 0 for none.
using IdLogDev = std::uint32_t; // a topic
using HDb = std::uint32_t;      // a point
using HComm = std::uint32_t;    // a client record
using HStrVal = std::uint32_t;  // a string value
using HConv = std::uint32_t;    // a DDE conversation (its window)
// Handles of the server (0 for none): the server's topic and point, ids of the server's own tables.
using HLogDev = std::uint32_t;
using HProt = std::uint32_t;

enum PointType : std::uint16_t { PT_NONE = 0, PT_DISCRETE = 1, PT_INTEGER = 2, PT_REAL = 3, PT_STRING = 4 };

// The quality of values for which the caller names none.
constexpr std::uint16_t kQualityGood = 192;

// Change flags of DbSetVTQ.
constexpr unsigned kChangeFirstOrValue = 1; // a first or changed value
constexpr unsigned kChangeValue = 2;        // a changed value
constexpr unsigned kChangeQuality = 4;      // a changed quality, or a first valid time and quality

// Flags of a point.
constexpr std::uint32_t kPointValidVal = 1;   // a value has been stored since the last deactivation
constexpr std::uint32_t kPointValidVTQ = 2;   // value, time and quality are valid
constexpr std::uint32_t kPointSystemItem = 4; // the point is one of the framework's own system items

// Communication types of client records.
constexpr std::uint8_t kCommDde = 1;
constexpr std::uint8_t kCommDazolink = 2;

} // namespace dataserver::framework
