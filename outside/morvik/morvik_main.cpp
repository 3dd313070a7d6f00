// The Morvik stand-in as a program: serves the simulated card on the device socket until SIGTERM or
// SIGINT. "morvik [socket]"; the socket defaults to the device "\\.\Morvik" in the runtime folder.
#include "outside/morvik/SimulatedCard.h"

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

    morvik::SimulatedCard card(argc > 1 ? std::filesystem::path(argv[1]) : morvik::devicePath());
    if (!card.listen()) {
        std::fprintf(stderr, "morvik: cannot serve the device socket\n");
        return 1;
    }
    std::printf("morvik: serving\n");
    std::fflush(stdout);
    card.run(stopFd);
    return 0;
}
