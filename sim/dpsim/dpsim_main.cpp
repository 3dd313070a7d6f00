// The simulated DP master as a program: serves the device socket "dpsim" in the runtime folder until
// SIGTERM or SIGINT. "dpsim [SOCKET]".
#include "platform/fs/runtime.h"
#include "platform/process/cmdline.h"
#include "sim/dpsim/DpSim.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>

int main(int argc, char** argv) {
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "dpsim", "[SOCKET]",
        "The simulated DP master behind Lutrix.so: serves the device socket SOCKET (default: \"dpsim\" in\n"
        "the runtime folder) until SIGTERM or SIGINT, keeps the master's mode and stored image in memory\n"
        "and answers every request with a confirmation of the same service code.\n");
    args.Words(words, 0, 1).Check([&] {
        return words.empty() ? "" : platform::cmdline::FolderOfNewFile(words[0]);
    });
    if (auto end = args.Parse(argc, argv)) return *end;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before signalfd() is made: otherwise SIGTERM would end the process by its default
    // action. A blocked signal stays pending, makes stopFd readable and so ends run().
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int stopFd = signalfd(-1, &signals, SFD_CLOEXEC);

    const std::filesystem::path device =
        words.empty() ? platform::ipc::devicePath(dplink::kDeviceName) : std::filesystem::path(words[0]);
    dpsim::DpSim master(device);
    if (!master.listen()) {
        // With an empty path there is no socket name to report, so the message gives the problem
        // of the runtime folder instead.
        if (device.empty())
            std::fprintf(stderr, "dpsim: %s\n", platform::fs::runtimeDirProblem().c_str());
        else
            std::fprintf(stderr, "dpsim: cannot serve the device socket %s\n", device.c_str());
        return 1;
    }
    std::printf("dpsim: serving\n");
    // Flushed because stdout to a pipe is buffered; whoever started the program can wait for this
    // line and then connect, as the socket already listens.
    std::fflush(stdout);
    master.run(stopFd);
    return 0;
}
