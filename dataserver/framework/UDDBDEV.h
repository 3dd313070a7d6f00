// The topic record: what a DDE conversation or a Dazolink item address names before the item. It
// groups the points of that name, counts its users and carries the server's handle.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"

#include <string>
#include <string_view>

namespace dataserver::framework {

// Compares names ignoring ASCII case: below 0, 0 or above 0.
int CompareNames(std::string_view a, std::string_view b);

// Orders names ignoring ASCII case.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct TopicRecord {
    std::int32_t refCount = 0;  // users: one per DDE conversation and per Dazolink item
    std::string name;           // as first opened
    HLogDev hLogDev = 0;        // the server's handle; 0 for a system topic that the server refused
    HDb pointRoot = 0;          // root of the topic's point tree (balanced, by name ignoring case)
    std::uint32_t ownStats = 0; // the topic's own statistics block (none for a system topic)
    int systemIndex = -1;       // the system topic whose block is bound to this record
};

// The longest topic and item name kept.
constexpr std::size_t kMaxNameLength = 255;

} // namespace dataserver::framework
