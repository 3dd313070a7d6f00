// Time as the suite sees it: a 32-bit millisecond tick that wraps like the Windows tick count, the wall
// clock, and timers driven by either. Tests use FakeClock, so no test waits for a real time-out.
#pragma once

#include <string>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace platform::clock {

using WallTime = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickCount() const = 0; // milliseconds, wraps after 49.7 days
    virtual WallTime now() const = 0;
    // Waits (a fake clock advances instead).
    virtual void sleep(std::uint32_t ms) = 0;
    // Calls `fn` (on the thread that moves the clock) whenever the clock is moved by hand, so that a wait
    // on a deadline looks at the time again at once. The real clock moves by itself: it keeps no watchers
    // and returns 0; otherwise the id for unwatch().
    virtual int watch(std::function<void()> fn) const {
        (void)fn;
        return 0;
    }
    // When it returns, the watcher is not running and is not called again.
    virtual void unwatch(int id) const { (void)id; }
};

// The real clock: CLOCK_MONOTONIC for the tick, the system clock for the wall time.
Clock& systemClock();

// A clock that moves only when told to. Thread-safe, so a worker thread may read it.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::uint32_t tick = 0, WallTime wall = WallTime{});
    std::uint32_t tickCount() const override;
    WallTime now() const override;
    void sleep(std::uint32_t ms) override { advance(ms); }
    void advance(std::uint32_t ms);
    void setTick(std::uint32_t tick);
    void setNow(WallTime wall);
    int watch(std::function<void()> fn) const override;
    void unwatch(int id) const override;

private:
    void notifyWatchers();

    mutable std::mutex mutex_; // guards tick_ and wall_
    std::uint32_t tick_;
    WallTime wall_;
    // Held while watchers run, so that unwatch() waits for a running one; guards watchers_ and nextWatch_.
    mutable std::mutex watchMutex_;
    mutable std::map<int, std::function<void()>> watchers_;
    mutable int nextWatch_ = 1;
};

// Milliseconds from `since` to `now` across a wrap of the tick count.
inline std::uint32_t elapsed(std::uint32_t since, std::uint32_t now) {
    return now - since;
}

// Windows file time (100 ns units since 1601-01-01 UTC) and back.
std::uint64_t toFileTime(WallTime t);
WallTime fromFileTime(std::uint64_t ft);

// Periodic and one-shot timers against a clock. The owner calls runDue() from its loop; a timer that is
// late fires once, not once per missed period, and its next tick is one period after it fired, as
// Windows timers do. A callback may add or remove timers, itself included.
class Timers {
public:
    using Callback = std::function<void()>;
    explicit Timers(const Clock& clock) : clock_(clock) {}

    int add(std::uint32_t periodMs, Callback cb, bool repeat = true);
    void remove(int id);
    bool active(int id) const { return timers_.count(id) != 0; }
    // Fires every timer that is due now; returns how many fired.
    int runDue();
    // Milliseconds until the next timer is due (0 when one is due now), nullopt without timers.
    std::optional<std::uint32_t> msUntilNext() const;

private:
    struct Timer {
        std::uint32_t period;
        std::uint32_t start; // tick at which the current period began
        bool repeat;
        Callback cb;
    };
    const Clock& clock_;
    std::map<int, Timer> timers_;
    int nextId_ = 1;
};

// The date of `t` in the short date form of the user's locale (LC_TIME; "C" when it names none).
std::string shortDateText(WallTime t);
// The time of day of `t` in the time form of the user's locale.
std::string timeText(WallTime t);

} // namespace platform::clock
