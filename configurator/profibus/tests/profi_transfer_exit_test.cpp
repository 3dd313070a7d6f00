// A program that ends through exit() while a window holds a library's connection: Topaxa with its
// Profibus transfer window connected to a DP master (profi_transfer_exit, with the offscreen renderer),
// against the simulated DP master served here. The program must end with its own status, the window
// closing the master (the master hears the interface end) before the libraries go; once as it is and
// once under valgrind memcheck, which also sees a call into freed or unmapped library state that happens
// not to crash.
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "protocol/dplink/DpLink.h"
#include "sim/dpsim/DpSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

// The exit status of the program (128 + signal for one that a signal ended), its output in `log`.
int run(std::vector<std::string> args, const stdfs::path& log) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stdout);
        if (!out || ::dup2(::fileno(stdout), 2) < 0) ::_exit(126);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string text(const stdfs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProfiTransferExit, ExitWithAConnectedMasterClosesItBeforeTheLibrariesGo) {
    const stdfs::path suite = SUITE_DIR;
    platform::fs::TempDir program("profitrans-exit-program"), work("profitrans-exit-work"),
        runtime("profitrans-exit-runtime");
    for (const char* file : {"Dalvo.so", "Lutrix.so", "Trans6.2bf"}) {
        if (!stdfs::exists(suite / file)) GTEST_SKIP() << "the build made no " << file;
        ASSERT_TRUE(platform::fs::copyFile(suite / file, program.path() / file));
    }
    stdfs::copy(suite / "Language", program.path() / "Language", stdfs::copy_options::recursive);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dpsim::DpSim master(platform::ipc::devicePath(dplink::kDeviceName));
    ASSERT_TRUE(master.start());

    struct Run {
        const char* how;
        std::vector<std::string> prefix;
    };
    std::vector<Run> runs{{"as it is", {}}};
    const std::string valgrind = SUITE_VALGRIND;
    if (!valgrind.empty())
        runs.push_back(
            {"under memcheck",
             {valgrind, "--tool=memcheck", "--error-exitcode=99", "--leak-check=no", "--track-origins=no",
              "--suppressions=" + std::string(SUITE_VALGRIND_SUPPRESSIONS)}});
    else
        std::printf("no memcheck run: %s\n", SUITE_NO_VALGRIND_REASON);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].how);
        const stdfs::path log = work.path() / ("exit" + std::to_string(i) + ".log");
        std::vector<std::string> args = runs[i].prefix;
        args.push_back(PROFI_TRANSFER_EXIT);
        args.push_back(program.path().string());
        args.push_back((work.path() / ("exit" + std::to_string(i) + ".kpj")).string());
        const int ends = master.Ends();
        EXPECT_EQ(run(args, log), 3) << text(log);
        EXPECT_EQ(master.Ends(), ends + 1) << "the window did not close the master before the program ended";
    }
    master.stop();
}

} // namespace
