// The auto-reset events of one connection (stop, write request, new block, thread ended). The worker waits
// on them alone, or together with its socket: every signal wakes its waker, which ends any wait of the net
// layer at once. Other threads wait on them through a condition variable.
#pragma once

#include "platform/net/wait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dataserver {

class ConnEvents {
public:
    enum Event : unsigned { Stop = 1, WriteRequest = 2, NewBlock = 4, ThreadEnded = 8 };

    ConnEvents();
    ~ConnEvents();
    ConnEvents(const ConnEvents&) = delete;
    ConnEvents& operator=(const ConnEvents&) = delete;

    void signal(Event e);
    // Takes (resets) the first signalled event of the mask, in the order stop, write request, new block,
    // thread ended; 0 when none is signalled.
    unsigned take(unsigned mask);
    // Any thread but the worker: waits up to timeoutMs (negative: for ever) for an event of the mask and
    // takes it; 0 on time-out.
    unsigned wait(unsigned mask, int timeoutMs);
    // The worker: waits until the deadline for an event of the mask and takes it; 0 when it passed.
    unsigned wait(unsigned mask, const platform::net::Deadline& deadline);
    // Woken by every signal; only the worker waits on it.
    platform::net::Waker& waker() { return waker_; }

private:
    std::mutex mutex_; // guards signalled_
    std::condition_variable cv_;
    unsigned signalled_ = 0;
    platform::net::Waker waker_;
};

} // namespace dataserver
