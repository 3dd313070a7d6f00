// A timer component: while enabled it fires OnTimer every Interval milliseconds on the application's
// clock. A tick is skipped while the handler of the previous one still runs (a modal loop inside a
// handler goes on pumping other timers).
#pragma once

#include "platform/ui/Component.h"

#include <memory>

namespace platform::ui {

class Timer : public Component {
public:
    Timer(Component* owner, std::string name);
    ~Timer() override;
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    NotifyEvent OnTimer;

private:
    void arm();
    void fire();
    unsigned interval_ = 1000;
    bool enabled_ = true;
    bool running_ = false;
    int timerId_ = 0;
    // Expires with the timer: a handler that destroys its own timer (a form freeing itself) leaves
    // nothing for the tick to touch afterwards.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform::ui
