/*
 * Exercises the message loop from the outside: a test registers a window class with a handler,
 * makes a loop on its own thread, creates a window and then posts, sends or lets time pass. pump()
 * delivers what is due without blocking and returns how many messages that was, while run() goes
 * on until a quit. Time stands still on the fake clock until advance() is called, so timer limits
 * can be checked to the exact tick. Handlers run on the loop's thread and write to locals of the
 * test, so those locals must live as long as a window can still call them.
 */
#include "platform/msgloop/msgloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform::msgloop;
using platform::clock::FakeClock;

namespace {

// Records every message a window of its class hears. Class names are process-wide, so each test
// registers its own.
struct Recorder {
    std::vector<Message> heard;
    std::string cls;
    // The handler keeps `this`, so a recorder must stay at one address from here until its class
    // is unregistered.
    explicit Recorder(std::string name) : cls(std::move(name)) {
        registerClass(cls, [this](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
            heard.push_back(Message{h, m, w, l});
            return static_cast<LResult>(m + w);
        });
    }
    // A class that still has a window is not unregistered, so the loop, which destroys its
    // windows, has to go before the recorder does.
    ~Recorder() { unregisterClass(cls); }
    // Reduces the record to message numbers in order of arrival, so that a test can compare a
    // whole sequence at once.
    std::vector<std::uint32_t> messages() const {
        std::vector<std::uint32_t> out;
        for (auto& m : heard)
            out.push_back(m.message);
        return out;
    }
};

TEST(MessageLoop, PostedMessagesArriveInOrderAndDieWithTheirWindow) {
    FakeClock clock;
    Recorder rec("PostOrder"); // outlives the loop, whose end destroys its windows
    MessageLoop loop(clock);
    Hwnd w = createWindow("postorder", "title"); // class names ignore case
    ASSERT_NE(w, 0u);
    EXPECT_EQ(windowClassName(w), "PostOrder");
    EXPECT_EQ(windowTitle(w), "title");
    EXPECT_TRUE(postMessage(w, WM_USER, 1, 0));
    EXPECT_TRUE(postMessage(w, WM_USER + 1, 2, 0));
    EXPECT_EQ(loop.pump(), 2);
    // The whole list is compared, so this also shows that creating a window tells its handler
    // nothing.
    EXPECT_EQ(rec.messages(), (std::vector<std::uint32_t>{WM_USER, WM_USER + 1}));

    // A message that waits when its window goes is dropped; a destroyed window takes no more posts.
    postMessage(w, WM_USER + 2, 0, 0);
    // Forget the earlier messages, so that what is heard next comes from the destruction alone.
    rec.heard.clear();
    EXPECT_TRUE(destroyWindow(w));
    // WM_DESTROY has arrived although nothing was pumped: destroyWindow calls the handler
    // directly.
    EXPECT_EQ(rec.messages(), (std::vector<std::uint32_t>{WM_DESTROY}));
    EXPECT_FALSE(isWindow(w));
    EXPECT_FALSE(postMessage(w, WM_USER, 0, 0));
    rec.heard.clear();
    loop.pump();
    EXPECT_TRUE(rec.heard.empty());
}

TEST(MessageLoop, ClassesAreUniqueByNameAndWindowsNeedALoopAndAClass) {
    FakeClock clock;
    Recorder rec("Unique");
    // Differs from the recorder's class only in case, so it counts as the same name and is
    // refused.
    EXPECT_FALSE(registerClass("UNIQUE", [](Hwnd, std::uint32_t, WParam, LParam) { return LResult(0); }));
    // The loop is made on the next line; until then this thread cannot own a window and gets the
    // handle 0.
    EXPECT_EQ(createWindow("Unique", "no loop on this thread"), 0u);
    MessageLoop loop(clock);
    EXPECT_EQ(createWindow("NoSuchClass", ""), 0u);
    EXPECT_EQ(createWindow("Unique", "", 12345), 0u); // parent missing
    Hwnd w = createWindow("Unique", "");
    EXPECT_FALSE(unregisterClass("Unique")); // still has a window
    destroyWindow(w);
    EXPECT_TRUE(unregisterClass("Unique"));
    // The name is free again. The recorder's destructor unregisters by name, so it removes this
    // second handler at the end.
    EXPECT_TRUE(registerClass("Unique", [](Hwnd, std::uint32_t, WParam, LParam) { return LResult(0); }));
}

TEST(MessageLoop, DestroyingAParentDestroysItsChildrenAfterIt) {
    FakeClock clock;
    MessageLoop loop(clock);
    std::vector<Hwnd> destroyed;
    // The handler refers to `destroyed`, which is declared after the loop and so dies before it;
    // both windows must be gone by the end of the test.
    registerClass("Family", [&](Hwnd h, std::uint32_t m, WParam, LParam) {
        if (m == WM_DESTROY) destroyed.push_back(h);
        return LResult(0);
    });
    Hwnd parent = createWindow("Family", "p");
    Hwnd child = createWindow("Family", "c", parent);
    EXPECT_EQ(windowParent(child), parent);
    // Set before the parent goes, so that the child has a timer to lose when it is destroyed along
    // with it.
    setTimer(child, 1, 100);
    destroyWindow(parent);
    EXPECT_EQ(destroyed, (std::vector<Hwnd>{parent, child}));
    EXPECT_FALSE(isWindow(child));
    // Ten periods of the child's timer; had it survived, the pump would deliver a tick.
    clock.advance(1000);
    EXPECT_EQ(loop.pump(), 0); // the child's timer went with it
    unregisterClass("Family");
}

TEST(MessageLoop, ALateTimerTicksOnceAndRestartsItsPeriodThen) {
    // The start lies 256 ticks before the wrap, so the first due time, 1000 later, is the small
    // number 744. Comparing tick counts by plain size would take it for long past.
    FakeClock clock(0xFFFFFF00u); // across the wrap of the tick count
    Recorder rec("Coalesce");     // outlives the loop, whose end destroys its windows
    MessageLoop loop(clock);
    Hwnd w = createWindow("Coalesce", "");
    EXPECT_EQ(setTimer(w, 7, 1000), 7u);
    clock.advance(999);
    EXPECT_EQ(loop.pump(), 0);
    clock.advance(2501); // three and a half periods late: one tick
    EXPECT_EQ(loop.pump(), 1);
    ASSERT_EQ(rec.heard.size(), 1u);
    EXPECT_EQ(rec.heard[0].message, WM_TIMER);
    EXPECT_EQ(rec.heard[0].wParam, 7u);
    // The late tick came 3500 after the timer was set, and the next is due at 4500. Periods
    // counted from the start would tick at 4000 and fail the check at 4499.
    clock.advance(999);
    EXPECT_EQ(loop.pump(), 0);
    clock.advance(1);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_TRUE(killTimer(w, 7));
    // The first call removed the timer, so there is none left to kill.
    EXPECT_FALSE(killTimer(w, 7));
    clock.advance(5000);
    EXPECT_EQ(loop.pump(), 0);
}

TEST(MessageLoop, TimerPeriodsAreRaisedToTheMinimum) {
    // Each count is what that one pump delivers, not a running total. Periods 0, 1 and 9 behave
    // like 10: nothing after 9, one tick after 10. A period of 11 is above the minimum and stays
    // as it is, so it is still silent at 10.
    struct Case {
        std::uint32_t period, ticksAfter9, ticksAfter10;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {9, 0, 1}, {10, 0, 1}, {11, 0, 0}};
    for (auto& c : cases) {
        FakeClock clock;
        // Every round registers the same name again, which works because the previous round's loop
        // and recorder are gone by then.
        Recorder rec("Minimum");
        MessageLoop loop(clock);
        Hwnd w = createWindow("Minimum", "");
        setTimer(w, 1, c.period);
        clock.advance(9);
        EXPECT_EQ(loop.pump(), int(c.ticksAfter9)) << c.period;
        clock.advance(1);
        EXPECT_EQ(loop.pump(), int(c.ticksAfter10)) << c.period;
        destroyWindow(w);
    }
}

TEST(MessageLoop, TimersWaitBehindPostedMessagesAndReArmingRestartsThePeriod) {
    FakeClock clock;
    Recorder rec("Priority"); // outlives the loop, whose end destroys its windows
    MessageLoop loop(clock);
    Hwnd w = createWindow("Priority", "");
    setTimer(w, 1, 100);
    // The timer is due before the message is posted, yet the posted message is delivered first.
    clock.advance(100);
    postMessage(w, WM_USER, 0, 0);
    loop.pump();
    EXPECT_EQ(rec.messages(), (std::vector<std::uint32_t>{WM_USER, WM_TIMER}));
    rec.heard.clear();
    // Counted from the test's start, the tick came at 100 and the next would be due at 200.
    // Re-arming at 190 moves it to 290, so the pump at 280 finds nothing and the one at 290 finds
    // the tick.
    clock.advance(90);
    setTimer(w, 1, 100); // same id: replaced, its period starts again
    clock.advance(90);
    EXPECT_EQ(loop.pump(), 0);
    clock.advance(10);
    EXPECT_EQ(loop.pump(), 1);
    // Timer id 0 is refused, which leaves 0 free to mean failure in setTimer's result.
    EXPECT_EQ(setTimer(w, 0, 100), 0u);
    EXPECT_EQ(setTimer(0xDEAD, 1, 100), 0u);
}

TEST(MessageLoop, SendFromAnotherThreadIsServedByTheOwnerAndReturnsItsResult) {
    FakeClock clock;
    MessageLoop loop(clock);
    bool sawSend = false;
    registerClass("Sender", [&](Hwnd, std::uint32_t m, WParam w, LParam) {
        // The handler runs on the loop's thread for both sends, so a plain bool will do; the
        // result is written by the other thread and has to be atomic.
        sawSend = inSendMessage();
        return static_cast<LResult>(m + w);
    });
    Hwnd w = createWindow("Sender", "");
    EXPECT_EQ(sendMessage(w, WM_USER, 1, 0), LResult(WM_USER + 1)); // same thread: direct
    EXPECT_FALSE(sawSend);
    std::atomic<LResult> result{0};
    std::thread t([&] { result = sendMessage(w, WM_USER, 5, 0); });
    // The sender waits until this thread serves it, so joining it before pumping would hang. Zero
    // can stand for "no answer yet" because the expected answer, WM_USER + 5, is not zero.
    while (result == 0)
        loop.pump();
    t.join();
    EXPECT_EQ(result.load(), LResult(WM_USER + 5));
    EXPECT_TRUE(sawSend);
    EXPECT_EQ(sendMessage(0xBAD, WM_USER, 0, 0), 0);
    // The handler refers to `sawSend`, which dies before the loop, so the window is destroyed here
    // and not left to the loop's end.
    destroyWindow(w);
    unregisterClass("Sender");
}

TEST(MessageLoop, QuitEndsRunAfterThePostedMessages) {
    FakeClock clock;
    Recorder rec("Quit"); // outlives the loop, whose end destroys its windows
    MessageLoop loop(clock);
    Hwnd w = createWindow("Quit", "");
    postMessage(w, WM_USER, 0, 0);
    postQuitMessage(3);
    EXPECT_TRUE(loop.quitPosted());
    EXPECT_EQ(loop.pump(), 1); // the quit stays for run()
    // Posted after the quit, but still delivered before run() returns: the quit waits until no
    // posted message is left.
    postMessage(w, WM_USER + 1, 0, 0);
    EXPECT_EQ(loop.run(), 3);
    EXPECT_EQ(rec.messages(), (std::vector<std::uint32_t>{WM_USER, WM_USER + 1}));
    // run() takes the quit with it, so the loop is not left in a quitting state.
    EXPECT_FALSE(loop.quitPosted());
}

TEST(MessageLoop, PostsFromManyThreadsKeepEachThreadsOrder) {
    FakeClock clock;
    Recorder rec("Many"); // outlives the loop, whose end destroys its windows
    MessageLoop loop(clock);
    Hwnd w = createWindow("Many", "");
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::thread> threads;
    // wParam carries the thread's number and lParam its own counter, so the order within each
    // thread can be checked later. The lambda copies `t`, which the loop goes on changing.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([=] {
            for (int i = 0; i < kEach; ++i)
                postMessage(w, WM_USER, WParam(t), LParam(i));
        });
    for (auto& t : threads)
        t.join();
    // All threads have ended, so this single pump has to deliver all 8 * 500 = 4000 messages.
    loop.pump();
    ASSERT_EQ(rec.heard.size(), size_t(kThreads * kEach));
    // Starting at -1 makes 0 the first counter expected of each thread. Threads may interleave
    // freely, but each one's counters must run 0, 1, 2 and so on without a gap or a repeat.
    std::vector<LParam> last(kThreads, -1);
    for (auto& m : rec.heard) {
        EXPECT_EQ(m.lParam, last[m.wParam] + 1);
        last[m.wParam] = m.lParam;
    }
}

TEST(MessageLoop, RegisteredMessagesAreSharedByNameIgnoringCase) {
    auto a = registerWindowMessage("HeapNotify");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_EQ(registerWindowMessage("HEAPNOTIFY"), a);
    EXPECT_NE(registerWindowMessage("Other"), a);
    EXPECT_EQ(registerWindowMessage(""), 0u);
}

TEST(MessageLoop, WindowDataAndLParamHalves) {
    FakeClock clock;
    Recorder rec("Data"); // outlives the loop, whose end destroys its windows
    MessageLoop loop(clock);
    Hwnd w = createWindow("Data", "");
    EXPECT_EQ(windowData(w), 0u);
    EXPECT_TRUE(setWindowData(w, 42));
    EXPECT_EQ(windowData(w), 42u);
    // The first argument is the low half. The high half has its top bit set, so the check of
    // hiWord would fail if it came back sign-extended.
    auto l = makeLParam(0x1234, 0xABCD);
    EXPECT_EQ(loWord(l), 0x1234);
    EXPECT_EQ(hiWord(l), 0xABCD);
}

} // namespace

namespace {

TEST(MessageLoop, AWaitingLoopWakesForAnotherThreadsPostAndForItsTimers) {
    // The loop blocks in getMessage until another thread's post wakes it; then each timer period is
    // stepped on the fake clock by the window itself.
    FakeClock clock;
    MessageLoop loop(clock);
    int timerTicks = 0;
    // WM_USER arms the timer and moves the clock one period on, which makes the first tick due;
    // each tick moves it on again for the next. Without these steps the fake clock would stand
    // still and run() would never end.
    registerClass("Waker", [&](Hwnd h, std::uint32_t m, WParam, LParam) {
        if (m == WM_USER) setTimer(h, 1, 10);
        // The clock moves on the third tick too, so a fourth is due while the quit waits; the
        // final count of 3 shows that the quit goes first.
        if (m == WM_TIMER && ++timerTicks == 3) postQuitMessage(9);
        if (m == WM_USER || m == WM_TIMER) clock.advance(10);
        return LResult(0);
    });
    Hwnd w = createWindow("Waker", "");
    // The post may land before or after run() begins to wait; the test must pass either way.
    std::thread poster([w] { postMessage(w, WM_USER, 0, 0); });
    EXPECT_EQ(loop.run(), 9);
    poster.join();
    EXPECT_EQ(timerTicks, 3);
    destroyWindow(w);
    unregisterClass("Waker");
}

} // namespace
