// For the simulators run as programs: SIGINT and SIGTERM end them cleanly, however soon after the start
// they come.
#pragma once

#include <csignal>

namespace sim {

// Made before the program starts its threads: the two signals stay blocked in every thread but while
// Wait() waits for them, so that neither slips in between the look at the flag and the wait (the wait then
// never ended).
class StopSignals {
public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = [](int) { requested = 1; };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &stop, &waitMask_);
        sigdelset(&waitMask_, SIGINT);
        sigdelset(&waitMask_, SIGTERM);
    }
    // Returns once SIGINT or SIGTERM has come.
    void Wait() {
        while (!requested)
            ::sigsuspend(&waitMask_);
    }

private:
    static inline volatile std::sig_atomic_t requested = 0;
    sigset_t waitMask_;
};

} // namespace sim
