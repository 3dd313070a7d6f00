// TCP client and server helpers with time-outs. Results are 0 or a Windows socket error number
// (wsaerror.h): WSAETIMEDOUT when a time-out runs out, WSAEDISCON when the peer closed in order, and
// Woken (wait.h) when the waker of a deadline-based call ended its wait.
#pragma once

#include "platform/net/wait.h"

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

    // Makes the socket (non-blocking) without connecting it, so that its descriptor is known before the
    // connect; an open socket is closed first.
    int open();

    // Deadline-based calls: each ends when the deadline passes (WSAETIMEDOUT) or, at once, when the waker
    // is woken (Woken); what was sent or received so far stays done and is counted in `done`. A failed
    // call leaves the socket open for its owner to close.
    // Connects the socket (made first when it is not open). A connect that its waker ended goes on when
    // it is called again; on a socket that is connected already it returns 0. The address 0.0.0.0 is no
    // peer: WSAEADDRNOTAVAIL, where Linux would connect to this computer.
    int connect(Endpoint to, const Deadline& deadline, Waker* waker = nullptr);
    // Sends data from `done` on until all of it is sent.
    int sendAll(std::span<const std::uint8_t> data, std::size_t& done, const Deadline& deadline,
                Waker* waker = nullptr);
    // Receives into out from `done` on until it is full; WSAEDISCON when the peer closes before.
    int recvExact(std::span<std::uint8_t> out, std::size_t& done, const Deadline& deadline,
                  Waker* waker = nullptr);
    // Receives what is there (at least one byte); the count in `got`.
    int recvSome(std::span<std::uint8_t> out, std::size_t& got, const Deadline& deadline,
                 Waker* waker = nullptr);
    // 0 when bytes (or the peer's close) wait to be read.
    int waitReadable(const Deadline& deadline, Waker* waker = nullptr) const;
    // Looks at what waits to be read without taking it: 0 (with `bytes` telling whether any wait),
    // WSAEDISCON when the peer has closed in order, or the socket error.
    int peek(bool& bytes) const;

    // Time-out forms on the system clock (negative: no time-out).
    // Connects, waiting at most timeoutMs; the socket is closed when it fails.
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
    // Fixes the receive buffer at about `bytes` (the system no longer sizes it by itself); set before the
    // connect, it also bounds the window the peer is offered.
    int setReceiveBuffer(int bytes);
    // Fixes the send buffer at about `bytes`, so that a peer that does not read can be sent that much
    // before a send waits.
    int setSendBuffer(int bytes);
    // Binds the open socket to a local address before its connect, so that it leaves from there (port 0:
    // any port); tests speak from several loopback addresses this way.
    int bindLocal(Endpoint local);
    // The bytes sent that the peer has not yet acknowledged, in `bytes`: at 0 it holds all of them, so
    // tests know that what they sent waits for the peer to read it.
    int unacknowledged(std::size_t& bytes) const;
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
    // Waits for a client until the deadline or the waker; nullopt then, or on an error.
    std::optional<TcpSocket> accept(const Deadline& deadline, Waker* waker = nullptr);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace platform::net
