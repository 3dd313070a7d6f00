// The daemon's device socket against clients that misbehave: one that never sends, one whose message is
// too short to be a request, one that floods requests and reads no answer, and more clients than the
// daemon takes. A well-behaved client opened after them is still answered. harvo runs as a process bound
// to the loopback interface (its packet socket needs root).
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "protocol/h1/H1Blocks.h"
#include "protocol/h1/HarvoDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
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
        envText.emplace_back("HARVO_ANSWER_WAIT_MS=1000");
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

    platform::fs::TempDir dir{"harvo_edges"};
    fs::path socket;
    pid_t pid = -1;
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
