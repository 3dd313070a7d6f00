// The new-value queue: values that the server reports on its worker threads wait here until the main
// thread replays them into the point database at its next timer message, in the order they came.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"

#include <deque>
#include <functional>
#include <mutex>

namespace dataserver::framework {

struct QueuedValue {
    IdLogDev idLogDev = 0;
    HDb hDb = 0;
    std::uint32_t value = 0;
    std::uint64_t time = 0; // FILETIME, UTC
    std::uint16_t quality = 0;
    bool hasValue = true;
};

class NewValueQueue {
public:
    // Any thread.
    void Append(const QueuedValue& entry);
    // Takes every entry out, oldest first (the main thread then replays them).
    std::deque<QueuedValue> TakeAll();
    // Removes the entries of one topic and hands each to `dropped` (to free what it carries).
    void DropTopic(IdLogDev idLogDev, const std::function<void(const QueuedValue&)>& dropped);
    // The same for the entries of one point.
    void DropPoint(IdLogDev idLogDev, HDb hDb, const std::function<void(const QueuedValue&)>& dropped);
    std::size_t size() const;

private:
    void DropIf(const std::function<bool(const QueuedValue&)>& which,
                const std::function<void(const QueuedValue&)>& dropped);

    mutable std::mutex mutex_; // guards entries_, the one structure shared with the worker threads
    std::deque<QueuedValue> entries_;
};

} // namespace dataserver::framework
