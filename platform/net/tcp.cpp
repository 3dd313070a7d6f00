#include "platform/net/tcp.h"

#include "platform/net/wsaerror.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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

// 0 when the socket is ready for `events` within timeoutMs, else WSAETIMEDOUT or an error.
int waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (n > 0) return 0;
        if (n == 0) return WSAETIMEDOUT;
        if (errno != EINTR) return wsaErrorFromErrno(errno);
    }
}

int lastError() {
    return wsaErrorFromErrno(errno);
}
} // namespace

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

TcpSocket& TcpSocket::operator=(TcpSocket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int TcpSocket::connect(Endpoint to, int timeoutMs) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return lastError();
    auto a = toSockaddr(to);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    if (errno != EINPROGRESS) {
        int e = lastError();
        close();
        return e;
    }
    if (int w = waitFor(fd_, POLLOUT, timeoutMs)) {
        close();
        return w;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err) {
        close();
        return wsaErrorFromErrno(err);
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return 0;
}

int TcpSocket::sendAll(std::span<const std::uint8_t> data, int timeoutMs) {
    if (fd_ < 0) return WSAENOTSOCK;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int w = waitFor(fd_, POLLOUT, timeoutMs)) return w;
            continue;
        }
        return lastError();
    }
    return 0;
}

int TcpSocket::recvSome(std::span<std::uint8_t> out, int timeoutMs, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return WSAENOTSOCK;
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
        if (int w = waitFor(fd_, POLLIN, timeoutMs)) return w;
    }
}

int TcpSocket::recvExact(std::span<std::uint8_t> out, int timeoutMs) {
    std::size_t done = 0;
    while (done < out.size()) {
        std::size_t got = 0;
        if (int e = recvSome(out.subspan(done), timeoutMs, got)) return e;
        done += got;
    }
    return 0;
}

bool TcpSocket::readable(int timeoutMs) const {
    return fd_ >= 0 && waitFor(fd_, POLLIN, timeoutMs) == 0;
}

int TcpSocket::setKeepAlive(bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v) == 0 ? 0 : lastError();
}

int TcpSocket::shutdown() {
    if (fd_ < 0) return WSAENOTSOCK;
    return ::shutdown(fd_, SHUT_RDWR) == 0 ? 0 : lastError();
}

void TcpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {
std::optional<Endpoint> endpointOf(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                 : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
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
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    auto a = toSockaddr(at);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0) {
        int e = lastError();
        close();
        return e;
    }
    return 0;
}

std::uint16_t TcpListener::port() const {
    auto e = endpointOf(fd_, false);
    return e ? e->port : 0;
}

std::optional<TcpSocket> TcpListener::accept(int timeoutMs) {
    if (fd_ < 0 || waitFor(fd_, POLLIN, timeoutMs) != 0) return std::nullopt;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return std::nullopt;
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TcpSocket(c);
}

void TcpListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace platform::net
