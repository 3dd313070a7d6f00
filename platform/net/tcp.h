// TCP client and server helpers with time-outs. Results are 0 or a Windows socket error number
// (wsaerror.h): WSAETIMEDOUT when a time-out runs out, WSAEDISCON when the peer closed in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::net {

// An IPv4 address in host order with a port, e.g. {0x7F000001, 7777}.
struct Endpoint {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
};

std::optional<std::uint32_t> parseIpv4(const std::string& dotted);
std::string formatIpv4(std::uint32_t ip);

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    ~TcpSocket();
    TcpSocket(TcpSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TcpSocket& operator=(TcpSocket&& o) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects, waiting at most timeoutMs.
    int connect(Endpoint to, int timeoutMs);
    // Sends every byte, waiting at most timeoutMs for progress each time the socket is full.
    int sendAll(std::span<const std::uint8_t> data, int timeoutMs);
    // Receives exactly out.size() bytes; each wait for progress is bounded by timeoutMs.
    int recvExact(std::span<std::uint8_t> out, int timeoutMs);
    // Receives what is there (at least one byte), waiting at most timeoutMs; the count in `got`.
    int recvSome(std::span<std::uint8_t> out, int timeoutMs, std::size_t& got);
    // True when bytes (or the peer's close) are waiting to be read within timeoutMs.
    bool readable(int timeoutMs) const;
    int setKeepAlive(bool on);
    int shutdown();
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::optional<Endpoint> localEndpoint() const;
    std::optional<Endpoint> peerEndpoint() const;

private:
    int fd_ = -1;
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(TcpListener&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TcpListener& operator=(TcpListener&& o) noexcept;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on the address and port (port 0: the system picks one, see port()).
    int listen(Endpoint at, int backlog = 8);
    std::uint16_t port() const;
    // Waits at most timeoutMs for a client; nullopt on time-out or error.
    std::optional<TcpSocket> accept(int timeoutMs);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace platform::net
