// Device sockets between the processes of one user: a Unix-domain SOCK_SEQPACKET listener and connection.
// Each send is one message and each receive returns one whole message, so a request or an answer never
// arrives in pieces. The listener's socket is made owner-only, and it accepts only peers of its own user
// or root; a connection can tell who its peer is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>

namespace platform::ipc {

// The socket of a device name: <runtime folder>/<name>.
std::filesystem::path devicePath(std::string_view name);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

class Connection {
public:
    enum class Wait { Yes, No };
    enum class Status {
        Message,   // a whole message of `size` bytes is in the buffer
        Truncated, // a message of `size` bytes did not fit: the buffer holds its start, the rest is gone
        Empty,     // Wait::No and no message is there
        Closed,    // the peer closed (or shutdown() was called): no message will come any more
        Failed,    // the socket failed (`error` says why)
    };
    struct Received {
        Status status = Status::Failed;
        std::size_t size = 0;
        int error = 0;
    };

    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the listener at `path`; an unconnected object when nobody serves it (error() says why).
    [[nodiscard]] static Connection connect(const std::filesystem::path& path);

    bool isOpen() const { return fd_ >= 0; }
    int error() const { return error_; }
    // For poll() in a program's own wait loop: readable when a message or the peer's close is there.
    int fd() const { return fd_; }

    // Sends one message whole; false when the peer is gone or the message is too large for the socket. An
    // empty message is refused: the receiver could not tell it from the close.
    [[nodiscard]] bool send(std::span<const std::uint8_t> message);
    // Sends without waiting: WouldBlock when the peer's queue takes nothing more now (it does not read).
    enum class SendResult { Sent, WouldBlock, Failed };
    [[nodiscard]] SendResult trySend(std::span<const std::uint8_t> message);
    // Receives one message into `buffer`; with Wait::Yes it waits until a message or the close arrives.
    Received receive(std::span<std::uint8_t> buffer, Wait wait = Wait::Yes);
    // The peer's process, user and group as they were when it connected.
    std::optional<PeerCredentials> peer() const;
    // Room for messages queued towards the peer (a larger message than this cannot be sent).
    bool setSendBuffer(int bytes);

    // Ends both directions: a receive waiting in another thread returns Closed, and so does every later
    // one; the peer sees the close. The descriptor stays until close() or the end of the object.
    void shutdown();
    void close();

private:
    explicit Connection(int fd) : fd_(fd) {}
    friend class Listener;

    int fd_ = -1;
    int error_ = 0;
};

class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Serves the socket `path` (its folder is made when missing). A socket file left by a server that has
    // ended is replaced; one that a live server answers on is not (false, EADDRINUSE). The socket file is
    // readable and writable by the owner only.
    [[nodiscard]] bool listen(const std::filesystem::path& path, int backlog = 8);
    bool isListening() const { return fd_ >= 0; }
    int error() const { return error_; }
    // For poll(): readable when a peer is waiting to be accepted, or after shutdown().
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Takes the next waiting peer without waiting; an unconnected object when none is waiting or the peer
    // is neither of this process's user nor root (that peer is closed at once).
    Connection accept();
    // Refuses every further peer and wakes a poll() on fd() in another thread; the socket file stays
    // until close().
    void shutdown();
    // Stops serving and removes the socket file.
    void close();

private:
    int fd_ = -1;
    int error_ = 0;
    std::filesystem::path path_;
    ino_t inode_ = 0; // the socket file this listener made, so close() removes no other server's file
    dev_t device_ = 0;
};

} // namespace platform::ipc
