// A host of one library in a process of its own, as a program that loads it by name: `library_host FOLDER
// NAME` loads NAME ("Nimbo.dll") from FOLDER in the current folder, prints "loaded" (the library has
// started: its servers listen or have been refused) and holds it until SIGTERM or SIGINT, then unloads it
// and exits with 0; with 1 when the library cannot be loaded.
#include "platform/dynlib/dynlib.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: library_host FOLDER NAME\n");
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // before the library's threads, which inherit it
    {
        auto lib = platform::dynlib::Library::load(argv[1], argv[2]);
        if (!lib.loaded()) {
            std::fprintf(stderr, "library_host: %s\n", lib.error().c_str());
            return 1;
        }
        std::printf("loaded\n");
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stop, &sig);
    }
    return 0;
}
