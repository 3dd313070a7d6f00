// The Morvik stand-in as a program: serves the simulated card on the device socket until SIGTERM or
// SIGINT. "morvik [SOCKET]"; the socket defaults to the device "\\.\Morvik" in the runtime folder.
#include "outside/morvik/SimulatedCard.h"
#include "platform/fs/runtime.h"
#include "platform/process/cmdline.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>

int main(int argc, char** argv) {
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "morvik", "[SOCKET]",
        "The simulated PLC port interface card behind Tamso.so: serves the device socket SOCKET (default:\n"
        "\"Morvik\" in the runtime folder) with 65536 port bytes in memory until SIGTERM or SIGINT.\n");
    args.Words(words, 0, 1).Check([&] {
        return words.empty() ? "" : platform::cmdline::FolderOfNewFile(words[0]);
    });
    if (auto end = args.Parse(argc, argv)) return *end;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int stopFd = signalfd(-1, &signals, SFD_CLOEXEC);

    const std::filesystem::path device =
        words.empty() ? morvik::devicePath() : std::filesystem::path(words[0]);
    morvik::SimulatedCard card(device);
    if (!card.listen()) {
        if (device.empty())
            std::fprintf(stderr, "morvik: %s\n", platform::fs::runtimeDirProblem().c_str());
        else
            std::fprintf(stderr, "morvik: cannot serve the device socket %s\n", device.c_str());
        return 1;
    }
    std::printf("morvik: serving\n");
    std::fflush(stdout);
    card.run(stopFd);
    return 0;
}
