// The auto-reset events of one connection (stop, write request, new block, thread ended). A worker waits
// on them alone, or together with its socket: fd() becomes readable whenever an event is signalled, so it
// can sit in one poll() beside the socket.
#pragma once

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
    // Waits up to timeoutMs (negative: for ever) for an event of the mask and takes it; 0 on time-out.
    unsigned wait(unsigned mask, int timeoutMs);
    // Readable after a signal until drain().
    int fd() const { return fd_; }
    void drain();

private:
    std::mutex mutex_; // guards signalled_
    std::condition_variable cv_;
    unsigned signalled_ = 0;
    int fd_ = -1;
};

} // namespace dataserver
