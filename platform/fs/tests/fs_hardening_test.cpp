// The runtime folder's trust check and mapped files on a full file system.
#include "platform/fs/fs.h"
#include "platform/fs/mapped.h"
#include "platform/fs/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::fs;

namespace {

unsigned modeOf(const stdfs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(RuntimeFolder, OnlyTheUsersOwnClosedFolderIsTrusted) {
    TempDir t;
    const stdfs::path own = t.path() / "own";
    stdfs::create_directory(own);
    // Another user's folder: as root one of nobody's, else the root folder (root's own).
    stdfs::path foreign = "/";
    if (::geteuid() == 0) {
        foreign = t.path() / "foreign";
        stdfs::create_directory(foreign);
        ::chmod(foreign.c_str(), 0777);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    const unsigned foreignMode = modeOf(foreign), ownMode = modeOf(own);
    stdfs::create_directory_symlink(own, t.path() / "link");
    std::ofstream(t.path() / "file") << "x";
    stdfs::create_directory(t.path() / "open");
    ::chmod((t.path() / "open").c_str(), 0777);

    struct Case {
        const char* what;
        stdfs::path folder;
        const char* problem; // empty: trusted
    } cases[] = {
        {"absent: created owner-only", t.path() / "new", ""},
        {"own, open to all: closed", t.path() / "open", ""},
        {"another user's", foreign, "belongs to another user"},
        {"a link to the user's own folder", t.path() / "link", "is no folder"},
        {"a file", t.path() / "file", "is no folder"},
        {"in a folder that is not there", t.path() / "none" / "x", "cannot be created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem = "stale";
        const auto got = privateFolder(c.folder, problem);
        if (!*c.problem) {
            EXPECT_EQ(got, c.folder);
            EXPECT_EQ(problem, "");
            EXPECT_EQ(modeOf(c.folder), 0700u);
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_NE(problem.find(c.folder.string()), std::string::npos) << problem;
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
    EXPECT_EQ(modeOf(foreign), foreignMode); // another user's folder is left as it is
    EXPECT_EQ(modeOf(own), ownMode);         // and so is the folder a link leads to
}

// A file system that is full: a mapped file that cannot get its blocks is refused when it is opened,
// and one that was opened takes every write into its mapping (a write into a hole would end the
// process with SIGBUS).
TEST(MappedFile, AFullFileSystemFailsTheOpenNeverALaterWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir t;
    if (::mount("tmpfs", t.path().c_str(), "tmpfs", 0, "size=128k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        stdfs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{t.path()};

    // In a child, so that a SIGBUS shows as a failed case instead of ending the test program.
    auto inChild = [](auto body) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    };
    // 64 KB fit: every byte can be written.
    EXPECT_EQ(inChild([&] {
                  MappedFile m;
                  if (!m.open(t.path() / "image", 65536, MappedFile::Mode::ReadWrite)) return 1;
                  std::fill(m.bytes().begin(), m.bytes().end(), 0xA5);
                  return 0;
              }),
              0);
    // 256 KB do not fit into what is left.
    EXPECT_EQ(inChild([&] {
                  MappedFile m;
                  if (m.open(t.path() / "log", 262144, MappedFile::Mode::Create)) {
                      std::fill(m.bytes().begin(), m.bytes().end(), 0x2B);
                      return 2; // opened: wrong, even when the writes happen to fit
                  }
                  return m.error() == ENOSPC ? 0 : 3;
              }),
              0);
    // The file that fits kept its bytes.
    auto image = readFile(t.path() / "image");
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, std::string(65536, '\xA5'));
}
