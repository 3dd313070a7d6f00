/*
 * Holds reported values in arrival order behind one mutex, which is held only while the deque is
 * touched and not while a drop callback runs.
 */
#include "dataserver/framework/QDBVALS.h"

namespace dataserver::framework {

void NewValueQueue::Append(const QueuedValue& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::deque<QueuedValue> NewValueQueue::TakeAll() {
    std::lock_guard lock(mutex_);
    std::deque<QueuedValue> out;
    // The swap leaves an empty deque behind, so values appended while the caller replays these
    // wait for the next TakeAll.
    out.swap(entries_);
    return out;
}

void NewValueQueue::DropTopic(IdLogDev idLogDev, const std::function<void(const QueuedValue&)>& dropped) {
    DropIf([&](const QueuedValue& e) { return e.idLogDev == idLogDev; }, dropped);
}

void NewValueQueue::DropPoint(IdLogDev idLogDev, HDb hDb,
                              const std::function<void(const QueuedValue&)>& dropped) {
    DropIf([&](const QueuedValue& e) { return e.idLogDev == idLogDev && e.hDb == hDb; }, dropped);
}

void NewValueQueue::DropIf(const std::function<bool(const QueuedValue&)>& which,
                           const std::function<void(const QueuedValue&)>& dropped) {
    std::deque<QueuedValue> gone;
    {
        std::lock_guard lock(mutex_);
        std::deque<QueuedValue> kept;
        for (auto& e : entries_)
            (which(e) ? gone : kept).push_back(e);
        entries_.swap(kept);
    }
    // The callbacks run after the lock is released, so one that calls back into this queue does
    // not deadlock.
    for (auto& e : gone)
        dropped(e);
}

std::size_t NewValueQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace dataserver::framework
