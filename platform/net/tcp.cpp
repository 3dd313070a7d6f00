/*
 * Runs IPv4 TCP on non-blocking sockets. The transfer calls share one pattern: try the system
 * call, and when it would block, wait in waitFor for the deadline or the waker and try again. The
 * time-out forms are built on the deadline forms, with a deadline from within() for each step.
 * Errors leave as Windows socket numbers, translated from errno right after the failing call. A
 * socket or listener owns its descriptor, and -1 means that it has none.
 */
#include "platform/net/tcp.h"

#include "platform/net/wsaerror.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

namespace {
sockaddr_in toSockaddr(Endpoint e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(e.port);
    a.sin_addr.s_addr = htonl(e.ip);
    return a;
}

// Reads errno, so it must be called before any other system call can change it.
int lastError() {
    return wsaErrorFromErrno(errno);
}

// A wait of the time-out forms: on the system clock, negative for none.
Deadline within(int timeoutMs) {
    return Deadline(clock::systemClock(), timeoutMs);
}
} // namespace

// Wants all four decimal parts: a short form such as "127.1" is refused. The result is in host
// order.
std::optional<std::uint32_t> parseIpv4(const std::string& dotted) {
    in_addr a{};
    if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::string formatIpv4(std::uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
           std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

TcpSocket::~TcpSocket() {
    close();
}

// The old descriptor is closed before the new one is taken, and the source is set to -1 so that
// its destructor does not close what has moved. Without the self-check, a self-assignment would
// close the socket.
TcpSocket& TcpSocket::operator=(TcpSocket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int TcpSocket::open() {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd_ < 0 ? lastError() : 0;
}

int TcpSocket::connect(Endpoint to, const Deadline& deadline, Waker* waker) {
    // The unspecified address names no peer. Linux takes it for this computer, so an unset address
    // (000.000.000.000) would reach whatever serves here; the callers expect the refusal they know.
    if (to.ip == 0) return WSAEADDRNOTAVAIL;
    if (fd_ < 0)
        if (int e = open()) return e;
    auto a = toSockaddr(to);
    // Calling again after an interrupted wait is expected: EALREADY means that the connect is
    // still under way and is waited for again, EISCONN that it has finished meanwhile and counts
    // as success.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EISCONN) {
        if (errno != EINPROGRESS && errno != EALREADY) return lastError();
        if (int w = waitFor(fd_, POLLOUT, deadline, waker)) return w;
        // Writable only means that the attempt is over. Whether it succeeded is in SO_ERROR, so a
        // refused connection shows up here and not in the wait.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return lastError();
        if (err) return wsaErrorFromErrno(err);
    }
    // Small sends go out at once and do not wait to be gathered. The result is ignored: the
    // connection works without it.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return 0;
}

int TcpSocket::sendAll(std::span<const std::uint8_t> data, std::size_t& done, const Deadline& deadline,
                       Waker* waker) {
    if (fd_ < 0) return WSAENOTSOCK;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE; otherwise SIGPIPE
        // could end the process.
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int w = waitFor(fd_, POLLOUT, deadline, waker)) return w;
            continue;
        }
        return lastError();
    }
    return 0;
}

int TcpSocket::recvSome(std::span<std::uint8_t> out, std::size_t& got, const Deadline& deadline,
                        Waker* waker) {
    got = 0;
    if (fd_ < 0) return WSAENOTSOCK;
    // Must come before recv, which returns 0 for an empty buffer too; that would be taken for the
    // peer's close.
    if (out.empty()) return 0;
    for (;;) {
        ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (n == 0) return WSAEDISCON;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return lastError();
        if (int w = waitFor(fd_, POLLIN, deadline, waker)) return w;
    }
}

int TcpSocket::recvExact(std::span<std::uint8_t> out, std::size_t& done, const Deadline& deadline,
                         Waker* waker) {
    // `done` is not reset, so a call that ended early can be repeated with the same buffer and
    // goes on where it stopped.
    while (done < out.size()) {
        std::size_t got = 0;
        if (int e = recvSome(out.subspan(done), got, deadline, waker)) return e;
        done += got;
    }
    return 0;
}

int TcpSocket::waitReadable(const Deadline& deadline, Waker* waker) const {
    if (fd_ < 0) return WSAENOTSOCK;
    return waitFor(fd_, POLLIN, deadline, waker);
}

int TcpSocket::peek(bool& bytes) const {
    bytes = false;
    if (fd_ < 0) return WSAENOTSOCK;
    std::uint8_t b;
    for (;;) {
        ssize_t k = ::recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        if (k > 0) {
            bytes = true;
            return 0;
        }
        if (k == 0) return WSAEDISCON;
        if (errno == EINTR) continue;
        // Nothing waiting is no error: the result is 0 and `bytes` stays false.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : lastError();
    }
}

int TcpSocket::connect(Endpoint to, int timeoutMs) {
    // Starts on a new socket each time, unlike the deadline form. A local address or buffer size
    // set before this call is lost with the old socket; to keep one, call open(), set it and use
    // the deadline form.
    if (int e = open()) return e;
    int e = connect(to, within(timeoutMs));
    if (e) close();
    return e;
}

// The time-out forms bound each wait for progress, not the whole transfer.
int TcpSocket::sendAll(std::span<const std::uint8_t> data, int timeoutMs) {
    std::size_t done = 0;
    // A round that timed out but sent something is followed by another with a new deadline; a
    // round that sent nothing ends the call with WSAETIMEDOUT. `done` carries over, so no byte is
    // sent twice.
    for (;;) {
        std::size_t before = done;
        int e = sendAll(data, done, within(timeoutMs));
        if (e != WSAETIMEDOUT || done == before) return e;
    }
}

int TcpSocket::recvSome(std::span<std::uint8_t> out, int timeoutMs, std::size_t& got) {
    return recvSome(out, got, within(timeoutMs));
}

int TcpSocket::recvExact(std::span<std::uint8_t> out, int timeoutMs) {
    std::size_t done = 0;
    // recvSome returns as soon as anything arrives, and each turn gets a new deadline. With 1000
    // ms, a peer that sends one byte every 900 ms is read to the end.
    while (done < out.size()) {
        std::size_t got = 0;
        if (int e = recvSome(out.subspan(done), got, within(timeoutMs))) return e;
        done += got;
    }
    return 0;
}

// A time-out, a socket that is not open and a failed wait all come back as false.
bool TcpSocket::readable(int timeoutMs) const {
    return waitReadable(within(timeoutMs)) == 0;
}

// Needs an open socket, as do the buffer setters and bindLocal below: with -1 the kernel answers
// EBADF, which is returned translated.
int TcpSocket::setKeepAlive(bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v) == 0 ? 0 : lastError();
}

int TcpSocket::setReceiveBuffer(int bytes) {
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : lastError();
}

int TcpSocket::setSendBuffer(int bytes) {
    return ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 ? 0 : lastError();
}

int TcpSocket::bindLocal(Endpoint local) {
    auto a = toSockaddr(local);
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : lastError();
}

int TcpSocket::unacknowledged(std::size_t& bytes) const {
    int n = 0;
    // SIOCOUTQ counts what is still in the send queue, including bytes not yet sent at all. On an
    // error `bytes` is left as it was.
    if (::ioctl(fd_, SIOCOUTQ, &n) != 0) return lastError();
    bytes = static_cast<std::size_t>(n);
    return 0;
}

// Ends both directions but keeps the descriptor; close() is still needed to free it.
int TcpSocket::shutdown() {
    if (fd_ < 0) return WSAENOTSOCK;
    return ::shutdown(fd_, SHUT_RDWR) == 0 ? 0 : lastError();
}

void TcpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    // The system may give the same number to another socket, so a second close must not reach it.
    fd_ = -1;
}

namespace {
std::optional<Endpoint> endpointOf(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                 : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The family is checked as well, since the address is read as IPv4. An unconnected socket has
    // no peer and gives nullopt.
    if (fd < 0 || r != 0 || a.sin_family != AF_INET) return std::nullopt;
    return Endpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}
} // namespace

std::optional<Endpoint> TcpSocket::localEndpoint() const {
    return endpointOf(fd_, false);
}
std::optional<Endpoint> TcpSocket::peerEndpoint() const {
    return endpointOf(fd_, true);
}

TcpListener::~TcpListener() {
    close();
}

TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int TcpListener::listen(Endpoint at, int backlog) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return lastError();
    // Set before bind, so that the port can be taken again while old connections on it are still
    // in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    auto a = toSockaddr(at);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0) {
        // Read first, because close() may change errno.
        int e = lastError();
        close();
        return e;
    }
    return 0;
}

// After listening on port 0 this is the port the system picked; it is 0 when the listener is not
// open.
std::uint16_t TcpListener::port() const {
    auto e = endpointOf(fd_, false);
    return e ? e->port : 0;
}

std::optional<TcpSocket> TcpListener::accept(const Deadline& deadline, Waker* waker) {
    if (fd_ < 0 || waitFor(fd_, POLLIN, deadline, waker) != 0) return std::nullopt;
    // The client can vanish between the wait and this call; the listener is non-blocking, so that
    // gives nullopt and not a hang. The flags are passed again because Linux does not let an
    // accepted socket inherit them.
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return std::nullopt;
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TcpSocket(c);
}

std::optional<TcpSocket> TcpListener::accept(int timeoutMs) {
    return accept(within(timeoutMs));
}

void TcpListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace platform::net
