// The CP online library for IP. One connection per process, used from one thread at a time.
#include "libs/cponline/include/Sorvi.h"
#include "platform/export/export.h"

#include "libs/cponline/SorviInternal.h"
#include "platform/clock/clock.h"
#include "platform/dynlib/LibraryState.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"
#include "protocol/cprequest/CpRequestHeader.h"

#include <cstring>
#include <vector>

#define SORVI_EXPORT SUITE_C_EXPORT

namespace sorvi {
namespace {

constexpr std::size_t kReceivePiece = 8192;

struct State {
    platform::net::TcpSocket socket;
    bool open = false;
    int budgetMs = 4000; // time budget of one send or receive
    std::uint16_t port = cponline::kCpServerPort;
    const platform::clock::Clock* clock = &platform::clock::systemClock();
};

// The connection lasts until the library is unloaded: a caller may still end it while its own objects go
// at exit.
platform::dynlib::LibraryState<State> theState;
[[gnu::destructor]] void releaseState() {
    theState.Release();
}

State& state() {
    return *theState;
}

// The time budget from now: waits run in steps of 10 ms.
platform::net::Deadline budget() {
    auto& s = state();
    return platform::net::Deadline(*s.clock, SteppedBudget(static_cast<std::uint32_t>(s.budgetMs)));
}

void dropConnection() {
    auto& s = state();
    s.socket.shutdown();
    s.socket.close();
}

// 0, 3 (time-out: the connection is dropped) or the socket error.
std::uint16_t sendAll(const std::uint8_t* data, std::size_t n) {
    auto& s = state();
    if (!s.socket.isOpen()) return platform::net::WSAENOTSOCK;
    std::size_t sent = 0;
    int e = s.socket.sendAll({data, n}, sent, budget());
    if (e == platform::net::WSAETIMEDOUT) {
        dropConnection();
        return SorviTimeout;
    }
    return static_cast<std::uint16_t>(e);
}

// Receives exactly n bytes into out, each piece bounded by the budget. `got` counts what arrived.
std::uint16_t receive(std::uint8_t* out, std::size_t n, std::size_t& got) {
    auto& s = state();
    got = 0;
    if (!s.socket.isOpen()) return platform::net::WSAENOTSOCK;
    while (got < n) {
        std::size_t piece = 0;
        std::size_t want = std::min(n - got, kReceivePiece);
        int e = s.socket.recvSome({out + got, want}, piece, budget());
        if (e == platform::net::WSAETIMEDOUT) {
            dropConnection();
            return SorviTimeout;
        }
        if (e) return static_cast<std::uint16_t>(e); // 10101 when the CP closed the connection
        got += piece;
    }
    return SorviOk;
}

std::uint16_t request(std::uint8_t group, std::uint8_t sub, std::uint8_t function, std::uint8_t* buffer,
                      std::uint32_t* length, std::uint8_t* stateOut, bool readData, bool sendData) {
    std::uint32_t dataLength = sendData && length ? *length : 0;
    if (dataLength > SORVI_MAX_REQUEST_BYTES) return platform::net::WSAEMSGSIZE;
    if (dataLength && !buffer) return platform::net::WSAEFAULT;
    cponline::CpRequestHeader h{group, sub, function, 0, 0, dataLength};
    auto head = h.encode();
    std::vector<std::uint8_t> out(head.begin(), head.end());
    if (dataLength) out.insert(out.end(), buffer, buffer + dataLength);
    if (auto e = sendAll(out.data(), out.size())) return e;

    std::uint8_t replyHead[cponline::kCpHeaderSize];
    std::size_t got = 0;
    if (auto e = receive(replyHead, sizeof replyHead, got)) return e;
    auto reply = *cponline::CpRequestHeader::decode(replyHead);
    if (stateOut) *stateOut = reply.state;
    if (reply.result != 0) return static_cast<std::uint16_t>(reply.result);
    if (!readData) {
        if (length) *length = cponline::kCpHeaderSize;
        return SorviOk;
    }
    if (reply.length == 0) return SorviNoData;
    // The caller's buffer holds at most this much; a longer reply cannot be taken and leaves the stream
    // out of step, so the connection is dropped.
    if (reply.length > SORVI_MAX_REPLY_BYTES || !buffer) {
        dropConnection();
        return SorviTransportError;
    }
    auto status = receive(buffer, reply.length, got);
    if (length) *length = static_cast<std::uint32_t>(got);
    return status;
}

} // namespace

int SteppedBudget(std::uint32_t ms) {
    std::uint64_t steps = (static_cast<std::uint64_t>(ms) + 9) / 10;
    return static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(steps, 1) * 10, INT32_MAX));
}

void SetTimeBudgetForTests(int ms) {
    state().budgetMs = ms;
}
void SetServerPortForTests(std::uint16_t port) {
    state().port = port;
}

} // namespace sorvi

SORVI_EXPORT uint16_t CpConnectFct(uint8_t mode, uint8_t* address, int32_t /*addressSize*/) {
    auto& s = sorvi::state();
    switch (mode) {
    case 1:
        // Sockets need no start-up here; a new socket is made by the connect.
        s.socket.close();
        s.open = true;
        return SorviOk;
    case 2: {
        if (!address) return platform::net::WSAEFAULT;
        std::uint32_t ip = std::uint32_t(address[0]) << 24 | std::uint32_t(address[1]) << 16 |
                           std::uint32_t(address[2]) << 8 | address[3];
        s.socket.close();
        int e = s.socket.connect({ip, s.port}, platform::net::Deadline::never());
        if (e) s.socket.close();
        if (!e) e = s.socket.setKeepAlive(true);
        return static_cast<uint16_t>(e);
    }
    case 3: {
        if (!s.socket.isOpen()) return platform::net::WSAENOTSOCK;
        int e = s.socket.shutdown();
        s.socket.close();
        // A peer that has gone already leaves nothing to shut down; the socket is closed all the same.
        return static_cast<uint16_t>(e == platform::net::WSAENOTCONN ? 0 : e);
    }
    default:
        return SorviOk;
    }
}

SORVI_EXPORT uint16_t CpSystemFct(uint8_t function, uint8_t* state) {
    return sorvi::request(cponline::GroupSystem, 1, function, nullptr, nullptr, state, false, false);
}

SORVI_EXPORT uint16_t CpModulFct(uint8_t function, uint8_t subFunction, uint8_t* buffer, uint32_t* length,
                                 uint8_t* state) {
    return sorvi::request(cponline::GroupModule, subFunction, function, buffer, length, state, function == 1,
                          true);
}

SORVI_EXPORT uint16_t CpTestFct(uint8_t function, uint8_t subFunction, uint8_t* buffer, uint32_t* length,
                                uint8_t* state) {
    return sorvi::request(cponline::GroupTest, subFunction, function, buffer, length, state, true, true);
}

SORVI_EXPORT uint16_t CpAdrFct(int32_t /*reserved*/, int32_t /*card*/, uint8_t* buffer,
                               int32_t /*bufferSize*/) {
    if (!buffer) return SorviNoAddress;
    auto local = sorvi::state().socket.localEndpoint();
    if (!local) {
        buffer[0] = 0;
        return SorviNoAddress;
    }
    std::memset(buffer, 0, 14);
    buffer[0] = static_cast<uint8_t>(local->port >> 8);
    buffer[1] = static_cast<uint8_t>(local->port);
    for (int i = 0; i < 4; ++i)
        buffer[2 + i] = static_cast<uint8_t>(local->ip >> (24 - 8 * i));
    return SorviOk;
}
