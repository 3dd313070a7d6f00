// The progress of the engine's long runs (analysis, capture file save and load): the window that shows it
// is the program's; the engine only says what runs, how far it goes and when it ends. Every run that
// shows its progress closes it again, whatever its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qevano {

struct ProgressCalls {
    // The run starts: its text ("Frameanalyse in progress") and the number of steps it takes.
    std::function<void(const std::string& text, std::uint32_t range)> show;
    // Step `position` (0 .. range - 1) is being done.
    std::function<void(std::uint32_t position)> step;
    std::function<void()> close;
};

// Shows the progress for the scope of a run and closes it when the scope ends.
class ProgressScope {
public:
    ProgressScope(const ProgressCalls* calls, const std::string& text, std::uint32_t range) : calls_(calls) {
        if (calls_ && calls_->show) calls_->show(text, range);
    }
    ~ProgressScope() {
        if (calls_ && calls_->close) calls_->close();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void step(std::uint32_t position) const {
        if (calls_ && calls_->step) calls_->step(position);
    }

private:
    const ProgressCalls* calls_;
};

} // namespace qevano
