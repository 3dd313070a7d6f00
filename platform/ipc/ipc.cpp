#include "platform/ipc/ipc.h"

#include "platform/fs/fs.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform::ipc {

namespace {

// The address of a socket path; false when the path does not fit.
bool addressOf(const std::filesystem::path& path, sockaddr_un& a) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    const std::string& p = path.native();
    if (p.empty() || p.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, p.data(), p.size());
    return true;
}

int connectTo(const sockaddr_un& a, int& error) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<PeerCredentials> credentialsOf(int fd) {
    if (fd < 0) return std::nullopt;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

} // namespace

std::filesystem::path devicePath(std::string_view name) {
    auto folder = fs::runtimeDir();
    if (folder.empty()) return {}; // an untrusted runtime folder: nothing is served or connected
    return folder / std::string(name);
}

// --- Connection ---

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

Connection Connection::connect(const std::filesystem::path& path) {
    Connection c;
    sockaddr_un a;
    if (!addressOf(path, a)) {
        c.error_ = path.empty() ? EACCES : ENAMETOOLONG; // empty: the runtime folder was refused
        return c;
    }
    c.fd_ = connectTo(a, c.error_);
    return c;
}

bool Connection::send(std::span<const std::uint8_t> message) {
    if (fd_ < 0 || message.empty()) return false;
    ssize_t n;
    do {
        n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) error_ = errno;
    return n == static_cast<ssize_t>(message.size());
}

Connection::SendResult Connection::trySend(std::span<const std::uint8_t> message) {
    if (fd_ < 0 || message.empty()) return SendResult::Failed;
    ssize_t n;
    do {
        n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(message.size())) return SendResult::Sent;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SendResult::WouldBlock;
    if (n < 0) error_ = errno;
    return SendResult::Failed;
}

Connection::Received Connection::receive(std::span<std::uint8_t> buffer, Wait wait) {
    if (fd_ < 0) return {Status::Closed, 0, EBADF};
    const int flags = MSG_TRUNC | (wait == Wait::No ? MSG_DONTWAIT : 0);
    for (;;) {
        // With MSG_TRUNC the count is the message's own length, also when the buffer was smaller.
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), flags);
        if (n > 0) {
            const auto size = static_cast<std::size_t>(n);
            return {size > buffer.size() ? Status::Truncated : Status::Message, size, 0};
        }
        if (n == 0) return {Status::Closed, 0, 0}; // empty messages are never sent
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {Status::Empty, 0, 0};
        if (errno == ECONNRESET || errno == EPIPE) return {Status::Closed, 0, errno};
        error_ = errno;
        return {Status::Failed, 0, errno};
    }
}

std::optional<PeerCredentials> Connection::peer() const {
    return credentialsOf(fd_);
}

bool Connection::setSendBuffer(int bytes) {
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

void Connection::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// --- Listener ---

Listener::~Listener() {
    close();
}

Listener::Listener(Listener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), path_(std::move(other.path_)),
      inode_(other.inode_), device_(other.device_) {
    other.path_.clear();
}

Listener& Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        path_ = std::move(other.path_);
        inode_ = other.inode_;
        device_ = other.device_;
        other.path_.clear();
    }
    return *this;
}

bool Listener::listen(const std::filesystem::path& path, int backlog) {
    close();
    sockaddr_un a;
    if (!addressOf(path, a)) {
        error_ = path.empty() ? EACCES : ENAMETOOLONG; // empty: the runtime folder was refused
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // A socket file that a live server answers on is not taken over; one left by a server that ended is.
    int probeError = 0;
    if (const int probe = connectTo(a, probeError); probe >= 0) {
        ::close(probe);
        error_ = EADDRINUSE;
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) { // never remove a file that is not a socket
            error_ = EEXIST;
            return false;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // The socket is bound under a name of its own and gets its real name only once it listens, so a client
    // that finds the file can connect at once (between bind() and listen() a connect is refused). link()
    // fails where another server took the name meanwhile. A name of its own too long for an address: the
    // real name is bound at once.
    static std::atomic<unsigned> pendingCount{0};
    const auto pending =
        path.parent_path() / (".listen-" + std::to_string(::getpid()) + "-" + std::to_string(pendingCount++));
    sockaddr_un at;
    const bool linked = addressOf(pending, at);
    if (linked)
        ::unlink(pending.c_str());
    else
        at = a;
    // The socket file takes its rights from the socket at bind(): owner-only from its first moment, with
    // no process-wide umask change.
    if (::fchmod(fd, 0600) != 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    const std::filesystem::path& bound = linked ? pending : path;
    if (::listen(fd, backlog) != 0 || (linked && ::link(pending.c_str(), path.c_str()) != 0)) {
        error_ = errno == EEXIST ? EADDRINUSE : errno;
        ::close(fd);
        ::unlink(bound.c_str());
        return false;
    }
    if (linked) ::unlink(pending.c_str());
    struct stat made {};
    ::lstat(path.c_str(), &made);
    fd_ = fd;
    path_ = path;
    inode_ = made.st_ino;
    device_ = made.st_dev;
    error_ = 0;
    return true;
}

Connection Listener::accept() {
    Connection c;
    if (fd_ < 0) return c;
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            c.error_ = errno;
            return c;
        }
        const auto cred = credentialsOf(fd);
        if (!cred || (cred->uid != 0 && cred->uid != ::geteuid())) {
            ::close(fd); // the socket's rights keep others out; a peer that got in anyway is refused
            continue;
        }
        c.fd_ = fd;
        return c;
    }
}

void Listener::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Listener::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Only our own socket file goes: a server that took the name over meanwhile keeps its socket.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_ && st.st_dev == device_)
            ::unlink(path_.c_str());
    }
    fd_ = -1;
    path_.clear();
}

} // namespace platform::ipc
