/*
 * Opens a DDE conversation over a server's socket and exchanges frames on it. Connect() sends an
 * initiate to the candidate servers and keeps the connection that first answers with a sent
 * acknowledgement. Post() and Receive() then use that connection, and posts go to the window the
 * acknowledgement came from.
 */
#include "platform/dde/client.h"

#include "platform/dde/socket.h"

#include <chrono>
#include <poll.h>
#include <vector>

namespace platform::dde {

namespace msg = platform::msgloop;

namespace {
// Reads without waiting and drops messages that are truncated or do not decode. Nullopt with
// `closed` untouched means that nothing is there yet.
std::optional<Frame> receiveFrom(ipc::Connection& c, bool& closed) {
    bytes::Bytes buffer(kMaxFrame + 1);
    for (;;) {
        auto r = c.receive(buffer, ipc::Connection::Wait::No);
        switch (r.status) {
        case ipc::Connection::Status::Message:
            if (auto f = DecodeFrame(bytes::ByteSpan(buffer.data(), r.size))) return f;
            continue; // not a frame: skipped
        case ipc::Connection::Status::Empty:
            return std::nullopt;
        case ipc::Connection::Status::Truncated:
            continue;
        default:
            closed = true;
            return std::nullopt;
        }
    }
}

// Clamped at 0, because poll() takes a negative time-out as an endless wait.
int msLeft(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}
} // namespace

bool Client::Connect(std::string_view application, std::string_view topic, std::uint32_t timeoutMs) {
    std::vector<ipc::Connection> servers;
    std::vector<std::filesystem::path> paths;
    if (!application.empty()) {
        paths.push_back(serverPath(application));
    } else {
        // With the error code, a folder that cannot be opened gives no entries instead of an
        // exception.
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator(serverFolder(), ec))
            if (entry.is_socket(ec)) paths.push_back(entry.path());
    }
    Frame init;
    init.message = msg::WM_DDE_INITIATE;
    init.from = kWindow;
    init.name1 = std::string(application);
    init.name2 = std::string(topic);
    auto bytes = EncodeFrame(init);
    for (auto& p : paths) {
        auto c = ipc::Connection::connect(p);
        // The initiates go out before any answer is awaited, so the servers share one deadline and
        // the quickest wins.
        if (c.isOpen() && c.send(bytes)) servers.push_back(std::move(c));
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!servers.empty()) {
        std::vector<pollfd> fds;
        for (auto& s : servers)
            fds.push_back({s.fd(), POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), msLeft(end));
        if (n <= 0) break;
        // fds[i] belongs to servers[i], as both were filled in the same order.
        for (std::size_t i = 0; i < servers.size(); ++i) {
            if (!fds[i].revents) continue;
            bool closed = false;
            while (auto f = receiveFrom(servers[i], closed)) {
                // An initiate is answered by a sent acknowledgement; one that was posted belongs
                // to another exchange and is passed over.
                if (f->message == msg::WM_DDE_ACK && f->sent) {
                    conn_ = std::move(servers[i]);
                    server_ = f->from;
                    application_ = f->name1;
                    topic_ = f->name2;
                    return true; // the others are let go: their conversations end with the connection
                }
            }
        }
        // Other traffic can keep poll() returning above zero, so the deadline is tested here too.
        if (msLeft(end) == 0) break;
    }
    return false;
}

bool Client::Post(Frame frame) {
    if (!conn_.isOpen() || closed_) return false;
    frame.to = server_;
    frame.from = kWindow;
    return conn_.send(EncodeFrame(frame));
}

std::optional<Frame> Client::Receive(std::uint32_t timeoutMs) {
    if (!conn_.isOpen() || closed_) return std::nullopt;
    // Frames already queued are taken first, without a poll().
    if (auto f = receiveFrom(conn_, closed_)) return f;
    pollfd fd{conn_.fd(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeoutMs)) <= 0) return std::nullopt;
    return receiveFrom(conn_, closed_);
}

} // namespace platform::dde
