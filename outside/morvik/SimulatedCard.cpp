/*
 * Answers port requests from one client at a time over a device socket, keeping the port bytes in
 * memory. listen() has to succeed before run(), which otherwise returns at once; start() does both
 * and leaves the loop on a thread that stop() ends. The loop decodes each message, passes it to
 * serve() and sends back the reply. Ports and request log are touched under the mutex, so port(),
 * setPort() and seen() can be called while the loop runs.
 */
#include "outside/morvik/SimulatedCard.h"

#include <cerrno>
#include <poll.h>

namespace morvik {

SimulatedCard::SimulatedCard(std::filesystem::path socketPath) : path_(std::move(socketPath)) {}

// The thread is joined first because it uses the listener, and destroying a joinable std::thread
// would terminate the process.
SimulatedCard::~SimulatedCard() {
    stop();
    listener_.close();
}

bool SimulatedCard::listen() {
    // A socket file left by a driver that ended is taken over; a live one is not.
    return listener_.listen(path_, 4);
}

void SimulatedCard::run(int stopFd) {
    if (!listener_.isListening()) return;
    platform::ipc::Connection client;
    std::vector<std::uint8_t> buffer(kHeaderSize + kMaxData + 1);
    for (;;) {
        // Rebuilt each round since the client changes; poll ignores a negative descriptor, so the
        // default stopFd of -1 never fires.
        pollfd fds[3] = {{listener_.fd(), POLLIN, 0}, {client.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // stop() shuts the listener down, which wakes this poll with a hang-up.
        if ((fds[0].revents & (POLLHUP | POLLERR)) || fds[2].revents) break;
        if (fds[0].revents & POLLIN) {
            // Accepted even while a client is connected: a connection left pending would keep the
            // listener readable and the loop spinning.
            platform::ipc::Connection peer = listener_.accept();
            if (peer.isOpen() && !client.isOpen()) {
                client = std::move(peer);
                prepared_ = false;
            } // else the device is not shared: one handle at a time, the other is closed
        }
        if (client.isOpen() && fds[1].revents) {
            auto r = client.receive(buffer);
            if (r.status == platform::ipc::Connection::Status::Closed ||
                r.status == platform::ipc::Connection::Status::Failed) {
                client.close();
                continue;
            }
            if (r.status != platform::ipc::Connection::Status::Message) continue;
            auto request = decode({buffer.data(), r.size});
            if (!request) continue;                     // not a request of this driver
            (void)client.send(encode(serve(*request))); // a vanished handle shows at its next receive
        }
    }
    client.close();
    listener_.close();
}

bool SimulatedCard::start() {
    if (!listen()) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SimulatedCard::stop() {
    if (!thread_.joinable()) return;
    // Must precede the join: the loop polls without a timeout and would otherwise never return.
    listener_.shutdown();
    thread_.join();
}

Message SimulatedCard::serve(const Message& request) {
    {
        // Logged before the request is judged, so refused and failed ones appear too. The lock
        // ends with this block because the port cases take the same non-recursive mutex again.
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
        // The value byte must lie inside the block: with the value at byte 6, a 6-byte block fails
        // and a 7-byte one passes.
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
