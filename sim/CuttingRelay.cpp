/*
 * Stands between a client and a PLC on the loopback address and can break the line in the middle
 * of a write request. An accept thread pairs each client with its own connection to the PLC and
 * gives the pair a thread that runs relay(). Those threads share the cut count and the list of
 * write headers under mutex_, while wakers let close() end waits that have no deadline. After
 * close(), open() can start the accept thread again.
 */
#include "sim/CuttingRelay.h"

#include "protocol/s5/ItemAddress.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sim {

using namespace dataserver;
using platform::net::Deadline;
using platform::net::Endpoint;
using platform::net::TcpSocket;

namespace {
constexpr std::uint32_t kLoopback = 0x7F000001;
}

// When the listen fails no accept thread starts. Otherwise port_ takes the port really in use, so
// that a port of 0 becomes a fixed number that open() can listen on again.
CuttingRelay::CuttingRelay(std::uint16_t plcPort, std::uint16_t port) : plcPort_(plcPort), port_(port) {
    if (listener_.listen({kLoopback, port_}, 16) != 0) return;
    port_ = listener_.port();
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

CuttingRelay::~CuttingRelay() { close(); }

// The accept thread is joined first, so that no session can be added after the list is taken. The
// sessions are joined without mutex_, because relay() needs it to note a write and would otherwise
// never end. A second call finds nothing to join and an empty list.
void CuttingRelay::close() {
    stopping_ = true;
    acceptWaker_.wake();
    if (acceptThread_.joinable()) acceptThread_.join();
    // Takes the wake-up back once the thread has gone, so that it does not end the first accept
    // after open().
    acceptWaker_.consume();
    listener_.close();
    std::list<std::unique_ptr<Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        sessions.swap(sessions_);
    }
    for (auto& s : sessions)
        s->waker.wake();
    for (auto& s : sessions)
        s->thread.join();
}

bool CuttingRelay::open() {
    if (acceptThread_.joinable()) return true;
    if (listener_.listen({kLoopback, port_}, 16) != 0) return false;
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void CuttingRelay::cutWrites(int n) {
    // The count is replaced, not added to, so 0 withdraws the cuts still pending.
    std::lock_guard lock(mutex_);
    cuts_ = n;
}

std::vector<S5HeaderBytes> CuttingRelay::writes() {
    std::lock_guard lock(mutex_);
    return writes_;
}

int CuttingRelay::writesTo(std::uint8_t db, std::uint16_t word) {
    // The start word is big-endian in bytes 10 and 11, and only the first word of a write is
    // compared: a write of words 4 to 9 counts for word 4 but not for word 5.
    int n = 0;
    for (const auto& h : writes())
        n += h[8] == AreaDB && h[9] == db && (h[10] << 8 | h[11]) == word;
    return n;
}

void CuttingRelay::acceptLoop() {
    while (!stopping_) {
        auto client = listener_.accept(Deadline::never(), &acceptWaker_);
        if (!client) continue; // woken to stop, or a client that left at once
        auto s = std::make_unique<Session>();
        s->client = std::move(*client);
        if (s->plc.connect({kLoopback, plcPort_}, Deadline::never(), &acceptWaker_) != 0) continue;
        ++connections_;
        std::lock_guard lock(mutex_);
        // Sessions that ended by themselves are let go here, so that a long run keeps no threads.
        sessions_.remove_if([](const std::unique_ptr<Session>& old) {
            // relay() sets done as its last step, after its last use of mutex_, so this join under
            // the lock cannot block on it.
            if (!old->done) return false;
            old->thread.join();
            return true;
        });
        // The session stays at the same heap address when its pointer moves into the list, so the
        // thread may keep this reference.
        Session& session = *s;
        sessions_.push_back(std::move(s));
        session.thread = std::thread([this, &session] { relay(session); });
    }
}

// One relayed connection. Requests from the client are passed telegram by telegram, so that a write
// request is known by its header before any of it passes; the PLC's bytes pass as they come.
void CuttingRelay::relay(Session& s) {
    std::vector<std::uint8_t> held; // request bytes not passed yet
    std::size_t passLeft = 0;       // bytes of the current request still to pass
    std::array<std::uint8_t, 4096> buf{};
    auto pass = [&s](TcpSocket& to, const std::uint8_t* p, std::size_t n) {
        std::size_t done = 0;
        return to.sendAll({p, n}, done, Deadline::never(), &s.waker) == 0;
    };
    bool open = true;
    while (open && !stopping_) {
        platform::net::WaitItem items[2] = {{s.client.fd()}, {s.plc.fd()}};
        if (platform::net::waitForAny(items, Deadline::never(), &s.waker) != 0) break; // woken to stop
        std::size_t got = 0;
        if (items[1].ready) {
            if (s.plc.recvSome(buf, got, Deadline::never(), &s.waker) != 0 || !pass(s.client, buf.data(), got))
                break;
        }
        if (!items[0].ready) continue;
        if (s.client.recvSome(buf, got, Deadline::never(), &s.waker) != 0) break;
        held.insert(held.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
        for (;;) {
            // A telegram may arrive in pieces or together with the next one. A write of 3 data
            // words is 16 + 6 = 22 bytes: if 20 have come, they pass, passLeft stays at 2 and the
            // loop goes back to waiting. Only at passLeft 0 are the next 16 bytes read as a
            // header.
            if (passLeft > 0) {
                const std::size_t n = std::min(passLeft, held.size());
                if (n == 0) break;
                if (!pass(s.plc, held.data(), n)) {
                    open = false;
                    break;
                }
                held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(n));
                passLeft -= n;
                continue;
            }
            if (held.size() < kS5HeaderSize) break;
            S5HeaderBytes h{};
            std::memcpy(h.data(), held.data(), kS5HeaderSize);
            std::size_t length = kS5HeaderSize;
            if (h[5] == OpWrite) {
                bool cut = false;
                {
                    std::lock_guard lock(mutex_);
                    writes_.push_back(h);
                    if (cuts_ > 0) {
                        --cuts_;
                        cut = true;
                    }
                }
                if (cut) {
                    ++cutsDone_; // counted before the client can see the line go down
                    pass(s.plc, held.data(), kCutAfter);
                    open = false;
                    break;
                }
                length += AreaBytes(h[8], static_cast<std::uint16_t>(h[12] << 8 | h[13]));
            }
            passLeft = length;
        }
    }
    s.client.shutdown();
    s.plc.shutdown();
    s.client.close();
    s.plc.close();
    // Must stay last: once done is set, the accept thread may join this thread and destroy the
    // session.
    s.done = true;
}

} // namespace sim
