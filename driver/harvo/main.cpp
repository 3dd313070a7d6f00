// harvo: the H1 transport engine as a daemon. It serves the device control interface on a Unix-domain
// socket; every connection to that socket is one open handle of the device, with its own packet socket
// on the bound interface, its own endpoint table and its own 1 ms and 10 ms timers.
//
//   harvo [--config FILE]      (default: harvo.ini beside the program)
//
//   [Linkage]
//   Bind=eth0          the interface to bind to
//   Export=Harvo       the device: a socket of that name in the runtime folder, or a path
//   [Parameters]       32-bit numbers, decimal or hex ($FFFF, 0xFFFF); missing is 0, and one that cannot
//                      be read is named on standard error and the daemon does not start
//   TP4MaxVBs=16       endpoints per handle (0 gives 1, at most 128)
//   TP4PacketFilter=10 bit 0 promiscuous; else bit 1 directed and multicast, bit 2 all multicast, bit 3
//   broadcast
#include "driver/OpenInstance.h"
#include "driver/harvo/AnswerWait.h"
#include "driver/harvo/PacketAdapter.h"
#include "driver/harvo/Settings.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "platform/process/cmdline.h"
#include "protocol/h1/HarvoDevice.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <list>
#include <optional>
#include <poll.h>

namespace {

using namespace harvo;
namespace stdfs = std::filesystem;

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

// One open handle.
struct Handle {
    platform::ipc::Connection connection;
    std::unique_ptr<PacketAdapter> adapter;
    std::unique_ptr<OpenInstance> instance;
    int engineTimer = 0;
    int countDownTimer = 0;
    bool closed = false;
    // Answers that the client's socket did not take yet, oldest first, and their size in bytes.
    std::deque<std::vector<std::uint8_t>> outbox;
    std::size_t outboxBytes = 0;
    // Tick at which the client last took an answer while others waited (or the first began to wait).
    std::uint32_t lastRead = 0;
};

// Open handles at once; a further client is refused, so that one program cannot fill the daemon with
// packet sockets and 1 ms timers.
constexpr std::size_t kMaxHandles = 64;
// The answer deadline of every handle (HARVO_ANSWER_WAIT_MS shortens it for tests).
std::uint32_t AnswerWaitMs() {
    static const std::uint32_t ms = harvo::AnswerWaitMs(std::getenv("HARVO_ANSWER_WAIT_MS"));
    return ms;
}
// Answers waiting for one client at most, beyond what its socket holds: some of the largest answers, far
// more than a client that reads keeps waiting.
constexpr std::size_t kMaxOutboxBytes = 1u << 20;

class Daemon {
public:
    explicit Daemon(Settings s)
        : settings_(std::move(s)), clock_(platform::clock::systemClock()), timers_(clock_) {}
    ~Daemon() {
        for (Handle& h : handles_)
            closeHandle(h);
    }

    bool listen() {
        // Only the owner (and root) may open the device: the layer makes the socket owner-only and checks
        // each peer's credentials.
        if (!listener_.listen(settings_.socketPath)) {
            std::cerr << "harvo: cannot serve " << settings_.socketPath.string() << ": "
                      << std::strerror(listener_.error()) << "\n";
            return false;
        }
        std::cerr << "harvo: serving " << settings_.socketPath.string() << " on " << settings_.bind << "\n";
        return true;
    }

    void run() {
        while (!stopRequested) {
            std::vector<pollfd> fds;
            fds.push_back({listener_.fd(), POLLIN, 0});
            for (Handle& h : handles_) {
                const short wanted = h.outbox.empty() ? POLLIN : POLLIN | POLLOUT;
                fds.push_back({h.connection.fd(), wanted, 0});
                fds.push_back({h.adapter->fd(), POLLIN, 0});
            }
            std::uint32_t timeout = timers_.msUntilNext().value_or(1000);
            if (auto next = msUntilAnswerDeadline()) timeout = std::min(timeout, *next);
            const int n = poll(fds.data(), fds.size(), static_cast<int>(timeout));
            if (n < 0 && errno != EINTR) break;
            if (n > 0) {
                if (fds[0].revents & POLLIN) accept();
                std::size_t i = 1;
                for (Handle& h : handles_) {
                    if (i + 1 >= fds.size()) // accepted during this pass: polled next time
                        break;
                    if (!h.closed && (fds[i].revents & POLLOUT)) flushAnswers(h);
                    if (!h.closed && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) readRequests(h);
                    if (!h.closed && (fds[i + 1].revents & POLLIN)) readFrames(h);
                    i += 2;
                }
            }
            timers_.runDue();
            closeUnreadHandles();
            for (auto it = handles_.begin(); it != handles_.end();) {
                if (it->closed) {
                    closeHandle(*it);
                    it = handles_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

private:
    void accept() {
        // Peers that are neither root nor the daemon's own user are refused by the layer.
        platform::ipc::Connection connection = listener_.accept();
        if (!connection.isOpen()) return;
        if (handles_.size() >= kMaxHandles) {
            auto peer = connection.peer();
            std::cerr << "harvo: handle of process " << (peer ? peer->pid : 0) << " refused: " << kMaxHandles
                      << " handles are open\n";
            return; // closed here, before it is answered
        }
        connection.setSendBuffer(4 << 20);
        Handle& h = handles_.emplace_back();
        h.connection = std::move(connection);
        h.adapter = std::make_unique<PacketAdapter>(settings_.bind);
        device::Answer open;
        open.kind = device::ANSWER_OPEN;
        if (!h.adapter->ok()) {
            std::cerr << "harvo: " << h.adapter->error() << "\n";
            open.status = STATUS_UNSUCCESSFUL;
            queueAnswer(h, open);
            h.closed = true;
            return;
        }
        Handle* self = &h;
        h.instance = std::make_unique<OpenInstance>(
            *h.adapter,
            [this, self](std::unique_ptr<IoRequest> r, std::uint32_t status, std::size_t bytes) {
                device::Answer a;
                a.tag = static_cast<std::uint32_t>(r->tag);
                a.status = status;
                a.bytes.assign(r->buffer.begin(), r->buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
                queueAnswer(*self, a);
            },
            settings_.maxVBs, settings_.packetFilter);
        h.instance->setIdNotice([this, self](const IoRequest& r) {
            device::Answer a;
            a.tag = static_cast<std::uint32_t>(r.tag);
            a.kind = device::ANSWER_ID_NOTICE;
            a.status = STATUS_PENDING;
            a.bytes = r.buffer;
            queueAnswer(*self, a);
        });
        // Until the transport is initialised the adapter receives nothing.
        h.adapter->setPacketFilter(0);
        h.engineTimer = timers_.add(1, [self] { self->instance->tp4_Task(); });
        h.countDownTimer = timers_.add(10, [self] { self->instance->tp4_TimerTask(); });
        open.status = STATUS_SUCCESS;
        queueAnswer(h, open);
    }

    void readRequests(Handle& h) {
        std::vector<std::uint8_t> buf(device::RequestHead + device::MaxBuffer);
        // At most 256 a pass, so that a client that keeps sending does not starve the others and the
        // timers; and not past the handle's close (its client gone, or not reading its answers).
        for (int i = 0; i < 256 && !h.closed; ++i) {
            using Status = platform::ipc::Connection::Status;
            const auto got = h.connection.receive(buf, platform::ipc::Connection::Wait::No);
            if (got.status == Status::Closed || got.status == Status::Failed) {
                h.closed = true;
                return;
            }
            if (got.status == Status::Empty) return;
            const auto request =
                got.status == Status::Message ? device::decodeRequest({buf.data(), got.size}) : std::nullopt;
            if (!request || !h.instance) {
                // Too short to be a request, or longer than any block: refused without reaching the
                // transport.
                device::Answer a;
                a.tag = platform::bytes::le32At(buf, 0).value_or(0);
                a.status = STATUS_BUFFER_TOO_SMALL;
                queueAnswer(h, a);
                continue;
            }
            auto r = std::make_unique<IoRequest>();
            r->code = request->code;
            r->tag = request->tag;
            r->buffer = std::move(request->buffer);
            h.instance->ProtocolIoControl(std::move(r));
        }
    }

    void readFrames(Handle& h) {
        Bytes frame;
        for (int i = 0; i < 256 && h.adapter->receive(frame); ++i)
            if (!frame.empty()) h.instance->ProtocolReceiveIndicate(frame);
    }

    // Sends the answer now when nothing waits before it and the socket takes it, else queues it; it never
    // waits for the client, whose answers then go as its socket becomes writable.
    void queueAnswer(Handle& h, const device::Answer& a) {
        if (h.closed) return;
        auto message = device::encodeAnswer(a);
        if (h.outbox.empty()) {
            switch (h.connection.trySend(message)) {
            case platform::ipc::Connection::SendResult::Sent:
                return;
            case platform::ipc::Connection::SendResult::Failed:
                h.closed = true;
                return;
            case platform::ipc::Connection::SendResult::WouldBlock:
                h.lastRead = clock_.tickCount();
                break;
            }
        }
        h.outboxBytes += message.size();
        h.outbox.push_back(std::move(message));
        if (h.outboxBytes > kMaxOutboxBytes) {
            std::cerr << "harvo: a handle whose answers are not read (" << h.outboxBytes
                      << " bytes waiting) is closed\n";
            h.closed = true;
        }
    }

    // The waiting answers that the client's socket takes now.
    void flushAnswers(Handle& h) {
        while (!h.outbox.empty()) {
            switch (h.connection.trySend(h.outbox.front())) {
            case platform::ipc::Connection::SendResult::Sent:
                h.outboxBytes -= h.outbox.front().size();
                h.outbox.pop_front();
                h.lastRead = clock_.tickCount();
                break;
            case platform::ipc::Connection::SendResult::Failed:
                h.closed = true;
                return;
            case platform::ipc::Connection::SendResult::WouldBlock:
                return;
            }
        }
    }

    // Milliseconds until the first handle with waiting answers reaches its deadline.
    std::optional<std::uint32_t> msUntilAnswerDeadline() const {
        std::optional<std::uint32_t> next;
        const std::uint32_t now = clock_.tickCount();
        for (const Handle& h : handles_) {
            if (h.closed || h.outbox.empty()) continue;
            const std::uint32_t since = platform::clock::elapsed(h.lastRead, now);
            const std::uint32_t left = since >= AnswerWaitMs() ? 0 : AnswerWaitMs() - since;
            next = next ? std::min(*next, left) : left;
        }
        return next;
    }

    void closeUnreadHandles() {
        const std::uint32_t now = clock_.tickCount();
        for (Handle& h : handles_) {
            if (h.closed || h.outbox.empty() || platform::clock::elapsed(h.lastRead, now) < AnswerWaitMs())
                continue;
            std::cerr << "harvo: a handle whose answers are not read for " << AnswerWaitMs()
                      << " ms is closed\n";
            h.closed = true;
        }
    }

    void closeHandle(Handle& h) {
        timers_.remove(h.engineTimer);
        timers_.remove(h.countDownTimer);
        h.closed = true;
        // Every request still held completes before the instance goes; nobody listens any more.
        if (h.instance) h.instance->closeHandle();
        h.instance.reset();
        h.connection.close();
    }

    Settings settings_;
    const platform::clock::Clock& clock_;
    platform::clock::Timers timers_;
    platform::ipc::Listener listener_; // the device socket; closing it removes the socket file
    std::list<Handle> handles_;        // stable addresses: the timers and completions point at their handle
};

} // namespace

int main(int argc, char** argv) {
    std::string configGiven;
    platform::cmdline::Parser args(
        "harvo", "[--config FILE]",
        "Harvo, the H1 transport engine: binds the interface that the settings name and serves the\n"
        "device socket of the H1 library Harvonet.so until SIGTERM or SIGINT.\n"
        "  --config FILE   the settings (default: harvo.ini beside the program):\n"
        "                  [Linkage] Bind=eth0, Export=Harvo; [Parameters] TP4MaxVBs, TP4PacketFilter\n");
    args.Text("--config", configGiven).Check([&] {
        // A file that is there and cannot be read is named when the settings are read.
        std::error_code ec;
        return configGiven.empty() || stdfs::exists(stdfs::symlink_status(configGiven, ec)) // a link: named
                   ? std::string()
                   : "--config " + configGiven + ": no such file";
    });
    if (auto end = args.Parse(argc, argv)) return *end;
    const stdfs::path config =
        configGiven.empty() ? platform::fs::executableDir() / "harvo.ini" : stdfs::path(configGiven);
    Settings settings = readSettings(config);
    if (!settings.problems.empty()) {
        for (const auto& p : settings.problems)
            std::cerr << "harvo: " << p << "\n";
        return 1;
    }
    if (settings.bind.empty()) {
        std::cerr << "harvo: " << config.string() << " names no interface ([Linkage] Bind)\n";
        return 1;
    }
    // The interface is looked for before anything is served: a device on an interface that is not there
    // would fail every client's open, and a client is told no reason.
    if (const std::string problem = PacketAdapter::InterfaceProblem(settings.bind); !problem.empty()) {
        std::cerr << "harvo: " << problem << " (" << config.string() << ", [Linkage] Bind)\n";
        return 1;
    }
    // As the settings say, but a device that receives no frame sent to its station is seldom what was
    // meant.
    if (const std::string warning = packetFilterWarning(settings.packetFilter, config); !warning.empty())
        std::cerr << "harvo: " << warning << "\n";
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    Daemon daemon(std::move(settings));
    if (!daemon.listen()) return 1;
    daemon.run();
    return 0;
}
