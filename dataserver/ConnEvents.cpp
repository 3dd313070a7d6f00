#include "dataserver/ConnEvents.h"

#include <chrono>
#include <sys/eventfd.h>
#include <unistd.h>

namespace dataserver {

ConnEvents::ConnEvents() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ConnEvents::~ConnEvents() {
    if (fd_ >= 0) ::close(fd_);
}

void ConnEvents::signal(Event e) {
    {
        std::lock_guard lock(mutex_);
        signalled_ |= e;
    }
    cv_.notify_all();
    if (fd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }
}

unsigned ConnEvents::take(unsigned mask) {
    std::lock_guard lock(mutex_);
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
    for (unsigned e : {Stop, WriteRequest, NewBlock, ThreadEnded}) {
        if ((mask & e) && (signalled_ & e)) {
            signalled_ &= ~e;
            return e;
        }
    }
    return 0;
}

void ConnEvents::drain() {
    std::uint64_t count = 0;
    if (fd_ >= 0) [[maybe_unused]]
        auto n = ::read(fd_, &count, sizeof count);
}

} // namespace dataserver
