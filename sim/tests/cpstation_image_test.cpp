// cpstation started on an image that is no image file: it names the image and why, not the address it
// would have served on.
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1; // -1: still serving after the limit (then ended here)
    std::string text;
};

// Runs the program in a child with both output streams sent to the file out, and polls up to 20
// seconds for its end. A failed fork also returns status -1, with empty text.
Outcome CpStation(const std::string& image, const std::filesystem::path& out) {
    const std::string program = std::string(SUITE_BINARY_DIR) + "/sim/cpstation";
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 93 and 94 mark a failed redirection or exec, so neither passes for the exit status 1 the
        // test expects.
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(93);
        ::execl(program.c_str(), "cpstation", "--port", "0", "--image", image.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(94);
    }
    Outcome r;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // A death by signal is reported as in a shell: signal 11 gives 139.
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child still running is killed and reaped, while the status stays -1. The file is read only
    // after the child has ended.
    if (r.status < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    r.text = ss.str();
    return r;
}

} // namespace

TEST(CpStationImage, AnImageThatIsNoFileIsNamed) {
    platform::fs::TempDir dir{"cpstation_image"};
    for (const std::string image : {"/dev/null", "."}) {
        SCOPED_TRACE(image);
        const Outcome r = CpStation(image, dir.path() / "out.txt");
        EXPECT_EQ(r.status, 1) << r.text;
        // rfind from position 0 can match only at the start, so this message must come first in
        // the output.
        EXPECT_EQ(r.text.rfind("cpstation: the image " + image + " cannot be opened: ", 0), 0u) << r.text;
        EXPECT_EQ(r.text.find("cannot serve"), std::string::npos) << r.text;
    }
}
