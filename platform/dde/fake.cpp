/*
 * Plays DDE clients in memory. Messages to a client id become frames in its inbox, and frames
 * given to ToServer() become window messages with atoms and memory from the inherited tables. An
 * id found in clients_ is handled here, open or not; other ids go on to msgloop.
 */
#include "platform/dde/fake.h"

namespace platform::dde {

Hwnd FakeTransport::NewClient(std::size_t queueSize) {
    Hwnd id = next_++;
    clients_[id] = Client{queueSize, true, {}};
    return id;
}

void FakeTransport::SetQueueSize(Hwnd client, std::size_t queueSize) {
    clients_[client].queueSize = queueSize;
}

void FakeTransport::CloseClient(Hwnd client) {
    auto it = clients_.find(client);
    // The entry stays, so that posts to the id fail and IsWindow() says false instead of asking
    // msgloop.
    if (it != clients_.end()) it->second.open = false;
}

std::deque<Frame>& FakeTransport::Inbox(Hwnd client) {
    return clients_[client].inbox;
}

Frame FakeTransport::Take(Hwnd client) {
    auto& inbox = clients_[client].inbox;
    if (inbox.empty()) return Frame{};
    Frame f = std::move(inbox.front());
    inbox.pop_front();
    return f;
}

bool FakeTransport::ToServer(Hwnd client, Hwnd to, Frame frame) {
    frame.from = client;
    frame.to = to;
    LParam lParam = 0;
    // Refuses what a client may not send, such as data or a sent acknowledgement.
    if (!FromFrame(frame, lParam)) return false;
    if (frame.message == msgloop::WM_DDE_INITIATE) {
        // An initiate is sent; its atoms are the client's and go when the servers have seen them.
        msgloop::sendMessage(to, frame.message, client, lParam);
        GlobalDeleteAtom(msgloop::loWord(lParam));
        GlobalDeleteAtom(msgloop::hiWord(lParam));
        return true;
    }
    return msgloop::postMessage(to, frame.message, client, lParam);
}

bool FakeTransport::PostMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) {
    auto it = clients_.find(to);
    if (it == clients_.end()) return msgloop::postMessage(to, message, wParam, lParam);
    auto& c = it->second;
    // Tested before ToFrame(), which frees the message's atoms and memory: after a refusal they
    // are still the caller's.
    if (!c.open || c.inbox.size() >= c.queueSize) return false;
    c.inbox.push_back(ToFrame(to, message, wParam, lParam, false));
    return true;
}

LResult FakeTransport::SendMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) {
    auto it = clients_.find(to);
    if (it == clients_.end()) return msgloop::sendMessage(to, message, wParam, lParam);
    // A sent message does not pass through the queue, so queueSize does not limit it.
    if (it->second.open) it->second.inbox.push_back(ToFrame(to, message, wParam, lParam, true));
    return 0;
}

bool FakeTransport::IsWindow(Hwnd window) {
    auto it = clients_.find(window);
    if (it == clients_.end()) return msgloop::isWindow(window);
    return it->second.open;
}

} // namespace platform::dde
