/*
 * Routes window messages between threads. One process-wide table maps window ids to their class,
 * procedure and owning loop; each loop holds its own queues, timers and quit flag. The free
 * functions look a window up and hand the work to its loop, whose thread then takes sent messages
 * first, then posted ones, then quit, then due timers. Where both locks are needed, the table's
 * mutex is taken before the loop's, and window procedures run with neither held, so they may call
 * back into these functions.
 */
#include "platform/msgloop/msgloop.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace platform::msgloop {

namespace {

struct WindowClass {
    std::string name; // as registered
    std::shared_ptr<WindowProc> proc;
    // Raised by createWindow and lowered by destroyWindow; unregisterClass refuses while it is
    // above 0.
    int windows = 0;
};

struct Window {
    // Stays valid while the entry exists, since ~MessageLoop destroys the loop's windows before
    // the loop goes.
    MessageLoop* loop;
    std::string className; // key into the class table
    std::string title;
    Hwnd parent;
    std::uintptr_t data = 0;
    std::shared_ptr<WindowProc> proc;
};

// The windows and classes of the process. Windows are ids, never pointers, so a stale id is only a
// window that no longer exists.
class WindowTable {
public:
    static WindowTable& instance() {
        static WindowTable table;
        return table;
    }
    std::mutex mutex;                           // guards every member below
    std::map<std::string, WindowClass> classes; // by lower-case name
    std::map<std::string, std::uint32_t> messages;
    std::map<Hwnd, Window> windows;
    Hwnd lastId = 0x10000;
    std::uint32_t nextMessage = kFirstRegisteredMessage;

    // The caller holds the mutex. Counting up first makes the first id 0x10001; after the counter
    // wraps past 0xFFFFFFFF, 0 and ids still in use are skipped.
    Hwnd newId() {
        do {
            ++lastId;
        } while (lastId == 0 || windows.count(lastId));
        return lastId;
    }
    // The caller holds the mutex for as long as it uses the result, because another thread may
    // erase the entry once it is released.
    const Window* find(Hwnd hwnd) const {
        auto it = windows.find(hwnd);
        return it == windows.end() ? nullptr : &it->second;
    }
};

// Set by the constructor and reset by the destructor, so it ties each thread to its loop without a
// lock.
thread_local MessageLoop* tCurrent = nullptr;

MessageLoop* ownerOf(Hwnd hwnd) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    return w ? w->loop : nullptr;
}

std::shared_ptr<WindowProc> procOf(Hwnd hwnd) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    return w ? w->proc : nullptr;
}

// procOf has released the table lock by the time the procedure runs. The mutex is not recursive,
// so calling under it would deadlock a procedure that posts, sets a timer or destroys a window.
LResult callProc(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    auto proc = procOf(hwnd); // a copy, so the procedure may destroy its own window
    return proc ? (*proc)(hwnd, message, wParam, lParam) : 0;
}

} // namespace

bool registerClass(std::string_view className, WindowProc proc) {
    if (className.empty() || !proc) return false;
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto key = fs::toLowerAscii(className);
    if (t.classes.count(key)) return false;
    t.classes[key] = WindowClass{std::string(className), std::make_shared<WindowProc>(std::move(proc)), 0};
    return true;
}

bool unregisterClass(std::string_view className) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(fs::toLowerAscii(className));
    if (it == t.classes.end() || it->second.windows > 0) return false;
    t.classes.erase(it);
    return true;
}

std::uint32_t registerWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto key = fs::toLowerAscii(name);
    auto it = t.messages.find(key);
    // Known names are answered before the check for exhaustion, so they keep their number even
    // when no new one can be given.
    if (it != t.messages.end()) return it->second;
    if (t.nextMessage == 0) return 0; // all 16384 numbers taken
    auto number = t.nextMessage;
    // 0 marks the range as used up. The first name gets 0xC000, the next new one 0xC001, and the
    // last 0xFFFF.
    t.nextMessage = number == 0xFFFF ? 0 : number + 1;
    t.messages[key] = number;
    return number;
}

Hwnd createWindow(std::string_view className, std::string_view title, Hwnd parent) {
    auto* loop = MessageLoop::current();
    if (!loop) return 0;
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto cls = t.classes.find(fs::toLowerAscii(className));
    if (cls == t.classes.end()) return 0;
    if (parent != 0 && !t.find(parent)) return 0;
    Hwnd id = t.newId();
    // The window stores the lower-case key, not the name as the caller spelled it, and shares the
    // procedure with its class. No message is sent on creation.
    t.windows[id] = Window{loop, cls->first, std::string(title), parent, 0, cls->second.proc};
    ++cls->second.windows;
    return id;
}

bool destroyWindow(Hwnd hwnd) {
    auto* loop = ownerOf(hwnd);
    if (!loop || loop != MessageLoop::current()) return false;
    // The window hears WM_DESTROY first, then its children (theirs in turn), as on Windows.
    callProc(hwnd, WM_DESTROY, 0, 0);
    // Ids are collected first and destroyed after the lock is released: destroyWindow takes the
    // same mutex and erases from the map being walked.
    std::vector<Hwnd> children;
    {
        auto& t = WindowTable::instance();
        std::lock_guard lock(t.mutex);
        for (auto& [id, w] : t.windows)
            if (w.parent == hwnd) children.push_back(id);
    }
    for (Hwnd child : children)
        destroyWindow(child);
    // Done after WM_DESTROY, so timers the procedure arms while handling it go too, and before the
    // table lock is taken again.
    loop->removeTimersOf(hwnd);
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    // Looked up afresh, since the procedures called above ran without the lock and may have
    // changed the table.
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end()) return true; // destroyed from inside its own WM_DESTROY
    auto cls = t.classes.find(it->second.className);
    if (cls != t.classes.end()) --cls->second.windows;
    t.windows.erase(it);
    return true;
}

bool isWindow(Hwnd hwnd) {
    return ownerOf(hwnd) != nullptr;
}

std::string windowClassName(Hwnd hwnd) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    if (!w) return {};
    auto cls = t.classes.find(w->className);
    return cls == t.classes.end() ? w->className : cls->second.name;
}

std::string windowTitle(Hwnd hwnd) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    return w ? w->title : std::string();
}

Hwnd windowParent(Hwnd hwnd) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    return w ? w->parent : 0;
}

bool setWindowData(Hwnd hwnd, std::uintptr_t data) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end()) return false;
    it->second.data = data;
    return true;
}

std::uintptr_t windowData(Hwnd hwnd) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    return w ? w->data : 0;
}

bool postMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    // The table lock is held while posting, so the owner's loop cannot go away in between.
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    if (!w) return false;
    w->loop->post(Message{hwnd, message, wParam, lParam});
    return true;
}

LResult sendMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    auto* self = MessageLoop::current();
    std::future<LResult> reply;
    {
        auto& t = WindowTable::instance();
        std::lock_guard lock(t.mutex);
        auto* w = t.find(hwnd);
        if (!w) return 0;
        // Another thread's window: the message is queued under the table lock, which keeps the
        // owner's loop alive until it is in the queue. From then on the loop answers it, with 0 if
        // it is destroyed first.
        if (w->loop != self) {
            auto sent = std::make_shared<MessageLoop::Sent>();
            sent->msg = Message{hwnd, message, wParam, lParam};
            reply = sent->reply.get_future();
            w->loop->enqueueSent(std::move(sent));
        }
    }
    // No future was made, so the window belongs to this thread. Queueing here would wait for a
    // reply only this thread can give.
    if (!reply.valid()) return callProc(hwnd, message, wParam, lParam);
    // While waiting, answer what others send to this thread, so two loops sending to each other go on.
    while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (self) self->serveSent();
    return reply.get();
}

bool inSendMessage() {
    auto* loop = MessageLoop::current();
    // A depth rather than a flag, because a procedure that is itself waiting in sendMessage can
    // serve a further sent message.
    return loop && loop->sentDepth_ > 0;
}

void postQuitMessage(int exitCode) {
    auto* loop = MessageLoop::current();
    if (!loop) return;
    std::lock_guard lock(loop->mutex_);
    // Quit is a flag beside the queue, not an entry in it, so messages posted later still come out
    // before it. A second call just replaces the exit code.
    loop->quit_ = true;
    loop->quitCode_ = exitCode;
    loop->wake_.notify_all();
}

std::uintptr_t setTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t periodMs) {
    // 0 is the failure result, so it cannot also name a timer.
    if (id == 0) return 0;
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    if (!w) return 0;
    // A period of 0 becomes 10, for instance. Arming under the table lock keeps the owner's loop
    // alive meanwhile.
    w->loop->armTimer(hwnd, id, std::clamp(periodMs, kMinTimerPeriod, kMaxTimerPeriod));
    return id;
}

bool killTimer(Hwnd hwnd, std::uintptr_t id) {
    auto& t = WindowTable::instance();
    std::lock_guard lock(t.mutex);
    auto* w = t.find(hwnd);
    return w && w->loop->removeTimer(hwnd, id);
}

MessageLoop::MessageLoop(const clock::Clock& clock) : clock_(clock), thread_(std::this_thread::get_id()) {
    tCurrent = this;
}

MessageLoop::~MessageLoop() {
    // Destroy the windows of this loop, top-level ones first (their children go with them).
    auto* previous = tCurrent;
    // destroyWindow accepts only windows of the current loop, so this one must be current while
    // its windows are destroyed.
    tCurrent = this;
    // The table is searched afresh each round, because the WM_DESTROY handlers may create or
    // destroy windows.
    for (;;) {
        Hwnd next = 0;
        {
            auto& t = WindowTable::instance();
            std::lock_guard lock(t.mutex);
            for (auto& [id, w] : t.windows)
                if (w.loop == this && (w.parent == 0 || !t.find(w.parent))) {
                    next = id;
                    break;
                }
            // What is left has a parent that still exists, such as one on another thread's loop,
            // so the first search passes it over.
            if (!next)
                for (auto& [id, w] : t.windows)
                    if (w.loop == this) {
                        next = id;
                        break;
                    }
        }
        if (!next) break;
        destroyWindow(next);
    }
    // Threads still waiting in sendMessage get 0 here; without a reply they would not return
    // normally.
    std::lock_guard lock(mutex_);
    for (auto& s : sent_)
        s->reply.set_value(0);
    sent_.clear();
    // A loop that was current before the destructor ran is restored; otherwise the thread is left
    // with none.
    tCurrent = previous == this ? nullptr : previous;
}

MessageLoop* MessageLoop::current() {
    return tCurrent;
}

void MessageLoop::post(const Message& msg) {
    std::lock_guard lock(mutex_);
    posted_.push_back(msg);
    wake_.notify_all();
}

void MessageLoop::enqueueSent(std::shared_ptr<Sent> sent) {
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(sent));
    wake_.notify_all();
}

int MessageLoop::serveSent() {
    int served = 0;
    for (;;) {
        std::shared_ptr<Sent> sent;
        {
            // Held only while taking one entry, so other threads can keep queueing while the
            // procedure runs.
            std::lock_guard lock(mutex_);
            if (sent_.empty()) return served;
            sent = std::move(sent_.front());
            sent_.pop_front();
        }
        ++sentDepth_;
        LResult result = callProc(sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam);
        --sentDepth_;
        // Releases the sender, which has been polling this reply in sendMessage.
        sent->reply.set_value(result);
        ++served;
    }
}

// Quit is reported only when the queue is empty, and the flag is left set: peekMessage clears it,
// while pump leaves it pending.
bool MessageLoop::takePosted(Message& msg, bool& quit) {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) {
        msg = posted_.front();
        posted_.pop_front();
        return true;
    }
    if (quit_) {
        quit = true;
        msg = Message{0, WM_QUIT, static_cast<WParam>(quitCode_), 0};
        return true;
    }
    return false;
}

bool MessageLoop::takeTimer(Message& msg) {
    std::lock_guard lock(mutex_);
    auto now = clock_.tickCount();
    // Of the due timers, the one that has waited longest past its period comes first.
    auto best = timers_.end();
    std::uint32_t bestLate = 0;
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        auto gone = clock::elapsed(it->second.start, now);
        if (gone < it->second.period) continue;
        // With 130 ms gone for both, a 100 ms timer is 30 late and a 20 ms timer 110 late, so the
        // second is chosen. On a tie the first in map order, by window and then id, wins.
        auto late = gone - it->second.period;
        if (best == timers_.end() || late > bestLate) {
            best = it;
            bestLate = late;
        }
    }
    if (best == timers_.end()) return false;
    // Restarting from now, not from the missed due time, is what folds several missed periods into
    // one message.
    best->second.start = now;
    msg = Message{best->first.first, WM_TIMER, best->first.second, 0};
    return true;
}

void MessageLoop::armTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t period) {
    std::lock_guard lock(mutex_);
    // Arming an id again overwrites its entry, so the period starts over.
    timers_[{hwnd, id}] = Timer{period, clock_.tickCount()};
    // A waiting getMessage must work out its wait again, as the new timer may be due sooner.
    wake_.notify_all();
}

bool MessageLoop::removeTimer(Hwnd hwnd, std::uintptr_t id) {
    std::lock_guard lock(mutex_);
    return timers_.erase({hwnd, id}) != 0;
}

void MessageLoop::removeTimersOf(Hwnd hwnd) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
}

// Gives UINT32_MAX with no timers and 0 when one is due; a 50 ms timer with 30 ms gone gives 20.
// It does not lock, since getMessage already holds the mutex.
std::uint32_t MessageLoop::msUntilTimer() const {
    auto now = clock_.tickCount();
    std::uint32_t best = UINT32_MAX;
    for (auto& [key, t] : timers_) {
        auto gone = clock::elapsed(t.start, now);
        best = std::min(best, gone >= t.period ? 0u : t.period - gone);
    }
    return best;
}

bool MessageLoop::quitPosted() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

bool MessageLoop::peekMessage(Message& msg) {
    serveSent();
    bool quit = false;
    if (takePosted(msg, quit)) {
        if (quit) {
            std::lock_guard lock(mutex_);
            // The quit is used up by being returned, so a later getMessage waits for messages
            // again.
            quit_ = false;
        }
        return true;
    }
    return takeTimer(msg);
}

bool MessageLoop::getMessage(Message& msg) {
    for (;;) {
        if (peekMessage(msg)) return msg.message != WM_QUIT;
        std::unique_lock lock(mutex_);
        // Something may have arrived between the peek and this lock. From here to the wait the
        // mutex is held, and wait_for releases it atomically, so a notification cannot slip by
        // unnoticed.
        if (!posted_.empty() || !sent_.empty() || quit_) continue;
        // Wake for a timer at the latest; a fake clock may be moved by another thread meanwhile, so the
        // wait is bounded.
        auto wait = std::min<std::uint32_t>(msUntilTimer(), 100);
        // A timer came due after the peek; go round and take it.
        if (wait == 0) continue;
        wake_.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

LResult MessageLoop::dispatchMessage(const Message& msg) {
    // WM_QUIT carries no window, so it ends here as well.
    if (msg.hwnd == 0) return 0;
    if (ownerOf(msg.hwnd) != this) return 0; // gone, or not ours
    return callProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

int MessageLoop::run() {
    Message msg;
    while (getMessage(msg))
        dispatchMessage(msg);
    // The loop ended on WM_QUIT, whose wParam takePosted filled with the quit code.
    return static_cast<int>(msg.wParam);
}

int MessageLoop::pump() {
    int dispatched = serveSent();
    for (;;) {
        Message msg;
        bool quit = false;
        // Repeated each round, so sent messages go ahead of the next posted one or timer.
        dispatched += serveSent();
        if (takePosted(msg, quit)) {
            if (quit) return dispatched; // stays pending for getMessage
            dispatchMessage(msg);
            ++dispatched;
            continue;
        }
        // A timer just taken restarts at the current tick with a period of at least 10, so it is
        // not due again until the clock moves on.
        if (!takeTimer(msg)) return dispatched;
        dispatchMessage(msg);
        ++dispatched;
    }
}

} // namespace platform::msgloop
