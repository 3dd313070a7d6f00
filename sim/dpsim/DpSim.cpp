/*
 * Serves a simulated master on a socket, with one poll loop for the listener and up to 64 clients.
 * A received message goes to Serve(), which takes the lock and hands requests to Request() and
 * test commands to Control(). Request() answers at once whether the request was taken and leaves
 * its outcome in a queue, which clients empty message by message with OpPoll. Control() sets
 * switches such as silence or a held start, which Request() and Confirm() obey on later requests.
 * Queue and switches belong to the simulator, not to one client.
 */
#include "sim/dpsim/DpSim.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace dpsim {

using namespace dplink;

namespace {
constexpr std::uint8_t kMarker[4] = {0x44, 0x50, 0x32, 0x42};
constexpr std::size_t kSegment = 230;
} // namespace

DpSim::DpSim(std::filesystem::path socketPath) : path_(std::move(socketPath)) {}

DpSim::~DpSim() {
    stop();
    listener_.close();
}

bool DpSim::listen() {
    return listener_.listen(path_, 8);
}

void DpSim::run(int stopFd) {
    if (!listener_.isListening()) return;
    std::vector<platform::ipc::Connection> clients;
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
        // Rebuilt each round because clients come and go: the listener is entry 0, the stop
        // descriptor entry 1, client i entry i + 2. poll() skips a negative descriptor, so the
        // default stopFd of -1 never ends the loop.
        std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (auto& c : clients)
            fds.push_back({c.fd(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // stop() relies on its listener shutdown showing here as POLLHUP or POLLERR. For stopFd
        // any event counts, an error too.
        if ((fds[0].revents & (POLLHUP | POLLERR)) || fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            platform::ipc::Connection peer = listener_.accept();
            // At most 64 peers at once; a further one is closed at once.
            if (peer.isOpen() && clients.size() < 64) clients.push_back(std::move(peer));
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // A client accepted in this round has no poll entry yet: with two clients fds has four
            // entries, and the new one at index 2 would need fds[4]. It is read in the next round.
            if (!(fds.size() > i + 2 && fds[i + 2].revents)) continue;
            auto r = clients[i].receive(buffer);
            if (r.status == platform::ipc::Connection::Status::Closed ||
                r.status == platform::ipc::Connection::Status::Failed) {
                clients[i].close();
                continue;
            }
            // One loop serves every peer: a peer that does not read its answers is closed rather than
            // waited for.
            const auto answer = r.status != platform::ipc::Connection::Status::Message
                                    ? Answer(1) // too long for any message of the link
                                    : Serve({buffer.data(), r.size});
            if (clients[i].trySend(answer) != platform::ipc::Connection::SendResult::Sent) clients[i].close();
        }
        // Closed clients go only after the loop; removing them inside it would shift the indexes
        // away from their entries in fds.
        std::erase_if(clients, [](const platform::ipc::Connection& c) { return !c.isOpen(); });
    }
    listener_.close();
}

bool DpSim::start() {
    if (!listen()) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void DpSim::stop() {
    if (!thread_.joinable()) return;
    // Shut down rather than closed, because the other thread still polls the descriptor; run()
    // closes it on its way out.
    listener_.shutdown();
    thread_.join();
}

std::vector<std::uint8_t> DpSim::Answer(std::uint8_t code, std::uint16_t result) {
    return {OpAnswer, code, static_cast<std::uint8_t>(result), static_cast<std::uint8_t>(result >> 8)};
}

std::vector<std::uint8_t> DpSim::Data(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out{OpData};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Queues a confirmation (primitive 1); its data in the received form: two bytes, the 16-bit length of
// what follows, then the contents.
void DpSim::Confirm(std::uint8_t layer, std::uint8_t code, std::vector<std::uint8_t> data) {
    Queued q{{0, 0, layer, code, 1, 0, 0, 0}, {}};
    if (negatives_ > 0) {
        --negatives_;
        q.header[6] = 1;
    }
    q.data = {0, 0, static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
    q.data.insert(q.data.end(), data.begin(), data.end());
    if (q.data.size() > kDataMax) q.data.resize(kDataMax);
    queue_.push_back(std::move(q));
}

int DpSim::Ends() {
    std::lock_guard lock(mutex_);
    return ends_;
}

std::vector<std::uint8_t> DpSim::Serve(std::span<const std::uint8_t> m) {
    // Held for the whole message: Request(), Control() and Confirm() run under it and must not
    // lock mutex_ again, as it is not recursive.
    std::lock_guard lock(mutex_);
    if (m.empty()) return Answer(1);
    switch (m[0]) {
    case OpEnd:
        ++ends_;
        [[fallthrough]];
    case OpStart:
        queue_.clear();
        return Answer(0);
    case OpSend:
        if (m.size() < 1 + kHeaderBytes) return Answer(1);
        return Request(m.subspan(1, kHeaderBytes), m.subspan(1 + kHeaderBytes));
    case OpPoll: {
        // A poll code set by a test goes ahead of the queue and is given once; the queued message
        // waits for the next poll. Zero stands for no code.
        if (pollCode_) {
            std::uint8_t c = static_cast<std::uint8_t>(pollCode_);
            pollCode_ = 0;
            return {OpCode, c};
        }
        if (queue_.empty()) return {OpNothing};
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        std::vector<std::uint8_t> out{OpMessage};
        out.insert(out.end(), q.header, q.header + kHeaderBytes);
        out.insert(out.end(), q.data.begin(), q.data.end());
        return out;
    }
    case OpControl:
        return Control(m.subspan(1));
    default:
        return Answer(1);
    }
}

std::vector<std::uint8_t> DpSim::Request(std::span<const std::uint8_t> h, std::span<const std::uint8_t> d) {
    const std::uint8_t layer = h[2], code = h[3];
    // Logged before the refusal and silence checks, so the log also holds requests that got no
    // confirmation, two bytes for each.
    log_.push_back(layer);
    log_.push_back(code);
    if (refuseSends_ > 0) {
        --refuseSends_;
        return Answer(1);
    }
    // A silent master accepts the request but neither carries it out nor queues a confirmation, so
    // polls find nothing for it.
    if (silent_) return Answer(0);
    // Layer-11 station requests: count, remote address, 0x7F, 0, 0, then the payload.
    std::span<const std::uint8_t> payload = d.size() > 6 ? d.subspan(6) : std::span<const std::uint8_t>{};
    if (layer == 5) {
        Confirm(5, code);
        return Answer(0);
    }
    switch (code) {
    case 193:
        Confirm(11, code);
        break;
    case 194:
        if (holdStart_)
            startHeld_ = true;
        else
            Confirm(11, code);
        break;
    case 225:
        parameters_.assign(d.begin(), d.end());
        Confirm(11, code);
        break;
    case 108: // control: 0x80, mode
        if (payload.size() >= 2) mode_ = payload[1];
        Confirm(11, code);
        break;
    case 109: { // read: the selector
        std::uint8_t selector = payload.empty() ? 0 : payload[0];
        std::vector<std::uint8_t> out;
        if (selector == 127)
            out = {mode_, 0x00, 0x12, 0x34};
        else
            out = {selector, 0xA1, 0xA2};
        Confirm(11, code, out);
        break;
    }
    case 104: { // download segment: its number, then segment 0's marker and count or the bytes
        if (payload.size() < 2) {
            Confirm(11, code);
            break;
        }
        std::uint16_t n = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
        // Segment 0 begins a new download. When it is too short to carry a count, the count is 0,
        // which no later segment number equals, so image_ stays as it was.
        if (n == 0) {
            incoming_.clear();
            incomingSegments_ = payload.size() >= 8 ? static_cast<std::uint16_t>(payload[6] | payload[7] << 8)
                                                    : std::uint16_t{0};
        } else {
            incoming_.insert(incoming_.end(), payload.begin() + 2, payload.end());
            // The stored image is replaced only when the segment with the announced number
            // arrives, so a broken-off download leaves the old one in place. With a count of 3,
            // segments 1 and 2 only fill incoming_.
            if (n == incomingSegments_) image_ = incoming_;
        }
        Confirm(11, code);
        break;
    }
    case 105: { // upload: first (0) or next (1)
        bool first = payload.size() < 2 || (payload[0] | payload[1] << 8) == 0;
        // Rounded up: 500 bytes give (500 + 229) / 230 = 3 segments, and an empty image gives 0.
        std::uint16_t count = static_cast<std::uint16_t>((image_.size() + kSegment - 1) / kSegment);
        if (announce_) count = announce_;
        std::vector<std::uint8_t> out;
        if (first) {
            uploadNext_ = 1;
            out = {0,
                   0,
                   kMarker[0],
                   kMarker[1],
                   kMarker[2],
                   kMarker[3],
                   static_cast<std::uint8_t>(count),
                   static_cast<std::uint8_t>(count >> 8)};
        } else {
            std::size_t from = std::size_t(uploadNext_ - 1) * kSegment;
            std::size_t n = from < image_.size() ? std::min(kSegment, image_.size() - from) : 0;
            out = {static_cast<std::uint8_t>(uploadNext_), static_cast<std::uint8_t>(uploadNext_ >> 8)};
            out.insert(out.end(), image_.begin() + static_cast<long>(from),
                       image_.begin() + static_cast<long>(from + n));
            ++uploadNext_;
        }
        Confirm(11, code, out);
        break;
    }
    default:
        Confirm(11, code);
        break;
    }
    return Answer(0);
}

std::vector<std::uint8_t> DpSim::Control(std::span<const std::uint8_t> a) {
    if (a.empty()) return Answer(1);
    // A missing argument reads as 0, so a bare CmdSilent switches silence off. Control() does not
    // look at silent_ or refuseSends_, so a test can still undo them.
    const std::uint8_t arg = a.size() > 1 ? a[1] : 0;
    switch (a[0]) {
    case CmdSilent:
        silent_ = arg != 0;
        break;
    case CmdRefuseSend:
        refuseSends_ = arg;
        break;
    case CmdNegative:
        negatives_ = arg;
        break;
    case CmdPollCode:
        pollCode_ = arg;
        break;
    case CmdIndication: {
        if (a.size() < 3) return Answer(1);
        // Built here and not by Confirm(), so it carries primitive 2 and uses up no pending
        // negative.
        Queued q{{0, 0, a[1], a[2], 2, 0, 0, 0}, {}};
        auto data = a.subspan(3);
        q.data = {0, 0, static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
        q.data.insert(q.data.end(), data.begin(), data.end());
        if (q.data.size() > kDataMax) q.data.resize(kDataMax);
        queue_.push_back(std::move(q));
        break;
    }
    case CmdHoldStart:
        holdStart_ = arg != 0;
        if (!holdStart_ && startHeld_) {
            startHeld_ = false;
            Confirm(11, 194);
        }
        break;
    case CmdSegments:
        // Low byte first: 0x2C, 0x01 announces 300 segments; one byte alone gives its own value,
        // and 0 brings back the true count.
        announce_ = static_cast<std::uint16_t>(arg | (a.size() > 2 ? a[2] << 8 : 0));
        break;
    case CmdSetImage:
        image_.assign(a.begin() + 1, a.end());
        break;
    case CmdGetImage:
        return Data(image_);
    case CmdGetParameters:
        return Data(parameters_);
    case CmdGetLog:
        return Data(log_);
    case CmdGetMode:
        return Data(std::span<const std::uint8_t>(&mode_, 1));
    case CmdSetMode:
        mode_ = arg;
        break;
    default:
        return Answer(1);
    }
    return Answer(0);
}

} // namespace dpsim
