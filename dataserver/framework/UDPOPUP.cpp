// The main window: its procedure, its three timers, the deferred removal queue and the DDE initiate.
#include "dataserver/framework/Framework.h"

#include "platform/fs/fs.h"

#include <algorithm>

namespace dataserver::framework {

namespace msgloop = platform::msgloop;

// ---- timers

int Framework::SetProtocolTimer(std::uint32_t periodMs) {
    int ok = SetTimer(kProtocolTimer, periodMs);
    if (!ok)
        log_.Printf("Can't use %ldms low resolution protocol timer for %s", static_cast<long>(periodMs),
                    driverName_.c_str());
    return ok;
}

int Framework::SetRequestTimer(std::uint32_t periodMs) {
    return SetTimer(kRequestTimer, periodMs);
}

int Framework::SetStatTimer(std::uint32_t periodMs) {
    return SetTimer(kStatTimer, periodMs);
}

// Shared by the three setters. A timer already running at the same period is left alone and 1 is
// returned. A new period kills it and arms it again, and a period of 0 only kills it, which still
// counts as success.
int Framework::SetTimer(std::uintptr_t timer, std::uint32_t periodMs) {
    std::lock_guard lock(timerMutex_);
    auto& slot = timers_[timer];
    if (periodMs != slot.period && slot.running && msgloop::killTimer(mainWindow_, timer))
        slot.running = false;
    int ok = 1;
    if (!slot.running && periodMs != 0) {
        // Only the low 16 bits of the period reach the window timer; the loop raises a period whose low
        // bits are 0 to its minimum instead of arming it at 0 ms.
        slot.running = msgloop::setTimer(mainWindow_, timer, periodMs & 0xFFFF) != 0;
        ok = slot.running ? 1 : 0;
    }
    // The full period is kept even when arming failed or only its low bits were used: 70000 is
    // armed as 4464, while TimerPeriod still answers 70000. After a failure running stays false,
    // so the same call tries again.
    slot.period = periodMs;
    return ok;
}

std::uint32_t Framework::TimerPeriod(std::uintptr_t timer) const {
    std::lock_guard lock(timerMutex_);
    return timer <= kStatTimer ? timers_[timer].period : 0;
}

bool Framework::TimerRunning(std::uintptr_t timer) const {
    std::lock_guard lock(timerMutex_);
    return timer <= kStatTimer && timers_[timer].running;
}

void Framework::ProtocolTick() {
    auto now = clock_.tickCount();
    // The first tick has nothing to measure from: it sets all three base times and reports 0 ms,
    // so the send and post checks wait a whole interval.
    if (!firstProtocolTickSeen_) {
        firstProtocolTickSeen_ = true;
        previousTick_ = lastSendCheck_ = lastPostCheck_ = now;
        cachedStamp_.reset();
        prot_.ProtTimerTick(0);
        return;
    }
    // A wrapped tick counter gives one millisecond less than the plain unsigned difference.
    std::uint32_t elapsed = now - previousTick_;
    // From 0xFFFFFFF0 to 0x10 the unsigned difference is 32, and the server is told 31.
    if (now < previousTick_) elapsed -= 1;
    previousTick_ = now;
    if (elapsed != 0) {
        cachedStamp_.reset();
        prot_.ProtTimerTick(elapsed);
    }
    // Each check counts from the tick that last ran it. With 50 ms ticks and a setting of 120 it
    // runs at every third tick, after 150 ms.
    if (now - lastSendCheck_ >= settings_.checkSendFreq) {
        lastSendCheck_ = now;
        if (dde_) dde_->SendCheck();
    }
    if (now - lastPostCheck_ >= settings_.checkQPostFreq) {
        lastPostCheck_ = now;
        if (dde_) dde_->PostQueueCheck();
    }
}

void Framework::RequestTick() {
    auto now = clock_.tickCount();
    std::uint32_t elapsed = 0;
    if (firstRequestTickSeen_) elapsed = now - previousRequestTick_;
    firstRequestTickSeen_ = true;
    previousRequestTick_ = now;
    if (dde_) dde_->AgeRequests(elapsed);
}

// ---- main window

LResult Framework::MainWindowProc(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    // Queued removals run ahead of the message. They free topics and call the server, so a message
    // handled while dbDepth_ is above 0 leaves them for a later one.
    if (message != heapMessage_ && HasDeferredWork() && dbDepth_ == 0) RunDeferredQueue();
    switch (message) {
    case msgloop::WM_TIMER:
        CheckNewValueQueue();
        if (wParam == kProtocolTimer)
            ProtocolTick();
        else if (wParam == kRequestTimer)
            RequestTick();
        else if (wParam == kStatTimer)
            stats_.UpdateAll();
        // Last on purpose: answers that the value queue and the tick have just produced leave with
        // this same message.
        if (dazolink_) dazolink_->DazolinkFlushBuffers();
        return 0;
    case msgloop::WM_DDE_INITIATE:
        // Ignored while closing, since a new conversation would keep the list from emptying and
        // the close from completing.
        if (!closing_) HandleInitiate(static_cast<Hwnd>(wParam), lParam);
        return 0;
    case msgloop::WM_CLOSE:
        if (closing_) return 0;
        // A close with conversations open takes two passes. This one asks them to end;
        // DestroyConversation posts WM_CLOSE again when the last is gone, and that one stops the
        // framework.
        if (!conversations_.empty()) {
            closing_ = true;
            for (Hwnd conv : conversations_) {
                auto* c = Conversation(conv);
                // Posted rather than carried out here, because ending a conversation erases it
                // from the list this loop walks. One with topic 0 has already ended and is only
                // waited for.
                if (c && c->topic != 0) msgloop::postMessage(conv, WM_USER_END_CONVERSATION, 0, 0);
            }
            DropDeferred();
            return 0;
        }
        StopFramework(); // destroys the main window as well
        return 0;
    case msgloop::WM_ENDSESSION:
        if (wParam) {
            DropDeferred();
            // Set before ProtClose so that QueueDeferred refuses whatever the closing would still
            // queue.
            shuttingDown_ = true;
            prot_.ProtClose();
        }
        return 0;
    case msgloop::WM_DESTROY:
        // The records are the framework's own and go with it; no quit message: the server ends its loop.
        return 0;
    default:
        return prot_.ProtWindowHook(hwnd, message, wParam, lParam);
    }
}

LResult Framework::ConversationWindowProc(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message != heapMessage_ && HasDeferredWork() && dbDepth_ == 0) RunDeferredQueue();
    return dde_ ? dde_->ConversationProc(hwnd, message, wParam, lParam) : 0;
}

// ---- DDE initiate

void Framework::HandleInitiate(Hwnd client, LParam atoms) {
    auto application =
        transport_ ? transport_->GlobalGetAtomName(msgloop::loWord(atoms), 256) : std::string();
    auto topicName = transport_ ? transport_->GlobalGetAtomName(msgloop::hiWord(atoms), 256) : std::string();
    // Application atom 0 is the DDE wildcard and matches this server too; otherwise the name must
    // match without regard to case.
    bool forUs = msgloop::loWord(atoms) == 0 || platform::fs::iequals(application, driverName_);
    IdLogDev topic = forUs ? OpenTopic(topicName) : 0;
    // No acknowledgement is sent, which in DDE is how a server declines.
    if (!topic) {
        stats_.Count(DDEInitiateFailures);
        return;
    }
    auto queue = std::make_unique<PostQueue>();
    Hwnd window = msgloop::createWindow(conversationClass_, conversationClass_, mainWindow_);
    if (!window) {
        // The topic is already open here, so giving up has to close it again.
        CloseTopic(topic);
        stats_.Count(DDEInitiateFailures);
        return;
    }
    auto conv = std::make_unique<DdeConversation>();
    conv->window = window;
    conv->topic = topic;
    conv->client = client;
    conv->postQueue = std::move(queue);
    auto id = conversationRecords_.add(std::move(conv));
    // The id goes into the window before the window joins the list, because Conversation() trusts
    // the extra word of any listed window. All this precedes the acknowledgement, after which the
    // client may write to the window.
    msgloop::setWindowData(window, id);
    conversations_.push_front(window);

    auto appAtom = transport_ ? transport_->GlobalAddAtom(driverName_) : 0;
    auto topicAtom = transport_ ? transport_->GlobalAddAtom(topicName) : 0;
    // Sending waits for the client's window procedure, so that time is kept out of the server's
    // busy time.
    stats_.BusyEnd();
    if (transport_)
        transport_->SendMessage(client, msgloop::WM_DDE_ACK, window, msgloop::makeLParam(appAtom, topicAtom));
    else
        msgloop::sendMessage(client, msgloop::WM_DDE_ACK, window, msgloop::makeLParam(appAtom, topicAtom));
    stats_.BusyStart();
    stats_.Count(DDEInitiates);
}

DdeConversation* Framework::Conversation(Hwnd window) const {
    // Membership is tested first, as the extra word of a window outside the list need not be a
    // conversation id. Callers get null for a window already destroyed.
    if (std::find(conversations_.begin(), conversations_.end(), window) == conversations_.end())
        return nullptr;
    return conversationRecords_.get(static_cast<std::uint32_t>(msgloop::windowData(window)));
}

void Framework::DestroyConversation(Hwnd window) {
    auto it = std::find(conversations_.begin(), conversations_.end(), window);
    if (it == conversations_.end()) return;
    conversations_.erase(it);
    // The id must be read while the window still exists. This frees the record, so pointers from
    // Conversation() are dead afterwards; a second call for the same window returns above.
    conversationRecords_.remove(static_cast<std::uint32_t>(msgloop::windowData(window)));
    msgloop::destroyWindow(window);
    // The last conversation gone completes a close that waited for it.
    if (closing_ && conversations_.empty()) {
        // Cleared first, because WM_CLOSE is ignored while it is set.
        closing_ = false;
        msgloop::postMessage(mainWindow_, msgloop::WM_CLOSE, 0, 0);
    }
}

// ---- deferred removal queue

bool Framework::QueueDeferred(const DeferredEntry& entry) {
    if (shuttingDown_) return false;
    (entry.code == kDeferCloseTopic ? deferredTopics_ : deferredPoints_).push_back(entry);
    return true;
}

void Framework::DropDeferred() {
    deferredTopics_.clear();
    deferredPoints_.clear();
}

void Framework::RunDeferredQueue() {
    // The server calls below may bring in another window message and so this function again;
    // deferredRunning_ turns that nested pass away.
    if (deferredRunning_ || shuttingDown_ || dbDepth_ != 0) return;
    deferredRunning_ = true;
    std::deque<DeferredEntry> work;
    work.swap(deferredTopics_);
    for (auto& e : work) {
        auto* t = topics_.get(e.idLogDev);
        // A topic opened again since it was queued has a count above 0 and stays.
        if (t && t->refCount == 0) FreeTopic(e.idLogDev);
    }
    // Emptied before the swap, which would otherwise put the topic entries into the point queue.
    // Points queued while topics were freed are still taken in this pass; later ones wait for the
    // next.
    work.clear();
    work.swap(deferredPoints_);
    for (auto& e : work) {
        auto* t = topics_.get(e.idLogDev);
        auto* p = points_.get(e.hDb);
        if (!t || !p) continue;
        // The point may have been given a new server point since this entry was queued; the old one
        // must still be deactivated and deleted at the server, or it would stay active there.
        bool moved = p->hProt != e.hProt;
        // If point 1001 was queued and then activated again, nothing is sent. If the record now
        // holds 1002, 1001 is deactivated even though act is above 0.
        if (e.code == kDeferDeactivatePoint && (p->act == 0 || moved)) {
            int ok =
                e.systemItem ? stats_.Deactivate(e.hProt) : prot_.ProtDeactivatePoint(t->hLogDev, e.hProt);
            stats_.Count(ok ? DeactivatePoint : DeactivatePointFailures);
        } else if (e.code == kDeferDeletePoint && (p->hComm == 0 || moved)) {
            int ok = e.systemItem ? stats_.Detach(e.hProt) : prot_.ProtDeletePoint(t->hLogDev, e.hProt);
            stats_.Count(ok ? DeletePoint : DeletePointFailures);
        }
    }
    deferredRunning_ = false;
}

} // namespace dataserver::framework
