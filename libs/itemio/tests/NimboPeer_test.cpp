// The passive side in a second process: nimbo_peer loads Nimbo.so in a process and folder of its own and
// serves its passive connections; this process reaches them with an active connection of its own library
// instance and with a raw fetch/write peer.
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nimbo;
using namespace nimbo::test;
namespace net = platform::net;
using platform::net::testing::ReservedPort;

namespace {

// nimbo_peer as a child process, spoken to through its standard input and output.
class PeerProcess {
public:
    PeerProcess(const std::filesystem::path& folder, std::uint16_t port, std::uint16_t otherPort,
                std::int32_t period, std::uint16_t cpServerPort) {
        ::signal(SIGPIPE, SIG_IGN); // a peer that died shows as a failed write, not as this test's end
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            ::setenv("NIMBO_CPSERVER_PORT", std::to_string(cpServerPort).c_str(), 1);
            const std::string program = std::string(SUITE_BINARY_DIR) + "/tests/nimbo_peer";
            const std::string args[] = {folder.string(), std::to_string(port), std::to_string(otherPort),
                                        std::to_string(period)};
            ::execl(program.c_str(), "nimbo_peer", args[0].c_str(), args[1].c_str(), args[2].c_str(),
                    args[3].c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
    }
    ~PeerProcess() {
        EndInput();
        if (pid_ > 0 && !Exited()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fromPeer_ >= 0) ::close(fromPeer_);
    }

    // One line of the peer's output, or empty when none comes within 10 s.
    std::string Line() {
        std::string line;
        while (true) {
            const auto nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                line = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return line;
            }
            pollfd p{fromPeer_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(fromPeer_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::string Ask(const std::string& command) {
        const std::string l = command + "\n";
        if (::write(toPeer_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return {};
        return Line();
    }
    void EndInput() {
        if (toPeer_ >= 0) ::close(toPeer_);
        toPeer_ = -1;
    }
    // The exit status once the process has ended (within 10 s), else -1.
    int ExitStatus() {
        if (!Eventually([&] { return Exited(); })) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    bool Exited() {
        if (done_) return true;
        done_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return done_;
    }
    pid_t pid_ = -1;
    int toPeer_ = -1, fromPeer_ = -1, status_ = 0;
    bool done_ = false;
    std::string buffered_;
};

std::vector<std::uint8_t> Request(std::uint8_t opcode, std::uint8_t area, std::uint8_t db,
                                  std::uint16_t start, std::uint16_t length) {
    auto h = dataserver::BuildS5Request({opcode, area, db, start, length, 0});
    return std::vector<std::uint8_t>(h.begin(), h.end());
}

} // namespace

// The peer's connections poll with 70000 ms, so a passive worker waits 4464 ms for each request before
// its IPK scan: the requests below are answered at once all the same.
TEST(NimboPeerProcess, PassiveConnectionsOfASecondProcessServeAnActiveConnectionAndRawPeers) {
    platform::fs::TempDir peerDir, ownDir;
    const std::uint16_t port = ReservedPort(), otherPort = ReservedPort();
    PeerProcess peer(peerDir.path(), port, otherPort, 70000, ReservedPort());
    ASSERT_EQ(peer.Line(), "ready");

    // An active connection of this process reads the peer's block and writes into it.
    {
        Library client(Options(ownDir));
        ASSERT_EQ(client.NewVC(Vc(7, "REMOTE", port, 'A', 10).data()), 0);
        const std::uint32_t dev = client.NewLogDev("REMOTE");
        const std::uint32_t item = client.NewItem(dev, ItemDef("DB10DW0").data());
        ASSERT_NE(item, 0u);
        std::vector<std::uint8_t> buf(NIMBO_STAMP_BYTES + 2);
        std::int32_t count = 2, update = 0;
        ASSERT_TRUE(Eventually([&] { return client.ReadItem(dev, item, buf.data(), &count, &update) == 0; }));
        const std::uint8_t v[2] = {0x56, 0x78};
        ASSERT_EQ(client.WriteItem(dev, item, v, 2), 0);
        EXPECT_TRUE(Eventually([&] { return peer.Ask("read") == "value 5678"; }));
        std::int32_t state = 0;
        EXPECT_EQ(client.InfoVC(7, &state), 0);
        EXPECT_EQ(state, 1);
        EXPECT_EQ(client.DelVC(7), 0);
    }

    // A raw peer on the same passive connection, once the active one has gone.
    net::TcpSocket raw;
    ASSERT_TRUE(Eventually([&] {
        raw = net::TcpSocket();
        return raw.connect({0x7F000001, port}, 2000) == 0;
    }));
    struct Case {
        const char* what;
        std::uint8_t db, error;
        std::size_t replyData;
    } cases[] = {
        {"the connection's own block", 10, 0, 2},
        {"'L' item of another connection", 20, 13, 0},
        {"any item of another connection", 21, 0, 2},
        {"unknown range", 99, 6, 0},
    };
    for (auto& c : cases) {
        ASSERT_EQ(raw.sendAll(Request(5, 1, c.db, 0, 1), 5000), 0) << c.what;
        std::vector<std::uint8_t> reply(16 + c.replyData);
        ASSERT_EQ(raw.recvExact(reply, 10000), 0) << c.what;
        EXPECT_EQ(reply[5], 6) << c.what;
        EXPECT_EQ(reply[8], c.error) << c.what;
        if (c.db == 10) {
            EXPECT_EQ(reply[16], 0x56) << "the value the active connection wrote";
        }
    }
    // A header that is none ends the worker: the connection closes and nobody listens any more.
    auto bad = Request(5, 1, 10, 0, 1);
    bad[0] = 'X';
    ASSERT_EQ(raw.sendAll(bad, 5000), 0);
    std::vector<std::uint8_t> one(1);
    EXPECT_NE(raw.recvExact(one, 10000), 0);
    net::TcpSocket again;
    EXPECT_TRUE(Eventually([&] {
        again = net::TcpSocket();
        return again.connect({0x7F000001, port}, 2000) != 0;
    }));
    EXPECT_EQ(peer.Ask("read"), "error 5903") << "the block's worker is gone";

    // The end of its input ends the peer cleanly: IPQXExit, unload, exit 0.
    peer.EndInput();
    EXPECT_EQ(peer.ExitStatus(), 0);
    EXPECT_TRUE(std::filesystem::exists(peerDir.path() / "Keltrix.tpx"));
    EXPECT_TRUE(std::filesystem::exists(peerDir.path() / "dravolog.log"));
}
