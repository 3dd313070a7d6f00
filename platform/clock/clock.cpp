/*
 * Supplies time through one clock interface, with a real implementation and a fake one that is
 * moved by hand and tells its watchers. Timers are polled against such a clock: nothing fires
 * until their owner calls runDue(), and msUntilNext() says how long it may wait before that. The
 * rest converts wall time to and from 100 ns counts since 1601 and formats dates and times by a
 * process-wide language code.
 */
#include "platform/clock/clock.h"
#include "platform/clock/datelanguage.h"

#include <clocale>
#include <ctime>
#include <locale.h>
#include <new>
#include <thread>
#include <time.h>
#include <vector>

namespace platform::clock {

namespace {
class SystemClock : public Clock {
public:
    std::uint32_t tickCount() const override {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        // Widened before multiplying, then cut to 32 bits, so the count wraps after about 49.7
        // days and ticks must be compared by difference.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
                                          ts.tv_nsec / 1000000);
    }
    WallTime now() const override { return std::chrono::system_clock::now(); }
    void sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta = 11644473600LL;
} // namespace

Clock& systemClock() {
    // Made in place and never destroyed: exit() must not take the clock from objects that go after it
    // (a library's connection, ended by its caller as the program's own objects go).
    alignas(SystemClock) static unsigned char storage[sizeof(SystemClock)];
    static Clock* clock = new (storage) SystemClock;
    return *clock;
}

FakeClock::FakeClock(std::uint32_t tick, WallTime wall) : tick_(tick), wall_(wall) {}

std::uint32_t FakeClock::tickCount() const {
    std::lock_guard lock(mutex_);
    return tick_;
}

WallTime FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void FakeClock::advance(std::uint32_t ms) {
    {
        std::lock_guard lock(mutex_);
        tick_ += ms;
        wall_ += std::chrono::milliseconds(ms);
    }
    // Called after mutex_ is released, so that a watcher can read this clock, which takes the same
    // lock.
    notifyWatchers();
}

// Moves the tick alone; the wall time stays, unlike in advance().
void FakeClock::setTick(std::uint32_t tick) {
    {
        std::lock_guard lock(mutex_);
        tick_ = tick;
    }
    notifyWatchers();
}

int FakeClock::watch(std::function<void()> fn) const {
    std::lock_guard lock(watchMutex_);
    int id = nextWatch_++;
    if (nextWatch_ <= 0) nextWatch_ = 1;
    watchers_.emplace(id, std::move(fn));
    return id;
}

void FakeClock::unwatch(int id) const {
    std::lock_guard lock(watchMutex_);
    watchers_.erase(id);
}

void FakeClock::notifyWatchers() {
    // Held while the watchers run, so once unwatch() returns on another thread its callback is
    // neither running nor going to run. A watcher must not call unwatch() itself: that needs this
    // lock and would change the map being walked.
    std::lock_guard lock(watchMutex_);
    for (auto& [id, fn] : watchers_)
        fn();
}

// Watchers are not told, as the tick has not moved.
void FakeClock::setNow(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

// Shifts microseconds from 1970 to 1601, then multiplies by 10 for units of 100 ns. Anything finer
// than a microsecond is dropped, in both directions.
std::uint64_t toFileTime(WallTime t) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    return static_cast<std::uint64_t>((us + kEpochDelta * 1000000) * 10);
}

WallTime fromFileTime(std::uint64_t ft) {
    auto us = static_cast<std::int64_t>(ft / 10) - kEpochDelta * 1000000;
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::microseconds(us)));
}

// The period counts from this call, so the first firing comes one full period later.
int Timers::add(std::uint32_t periodMs, Callback cb, bool repeat) {
    int id = nextId_++;
    timers_[id] = Timer{periodMs, clock_.tickCount(), repeat, std::move(cb)};
    return id;
}

void Timers::remove(int id) {
    timers_.erase(id);
}

int Timers::runDue() {
    auto now = clock_.tickCount();
    // Due ids are collected before any callback runs, so callbacks may add or remove timers
    // without upsetting the walk over the map. A timer added by one waits for the next call.
    std::vector<int> due;
    for (auto& [id, t] : timers_)
        if (elapsed(t.start, now) >= t.period) due.push_back(id);
    int fired = 0;
    for (int id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end()) continue; // removed by an earlier callback
        // Copied because the entry may be gone when it runs: a one-shot timer is erased first, and
        // a callback may remove its own timer.
        Callback cb = it->second.cb;
        if (it->second.repeat)
            it->second.start = now;
        else
            timers_.erase(it);
        cb();
        ++fired;
    }
    return fired;
}

// Empty means there are no timers, 0 that one is due already. With a period of 100 and 30 ms gone
// the answer is 70.
std::optional<std::uint32_t> Timers::msUntilNext() const {
    if (timers_.empty()) return std::nullopt;
    auto now = clock_.tickCount();
    std::uint32_t best = UINT32_MAX;
    for (auto& [id, t] : timers_) {
        auto gone = elapsed(t.start, now);
        best = std::min(best, gone >= t.period ? 0u : t.period - gone);
    }
    return best;
}

} // namespace platform::clock

namespace platform::clock {

namespace {
std::string localeText(WallTime t, const char* format, const char* locale = "") {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The user's LC_TIME, without changing the process's locale for other threads.
    locale_t user = newlocale(LC_TIME_MASK, locale, static_cast<locale_t>(nullptr));
    // newlocale() returns null for a locale that is not installed; "C" is then the fallback.
    if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    char text[64] = {};
    if (user) {
        strftime_l(text, sizeof text, format, &local, user);
        freelocale(user);
    }
    return text;
}
} // namespace

// A local static is built on first use, so the code can be set even while other globals are being
// initialised. No lock guards it: set it before other threads format dates.
static std::string& dateLanguageCode() {
    static std::string code;
    return code;
}

void setDateLanguage(std::string code) {
    dateLanguageCode() = std::move(code);
}

const std::string& dateLanguage() {
    return dateLanguageCode();
}

// 5 March 2024 is 05.03.2024 for "de" and 03/05/2024 for "en"; other codes follow the user's
// locale.
std::string shortDateText(WallTime t) {
    // The program's language names the form (in the C locale, so only the pattern counts).
    if (dateLanguage() == "de") return localeText(t, "%d.%m.%Y", "C");
    if (dateLanguage() == "en") return localeText(t, "%m/%d/%Y", "C");
    return localeText(t, "%x");
}

std::string timeText(WallTime t) {
    if (dateLanguage() == "de") return localeText(t, "%H:%M:%S", "C");
    // Twelve-hour form: 15:04:05 becomes 03:04:05 PM.
    if (dateLanguage() == "en") return localeText(t, "%I:%M:%S %p", "C");
    return localeText(t, "%X");
}

} // namespace platform::clock
