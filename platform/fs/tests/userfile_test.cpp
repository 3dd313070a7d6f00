// Opening a user's file: every kind of entry at the name, asked for as a file and as a folder, with links
// followed and refused, by path and relative to an opened folder.
#include "platform/fs/fs.h"
#include "platform/fs/userfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::fs;

namespace {

// bind makes the entry in the file system, and the entry stays when the descriptor is closed, so
// the name remains a socket that nobody listens on.
bool makeSocket(const stdfs::path& p) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as the array is refused too: the zeroed address must keep at least one zero
    // after the path as its end.
    if (p.native().size() >= sizeof addr.sun_path) return false;
    std::copy(p.native().begin(), p.native().end(), addr.sun_path);
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// Asks the descriptor and not the name, so it tells what was really opened, even through a link.
bool isFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Makes one entry of each kind, then opens each name in four ways through two routes and compares
// the refusal with a table. With links followed, the answer is that of the target; with links
// refused, it is Link wherever the link leads, even to nothing.
TEST(UserFile, OpensOnlyWhatCanServeAndNamesEveryOtherKind) {
    TempDir t;
    const stdfs::path d = t.path();
    ASSERT_TRUE(atomicReplace(d / "plain", "content"));
    stdfs::create_directory(d / "folder");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(makeSocket(d / "sock"));
    stdfs::create_symlink(d / "plain", d / "to-plain");
    // A relative target is resolved from the folder that holds the link, so this leads to the
    // folder made above.
    stdfs::create_symlink("folder", d / "to-folder");
    stdfs::create_symlink(d / "fifo", d / "to-fifo");
    stdfs::create_symlink("/dev/null", d / "to-dev-null");
    stdfs::create_symlink(d / "nothing", d / "dangling");
    // The link names itself, so following it never arrives anywhere.
    stdfs::create_symlink("loop", d / "loop");
    // A hard link is the same file under another name and raises its link count to 2, which the
    // check of names() relies on; symbolic links do not count.
    stdfs::create_hard_link(d / "plain", d / "second-name");

    using R = Refusal;
    // The four refusals stand in the order of the asks in the loop below; None means that the open
    // must succeed.
    struct Case {
        const char* name;
        R file, fileNoLinks, folder, folderNoLinks;
    };
    // A name below a plain file counts as Missing, like a name that is not there. A FIFO, socket
    // or device is named as such even when a folder was asked for, while a plain file is then
    // refused as File.
    const Case cases[] = {
        {"nothing", R::Missing, R::Missing, R::Missing, R::Missing},
        {"plain/below", R::Missing, R::Missing, R::Missing, R::Missing},
        {"plain", R::None, R::None, R::File, R::File},
        {"second-name", R::None, R::None, R::File, R::File},
        {"folder", R::Folder, R::Folder, R::None, R::None},
        {"fifo", R::Fifo, R::Fifo, R::Fifo, R::Fifo},
        {"sock", R::Socket, R::Socket, R::Socket, R::Socket},
        {"to-plain", R::None, R::Link, R::File, R::Link},
        {"to-folder", R::Folder, R::Link, R::None, R::Link},
        {"to-fifo", R::Fifo, R::Link, R::Fifo, R::Link},
        {"to-dev-null", R::Device, R::Link, R::Device, R::Link},
        {"dangling", R::DanglingLink, R::Link, R::DanglingLink, R::Link},
        {"loop", R::LinkLoop, R::Link, R::LinkLoop, R::Link},
    };
    // Must stay open through the loops, since the second way of opening starts from its
    // descriptor.
    UserFile at = openUserFile(d, Want::Folder, Links::Refuse);
    ASSERT_TRUE(at) << refusalName(at.refusal());
    // By whole path and relative to the opened folder, which must agree.
    const std::function<UserFile(const char*, Want, Links)> opens[] = {
        [&](const char* n, Want w, Links l) { return openUserFile(d / n, w, l); },
        [&](const char* n, Want w, Links l) { return openUserFile(at.fd(), n, w, l); },
    };
    for (const auto& open : opens)
        for (const Case& c : cases) {
            // Same order as expected[]: for "to-folder", ask 0 gives Folder, ask 2 gives None, and
            // asks 1 and 3 give Link.
            const std::pair<Want, Links> asks[] = {{Want::File, Links::Follow},
                                                   {Want::File, Links::Refuse},
                                                   {Want::Folder, Links::Follow},
                                                   {Want::Folder, Links::Refuse}};
            const R expected[] = {c.file, c.fileNoLinks, c.folder, c.folderNoLinks};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(std::string(c.name) + " ask " + std::to_string(i));
                const UserFile f = open(c.name, asks[i].first, asks[i].second);
                // Compared by name, so that a failure prints words instead of enum values.
                EXPECT_STREQ(refusalName(f.refusal()), refusalName(expected[i]));
                EXPECT_EQ(static_cast<bool>(f), expected[i] == R::None);
                if (!f) continue;
                // What was opened is what was asked for, and a file reads whole (again from its start).
                EXPECT_EQ(isFolder(f.fd()), asks[i].first == Want::Folder);
                if (asks[i].first == Want::File) {
                    EXPECT_EQ(f.readAll(), "content");
                    EXPECT_EQ(f.readAll(), "content");
                    char start[4] = {};
                    // Both reads of the start come after whole reads, so they must not depend on
                    // where an earlier read stopped. Into 16 bytes, only the 7 of "content"
                    // arrive.
                    EXPECT_EQ(f.readStart(start, sizeof start), 4u);
                    EXPECT_EQ(std::string(start, 4), "cont");
                    char all[16] = {};
                    EXPECT_EQ(f.readStart(all, sizeof all), 7u);
                    // The descriptor handed out must be in ordinary blocking mode.
                    EXPECT_EQ(::fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
                }
                // Close-on-exec keeps the descriptor from passing to a program started later.
                EXPECT_EQ(::fcntl(f.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
                // "plain" and "second-name" are one file of two names.
                if (asks[i].first == Want::File) {
                    // Reached for "plain", "second-name" and "to-plain", which all end at the same
                    // file.
                    EXPECT_EQ(f.names(), 2u);
                }
            }
        }
}

// The whole-file read of every layer goes through the same check: what is no plain file gives nothing at
// once; the system's own files under /proc, plain files whose size says 0, read whole.
TEST(UserFile, ReadFileTakesPlainFilesOnly) {
    TempDir t;
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((t.path() / "fifo").c_str(), 0600), 0);
    stdfs::create_directory(t.path() / "folder");
    for (const char* name : {"fifo", "folder", "missing"})
        EXPECT_FALSE(readFile(t.path() / name)) << name;
    // This device never reports an end, so a read to the end would not return; it has to be
    // refused by its kind.
    EXPECT_FALSE(readFile("/dev/zero"));
    const auto status = readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Pid:"), std::string::npos);
}

TEST(UserFile, ADeviceNodeIsNeverOpened) {
    TempDir t;
    const stdfs::path node = t.path() / "device";
    // Making a device node takes a privilege that ordinary users lack, hence the skip.
    if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here (a link to /dev/null is tried above)";
    // The node itself stands at the name, so the answer is Device even with links refused.
    for (Want want : {Want::File, Want::Folder})
        for (Links links : {Links::Follow, Links::Refuse})
            EXPECT_EQ(openUserFile(node, want, links).refusal(), Refusal::Device);
}

// Mode 0 shuts out the owner as well, so the test also works without root. The temporary folder is
// opened to 0755 so that the child, as another user, gets as far as the entries; "inside" is
// denied because its parent cannot be searched.
TEST(UserFile, WhatThisUserMayNotReadIsDenied) {
    TempDir t;
    ASSERT_TRUE(atomicReplace(t.path() / "secret", "x"));
    stdfs::create_directories(t.path() / "closed" / "inside");
    ::chmod(t.path().c_str(), 0755);
    ::chmod((t.path() / "secret").c_str(), 0);
    ::chmod((t.path() / "closed").c_str(), 0);
    // Root reads everything: the check runs in a child as an unprivileged user.
    const pid_t child = ::fork();
    if (child == 0) {
        // All three user ids are changed, so no saved root id remains. Exit status 2 means that
        // the change failed, which becomes a skip; 1 means that some open was not denied.
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        const bool denied =
            openUserFile(t.path() / "secret", Want::File).refusal() == Refusal::Denied &&
            openUserFile(t.path() / "closed", Want::Folder).refusal() == Refusal::Denied &&
            openUserFile(t.path() / "closed" / "inside", Want::Folder).refusal() == Refusal::Denied;
        ::_exit(denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod((t.path() / "closed").c_str(), 0700);
}

// Follows one descriptor through a move and an assignment, checking who owns it after each.
TEST(UserFile, TheDescriptorMovesAndClosesOnce) {
    TempDir t;
    ASSERT_TRUE(atomicReplace(t.path() / "f", "x"));
    UserFile a = openUserFile(t.path() / "f", Want::File);
    ASSERT_TRUE(a);
    // Kept as a plain number, because a no longer has it after the move.
    const int fd = a.fd();
    UserFile b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.fd(), fd);
    // The missing file yields no descriptor, so the old number is not taken again and the check
    // below can see that it was closed.
    b = openUserFile(t.path() / "none", Want::File);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the moved descriptor was closed when b took another
    EXPECT_EQ(b.refusal(), Refusal::Missing);
    // Reading through a refused open gives no content, not an empty string.
    EXPECT_FALSE(b.readAll());
}
