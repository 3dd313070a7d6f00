/*
 * Carries DDE messages between client sockets and the windows of the server process. The reader
 * thread accepts connections and posts ordinary frames straight to the window they name. An
 * initiate is parked in initiates_ and announced to the transport's own window, whose handler
 * sends it to the main window. Replies come back through Write(), which turns a proxy id into a
 * connection and the client's own window id. The tables are shared between the threads under
 * mutex_, and Stop() joins the reader before it clears them.
 */
#include "platform/dde/socket.h"

#include "platform/fs/fs.h"
#include "platform/fs/runtime.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::dde {

namespace msg = platform::msgloop;

namespace {
// Posted to the transport's own window: an initiate waits to be handed to the main window.
constexpr std::uint32_t kDeliverInitiate = msg::WM_USER + 0x100;
// Keeps the window classes of several transports in one process apart: DdeTransport0,
// DdeTransport1 and so on.
std::atomic<unsigned> classCounter{0};
} // namespace

std::filesystem::path serverFolder() {
    return ipc::devicePath("dde");
}

std::filesystem::path serverPath(std::string_view application) {
    auto folder = serverFolder();
    if (folder.empty()) return {}; // the runtime folder was refused
    // Names are lowered on both sides, so a client that asks for "Prices" finds the server of
    // "prices".
    return folder / fs::toLowerAscii(application);
}

SocketTransport::SocketTransport() = default;

SocketTransport::~SocketTransport() {
    // A std::thread that is still joinable when destroyed ends the process, so the reader is
    // joined first.
    Stop();
}

bool SocketTransport::Serve(std::string_view application, Hwnd mainWindow) {
    // The name becomes a file name in the server folder, and a slash would make it a path to
    // somewhere else.
    if (application.empty() || application.size() > kMaxAtomName ||
        application.find('/') != std::string_view::npos) {
        error_ = "no usable DDE application name";
        return false;
    }
    auto path = serverPath(application);
    if (path.empty()) {
        error_ = fs::runtimeDirProblem();
        return false;
    }
    if (!listener_.listen(path)) {
        error_ = listener_.error() == EADDRINUSE
                     ? "another DDE server of the name " + std::string(application) + " runs already (" +
                           path.string() + ")"
                     : "cannot serve " + path.string() + ": " + std::strerror(listener_.error());
        return false;
    }
    mainWindow_ = mainWindow;
    ownClass_ = "DdeTransport" + std::to_string(classCounter++);
    // The handler holds `this`, so window and class must not outlive the transport; Stop() removes
    // both.
    msg::registerClass(ownClass_, [this](Hwnd, std::uint32_t m, WParam w, LParam) -> LResult {
        return m == kDeliverInitiate ? DeliverInitiate(w) : 0;
    });
    ownWindow_ = msg::createWindow(ownClass_, ownClass_);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!ownWindow_ || wake_ < 0) {
        error_ = "cannot start the DDE transport";
        // Stop() also copes with a half-finished start: there is no reader to join, and it undoes
        // just what exists.
        Stop();
        return false;
    }
    // Stop() leaves the flag set; without this reset the reader of a second Serve() would end at
    // once.
    stopping_ = false;
    reader_ = std::thread([this] { Run(); });
    return true;
}

void SocketTransport::Stop() {
    if (reader_.joinable()) {
        // Set before the write, so that the reader woken by it finds the flag.
        stopping_ = true;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        reader_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
    {
        std::lock_guard lock(mutex_);
        for (auto& c : conns_) {
            c->open = false;
            c->connection.close();
        }
        conns_.clear();
        proxies_.clear();
        initiates_.clear();
    }
    listener_.close();
    if (ownWindow_) msg::destroyWindow(ownWindow_);
    ownWindow_ = 0;
    if (!ownClass_.empty()) msg::unregisterClass(ownClass_);
    ownClass_.clear();
}

std::size_t SocketTransport::Connections() const {
    std::lock_guard lock(mutex_);
    return conns_.size();
}

// ---- the reader

void SocketTransport::Run() {
    // The poll set is rebuilt on each pass: fds[0] is the wake-up, fds[1] the listener, and fds[i
    // + 2] belongs to polled[i].
    while (!stopping_) {
        std::vector<pollfd> fds;
        std::vector<std::shared_ptr<Conn>> polled;
        fds.push_back({wake_, POLLIN, 0});
        fds.push_back({listener_.fd(), POLLIN, 0});
        {
            std::lock_guard lock(mutex_);
            for (auto& c : conns_) {
                fds.push_back({c->connection.fd(), POLLIN, 0});
                // The shared pointer keeps the connection alive while it is polled without the
                // lock.
                polled.push_back(c);
            }
        }
        int n = ::poll(fds.data(), fds.size(), -1);
        // After an interrupted wait no revents are set, so the pass does nothing and the loop
        // polls again.
        if (n < 0 && errno != EINTR) return;
        if (stopping_) return;
        if (fds[1].revents) {
            // Takes the waiting clients in one go. They are not in `polled` yet, so their frames
            // are read on the next pass.
            for (;;) {
                auto c = listener_.accept();
                if (!c.isOpen()) break;
                if (sendBuffer_ > 0) c.setSendBuffer(sendBuffer_);
                auto conn = std::make_shared<Conn>();
                conn->connection = std::move(c);
                std::lock_guard lock(mutex_);
                conns_.push_back(conn);
            }
        }
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (fds[i + 2].revents) Receive(polled[i]);
    }
}

// Drains one connection on the reader thread, so its frames are handled in the order of arrival. A
// malformed or oversized message is skipped without ending the connection.
void SocketTransport::Receive(const std::shared_ptr<Conn>& conn) {
    bytes::Bytes buffer(kMaxFrame + 1);
    for (;;) {
        auto r = conn->connection.receive(buffer, ipc::Connection::Wait::No);
        if (r.status == ipc::Connection::Status::Empty) return;
        if (r.status == ipc::Connection::Status::Closed || r.status == ipc::Connection::Status::Failed) {
            HungUp(conn);
            return;
        }
        if (r.status != ipc::Connection::Status::Message) continue; // too large: not one of ours
        auto frame = DecodeFrame(bytes::ByteSpan(buffer.data(), r.size));
        if (!frame || frame->from == 0) continue;
        Hwnd proxy;
        bool allowed;
        {
            std::lock_guard lock(mutex_);
            // Clients number their windows themselves, so two connections may both have a window
            // 1; each gets a proxy id of its own.
            auto it = conn->proxies.find(frame->from);
            if (it == conn->proxies.end()) {
                if (conn->proxies.size() >= 1024) continue; // a client's windows are few
                proxy = nextProxy_++;
                // When the counter wraps, it restarts at kFirstClientWindow and so stays out of
                // the ids below.
                if (nextProxy_ == 0) nextProxy_ = kFirstClientWindow;
                conn->proxies[frame->from] = proxy;
                proxies_[proxy] = Proxy{conn, frame->from};
            } else {
                proxy = it->second;
            }
            // A client reaches only the conversation windows it was told of, and the servers by initiate.
            allowed = frame->message == msg::WM_DDE_INITIATE || conn->serverWindows.count(frame->to) != 0;
            if (allowed && frame->message == msg::WM_DDE_INITIATE) {
                auto id = nextInitiate_++;
                // The posted message has room for an id but not for the frame, which waits here.
                // The lock is held across the post, so DeliverInitiate() cannot look before the
                // entry stands.
                initiates_[id] = {proxy, std::move(*frame)};
                if (!msg::postMessage(ownWindow_, kDeliverInitiate, static_cast<WParam>(id), 0))
                    initiates_.erase(id);
                continue;
            }
        }
        if (!allowed) continue;
        LParam lParam = 0;
        if (!FromFrame(*frame, lParam)) continue;
        // A message that was not accepted has no receiver to free its atoms and memory.
        if (!msg::postMessage(frame->to, frame->message, proxy, lParam)) FreeMessage(frame->message, lParam);
    }
}

// The second half of an initiate, on the main loop. The lock is released before the send, because
// the server may answer from inside it and that answer takes mutex_ in Write().
LResult SocketTransport::DeliverInitiate(std::uint64_t id) {
    Hwnd proxy;
    Frame frame;
    {
        std::lock_guard lock(mutex_);
        auto it = initiates_.find(id);
        // Stop() may have emptied the table since the message was posted.
        if (it == initiates_.end()) return 0;
        proxy = it->second.first;
        frame = std::move(it->second.second);
        initiates_.erase(it);
        if (!proxies_.count(proxy)) return 0; // the client has gone meanwhile
    }
    LParam lParam = 0;
    if (!FromFrame(frame, lParam)) return 0;
    // An initiate is sent; its atoms are the client's and go once the server has seen them.
    msg::sendMessage(mainWindow_, msg::WM_DDE_INITIATE, proxy, lParam);
    GlobalDeleteAtom(msg::loWord(lParam));
    GlobalDeleteAtom(msg::hiWord(lParam));
    return 0;
}

// Takes the client out of the tables under the lock, then posts the terminates without it. The
// tables do not record which windows talk to each other, so each server window is paired with each
// proxy: 3 server windows and 2 client windows give 6 messages.
void SocketTransport::HungUp(const std::shared_ptr<Conn>& conn) {
    std::vector<std::pair<Hwnd, Hwnd>> ends; // (our window, the client's proxy)
    {
        std::lock_guard lock(mutex_);
        conn->open = false;
        for (auto& [clientWindow, proxy] : conn->proxies) {
            proxies_.erase(proxy);
            for (Hwnd w : conn->serverWindows)
                ends.emplace_back(w, proxy);
        }
        std::erase(conns_, conn);
    }
    // Shut, not closed: a post on the main thread may still hold the connection, and a closed descriptor's
    // number could meanwhile name another file. It is closed when the last holder lets it go.
    conn->connection.shutdown();
    // Each conversation of the client ends as when the client's window goes away.
    for (auto& [window, proxy] : ends)
        msg::postMessage(window, msg::WM_DDE_TERMINATE, proxy, 0);
}

// ---- to the clients

bool SocketTransport::Write(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam, bool sent) {
    // Returns false with the message untouched, so the caller still owns its atoms and memory;
    // they are freed here only after a successful send. The shared pointer lets the send run
    // outside the lock even if the client hangs up meanwhile.
    std::shared_ptr<Conn> conn;
    Frame frame = MakeFrame(to, message, wParam, lParam, sent);
    {
        std::lock_guard lock(mutex_);
        auto it = proxies_.find(to);
        if (it == proxies_.end() || !it->second.conn->open) return false;
        conn = it->second.conn;
        frame.to = it->second.clientWindow;
        // wParam is the server window that speaks. It is noted before the send, since the client
        // may answer at once and Receive() drops frames to windows not in this set.
        if (wParam) conn->serverWindows.insert(static_cast<Hwnd>(wParam));
    }
    auto bytes = EncodeFrame(frame);
    // Does not wait: when the client's buffer is full, the post fails instead of blocking the main
    // thread.
    if (conn->connection.trySend(bytes) != ipc::Connection::SendResult::Sent) return false;
    // On the way: the message's atoms and memory are the client's now.
    if (sent)
        FreeInitiateAtoms(lParam);
    else
        FreeMessage(message, lParam);
    return true;
}

bool SocketTransport::PostMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) {
    return Write(to, message, wParam, lParam, false);
}

LResult SocketTransport::SendMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) {
    Write(to, message, wParam, lParam, true);
    return 0;
}

bool SocketTransport::IsWindow(Hwnd window) {
    std::lock_guard lock(mutex_);
    auto it = proxies_.find(window);
    return it != proxies_.end() && it->second.conn->open;
}

} // namespace platform::dde
