// The server's item and topic objects. An item is created for a point that a client names in a topic,
// merged into an access block of the topic's connection, and served by the connection's worker while it
// is active.
#pragma once

#include "dataserver/FrameworkCalls.h"
#include "protocol/s5/ItemAddress.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace dataserver {

struct ConnRecord;
struct S5Zugr;
struct LogicalDevice;

// Flag bits of an item.
constexpr std::uint32_t ItemExists = 1u << 0;
constexpr std::uint32_t ItemActive = 1u << 1;
constexpr std::uint32_t ItemWritePending = 1u << 2;

struct S5Item {
    S5Zugr* zugr = nullptr;         // its access block; none for "Status" and "Counter"
    LogicalDevice* topic = nullptr; // the topic it was created in
    IdLogDev idLogDev = 0;
    HDb hDb = 0;
    std::string name;
    std::atomic<std::uint32_t> flags{0};

    std::timed_mutex pendingMutex; // guards `pending`, the value a client wrote and the worker sends
    PointValue pending;
    // Connections on which sending `pending` failed (guarded by pendingMutex); a client's new value
    // starts again at 0.
    int writeAttempts = 0;

    // Written by the worker (and by the tick for "Counter") under the connection's lock.
    std::uint32_t raw = 0; // the byte or word that holds the item's bit or byte, kept for writing
    PointValue value;
    PointType type = PtNone;
    std::uint16_t quality = QualityNotActive;
    ItemAddress address;           // area, DB, start, length, bit, element code and format
    std::uint64_t servedCycle = 0; // the polling cycle that served the item last
};

// An open topic on a connection.
struct LogicalDevice {
    ConnRecord* conn = nullptr; // cleared when the connection's worker ends
    IdLogDev idLogDev = 0;
    std::list<std::unique_ptr<S5Item>> items;
};

} // namespace dataserver
