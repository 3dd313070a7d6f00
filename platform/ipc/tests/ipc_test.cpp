// The device sockets on real Unix-domain sockets in a temporary folder, with real second processes.
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::fs::TempDir;
using platform::ipc::Connection;
using platform::ipc::Listener;
using Status = Connection::Status;

namespace {

// Waits (without a time-out of its own; the test's CTest bound catches a hang) until fd is readable.
void waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
    }
}

Connection acceptOne(Listener& l) {
    waitReadable(l.fd());
    return l.accept();
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 31);
    return v;
}

struct Fixture {
    TempDir dir{"ipc"};
    std::filesystem::path path = dir.path() / "Dev";
    Listener listener;
};

// Set by a test: the socket file that listen() looks for when it is called, and whether it found it.
std::filesystem::path watchedAtListen;
bool foundAtListen = false;

} // namespace

// Every listen() of this program: notes whether the watched socket file was there before the socket listened.
extern "C" int listen(int fd, int backlog) noexcept {
    using Listen = int (*)(int, int);
    static const auto next = reinterpret_cast<Listen>(::dlsym(RTLD_NEXT, "listen"));
    if (!watchedAtListen.empty()) foundAtListen = platform::fs::exists(watchedAtListen);
    return next(fd, backlog);
}

TEST(Ipc, TheSocketIsOwnerOnlyAndEachSideKnowsItsPeer) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path)) << f.listener.error();
    struct stat st {};
    ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Connection client = Connection::connect(f.path);
    ASSERT_TRUE(client.isOpen()) << client.error();
    Connection server = acceptOne(f.listener);
    ASSERT_TRUE(server.isOpen());
    for (const Connection* c : {&client, &server}) {
        auto peer = c->peer();
        ASSERT_TRUE(peer);
        EXPECT_EQ(peer->pid, ::getpid());
        EXPECT_EQ(peer->uid, ::geteuid());
        EXPECT_EQ(peer->gid, ::getegid());
    }
}

TEST(Ipc, TheServerSeesTheProcessThatConnected) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Connection c = Connection::connect(f.path);
        const std::uint8_t hello[] = {'h', 'i'};
        bool sent = c.isOpen() && c.send(hello);
        std::uint8_t buf[8];
        c.receive(buf); // stays until the server has looked at its peer
        ::_exit(sent ? 0 : 1);
    }
    Connection server = acceptOne(f.listener);
    ASSERT_TRUE(server.isOpen());
    std::uint8_t buf[8];
    EXPECT_EQ(server.receive(buf).status, Status::Message);
    auto peer = server.peer();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    EXPECT_EQ(peer->uid, ::geteuid());
    server.close();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Ipc, MessagesArriveWholeOneByOne) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path));
    Connection client = Connection::connect(f.path);
    Connection server = acceptOne(f.listener);
    ASSERT_TRUE(client.setSendBuffer(1 << 20));

    const std::vector<std::size_t> sizes = {1, 12, 1500, 60012};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        ASSERT_TRUE(client.send(pattern(sizes[i], static_cast<std::uint8_t>(i)))) << sizes[i];
    EXPECT_FALSE(client.send({})); // the receiver could not tell an empty message from the close

    std::vector<std::uint8_t> buf(70000);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto r = server.receive(buf);
        ASSERT_EQ(r.status, Status::Message);
        ASSERT_EQ(r.size, sizes[i]);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.size),
                               pattern(sizes[i], static_cast<std::uint8_t>(i)).begin()));
    }
    EXPECT_EQ(server.receive(buf, Connection::Wait::No).status, Status::Empty);

    // A message longer than the buffer is reported with its length, never taken as a shorter one; the
    // next message is whole again.
    ASSERT_TRUE(client.send(pattern(300, 7)));
    ASSERT_TRUE(client.send(pattern(20, 8)));
    std::vector<std::uint8_t> small(16);
    auto r = server.receive(small);
    EXPECT_EQ(r.status, Status::Truncated);
    EXPECT_EQ(r.size, 300u);
    r = server.receive(buf);
    EXPECT_EQ(r.status, Status::Message);
    EXPECT_EQ(r.size, 20u);
}

TEST(Ipc, APeerThatDiesMidFrameLeavesWholeFramesThenTheClose) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Sends large frames as fast as it can until it is killed, somewhere in the middle of one.
        Connection c = Connection::connect(f.path);
        c.setSendBuffer(1 << 20);
        const auto frame = pattern(50000, 3);
        for (int i = 0;; ++i) {
            if (!c.send(frame)) ::_exit(1);
            if (i == 2) (void)!::write(ready[1], "x", 1);
        }
    }
    ::close(ready[1]);
    Connection server = acceptOne(f.listener);
    ASSERT_TRUE(server.isOpen());
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);

    std::vector<std::uint8_t> buf(60000);
    const auto frame = pattern(50000, 3);
    int frames = 0;
    for (;;) {
        auto r = server.receive(buf);
        if (r.status == Status::Closed) break;
        ASSERT_EQ(r.status, Status::Message);
        ASSERT_EQ(r.size, frame.size()); // never a piece of a frame
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(), buf.begin()));
        ++frames;
    }
    EXPECT_GE(frames, 3);
    EXPECT_EQ(server.receive(buf).status, Status::Closed); // and stays closed
    EXPECT_FALSE(server.send(frame));
}

TEST(Ipc, AWaitingReceiveEndsWhenThePeerOrTheOwnerCloses) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path));
    Connection client = Connection::connect(f.path);
    Connection server = acceptOne(f.listener);

    // The peer closes while a receive waits.
    Status seen = Status::Message;
    std::thread waiter([&] {
        std::uint8_t buf[16];
        seen = server.receive(buf).status;
    });
    client.close();
    waiter.join();
    EXPECT_EQ(seen, Status::Closed);

    // The owner shuts its own connection down from another thread (a library closing its device).
    Connection second = Connection::connect(f.path);
    Connection accepted = acceptOne(f.listener);
    seen = Status::Message;
    std::thread reader([&] {
        std::uint8_t buf[16];
        seen = second.receive(buf).status;
    });
    second.shutdown();
    reader.join();
    EXPECT_EQ(seen, Status::Closed);
    std::uint8_t buf[16];
    EXPECT_EQ(accepted.receive(buf).status, Status::Closed); // the peer sees it too
}

TEST(Ipc, ALiveServerKeepsItsNameAStaleSocketIsTakenOver) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path));
    Listener second;
    EXPECT_FALSE(second.listen(f.path));
    EXPECT_EQ(second.error(), EADDRINUSE);
    EXPECT_TRUE(Connection::connect(f.path).isOpen()); // the first still serves

    // A server that ended without removing its socket file leaves a name that nobody answers on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Listener l;
        ::_exit(l.listen(f.dir.path() / "Stale") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(platform::fs::exists(f.dir.path() / "Stale"));
    EXPECT_FALSE(Connection::connect(f.dir.path() / "Stale").isOpen());
    Listener taker;
    EXPECT_TRUE(taker.listen(f.dir.path() / "Stale"));
    EXPECT_TRUE(Connection::connect(f.dir.path() / "Stale").isOpen());

    // A file that is not a socket is never removed to make room.
    ASSERT_TRUE(platform::fs::atomicReplace(f.dir.path() / "Plain", "data"));
    Listener plain;
    EXPECT_FALSE(plain.listen(f.dir.path() / "Plain"));
    EXPECT_EQ(*platform::fs::readFile(f.dir.path() / "Plain"), "data");
    // Nor is a name too long for a socket address cut to one that fits.
    EXPECT_FALSE(plain.listen(f.dir.path() / std::string(200, 'n')));
    EXPECT_FALSE(Connection::connect(f.dir.path() / std::string(200, 'n')).isOpen());
}

TEST(Ipc, ShutdownWakesTheServerLoopAndCloseRemovesTheSocket) {
    Fixture f;
    ASSERT_TRUE(f.listener.listen(f.path));
    std::thread loop([&] { waitReadable(f.listener.fd()); });
    f.listener.shutdown();
    loop.join();
    EXPECT_FALSE(f.listener.accept().isOpen());
    EXPECT_FALSE(Connection::connect(f.path).isOpen());
    EXPECT_TRUE(platform::fs::exists(f.path));
    f.listener.close();
    EXPECT_FALSE(platform::fs::exists(f.path));
    EXPECT_FALSE(Connection::connect(f.path).isOpen());
}

// A client that waits for the socket file connects as soon as it finds it: the file appears only once the
// socket listens (a program's socket file found between its bind() and listen() refused the connect).
TEST(Ipc, TheSocketFileAppearsOnlyOnceItsSocketListens) {
    Fixture f;
    watchedAtListen = f.path;
    const bool listening = f.listener.listen(f.path);
    watchedAtListen.clear();
    ASSERT_TRUE(listening) << f.listener.error();
    EXPECT_FALSE(foundAtListen) << "the socket file was there before the socket listened";
    EXPECT_TRUE(Connection::connect(f.path).isOpen());
    // Only the socket file is left in its folder, and a second server still cannot take its name.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Dev"});
    Listener second;
    EXPECT_FALSE(second.listen(f.path));
    EXPECT_EQ(second.error(), EADDRINUSE);
}
