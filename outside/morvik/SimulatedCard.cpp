#include "outside/morvik/SimulatedCard.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvik {

namespace {

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    return a;
}

} // namespace

SimulatedCard::SimulatedCard(std::filesystem::path socketPath) : path_(std::move(socketPath)) {}

SimulatedCard::~SimulatedCard() {
    stop();
}

bool SimulatedCard::listen() {
    if (path_.native().size() >= sizeof(sockaddr_un::sun_path)) return false;
    sockaddr_un a = addressOf(path_);
    // A socket file left by a driver that ended is taken over; a live one is not.
    int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::close(probe);
        return false;
    }
    if (probe >= 0) ::close(probe);
    ::unlink(path_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    return true;
}

void SimulatedCard::run(int stopFd) {
    if (listenFd_ < 0) return;
    int client = -1;
    std::vector<std::uint8_t> buffer(kHeaderSize + kMaxData + 1);
    for (;;) {
        pollfd fds[4] = {
            {wake_.fd(), POLLIN, 0}, {listenFd_, POLLIN, 0}, {client, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents || fds[3].revents) break;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && client >= 0) {
                ::close(fd); // the device is not shared: one handle at a time
            } else if (fd >= 0) {
                client = fd;
                prepared_ = false;
            }
        }
        if (client >= 0 && fds[2].revents) {
            ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            auto request = decode({buffer.data(), static_cast<std::size_t>(n)});
            if (!request) continue; // not a request of this driver
            auto reply = encode(serve(*request));
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    if (client >= 0) ::close(client);
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(path_.c_str());
}

bool SimulatedCard::start() {
    if (!listen()) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SimulatedCard::stop() {
    if (!thread_.joinable()) return;
    wake_.wake();
    thread_.join();
    wake_.consume();
}

Message SimulatedCard::serve(const Message& request) {
    {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.word, request.data.size()});
    }
    Message reply{request.tag, kDone, {}};
    switch (request.word) {
    case kOpen:
        prepared_ = true;
        return reply;
    case kClose:
        prepared_ = false;
        return reply;
    case kReadPort:
    case kWritePort: {
        if (!prepared_ || request.data.size() <= kValueAt) {
            reply.word = kFailed;
            return reply;
        }
        reply.data = request.data;
        std::uint16_t n = *platform::bytes::le16At(request.data, kPortAt);
        std::lock_guard lock(mutex_);
        if (request.word == kReadPort)
            reply.data[kValueAt] = ports_[n];
        else
            ports_[n] = request.data[kValueAt];
        return reply;
    }
    default:
        reply.word = kRefused;
        return reply;
    }
}

std::uint8_t SimulatedCard::port(std::uint16_t n) const {
    std::lock_guard lock(mutex_);
    return ports_[n];
}

void SimulatedCard::setPort(std::uint16_t n, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    ports_[n] = value;
}

std::vector<SimulatedCard::Seen> SimulatedCard::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

} // namespace morvik
