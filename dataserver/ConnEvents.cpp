/*
 * Keeps pending events as bits under one mutex; repeated signals merge, and the first take or wait
 * that finds a bit clears it.
 */
#include "dataserver/ConnEvents.h"

#include <chrono>

namespace dataserver {

ConnEvents::ConnEvents() = default;

ConnEvents::~ConnEvents() = default;

void ConnEvents::signal(Event e) {
    {
        std::lock_guard lock(mutex_);
        signalled_ |= e;
    }
    cv_.notify_all();
    waker_.wake();
}

unsigned ConnEvents::take(unsigned mask) {
    std::lock_guard lock(mutex_);
    // With 6 signalled and mask 7, this returns 2 and leaves 4 for the next call.
    for (unsigned e : {Stop, WriteRequest, NewBlock, ThreadEnded}) {
        if ((mask & e) && (signalled_ & e)) {
            signalled_ &= ~e;
            return e;
        }
    }
    return 0;
}

unsigned ConnEvents::wait(unsigned mask, int timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return (signalled_ & mask) != 0; };
    if (timeoutMs < 0)
        cv_.wait(lock, ready);
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return 0;
    // The lock is held since the predicate passed, so no other thread can have taken the event.
    for (unsigned e : {Stop, WriteRequest, NewBlock, ThreadEnded}) {
        if ((mask & e) && (signalled_ & e)) {
            signalled_ &= ~e;
            return e;
        }
    }
    return 0;
}

unsigned ConnEvents::wait(unsigned mask, const platform::net::Deadline& deadline) {
    for (;;) {
        // Looks before blocking, so an event signalled earlier is returned at once, even past the
        // deadline.
        if (unsigned e = take(mask)) return e;
        // A wake-up for another event leaves that event signalled for the wait that asks for it.
        if (platform::net::waitFor(-1, 0, deadline, &waker_) != platform::net::Woken) return take(mask);
    }
}

} // namespace dataserver
