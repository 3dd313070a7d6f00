// The daemon's device socket against clients that misbehave: one that never sends, one whose message is
// too short to be a request, one that floods requests and reads no answer (it stalls only itself and is
// closed at the bound of its waiting answers or at the answer deadline), and more clients than the daemon
// takes. A well-behaved client opened after them is still answered. harvo runs as a process bound to the
// loopback interface (its packet socket needs root); and it refuses to start in another user's runtime
// folder.
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "protocol/h1/H1Blocks.h"
#include "protocol/h1/HarvoDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::ipc::Connection;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class HarvoEdges : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "harvo's packet socket needs root";
        socket = dir.path() / "harvo.sock";
        std::ofstream(dir.path() / "harvo.ini") << "[Linkage]\nBind=lo\nExport=" << socket.string() << "\n";
        std::string exe = std::string(SUITE_DIR) + "/harvo", flag = "--config",
                    config = (dir.path() / "harvo.ini").string(), out = (dir.path() / "out.txt").string();
        std::vector<char*> argv = {exe.data(), flag.data(), config.data(), nullptr};
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e)
            envText.emplace_back(*e);
        envText.emplace_back("HARVO_ANSWER_WAIT_MS=" + answerWaitMs);
        std::vector<char*> envp;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(Eventually([&] { return Output().find("serving") != std::string::npos; })) << Output();
    }
    void TearDown() override {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    template <class F> static bool Eventually(F done, int ms = 20000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    std::string Output() const { return ReadFile(dir.path() / "out.txt"); }
    // The next answer within `ms`, or nullopt (closed, or nothing came).
    static std::optional<harvo::device::Answer> Answer(Connection& c, int ms) {
        pollfd p{c.fd(), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return std::nullopt;
        std::vector<std::uint8_t> buf(harvo::device::AnswerHead + 4096);
        auto got = c.receive(buf, Connection::Wait::No);
        if (got.status != Connection::Status::Message) return std::nullopt;
        return harvo::device::decodeAnswer({buf.data(), got.size});
    }
    // A client whose open is answered.
    Connection Open(int ms = 5000) {
        Connection c = Connection::connect(socket);
        EXPECT_TRUE(c.isOpen());
        auto open = Answer(c, ms);
        EXPECT_TRUE(open && open->kind == harvo::device::ANSWER_OPEN &&
                    open->status == harvo::STATUS_SUCCESS);
        return c;
    }

    // Sends 3-byte requests (each answered with a refusal) without reading an answer, `n` of them or, with
    // n = 0, until the daemon closes the handle or 30 s are up; `each` runs between sends. True when the
    // daemon closed it.
    static bool Flood(Connection& c, int n, const std::function<bool()>& each = {}) {
        const std::uint8_t three[] = {1, 2, 3};
        auto until = Clock::now() + std::chrono::seconds(30);
        int sent = 0;
        while ((n == 0 || sent < n) && Clock::now() < until) {
            if (each && !each()) return false;
            auto r = c.trySend(three);
            if (r == Connection::SendResult::Failed) return true;
            if (r == Connection::SendResult::Sent) {
                ++sent;
                continue;
            }
            pollfd p{c.fd(), POLLOUT, 0};
            ::poll(&p, 1, 50);
            if (p.revents & (POLLHUP | POLLERR)) return true;
        }
        return false;
    }
    // True when the daemon closes `c` within `ms`; nothing is read, so the client stays one that does not
    // read.
    static bool ClosedByDaemon(Connection& c, int ms) {
        pollfd p{c.fd(), 0, 0}; // the hang-up is reported whatever is asked for
        return ::poll(&p, 1, ms) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
    }

    platform::fs::TempDir dir{"harvo_edges"};
    fs::path socket;
    pid_t pid = -1;
    std::string answerWaitMs = "1000";
};

// The daemon with its own deadline (10 s, which the environment cannot lengthen), far beyond the time a
// flood takes to reach the bound of waiting answers, so that only the bound closes a client that does not
// read.
class HarvoLongAnswerWait : public HarvoEdges {
protected:
    HarvoLongAnswerWait() { answerWaitMs = ""; }
};

} // namespace

TEST_F(HarvoEdges, QuietShortAndNonReadingClientsLeaveTheOthersServed) {
    auto idle = Open(); // sends nothing and keeps its handle
    auto shortOne = Open();
    std::uint8_t three[] = {1, 2, 3};
    ASSERT_TRUE(shortOne.send(three));
    auto refused = Answer(shortOne, 5000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, harvo::STATUS_BUFFER_TOO_SMALL);

    // Requests without end, and never an answer read.
    auto flooder = Open();
    bool closed = false;
    auto until = Clock::now() + std::chrono::seconds(30);
    while (!closed && Clock::now() < until) {
        auto r = flooder.trySend(three);
        if (r == Connection::SendResult::Failed) closed = true;
        if (r == Connection::SendResult::WouldBlock) {
            pollfd p{flooder.fd(), POLLOUT, 0};
            ::poll(&p, 1, 50);
            closed = (p.revents & (POLLHUP | POLLERR)) != 0;
        }
    }
    EXPECT_TRUE(closed) << "the daemon kept a client that reads no answer";
    EXPECT_TRUE(Eventually([&] { return Output().find("answers are not read") != std::string::npos; }))
        << Output();
    // The others are still served.
    auto late = Open();
    ASSERT_TRUE(shortOne.send(three));
    EXPECT_TRUE(Answer(shortOne, 5000));
}

TEST_F(HarvoEdges, AtMost64HandlesAreOpen) {
    std::vector<Connection> handles;
    for (int i = 0; i < 64; ++i)
        handles.push_back(Open());
    Connection extra = Connection::connect(socket);
    ASSERT_TRUE(extra.isOpen());
    std::vector<std::uint8_t> buf(64);
    EXPECT_EQ(extra.receive(buf).status, Connection::Status::Closed);
    EXPECT_TRUE(Eventually([&] { return Output().find("64 handles are open") != std::string::npos; }));
    // A handle given back makes room.
    handles.pop_back();
    EXPECT_TRUE(Eventually([&] {
        Connection c = Connection::connect(socket);
        auto a = Answer(c, 2000);
        return a && a->kind == harvo::device::ANSWER_OPEN;
    }));
}

TEST_F(HarvoLongAnswerWait, AClientThatReadsNoAnswerStallsOnlyItselfUntilItsAnswersReachTheBound) {
    auto flooder = Open();
    auto other = Open();
    const std::uint8_t three[] = {1, 2, 3};
    // While the flooder's answers pile up, the other handle is answered at once, every 100 ms.
    auto nextProbe = Clock::now();
    int probes = 0;
    bool otherServed = true;
    const bool closed = Flood(flooder, 0, [&] {
        if (Clock::now() < nextProbe) return true;
        nextProbe = Clock::now() + std::chrono::milliseconds(100);
        ++probes;
        otherServed = other.send(three) && Answer(other, 2000).has_value();
        return otherServed;
    });
    EXPECT_TRUE(otherServed) << "the other handle waited for the flooder after " << probes << " answers";
    EXPECT_TRUE(closed) << "the daemon kept a client with unbounded unread answers";
    EXPECT_TRUE(Eventually([&] { return Output().find("bytes waiting) is closed") != std::string::npos; }))
        << Output();
    ASSERT_TRUE(other.send(three));
    EXPECT_TRUE(Answer(other, 2000));
}

TEST_F(HarvoEdges, AClientThatStopsReadingIsClosedAtTheAnswerDeadline) {
    auto reader = Open();
    // Far more answers than its socket holds, far fewer than the bound; then nothing more.
    Flood(reader, 40000);
    EXPECT_TRUE(ClosedByDaemon(reader, 20000));
    EXPECT_NE(Output().find("answers are not read for 1000 ms is closed"), std::string::npos) << Output();
}

// Without XDG_RUNTIME_DIR the device socket lies in /tmp/suite-<uid>. When another user owns that folder
// harvo does not start, and says why, rather than serve somewhere else. The folder is made another user's
// by a tmpfs mounted over it in a mount namespace of the child's own.
TEST(HarvoRuntimeFolder, AnotherUsersFolderKeepsHarvoFromStarting) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting in a mount namespace needs root";
    platform::fs::TempDir dir{"harvo_runtime"};
    std::ofstream(dir.path() / "harvo.ini") << "[Linkage]\nBind=lo\nExport=Harvo\n";
    const fs::path folder = "/tmp/suite-" + std::to_string(::getuid());
    std::string exe = std::string(SUITE_DIR) + "/harvo", flag = "--config",
                config = (dir.path() / "harvo.ini").string(), out = (dir.path() / "out.txt").string();
    std::vector<char*> argv = {exe.data(), flag.data(), config.data(), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(90);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(91);
        ::mkdir(folder.c_str(), 0700); // root's own folder where it is missing
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "uid=54321,gid=54321,mode=0700,size=64k") != 0)
            ::_exit(92);
        ::unsetenv("XDG_RUNTIME_DIR");
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(93);
        ::execv(exe.c_str(), argv.data());
        ::_exit(94);
    }
    // Ended by itself, or serving somewhere (then ended here).
    int status = 0;
    bool exited = false;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!exited && Clock::now() < until &&
           ReadFile(dir.path() / "out.txt").find("serving") == std::string::npos) {
        exited = ::waitpid(child, &status, WNOHANG) == child;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
        ::kill(child, SIGTERM);
        ::waitpid(child, &status, 0);
    }
    const std::string output = ReadFile(dir.path() / "out.txt");
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 90 && WEXITSTATUS(status) <= 92)
        GTEST_SKIP() << "no private mount namespace here (step " << WEXITSTATUS(status) - 90 << ")";
    EXPECT_TRUE(exited) << "harvo runs on";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
    EXPECT_NE(output.find("harvo: cannot serve Harvo.sock: runtime folder " + folder.string() +
                          " belongs to another user (uid 54321)"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(dir.path() / "Harvo.sock")) << "served in the current folder";
}
