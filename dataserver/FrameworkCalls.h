// The calls of the data server into its I/O server framework. The framework implements them; the
// connection workers call DbNewValueFromDevice from their own threads (the framework queues those values
// and replays them on its main thread), and tests put a recording fake in its place.
#pragma once

#include <cstdint>
#include <string>

namespace dataserver {

// The framework's handles of a topic (idLogDev) and of a point (hDb).
using IdLogDev = std::uint32_t;
using HDb = std::uint32_t;

// PointType of the framework: 1 discrete, 2 integer, 3 real, 4 string (0: none yet).
enum PointType : std::uint16_t { PtNone = 0, PtDiscrete = 1, PtInteger = 2, PtReal = 3, PtString = 4 };

// Qualities that the server reports: 0 item not active, 192 good, 24 bad (the PLC refused the block or
// the channel failed).
constexpr std::uint16_t QualityNotActive = 0;
constexpr std::uint16_t QualityGood = 192;
constexpr std::uint16_t QualityBad = 24;

// A value in the point's type: discrete and integer values in `integer`, a real in `real`, a string's
// text in `text` (hasText false stands for a written value without a string).
struct PointValue {
    std::int32_t integer = 0;
    float real = 0.0f;
    std::string text;
    bool hasText = false;
    bool operator==(const PointValue&) const = default;
};

class FrameworkCalls {
public:
    virtual ~FrameworkCalls() = default;
    // A new value (and its quality) of the point hDb in the topic idLogDev; callable from any thread.
    virtual int DbNewValueFromDevice(IdLogDev idLogDev, HDb hDb, PointType type, const PointValue& value,
                                     std::uint16_t quality) = 0;
};

} // namespace dataserver
