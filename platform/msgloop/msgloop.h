// Window messages for the data server and its framework, in place of the Windows window manager: windows
// are 32-bit ids with a handler, messages are posted to a window's queue or sent to it, and each window
// has its own timers. One loop per thread owns the windows created on that thread; any thread may post or
// send to any window. The loop reads its clock through platform/clock, so tests step time with FakeClock.
#pragma once

#include "platform/clock/clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform::msgloop {

using Hwnd = std::uint32_t; // 0 is no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Message numbers as the Windows platform numbers them.
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_ENDSESSION = 0x0016;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_USER = 0x0400;
constexpr std::uint32_t WM_DDE_INITIATE = 0x03E0;
constexpr std::uint32_t WM_DDE_TERMINATE = 0x03E1;
constexpr std::uint32_t WM_DDE_ADVISE = 0x03E2;
constexpr std::uint32_t WM_DDE_UNADVISE = 0x03E3;
constexpr std::uint32_t WM_DDE_ACK = 0x03E4;
constexpr std::uint32_t WM_DDE_DATA = 0x03E5;
constexpr std::uint32_t WM_DDE_REQUEST = 0x03E6;
constexpr std::uint32_t WM_DDE_POKE = 0x03E7;
constexpr std::uint32_t WM_DDE_EXECUTE = 0x03E8;
// Registered messages (registerWindowMessage) are numbered from here, as on Windows.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

// The shortest timer period; shorter periods (0 included) are raised to it.
constexpr std::uint32_t kMinTimerPeriod = 10;
// The longest timer period; longer periods are cut to it.
constexpr std::uint32_t kMaxTimerPeriod = 0x7FFFFFFF;

using WindowProc = std::function<LResult(Hwnd, std::uint32_t, WParam, LParam)>;

struct Message {
    Hwnd hwnd = 0;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

constexpr LParam makeLParam(std::uint16_t low, std::uint16_t high) {
    return static_cast<LParam>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}
constexpr std::uint16_t loWord(LParam l) {
    return static_cast<std::uint16_t>(l & 0xFFFF);
}
constexpr std::uint16_t hiWord(LParam l) {
    return static_cast<std::uint16_t>((l >> 16) & 0xFFFF);
}

// Window classes: a name (compared ignoring case) and the procedure of every window of the class.
// Registering a name twice fails, as does unregistering a class that still has windows.
bool registerClass(std::string_view className, WindowProc proc);
bool unregisterClass(std::string_view className);
// A message number that is the same for every caller of the same name (ignoring case); 0 for "".
std::uint32_t registerWindowMessage(std::string_view name);

class MessageLoop;

// Creates a window of a registered class on the calling thread's loop; 0 when the thread has no loop,
// the class is unknown or the parent does not exist.
Hwnd createWindow(std::string_view className, std::string_view title, Hwnd parent = 0);
// Sends WM_DESTROY to the window and then to its children, removes their timers and forgets them.
// Only the window's own thread may destroy it.
bool destroyWindow(Hwnd hwnd);
bool isWindow(Hwnd hwnd);
std::string windowClassName(Hwnd hwnd);
std::string windowTitle(Hwnd hwnd);
Hwnd windowParent(Hwnd hwnd);
// One word of extra window memory for the window's owner (0 until set).
bool setWindowData(Hwnd hwnd, std::uintptr_t data);
std::uintptr_t windowData(Hwnd hwnd);

// Appends a message to the queue of the window's thread; false when the window does not exist.
bool postMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);
// Calls the window's procedure and returns its result: directly on the window's own thread, else
// through the owner's loop while the caller waits (and meanwhile answers messages sent to itself).
// 0 when the window does not exist or goes away before it is served.
LResult sendMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);
// True while the calling thread's loop serves a message that another thread sent.
bool inSendMessage();
// Ends the calling thread's loop: GetMessage returns false once the queue holds no posted message.
void postQuitMessage(int exitCode);

// Arms timer `id` of the window (replacing one of the same id); the period is raised to at least
// kMinTimerPeriod. The loop makes a WM_TIMER (wParam = id) when the period has passed and no other
// message waits; a timer that fell behind gives one WM_TIMER, not one per missed period, and its next
// period starts when that message is taken. Any thread may arm and kill a window's timers. Returns
// `id`, or 0 when the window does not exist or `id` is 0.
std::uintptr_t setTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t periodMs);
bool killTimer(Hwnd hwnd, std::uintptr_t id);

// The loop of one thread. Construct it on the thread it serves; windows created on that thread belong
// to it and are destroyed with it.
class MessageLoop {
public:
    explicit MessageLoop(const clock::Clock& clock = clock::systemClock());
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The calling thread's loop, or nullptr.
    static MessageLoop* current();

    const clock::Clock& clock() const { return clock_; }
    std::thread::id thread() const { return thread_; }

    // Waits for the next message (serving sent messages meanwhile); false on WM_QUIT.
    bool getMessage(Message& msg);
    // Takes the next message without waiting; false when none is there (WM_QUIT is returned as a message).
    bool peekMessage(Message& msg);
    LResult dispatchMessage(const Message& msg);
    // getMessage and dispatchMessage until WM_QUIT; returns the quit code.
    int run();
    // Serves everything that is there now (sent and posted messages, due timers) without waiting and
    // returns how many messages were dispatched; a WM_QUIT stays pending for getMessage.
    int pump();
    bool quitPosted() const;

private:
    friend bool postMessage(Hwnd, std::uint32_t, WParam, LParam);
    friend LResult sendMessage(Hwnd, std::uint32_t, WParam, LParam);
    friend std::uintptr_t setTimer(Hwnd, std::uintptr_t, std::uint32_t);
    friend bool killTimer(Hwnd, std::uintptr_t);
    friend bool destroyWindow(Hwnd);
    friend void postQuitMessage(int);
    friend bool inSendMessage();

    struct Sent {
        Message msg;
        std::promise<LResult> reply;
    };
    struct Timer {
        std::uint32_t period;
        std::uint32_t start; // tick at which the current period began
    };

    void post(const Message& msg);
    void enqueueSent(std::shared_ptr<Sent> sent);
    // Serves the messages that other threads sent; returns how many.
    int serveSent();
    bool takePosted(Message& msg, bool& quit);
    bool takeTimer(Message& msg);
    void armTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t period);
    bool removeTimer(Hwnd hwnd, std::uintptr_t id);
    void removeTimersOf(Hwnd hwnd);
    std::uint32_t msUntilTimer() const; // under mutex_

    const clock::Clock& clock_;
    std::thread::id thread_;
    int sentDepth_ = 0; // serving a message sent by another thread (only this thread touches it)

    mutable std::mutex mutex_; // guards posted_, sent_, timers_, quit_ and quitCode_
    std::condition_variable wake_;
    std::deque<Message> posted_;
    std::deque<std::shared_ptr<Sent>> sent_;
    std::map<std::pair<Hwnd, std::uintptr_t>, Timer> timers_;
    bool quit_ = false;
    int quitCode_ = 0;
};

} // namespace platform::msgloop
