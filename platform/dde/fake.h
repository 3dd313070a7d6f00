// The DDE transport in memory, for tests on a fake clock: client windows are ids whose incoming
// messages wait in an inbox of settable size (a full inbox refuses a post, as a client that does not read
// its queue does). Messages to windows that are not its own clients go to msgloop windows, so a test may
// also use plain msgloop windows as clients.
#pragma once

#include "platform/dde/transport.h"

#include <deque>
#include <limits>
#include <map>

namespace platform::dde {

class FakeTransport : public Tables {
public:
    // A new client window whose inbox holds at most `queueSize` messages.
    Hwnd NewClient(std::size_t queueSize = std::numeric_limits<std::size_t>::max());
    void SetQueueSize(Hwnd client, std::size_t queueSize);
    // The client window goes away (its process ended).
    void CloseClient(Hwnd client);
    // What the server posted or sent to the client, oldest first.
    std::deque<Frame>& Inbox(Hwnd client);
    // Takes the oldest message; an empty frame when there is none.
    Frame Take(Hwnd client);
    // The client posts `frame` (its `from` is set to the client) to the server's window `to`, through the
    // same conversion as the socket transport; false when the message is no client's to send.
    bool ToServer(Hwnd client, Hwnd to, Frame frame);

    bool PostMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) override;
    LResult SendMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) override;
    bool IsWindow(Hwnd window) override;

private:
    struct Client {
        std::size_t queueSize;
        bool open = true;
        std::deque<Frame> inbox;
    };
    std::map<Hwnd, Client> clients_; // main thread only
    Hwnd next_ = kFirstClientWindow;
};

} // namespace platform::dde
