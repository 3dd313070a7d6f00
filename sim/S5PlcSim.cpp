#include "sim/S5PlcSim.h"

#include "protocol/s5/ItemAddress.h"
#include "platform/net/wsaerror.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using namespace dataserver;

struct S5PlcSim::Client {
    int fd = -1;
    std::thread thread;
    std::mutex sendMutex;      // keeps the telegrams of the serving thread and of IPK sends apart
    std::vector<Block> blocks; // IPK registrations (guarded by the simulator's mutex)
};

namespace {

bool recvAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

std::uint32_t blockOffset(std::uint8_t area, std::uint16_t start) {
    return AreaBytes(area, start);
}

} // namespace

S5PlcSim::S5PlcSim() = default;

S5PlcSim::~S5PlcSim() {
    stop();
}

int S5PlcSim::start(std::uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return platform::net::wsaErrorFromErrno(errno);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        int err = platform::net::wsaErrorFromErrno(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return err;
    }
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return 0;
}

void S5PlcSim::stop() {
    if (!running_.exchange(false)) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(mutex_);
        clients.swap(clients_);
    }
    for (auto& c : clients)
        ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : clients) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
}

void S5PlcSim::acceptLoop() {
    while (running_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        {
            std::lock_guard lock(mutex_);
            clients_.push_back(client);
            ++accepted_;
        }
        cv_.notify_all();
        client->thread = std::thread([this, client] { serve(client); });
    }
}

void S5PlcSim::serve(std::shared_ptr<Client> client) {
    for (;;) {
        std::uint8_t hdr[kS5HeaderSize];
        if (!recvAll(client->fd, hdr, sizeof hdr)) break;
        auto h = ParseS5Request(std::span(hdr, sizeof hdr));
        ReceivedTelegram t;
        std::memcpy(t.header.data(), hdr, sizeof hdr);
        if (h && h->opcode == OpWrite) {
            t.data.resize(AreaBytes(h->area, h->length));
            if (!recvAll(client->fd, t.data.data(), t.data.size())) break;
        }
        {
            std::lock_guard lock(mutex_);
            received_.push_back(t);
        }
        cv_.notify_all();
        if (!h || closeOnRequest_) break;
        if (int d = replyDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
        if (!answer(*client, *h, t.data)) break;
    }
    ::shutdown(client->fd, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    client->blocks.clear();
}

bool S5PlcSim::answer(Client& c, const S5FetchWriteHeader& h, const std::vector<std::uint8_t>& data) {
    std::uint8_t err = errorNumber_.load();
    Fault fault = fault_.load();
    switch (h.opcode) {
    case OpFetch: {
        std::uint32_t n = AreaBytes(h.area, h.length);
        S5HeaderBytes ack =
            BuildS5Ack({fault == Fault::WrongOpcode ? OpWriteAck : OpFetchAck, 0, 0, 0, 0, err});
        if (fault == Fault::BadSignature) ack[0] = 'X';
        std::vector<std::uint8_t> out(ack.begin(), ack.end());
        if (fault == Fault::ShortHeader) {
            std::lock_guard sl(c.sendMutex);
            sendAll(c.fd, out.data(), 10);
            return false;
        }
        if (err == 0) {
            auto d = read(h.area, h.db, blockOffset(h.area, h.start), n);
            if (fault == Fault::ShortData) d.resize(n / 2);
            if (fault == Fault::LongData) d.resize(n + 4, 0xEE);
            out.insert(out.end(), d.begin(), d.end());
        }
        std::lock_guard sl(c.sendMutex);
        return sendAll(c.fd, out.data(), out.size()) && fault != Fault::ShortData;
    }
    case OpWrite: {
        if (err == 0) setBytes(h.area, h.db, blockOffset(h.area, h.start), data);
        S5HeaderBytes ack =
            BuildS5Ack({fault == Fault::WrongOpcode ? OpFetchAck : OpWriteAck, 0, 0, 0, 0, err});
        if (fault == Fault::BadSignature) ack[0] = 'X';
        std::lock_guard sl(c.sendMutex);
        if (fault == Fault::ShortHeader) {
            sendAll(c.fd, ack.data(), 10);
            return false;
        }
        return sendAll(c.fd, ack.data(), ack.size());
    }
    case OpIpkStart: {
        Block b{h.area, h.db, h.start, h.length};
        {
            std::lock_guard lock(mutex_);
            c.blocks.push_back(b);
        }
        cv_.notify_all();
        return sendBlock(c, b);
    }
    case OpIpkStop: {
        {
            std::lock_guard lock(mutex_);
            c.blocks.clear();
        }
        S5HeaderBytes ack = BuildS5Ack({OpIpkStopAck, 0, 0, 0, 0, 0});
        std::lock_guard sl(c.sendMutex);
        return sendAll(c.fd, ack.data(), ack.size());
    }
    default:
        return true; // other opcodes are not answered
    }
}

bool S5PlcSim::sendBlock(Client& c, const Block& b) {
    std::uint32_t n = AreaBytes(b.area, b.length);
    std::uint8_t err = errorNumber_.load();
    S5HeaderBytes hdr = BuildS5Ack({OpIpkData, b.area, b.db, b.start, b.length, err});
    std::vector<std::uint8_t> out(hdr.begin(), hdr.end());
    if (err == 0) {
        auto d = read(b.area, b.db, blockOffset(b.area, b.start), n);
        out.insert(out.end(), d.begin(), d.end());
    }
    std::lock_guard sl(c.sendMutex);
    return sendAll(c.fd, out.data(), out.size());
}

std::vector<std::uint8_t> S5PlcSim::read(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                         std::uint32_t n) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out(n, 0);
    auto it = memory_.find({area, db});
    if (it != memory_.end()) {
        const auto& mem = it->second;
        for (std::uint32_t i = 0; i < n && offset + i < mem.size(); ++i)
            out[i] = mem[offset + i];
    }
    return out;
}

std::vector<std::uint8_t> S5PlcSim::bytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                          std::uint32_t n) {
    return read(area, db, offset, n);
}

void S5PlcSim::setBytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                        std::span<const std::uint8_t> data) {
    std::vector<std::pair<std::shared_ptr<Client>, Block>> touched;
    {
        std::lock_guard lock(mutex_);
        auto& mem = memory_[{area, db}];
        if (mem.size() < offset + data.size()) mem.resize(offset + data.size(), 0);
        std::copy(data.begin(), data.end(), mem.begin() + offset);
        for (auto& c : clients_) {
            for (const Block& b : c->blocks) {
                std::uint32_t from = blockOffset(b.area, b.start);
                std::uint32_t to = from + AreaBytes(b.area, b.length);
                if (b.area == area && b.db == db && offset < to && offset + data.size() > from)
                    touched.emplace_back(c, b);
            }
        }
    }
    for (auto& [c, b] : touched)
        sendBlock(*c, b);
}

void S5PlcSim::sendIpkData() {
    std::vector<std::pair<std::shared_ptr<Client>, Block>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& c : clients_)
            for (const Block& b : c->blocks)
                all.emplace_back(c, b);
    }
    for (auto& [c, b] : all)
        sendBlock(*c, b);
}

void S5PlcSim::sendIpkBlock(std::uint8_t area, std::uint8_t db, std::uint16_t start, std::uint16_t length) {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(mutex_);
        clients = clients_;
    }
    for (auto& c : clients)
        sendBlock(*c, Block{area, db, start, length});
}

void S5PlcSim::closeConnections() {
    std::lock_guard lock(mutex_);
    for (auto& c : clients_)
        ::shutdown(c->fd, SHUT_RDWR);
}

std::vector<ReceivedTelegram> S5PlcSim::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

void S5PlcSim::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool S5PlcSim::waitForRequests(std::size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= n; });
}

bool S5PlcSim::waitForConnections(std::size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return accepted_ >= n; });
}

bool S5PlcSim::waitForRegistrations(std::size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t count = 0;
        for (auto& c : clients_)
            count += c->blocks.size();
        return count >= n;
    });
}

} // namespace sim
