#include "dataserver/framework/QDBVALS.h"

namespace dataserver::framework {

void NewValueQueue::Append(const QueuedValue& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::deque<QueuedValue> NewValueQueue::TakeAll() {
    std::lock_guard lock(mutex_);
    std::deque<QueuedValue> out;
    out.swap(entries_);
    return out;
}

void NewValueQueue::DropTopic(IdLogDev idLogDev, const std::function<void(const QueuedValue&)>& dropped) {
    std::deque<QueuedValue> gone;
    {
        std::lock_guard lock(mutex_);
        std::deque<QueuedValue> kept;
        for (auto& e : entries_)
            (e.idLogDev == idLogDev ? gone : kept).push_back(e);
        entries_.swap(kept);
    }
    for (auto& e : gone)
        dropped(e);
}

std::size_t NewValueQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace dataserver::framework
