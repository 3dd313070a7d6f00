// A relay on 127.0.0.1 between the data server and a PLC's fetch/write port, as a broken line would
// stand between them: it passes every byte both ways, and while cuts are asked for it passes only the
// first 10 bytes of a write request, then closes both sides. It notes the header of every write request
// that begins through it and counts the connections it relays.
#pragma once

#include "protocol/s5/ItemAddress.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace dataserver::test {

class CuttingRelay {
public:
    static constexpr std::size_t kCutAfter = 10; // bytes of a cut write request that pass

    // Relays to the PLC at 127.0.0.1:plcPort; listens on `port` (0: the system picks one).
    explicit CuttingRelay(std::uint16_t plcPort, std::uint16_t port = 0) : plcPort_(plcPort) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = loopback(port);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listenFd_, 16) != 0) {
            ::close(listenFd_);
            listenFd_ = -1;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }
    ~CuttingRelay() {
        stopping_ = true;
        if (acceptThread_.joinable()) acceptThread_.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads)
            t.join();
        if (listenFd_ >= 0) ::close(listenFd_);
    }
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    std::uint16_t port() const { return port_; }
    // The next n write requests are cut.
    void cutWrites(int n) { cuts_ = n; }
    int cuts() const { return cutsDone_; }
    std::size_t connections() const { return connections_; }
    // The header of every write request that began through the relay, cut or not.
    std::vector<S5HeaderBytes> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // How many of them went to this data word of this data block.
    int writesTo(std::uint8_t db, std::uint16_t word) {
        int n = 0;
        for (const auto& h : writes())
            n += h[8] == AreaDB && h[9] == db && (h[10] << 8 | h[11]) == word;
        return n;
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int server = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (server < 0) continue;
            int plc = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopback(plcPort_);
            if (::connect(plc, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(plc);
                ::close(server);
                continue;
            }
            ++connections_;
            std::lock_guard lock(mutex_);
            threads_.emplace_back([this, server, plc] { relay(server, plc); });
        }
    }

    // One relayed connection: requests from the server are passed telegram by telegram, so that a write
    // request is known by its header before any of it passes.
    void relay(int server, int plc) {
        std::vector<std::uint8_t> held; // request bytes not passed yet
        std::size_t passLeft = 0;       // bytes of the current request still to pass
        std::uint8_t buf[4096];
        bool open = true;
        while (open && !stopping_) {
            pollfd p[2] = {{server, POLLIN, 0}, {plc, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            if (p[1].revents) {
                ssize_t k = ::recv(plc, buf, sizeof buf, 0);
                if (k <= 0 || !sendAll(server, buf, static_cast<std::size_t>(k))) break;
            }
            if (!p[0].revents) continue;
            ssize_t k = ::recv(server, buf, sizeof buf, 0);
            if (k <= 0) break;
            held.insert(held.end(), buf, buf + k);
            for (;;) {
                if (passLeft > 0) {
                    std::size_t n = std::min(passLeft, held.size());
                    if (n == 0) break;
                    if (!sendAll(plc, held.data(), n)) {
                        open = false;
                        break;
                    }
                    held.erase(held.begin(), held.begin() + static_cast<long>(n));
                    passLeft -= n;
                    continue;
                }
                if (held.size() < kS5HeaderSize) break;
                S5HeaderBytes h{};
                std::memcpy(h.data(), held.data(), kS5HeaderSize);
                std::size_t length = kS5HeaderSize;
                if (h[5] == OpWrite) {
                    {
                        std::lock_guard lock(mutex_);
                        writes_.push_back(h);
                    }
                    if (cuts_.load() > 0) {
                        --cuts_;
                        ++cutsDone_;
                        sendAll(plc, held.data(), kCutAfter);
                        open = false;
                        break;
                    }
                    length += AreaBytes(h[8], static_cast<std::uint16_t>(h[12] << 8 | h[13]));
                }
                passLeft = length;
            }
        }
        ::shutdown(server, SHUT_RDWR);
        ::shutdown(plc, SHUT_RDWR);
        ::close(server);
        ::close(plc);
    }

    const std::uint16_t plcPort_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> cuts_{0};
    std::atomic<int> cutsDone_{0};
    std::atomic<std::size_t> connections_{0};
    std::thread acceptThread_;
    std::mutex mutex_; // guards threads_ and writes_
    std::vector<std::thread> threads_;
    std::vector<S5HeaderBytes> writes_;
};

} // namespace dataserver::test
