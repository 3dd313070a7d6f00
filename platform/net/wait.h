// Waiting on sockets: a Waker that ends a wait from another thread at once, and a Deadline on the suite's
// clock. Every wait of the net layer takes both; it ends with 0 (ready), WSAETIMEDOUT (the deadline
// passed), Woken (the waker was woken) or a Windows socket error number.
#pragma once

#include "platform/clock/clock.h"

#include <cstdint>
#include <span>

namespace platform::net {

// The result of a wait that a Waker ended. It is no socket error number (those are positive).
constexpr int Woken = -1;

// An auto-reset wake-up that a wait sees beside its socket: wake() from any thread makes the fd readable
// until the waiting thread consumes it. One thread waits on a Waker; any number may wake it.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void wake();
    // Takes the wake-up; true when there was one.
    bool consume();
    // Readable while woken; -1 when the system gave no descriptor (then wake() does nothing).
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The time by which a wait ends, measured on a clock, so that tests move it by hand. A fake clock wakes
// the waits on it whenever it is moved.
class Deadline {
public:
    // No end: only the awaited event or the waker ends the wait.
    Deadline() = default;
    static Deadline never() { return {}; }
    // `ms` milliseconds from now on `clock`; a negative `ms` is no end.
    Deadline(const clock::Clock& clock, int ms);

    bool bounded() const { return clock_ != nullptr; }
    // Milliseconds left, 0 once passed; -1 when unbounded.
    int remainingMs() const;
    bool passed() const { return bounded() && remainingMs() == 0; }
    const clock::Clock* clock() const { return clock_; }

private:
    const clock::Clock* clock_ = nullptr;
    std::uint32_t start_ = 0;
    std::uint32_t ms_ = 0;
};

// Waits until `fd` is ready for `events` (poll bits; an error or hang-up counts as ready, the following
// call reports it), the deadline passes or the waker is woken. A wake-up is consumed when it ends the
// wait; it wins over a ready socket, so a stop is never held up by a busy peer. fd -1 waits for the
// waker or the deadline alone.
// The events of waitFor (the poll bits).
constexpr short kReadable = 0x001;
constexpr short kWritable = 0x004;

int waitFor(int fd, short events, const Deadline& deadline, Waker* waker = nullptr);

// One descriptor of waitForAny: what to wait for, and on return whether it is ready.
struct WaitItem {
    int fd = -1;
    short events = kReadable;
    bool ready = false;
};
// As waitFor, over several descriptors at once: 0 when at least one is ready (each item's `ready` says
// which), else WSAETIMEDOUT, Woken or the error.
int waitForAny(std::span<WaitItem> items, const Deadline& deadline, Waker* waker = nullptr);

} // namespace platform::net
