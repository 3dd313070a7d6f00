// Queued DDE posting: nothing that may wait is lost when a client's queue is full, and nothing overtakes
// what waits before it; and the teardown of conversations whose client has not taken everything yet.
#include "dataserver/framework/Framework.h"
#include "dataserver/framework/UDDDE.h"

#include <algorithm>

namespace dataserver::framework {

namespace msgloop = platform::msgloop;
namespace dde = platform::dde;

// Sends one DDE message to target, behind whatever already waits in the conversation's queue. True
// means posted or queued; on false the packed message has already been given to FreeMessage here.
// With mayWait false, a message that cannot be posted now is dropped.
bool DdeServer::QpostMessage(DdeConversation& conv, msgloop::Hwnd target, std::uint32_t message,
                             std::uint32_t low, std::uint32_t high, bool mayWait) {
    msgloop::LParam lParam = message == msgloop::WM_DDE_TERMINATE ? 0 : dde::PackDDElParam(low, high);
    if (!conv.postQueue) {
        fw_.Log().Line("WinLock called failed in QpostMessage");
        transport_.FreeMessage(message, lParam);
        return false;
    }
    auto& queue = *conv.postQueue;
    bool posted = false, queued = false;
    if (transport_.IsWindow(target)) {
        // Posted only behind everything that waits, or it would overtake older messages.
        if (Flush(queue)) {
            posted = transport_.PostMessage(target, message, conv.window, lParam);
            if (settings_.debugQPost) {
                fw_.Log().Printf("..bPosted=%d, ThreadId=%04x", posted ? 1 : 0, 0u);
                if (!posted) fw_.Log().Printf("..*****qpost failed*****, %d", 0);
            }
        }
        if (!posted && mayWait) {
            queue.waiting.push_back(msgloop::Message{target, message, conv.window, lParam});
            queued = true;
        }
    }
    // A queued data message is not counted here but in Flush when it goes out, so it is counted
    // once.
    if (posted && message == msgloop::WM_DDE_DATA) fw_.Stats().Count(DDEDataSent);
    if (!posted && !queued) transport_.FreeMessage(message, lParam);
    return posted || queued;
}

// Posts from the front until the queue is empty (true) or a post fails (false). A refused message
// keeps its place: with A, B, C waiting and B refused, A is gone and B, C remain in order.
// Messages to a vanished window count as done, so a client that has gone cannot hold up a
// teardown.
bool DdeServer::Flush(PostQueue& queue) {
    while (!queue.waiting.empty()) {
        auto& m = queue.waiting.front();
        if (transport_.IsWindow(m.hwnd)) {
            if (settings_.debugDdeMessages)
                fw_.Log().Printf("CHECK POST: %04X to %04X", m.message, static_cast<unsigned>(m.hwnd));
            if (!transport_.PostMessage(m.hwnd, m.message, m.wParam, m.lParam)) return false;
            if (m.message == msgloop::WM_DDE_DATA) fw_.Stats().Count(DDEDataSent);
        } else {
            transport_.FreeMessage(m.message, m.lParam); // the client has gone: dropped silently
        }
        queue.waiting.pop_front();
    }
    return true;
}

void DdeServer::FreeQueue(PostQueue& queue) {
    for (auto& m : queue.waiting)
        transport_.FreeMessage(m.message, m.lParam);
    queue.waiting.clear();
}

// The queue and block are released through conv before DestroyConversation, and conv is not
// touched after it. Both cursors are cleared so that neither keeps the handle of a destroyed
// window.
void DdeServer::DestroyNow(msgloop::Hwnd window) {
    auto* conv = fw_.Conversation(window);
    if (!conv) return;
    if (conv->postQueue) FreeQueue(*conv->postQueue);
    conv->block.reset();
    if (lastServed_ == window) lastServed_ = 0;
    if (lastChecked_ == window) lastChecked_ = 0;
    fw_.DestroyConversation(window);
}

// Destroys the window at once when nothing is left to deliver. Otherwise it only sets terminating,
// and PostQueueCheck destroys the window once a later Flush empties the queue.
void DdeServer::Teardown(msgloop::Hwnd window) {
    auto* conv = fw_.Conversation(window);
    if (!conv) return;
    if (!conv->postQueue || Flush(*conv->postQueue)) {
        DestroyNow(window);
        return;
    }
    if (settings_.debugQPost) fw_.Log().Printf("Q full ... delaying freeing of hWnd %04X", window);
    conv->terminating = true;
}

void DdeServer::PostQueueCheck() {
    // The loop walks a copy of the handles because DestroyNow takes windows off the framework's
    // list; each handle is looked up again before use for the same reason.
    std::vector<msgloop::Hwnd> order(fw_.Conversations().begin(), fw_.Conversations().end());
    auto last = std::find(order.begin(), order.end(), lastChecked_);
    auto from = last == order.end() ? order.begin() : last + 1;
    for (auto it = from; it != order.end(); ++it) {
        auto* conv = fw_.Conversation(*it);
        if (!conv || !conv->postQueue) continue;
        lastChecked_ = *it;
        if (Flush(*conv->postQueue) && conv->terminating) {
            if (settings_.debugQPost) fw_.Log().Printf("Finally freeing hWnd %04X", *it);
            DestroyNow(*it);
        }
    }
    // The next check starts from the head again once the end was reached.
    lastChecked_ = 0;
}

} // namespace dataserver::framework
