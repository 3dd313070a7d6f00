// s5plc: a simulated S5 PLC for trying the data server by hand.
//   s5plc [port] [--delay ms] [--error n]
// Serves fetch and write requests on 127.0.0.1 until it is interrupted.
#include "sim/S5PlcSim.h"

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
} // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 2000;
    int delay = 0;
    int error = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc)
            delay = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--error") == 0 && i + 1 < argc)
            error = std::atoi(argv[++i]);
        else
            port = static_cast<std::uint16_t>(std::atoi(argv[i]));
    }
    sim::S5PlcSim plc;
    plc.setReplyDelayMs(delay);
    plc.setErrorNumber(static_cast<std::uint8_t>(error));
    if (int r = plc.start(port); r != 0) {
        std::fprintf(stderr, "s5plc: cannot listen on port %u (error %d)\n", port, r);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("s5plc: listening on 127.0.0.1:%u\n", plc.port());
    std::fflush(stdout);
    while (!stopRequested)
        ::pause();
    plc.stop();
    return 0;
}
