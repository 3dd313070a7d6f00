// A user without XDG_RUNTIME_DIR whose folder /tmp/suite-<uid> another user made first: nothing of
// the user's is served or connected there, and the reason names the folder. Root plays the other user,
// a second process under an unused uid the victim.
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/fs/runtime.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ipc::Connection;
using platform::ipc::Listener;

TEST(RuntimeFolder, AnotherUsersFolderServesAndConnectsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    // An uid that no test of another run uses at the same time.
    const uid_t victim = 50000 + static_cast<uid_t>(::getpid() % 10000);
    const std::filesystem::path folder = "/tmp/suite-" + std::to_string(victim);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ::chmod(folder.c_str(), 0777);
    struct Remove {
        std::filesystem::path p;
        ~Remove() {
            std::error_code e;
            std::filesystem::remove_all(p, e);
        }
    } remove{folder};
    // The other user's fake server, open to everybody.
    Listener fake;
    ASSERT_TRUE(fake.listen(folder / "Device"));
    ::chmod((folder / "Device").c_str(), 0666);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::unsetenv("XDG_RUNTIME_DIR");
        if (::setgid(victim) != 0 || ::setuid(victim) != 0) ::_exit(10);
        if (!platform::fs::runtimeDir().empty()) ::_exit(11);
        const std::string problem = platform::fs::runtimeDirProblem();
        if (problem.find(folder.string()) == std::string::npos ||
            problem.find("belongs to another user") == std::string::npos)
            ::_exit(12);
        if (!platform::ipc::devicePath("Device").empty()) ::_exit(13);
        Connection c = Connection::connect(platform::ipc::devicePath("Device"));
        if (c.isOpen() || c.error() != EACCES) ::_exit(14);
        Listener own;
        if (own.listen(platform::ipc::devicePath("Mine")) || own.error() != EACCES) ::_exit(15);
        platform::fs::NamedMutex mutex("Single");
        if (mutex.tryAcquire() != platform::fs::NamedMutex::State::Unavailable) ::_exit(16);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 setuid, 11 folder taken, 12 reason, 13 device path, 14 connected, 15 served, 16 mutex.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    pollfd p{fake.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the fake server got a connection";
    EXPECT_FALSE(std::filesystem::exists(folder / "Mine"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Single"));
}
