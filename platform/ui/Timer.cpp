#include "platform/ui/Timer.h"

#include "platform/ui/Application.h"

namespace platform::ui {

Timer::Timer(Component* owner, std::string name) : Component(owner, std::move(name)) {
    arm();
}

Timer::~Timer() {
    if (timerId_) application().timers().remove(timerId_);
}

void Timer::SetInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    arm();
}

void Timer::SetEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    arm();
}

void Timer::arm() {
    auto& timers = application().timers();
    if (timerId_) timers.remove(timerId_);
    timerId_ = 0;
    if (enabled_ && interval_ > 0) timerId_ = timers.add(interval_, [this] { fire(); });
}

void Timer::fire() {
    if (running_ || !OnTimer) return;
    // Only the loop calls a timer, so its errors end here; the tick stays blocked while the error is
    // shown, so a failing timer does not pile up boxes.
    running_ = true;
    std::weak_ptr<bool> alive = alive_;
    NotifyEvent handler = OnTimer; // runs from a copy: the handler may destroy the timer
    application().Dispatch([this, &handler] { handler(*this); });
    if (!alive.expired()) running_ = false;
}

} // namespace platform::ui
