// cpstation: a CP on 127.0.0.1 for the transfer and test windows.
//   cpstation [--port N | --serial DEVICE [--fault nak|silent|long]] [--image FILE | --jobs N] [--record
//   FILE]
// Serves the CP online requests on TCP port N (7777 by default) until SIGTERM or SIGINT: the stored image of
// FILE (64 KiB, created empty when absent) with the connections it holds, or a scripted table of N TCP
// connections. --serial serves the CP half of the serial link on DEVICE (9600 baud, 8 bits, even parity)
// instead, with a fault injected on request. --record appends each request as "group sub function length"
// to FILE.
#include "sim/cpstation/CpStation.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
int usage() {
    std::fprintf(stderr, "usage: cpstation [--port N | --serial DEVICE [--fault nak|silent|long]] "
                         "[--image FILE | --jobs N] [--record FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    sim::CpStationOptions options;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && more)
            options.port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--image") == 0 && more)
            options.image = argv[++i];
        else if (std::strcmp(argv[i], "--jobs") == 0 && more)
            options.jobs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--serial") == 0 && more)
            options.serial = argv[++i];
        else if (std::strcmp(argv[i], "--fault") == 0 && more)
            options.fault = argv[++i];
        else if (std::strcmp(argv[i], "--record") == 0 && more)
            options.record = argv[++i];
        else
            return usage();
    }
    // The stop signals stay blocked (the serving threads inherit that) but while the main thread waits for
    // them, so one that comes before the wait is not lost.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    sim::CpStation station(options);
    if (int e = station.Start(); e != 0) {
        std::fprintf(stderr, "cpstation: cannot serve on %s (error %d)\n",
                     options.serial.empty() ? "127.0.0.1" : options.serial.c_str(), e);
        return 1;
    }
    if (options.serial.empty())
        std::printf("cpstation: listening on 127.0.0.1:%u\n", station.Port());
    else
        std::printf("cpstation: serving %s\n", options.serial.c_str());
    std::fflush(stdout);
    while (!stopRequested)
        ::sigsuspend(&waitMask);
    station.Stop();
    return 0;
}
