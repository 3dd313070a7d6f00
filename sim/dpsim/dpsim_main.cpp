// The simulated DP master as a program: serves the device socket "dpsim" in the runtime folder until
// SIGTERM or SIGINT. "dpsim [socket]".
#include "sim/dpsim/DpSim.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int stopFd = signalfd(-1, &signals, SFD_CLOEXEC);

    dpsim::DpSim master(argc > 1 ? std::filesystem::path(argv[1])
                                 : platform::ipc::devicePath(dplink::kDeviceName));
    if (!master.listen()) {
        std::fprintf(stderr, "dpsim: cannot serve the device socket\n");
        return 1;
    }
    std::printf("dpsim: serving\n");
    std::fflush(stdout);
    master.run(stopFd);
    return 0;
}
