#include "platform/net/icmp.h"

#include "platform/net/wsaerror.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

namespace {
constexpr std::size_t kIcmpHeader = 8;

struct IcmpSocket {
    int fd = -1;
    bool raw = false;
    IcmpSocket() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (fd < 0) {
            fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
            raw = true;
        }
    }
    ~IcmpSocket() {
        if (fd >= 0) ::close(fd);
    }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;
};
} // namespace

bool icmpAvailable() {
    IcmpSocket s;
    return s.fd >= 0;
}

int icmpEcho(std::uint32_t ip, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
             std::size_t& length, const Deadline& deadline, Waker* waker) {
    length = 0;
    if (request.size() < kIcmpHeader) return WSAEINVAL;
    if (ip == 0) return WSAEADDRNOTAVAIL; // no host: Linux would echo from this computer

    IcmpSocket s;
    if (s.fd < 0) return wsaErrorFromErrno(errno);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
    for (;;) {
        if (::sendto(s.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >=
            0)
            break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return wsaErrorFromErrno(errno);
        if (int w = waitFor(s.fd, POLLOUT, deadline, waker)) return w;
    }

    // Identifier and sequence as they lie in the request (bytes 4-7); the kernel rewrites the identifier
    // of an unprivileged socket and passes it only its own replies, so there the sequence alone is checked.
    const std::uint8_t* idSeq = request.data() + 4;
    std::uint8_t buf[2048];
    for (;;) {
        ssize_t got = ::recv(s.fd, buf, sizeof buf, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return wsaErrorFromErrno(errno);
            if (int w = waitFor(s.fd, POLLIN, deadline, waker)) return w;
            continue;
        }
        std::span<const std::uint8_t> datagram(buf, static_cast<std::size_t>(got));
        std::size_t at = 0;
        if (s.raw) { // a raw socket delivers the IP header first
            if (datagram.empty()) continue;
            at = static_cast<std::size_t>(datagram[0] & 0x0F) * 4;
        }
        if (at > datagram.size() || datagram.size() - at < request.size()) continue;
        auto message = datagram.subspan(at);
        bool echoReply = message[0] == 0 && message[1] == 0;
        bool ours = std::memcmp(message.data() + 6, idSeq + 2, 2) == 0 &&
                    (!s.raw || std::memcmp(message.data() + 4, idSeq, 2) == 0);
        if (!echoReply || !ours) continue; // our own request on loopback among them
        length = std::min(reply.size(), message.size());
        std::copy_n(message.begin(), length, reply.begin());
        return 0;
    }
}

} // namespace platform::net
