// The DDE transport between processes: a server serves the SOCK_SEQPACKET socket "dde/<application>" in
// the runtime folder (platform/ipc: owner-only, peers of its own user or root); every client window on a
// connection gets a window id of this transport. A reader thread turns each frame from a client into the
// DDE message of the server's message loop (atoms and global memory of this process); posts to a client
// are written without waiting, so a client that does not read makes the post fail. When a client's
// connection ends, each of its conversations gets a WM_DDE_TERMINATE, as from a window that went away.
#pragma once

#include "platform/dde/transport.h"
#include "platform/ipc/ipc.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace platform::dde {

// The socket of a DDE server name, and the folder that holds them all (empty: runtime folder refused).
std::filesystem::path serverPath(std::string_view application);
std::filesystem::path serverFolder();

class SocketTransport : public Tables {
public:
    SocketTransport();
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    // Serves the application name; initiates go to `mainWindow` through a window of this transport on
    // the calling thread's message loop (call it on the framework's main thread, after StartFramework).
    // False when another live server has the name, or the socket cannot be made: Error() says why.
    bool Serve(std::string_view application, Hwnd mainWindow);
    // Ends the reader, closes every client and removes the socket (on the thread that called Serve).
    void Stop();
    const std::string& Error() const { return error_; }
    // The send buffer of every client connection accepted from now on (tests of clients that do not read).
    void SetClientSendBuffer(int bytes) { sendBuffer_ = bytes; }
    // Clients connected now.
    std::size_t Connections() const;

    bool PostMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) override;
    LResult SendMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) override;
    bool IsWindow(Hwnd window) override;

private:
    struct Conn {
        ipc::Connection connection;
        bool open = true;
        std::map<std::uint32_t, Hwnd> proxies; // the client's own window ids and ours
        std::set<Hwnd> serverWindows;          // our windows that the client was told of
    };
    struct Proxy {
        std::shared_ptr<Conn> conn;
        std::uint32_t clientWindow = 0;
    };

    void Run();
    void Receive(const std::shared_ptr<Conn>& conn);
    void HungUp(const std::shared_ptr<Conn>& conn);
    bool Write(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam, bool sent);
    LResult DeliverInitiate(std::uint64_t id);

    ipc::Listener listener_;
    std::string error_;
    int sendBuffer_ = 0;
    int wake_ = -1; // an eventfd that ends the reader's poll
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    Hwnd mainWindow_ = 0;
    Hwnd ownWindow_ = 0; // on the main loop: hands initiates to the main window
    std::string ownClass_;

    mutable std::mutex mutex_; // guards conns_, proxies_, nextProxy_, initiates_, nextInitiate_
    std::vector<std::shared_ptr<Conn>> conns_;
    std::map<Hwnd, Proxy> proxies_;
    Hwnd nextProxy_ = kFirstClientWindow;
    std::map<std::uint64_t, std::pair<Hwnd, Frame>> initiates_;
    std::uint64_t nextInitiate_ = 1;
};

} // namespace platform::dde
