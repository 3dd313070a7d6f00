// ICMP echo for the ping buttons: one request, the matching echo reply, its round-trip time.
#include "libs/cponline/SorviPing.h"

#include "libs/cponline/SorviInternal.h"

#include "libs/cponline/include/Sorvi.h"
#include "platform/bytes/bytes.h"
#include "platform/clock/clock.h"
#include "platform/net/wsaerror.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#define SORVI_EXPORT extern "C" __attribute__((visibility("default")))

namespace sorvi {

namespace {
constexpr char kPayload[] = "*** Zaro automatisch besser ***"; // 31 characters and the zero
static_assert(sizeof kPayload == 32);

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

std::uint16_t InternetChecksum(platform::bytes::ByteSpan data) {
    std::uint32_t sum = 0;
    // Words as they lie in memory; the result is stored back in the same byte order.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        sum += std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8;
    if (data.size() & 1) sum += data.back();
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

platform::bytes::Bytes BuildEchoRequest(std::uint16_t identifier, std::uint32_t tick) {
    platform::bytes::Writer w;
    w.u8(8).u8(0).le16(0).le16(identifier).le16(0).le32(tick);
    w.raw(platform::bytes::ByteSpan(reinterpret_cast<const std::uint8_t*>(kPayload), sizeof kPayload));
    w.putLe16(2, InternetChecksum(w.bytes()));
    return w.take();
}

std::uint16_t Ping(const std::uint8_t address[4], std::uint8_t reply[12], std::uint32_t& time,
                   const platform::clock::Clock& clock) {
    const std::uint32_t timeout = time;
    // An unprivileged ICMP socket first (the kernel then matches replies to it); a raw one as root.
    Fd s;
    bool raw = false;
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd < 0) {
        s.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (s.fd < 0) return static_cast<std::uint16_t>(platform::net::wsaErrorFromErrno(errno));

    const std::uint16_t id = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    auto request = BuildEchoRequest(id, clock.tickCount());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr.s_addr, address, 4);

    pollfd p{s.fd, POLLOUT, 0};
    if (::poll(&p, 1, SteppedBudget(timeout)) <= 0) return SorviTimeout;
    if (::sendto(s.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return static_cast<std::uint16_t>(platform::net::wsaErrorFromErrno(errno));

    // Wait for an echo reply that answers this request: on a raw socket every ICMP packet of the host
    // arrives, our own request on loopback among them.
    std::uint32_t start = clock.tickCount();
    std::uint8_t buf[1024];
    for (;;) {
        std::uint32_t gone = platform::clock::elapsed(start, clock.tickCount());
        int left = SteppedBudget(timeout) - static_cast<int>(std::min<std::uint32_t>(gone, INT32_MAX));
        if (left <= 0) return SorviTimeout;
        p = pollfd{s.fd, POLLIN, 0};
        int n = ::poll(&p, 1, left);
        if (n == 0) return SorviTimeout;
        if (n < 0) {
            if (errno == EINTR) continue;
            return static_cast<std::uint16_t>(platform::net::wsaErrorFromErrno(errno));
        }
        ssize_t got = ::recv(s.fd, buf, sizeof buf, 0);
        if (got < 0) return static_cast<std::uint16_t>(platform::net::wsaErrorFromErrno(errno));
        platform::bytes::ByteSpan datagram(buf, static_cast<std::size_t>(got));
        std::size_t icmp = 0;
        if (raw) { // a raw socket delivers the IP header first
            if (datagram.empty()) continue;
            icmp = static_cast<std::size_t>(datagram[0] & 0x0F) * 4;
        }
        if (icmp + 12 > datagram.size()) continue;
        auto message = datagram.subspan(icmp, 12);
        bool echoReply = message[0] == 0 && message[1] == 0;
        // The kernel rewrites the identifier of an unprivileged socket and routes only its replies to it.
        bool ours = !raw || *platform::bytes::le16At(message, 4) == id;
        if (!echoReply || !ours || *platform::bytes::le16At(message, 6) != 0) continue;
        std::memcpy(reply, message.data(), 12);
        time = clock.tickCount() - *platform::bytes::le32At(message, 8);
        return SorviOk;
    }
}

} // namespace sorvi

SORVI_EXPORT uint16_t PingFct(uint8_t* address, int32_t /*size*/, uint8_t* reply, uint32_t* time) {
    if (!address || !reply || !time) return platform::net::WSAEFAULT;
    return sorvi::Ping(address, reply, *time, platform::clock::systemClock());
}
