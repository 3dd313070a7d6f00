/*
 * Tests the I/O server framework through its public calls, with fakes in place of the protocol
 * server, the DDE side, the transport and the clock. A test usually fills the fake server's tables
 * or WIN.INI first, then starts the framework and drives it by direct calls, by window messages,
 * or by moving the clock and pumping the message loop. Results are read from the calls the fakes
 * record, the captured log lines and the framework's own records. Deactivations, deletions and
 * topic closes wait in a queue for a later pass, and values from other threads wait for a timer
 * message, so tests let a tick go by before they look for the effect.
 */
#include "dataserver/framework/Framework.h"

#include "FakeServer.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using namespace dataserver::framework;
using namespace dataserver::framework::testing;
using platform::clock::FakeClock;
namespace msgloop = platform::msgloop;

namespace {

// Points keep reals as raw 32-bit patterns, so tables need the pattern and not the number. Copying
// the bytes keeps NaN and the sign of -0 intact and avoids reading a float through a pointer of
// another type.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Googletest builds a new object of this class for each test, so recorded calls, log lines and
// client lists start empty each time.
class FrameworkTest : public ::testing::Test {
public:
    // Declared in the order they are needed: the framework goes first, then what it uses.
    platform::fs::TempDir dir;
    platform::service::ScopedRecordingSink reports; // start-up errors
    // The tick count and the wall clock start from separate values: timers and elapsed times
    // follow the first, point time stamps the second.
    FakeClock clock{5000, std::chrono::system_clock::from_time_t(1700000000)};
    msgloop::MessageLoop loop{clock};
    FakeServer server;
    FakeTransport transport;
    FakeDdeSide dde;
    std::vector<std::string> logged;
    std::unique_ptr<Framework> fw;
    // CommCreate and CommDelete change the head they are given. Indexing the map with a new owner
    // yields 0, which is the empty list.
    std::map<std::uint32_t, HComm> heads; // each owner's list of clients

    void SetUp() override { Make(); }
    // The framework is destroyed here because heads is declared after it and would otherwise be
    // gone first.
    void TearDown() override { fw.reset(); }

    // Builds a framework without starting it, so that a test can still change settings or take
    // window classes. It can be called again for a second framework on the same folder; the
    // captured log lines are kept.
    void Make() {
        // Without this reset the new framework would be constructed while the old one was still
        // alive, since the assignment below destroys the old one last.
        fw.reset();
        fw = std::make_unique<Framework>(server, clock, dir.path(), &transport);
        // Both fakes hold a plain pointer to the framework, so they must be pointed at the new one
        // after every rebuild.
        server.fw = fw.get();
        dde.fw = fw.get();
        fw->SetDdeSide(&dde);
        fw->Log().SetSink([this](std::string_view line) { logged.emplace_back(line); });
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // lines still run.
    void Start() { ASSERT_EQ(fw->StartFramework(), 1); }
    // The clock must move before the pump, because timers fall due by the new time. One large step
    // is not the same as several small ones: Step(1500) with a 1000 ms timer gives a single tick.
    void Step(std::uint32_t ms) {
        clock.advance(ms);
        loop.pump();
    }
    // Compares whole lines, including trailing blanks. Lines from a framework replaced by Make
    // still count.
    bool Logged(const std::string& text) const {
        return std::find(logged.begin(), logged.end(), text) != logged.end();
    }
    // A client of `owner` on the item, linked and activated as an advise does it.
    HComm Use(IdLogDev topic, const std::string& item, std::uint32_t owner = 1) {
        // Gives 0 if CommCreate refuses the item, before anything is linked or activated. To get
        // several clients on one item, pass different owners: the same owner would be handed its
        // existing record again.
        HComm c = fw->CommCreate(topic, item, kCommDde, owner, heads[owner], false);
        if (!c) return 0;
        fw->CommLinkToPoint(topic, c);
        fw->CommActivate(topic, c);
        return c;
    }
    // Undoes Use in reverse order. The owner must be the one given to Use, since the record is
    // taken out of that owner's list. The server hears of both steps on a later pass.
    void Drop(IdLogDev topic, HComm c, std::uint32_t owner = 1) {
        fw->CommDeactivate(topic, c);
        fw->CommDelete(topic, c, heads[owner]);
    }
    // Looks the point up by name and does not create it, unlike DbFindOrInsertPoint.
    PointRecord* PointOf(IdLogDev topic, const std::string& item) {
        return fw->Point(fw->DbFindPoint(topic, item));
    }
    std::string Text(HStrVal h) { return fw->Strings().StrValString(h).value_or("<none>"); }
    // The next protocol timer message.
    void Tick() { Step(server.protocolPeriod); }
};

// ---- start-up and stop

TEST_F(FrameworkTest, StartsInOrderWithHiddenMainWindowAndTimers) {
    Start();
    auto name = server.Calls("Name:");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name[0], "Name:17");
    auto init = std::find(server.calls.begin(), server.calls.end(), "Init");
    auto timeout = std::find(server.calls.begin(), server.calls.end(), "DataTimeout");
    ASSERT_NE(init, server.calls.end());
    EXPECT_LT(init, timeout); // the DDE module starts after ProtInit
    EXPECT_EQ(fw->DataTimeout(), 30000u);
    Hwnd main = fw->MainWindow();
    ASSERT_TRUE(msgloop::isWindow(main));
    EXPECT_EQ(msgloop::windowClassName(main), "Brisko");
    EXPECT_EQ(msgloop::windowTitle(main), "Brisko");
    // The temporary folder has no WIN.INI yet, so the statistics period of 495 ms is the default,
    // which the settings test replaces with 250.
    EXPECT_EQ(fw->TimerPeriod(kProtocolTimer), 1000u);
    EXPECT_EQ(fw->TimerPeriod(kRequestTimer), 10000u);
    EXPECT_EQ(fw->TimerPeriod(kStatTimer), 495u);
    EXPECT_TRUE(fw->TimerRunning(kStatTimer));
    EXPECT_EQ(fw->DecimalChar(), '.');
    // Comparing with the mask itself demands both bits; a plain test for nonzero would pass with
    // just one of them.
    EXPECT_EQ(fw->PlatformFlags() & 0x402, 0x402u);
    // No Dazolink library in this folder and nobody serving Dazolink: both are only logged.
    EXPECT_TRUE(Logged("Cannot load DZSL.DLL"));
    EXPECT_TRUE(Logged("Dazolink interface is disabled"));
    EXPECT_TRUE(Logged("Brisko I/O server framework 7.0 (060)"));
    EXPECT_TRUE(reports->reports.empty());

    fw->StopFramework();
    // The name is asked for once more after Close, as the last call of the stop, so a server must
    // still be able to answer it then.
    EXPECT_EQ(server.calls.back(), "Name:17");
    EXPECT_EQ(server.Calls("Close").size(), 1u);
    EXPECT_FALSE(msgloop::isWindow(main));
    // Both classes are given back, so the framework starts again.
    ASSERT_EQ(fw->StartFramework(), 1);
}

TEST_F(FrameworkTest, ADriverNameIsCutTo16Characters) {
    // Twenty characters go in and sixteen come out: Q to T are lost, and the main window class is
    // registered under the cut name too.
    server.driverName = "ABCDEFGHIJKLMNOPQRST";
    Start();
    EXPECT_EQ(fw->DriverName(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(msgloop::windowClassName(fw->MainWindow()), "ABCDEFGHIJKLMNOP");
    // The WIN.INI section and the registry key use their own lengths.
    EXPECT_FALSE(server.Calls("Name:50").empty());
    EXPECT_FALSE(server.Calls("Name:20").empty());
}

TEST_F(FrameworkTest, SettingsComeFromWinIniAndTheRegistry) {
    platform::registry::WinIni ini(dir.path());
    // The framework object was already built by SetUp, so these values count because
    // StartFramework reads them, not the constructor. The decimal character comes from the shared
    // intl section, the others from the section named after the driver.
    ini.WriteProfileString("intl", "sDecimal", ",");
    ini.WriteProfileString("Brisko", "StatTimer", "250");
    ini.WriteProfileString("Brisko", "CheckSendFreq", "2000");
    ini.WriteProfileString("Brisko", "ForceDdeUpdate", "1");
    Start();
    EXPECT_EQ(fw->DecimalChar(), ',');
    EXPECT_EQ(fw->TimerPeriod(kStatTimer), 250u);
    EXPECT_EQ(fw->Settings().checkSendFreq, 2000u);
    EXPECT_TRUE(Logged("ForceDdeUpdate=1 ... this should *NOT* be set!"));
}

TEST_F(FrameworkTest, ADecimalCharacterOfOtherLengthIsShownOnceAndDotIsUsed) {
    for (const char* value : {"", ",,"}) {
        platform::registry::WinIni(dir.path()).WriteProfileString("intl", "sDecimal", value);
        // Both rounds share one sink, so the last round's report must go before a size of 1 can
        // mean one report per start.
        reports->reports.clear();
        Make();
        Start();
        ASSERT_EQ(reports->reports.size(), 1u) << '"' << value << '"';
        EXPECT_EQ(reports->reports[0].text, "sDecimal in [intl] in WIN.INI must be 1 char - defaulting to .");
        EXPECT_EQ(fw->DecimalChar(), '.');
        fw->StopFramework();
    }
}

TEST_F(FrameworkTest, FailedStartsReportAndStopSafelyAfterwards) {
    // Each row spoils one part of the start. Its arrange function runs on a new framework right
    // before StartFramework; box is the text of the single error report expected.
    struct Case {
        const char* name;
        std::function<void(FrameworkTest&)> arrange;
        const char* box; // nullptr: none
        bool protClosed; // ProtInit was called, so stop calls ProtClose
    } cases[] = {
        {"main class taken",
         [](FrameworkTest&) {
             // The capitals are deliberate: this must clash with the driver's class Brisko,
             // because window class names ignore case.
             msgloop::registerClass("BRISKO", [](Hwnd, std::uint32_t, WParam, LParam) { return LResult(0); });
         },
         "Cannot register main window class", false},
        {"conversation class taken",
         [](FrameworkTest&) {
             msgloop::registerClass("BriskoWddeWnd",
                                    [](Hwnd, std::uint32_t, WParam, LParam) { return LResult(0); });
         },
         "Cannot register window class", false},
        {"Dazolink required",
         [](FrameworkTest& t) {
             // With this value at 0 a missing library stops the start. Without the value, as in
             // the first test, the same message is only logged and the start goes on.
             platform::registry::Registry(t.dir.path())
                 .SetDword(platform::registry::Root::LocalMachine, "Software\\Dazovuride\\Brisko",
                           "RunWithoutDazolinkDLL", 0);
         },
         "Cannot load DZSL.DLL", false},
        {"ProtInit refuses", [](FrameworkTest& t) { t.server.initResult = 0; }, nullptr, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        reports->reports.clear();
        // Close is counted per row, so calls recorded by the row before, including its good second
        // start, must be cleared.
        server.calls.clear();
        server.initResult = 1;
        platform::fs::deleteFile(dir.path() / "registry.ini");
        // Has to come after the resets above, which would wipe out the registry value or the
        // refusing initResult that a row sets.
        c.arrange(*this);
        EXPECT_EQ(fw->StartFramework(), 0);
        if (c.box) {
            ASSERT_EQ(reports->reports.size(), 1u);
            EXPECT_EQ(reports->reports[0].text, c.box);
            EXPECT_EQ(reports->reports[0].source, "Brisko");
        }
        // Stopping twice must not close the server twice: the count below is 1 when ProtInit was
        // reached, even though it refused, and 0 when the start failed before it.
        fw->StopFramework();
        fw->StopFramework();
        EXPECT_EQ(server.Calls("Close").size(), c.protClosed ? 1u : 0u);
        // Gives up the class names a row may have taken for itself; left registered, they could
        // make the good start below fail in the same way.
        msgloop::unregisterClass("Brisko");
        msgloop::unregisterClass("BriskoWddeWnd");
        // Whatever the failed start left behind, the next one starts cleanly.
        server.initResult = 1;
        platform::fs::deleteFile(dir.path() / "registry.ini");
        Make();
        EXPECT_EQ(fw->StartFramework(), 1);
        fw->StopFramework();
    }
}

TEST_F(FrameworkTest, TheDazolinkLibraryIsBoundFromTheProgramFolder) {
    DazolinkLibrary lib;
    // Load returns 0 on success and 1 when the library is missing. The second argument picks the
    // file name, DZSL.DLL for true and DZSL_W95.DLL for false, and the third enables Dazolink.
    EXPECT_EQ(lib.Load(SUITE_DIR, true, true), 0);
    EXPECT_EQ(lib.FileName(), "DZSL.DLL");
    for (std::size_t i = 0; i < DazolinkLibrary::kEntryCount; ++i)
        EXPECT_NE(lib.Entry(i), nullptr) << DazolinkLibrary::kNames[i];
    EXPECT_EQ(lib.Load(dir.path(), true, true), 1);
    // Only exactly 1 enables Dazolink; otherwise nothing is loaded and nothing is missing.
    EXPECT_EQ(lib.Load(dir.path(), true, false), 0);
    // The same object had the library bound by the first Load, so by now it must have let go of
    // it.
    EXPECT_FALSE(lib.Loaded());
    // The file name follows the second argument even when Dazolink is disabled and nothing is
    // loaded.
    EXPECT_EQ(lib.Load(dir.path(), false, false), 0);
    EXPECT_EQ(lib.FileName(), "DZSL_W95.DLL");
}

TEST_F(FrameworkTest, LogLinesGoToTheLoggerLibraryLoadedOnTheFirstLine) {
    // These logs have no sink, unlike the fixture's, so their lines go to the library in the given
    // folder or, where there is none, to standard error. Constructing the log loads nothing.
    FrameworkLog inSuite(SUITE_DIR);
    EXPECT_FALSE(inSuite.LibraryLoaded());
    inSuite.Line("first line");
    EXPECT_TRUE(inSuite.LibraryLoaded());
    FrameworkLog elsewhere(dir.path());
    elsewhere.Line("to standard error");
    EXPECT_FALSE(elsewhere.LibraryLoaded());
}

// ---- timers

TEST_F(FrameworkTest, TheProtocolTickReportsElapsedTimeAndRunsTheChecks) {
    Start();
    Tick();
    Tick();
    Step(1500); // the loop coalesces: one tick for a late period
    // The first tick has no earlier one to measure from and reports 0. The late one reports the
    // full 1500 ms, so no time is lost when ticks are merged.
    EXPECT_EQ(server.ticks, (std::vector<std::uint32_t>{0, 1000, 1500}));
    EXPECT_EQ(dde.postChecks, 2); // every CheckQPostFreq (1000 ms), never on the first tick
    EXPECT_EQ(dde.sendChecks, 0);
    // The first tick came at count 6000. These three come at 9500, 10500 and 11500, so only the
    // last lies 5000 ms or more after it.
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(dde.sendChecks, 1); // 5000 ms after the first tick
    // Timer 2 ages the waiting requests by the time since its own previous tick.
    EXPECT_TRUE(dde.aged.empty());
    // Brings the count from 11500 to 15000, which is 10000 ms after the start at 5000 and so the
    // first time the request timer is due.
    Step(3500);
    EXPECT_EQ(dde.aged, (std::vector<std::uint32_t>{0}));
    Step(10000);
    EXPECT_EQ(dde.aged, (std::vector<std::uint32_t>{0, 10000}));
}

TEST_F(FrameworkTest, AProtocolTickAcrossTheWrapOfTheTickCountGivesOneLess) {
    clock.setTick(0xFFFFFFFFu - 1500);
    Start();
    Tick(); // first tick at 2^32 - 501
    Tick(); // now 499, after the wrap
    // The real gap is 1000 ms: 501 up to the wrap and 499 after it. The expected 999 is what
    // 0xFFFFFFFF less the old count, plus the new count, gives: 500 + 499. A plain unsigned
    // subtraction would give 1000 and fail here.
    EXPECT_EQ(server.ticks, (std::vector<std::uint32_t>{0, 999}));
}

TEST_F(FrameworkTest, AProtocolTimerThatCannotBeArmedIsLogged) {
    EXPECT_EQ(fw->SetProtocolTimer(1000), 0); // no main window before the start
    EXPECT_TRUE(Logged("Can't use 1000ms low resolution protocol timer for "));
}

TEST_F(FrameworkTest, TimerSettersUseTheLow16BitsAndIgnoreTheSamePeriod) {
    Start();
    server.ticks.clear();
    // The full number is kept as the period, but the timer runs on the low 16 bits: 66036 - 65536
    // = 500, so the 500 ms step below is enough for a tick.
    EXPECT_EQ(fw->SetProtocolTimer(65536 + 500), 1);
    EXPECT_EQ(fw->TimerPeriod(kProtocolTimer), 66036u);
    Step(500);
    EXPECT_EQ(server.ticks.size(), 1u);
    // A period whose low 16 bits are 0 runs at the loop's shortest period, not at 0 ms.
    EXPECT_EQ(fw->SetProtocolTimer(65536), 1);
    EXPECT_TRUE(fw->TimerRunning(kProtocolTimer));
    Step(10);
    EXPECT_EQ(server.ticks.size(), 2u);
    // No time has passed since the last tick, so none may follow. A timer of 0 ms would be due
    // again on this pump.
    loop.pump();
    EXPECT_EQ(server.ticks.size(), 2u);
    // The same period again does not restart the timer.
    Step(5);
    EXPECT_EQ(fw->SetProtocolTimer(65536), 1);
    // The 5 ms before the call and these 5 make up the full 10. A restarted timer would be due 5
    // ms later and leave the count at 2.
    Step(5);
    EXPECT_EQ(server.ticks.size(), 3u);
    // A real 0 stops the timer, unlike 65536, which only has zeros in its low 16 bits.
    EXPECT_EQ(fw->SetProtocolTimer(0), 1);
    EXPECT_FALSE(fw->TimerRunning(kProtocolTimer));
    Step(100000);
    EXPECT_EQ(server.ticks.size(), 3u);
}

// ---- topics and points

TEST_F(FrameworkTest, TopicAndPointNamesCompareIgnoringCase) {
    server.itemTypes = {{"DB10DW4", PT_INTEGER}, {"db10dw4", PT_INTEGER}};
    Start();
    IdLogDev a = fw->OpenTopic("Conn1");
    IdLogDev b = fw->OpenTopic("CONN1");
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a, b);
    // Both opens share one record: each adds a reference, the server allocates the device once,
    // and the name keeps the spelling of the first open.
    EXPECT_EQ(fw->Topic(a)->refCount, 2);
    EXPECT_EQ(fw->Topic(a)->name, "Conn1");
    EXPECT_EQ(server.Calls("Allocate:").size(), 1u);
    HComm c1 = Use(a, "db10dw4", 1);
    HComm c2 = Use(a, "DB10DW4", 2);
    ASSERT_NE(c1, 0u);
    EXPECT_EQ(fw->Client(c1)->point, fw->Client(c2)->point);
    EXPECT_EQ(fw->Point(fw->Client(c1)->point)->name, "db10dw4");
    // The server saw one point and one activation.
    EXPECT_EQ(server.Calls("Create:").size(), 1u);
    EXPECT_EQ(server.Calls("Activate:").size(), 1u);
}

// Checks the subtree: names in order ignoring case, each balance the difference of the subtree heights.
int CheckTree(Framework& fw, HDb h, std::vector<std::string>& inOrder) {
    if (h == 0) return 0;
    auto* p = fw.Point(h);
    int left = CheckTree(fw, p->left, inOrder);
    inOrder.push_back(p->name);
    int right = CheckTree(fw, p->right, inOrder);
    // EXPECT is needed here because googletest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(p->balance, right - left) << p->name;
    EXPECT_LE(std::abs(right - left), 1) << p->name;
    return 1 + std::max(left, right);
}

TEST_F(FrameworkTest, PointsStayInABalancedTreeByNameIgnoringCase) {
    Start();
    std::vector<std::string> names;
    // Mixes case by every third number and the ending by odd and even, giving DB0W4, db1dw4 and so
    // on. An ordering that minded case would put all the DB names before the db names.
    for (int i = 0; i < 500; ++i)
        names.push_back((i % 3 ? "db" : "DB") + std::to_string(i) + (i % 2 ? "dw4" : "W4"));
    // Both copies are taken before names is sorted, so this one runs from number 499 down to 0.
    std::vector<std::string> descending(names.rbegin(), names.rend()), shuffled = names;
    // The fixed seed makes the shuffled order the same on every run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    // Once sorted, names serves twice: as the rising insertion order and as the result every
    // in-order walk must give.
    std::sort(names.begin(), names.end(), NameLess{});
    for (auto* order : {&names, &descending, &shuffled}) {
        IdLogDev t = fw->OpenTopic("Order" + std::to_string(order - &names));
        std::map<std::string, HDb> made;
        for (auto& n : *order)
            made[n] = fw->DbFindOrInsertPoint(t, n);
        std::vector<std::string> inOrder;
        int height = CheckTree(*fw, fw->Topic(t)->pointRoot, inOrder);
        EXPECT_EQ(inOrder, names);
        EXPECT_LE(height, 11); // 1.44 log2(502)
        for (auto& [n, h] : made) {
            std::string upper = n;
            for (auto& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Handles noted at insertion must still lead to the same points after all the later
            // rebalancing, and asking to insert another spelling must return the old handle, not
            // add a point.
            EXPECT_EQ(fw->DbFindPoint(t, upper), h);
            EXPECT_EQ(fw->DbFindOrInsertPoint(t, upper), h);
        }
        EXPECT_EQ(fw->DbFindPoint(t, "nothing"), 0u);
    }
}

TEST_F(FrameworkTest, ARefusedTopicIsNotKeptUnlessItIsASystemTopic) {
    server.refusedTopics = {"Nowhere", "$DDE"};
    Start();
    EXPECT_EQ(fw->OpenTopic("Nowhere"), 0u);
    EXPECT_EQ(fw->TopicList().size(), 0u);
    IdLogDev sys = fw->OpenTopic("$DDE");
    ASSERT_NE(sys, 0u);
    // A system topic is kept without a device behind it, so code that uses hLogDev must expect 0
    // here.
    EXPECT_EQ(fw->Topic(sys)->hLogDev, 0u);
    // The server is set to refuse both names, yet one failure is counted, not two.
    EXPECT_EQ(fw->Stats().Row(AllocateLogicalDeviceFailures)->value, 1u);
    EXPECT_EQ(fw->Stats().Row(AllocateLogicalDevice)->value, 1u);
}

TEST_F(FrameworkTest, ClosingAndReopeningBeforeThePassKeepsTheTopic) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm c = Use(t, "MW10");
    HDb point = fw->Client(c)->point;
    // This drops the only reference, but the topic is not freed until a later pass, so its handle
    // and its points remain valid for now.
    fw->CloseTopic(t);
    EXPECT_EQ(fw->OpenTopic("conn1"), t); // before any message: the close is taken back
    loop.pump();
    Tick();
    EXPECT_TRUE(server.Calls("Free:").empty());
    EXPECT_EQ(fw->Point(point)->name, "MW10");
    EXPECT_NE(fw->Topic(t)->hLogDev, 0u);

    // Closed for good: the next message's pass gives it back and frees its points.
    Drop(t, c);
    fw->CloseTopic(t);
    Tick();
    EXPECT_EQ(server.Calls("Free:"), (std::vector<std::string>{"Free:Conn1"}));
    // Handles of freed topics and points look up as null instead of reaching a reused record.
    EXPECT_EQ(fw->Topic(t), nullptr);
    EXPECT_EQ(fw->Point(point), nullptr);
    // The point's own deactivate and delete went with the topic.
    EXPECT_TRUE(server.Calls("Deactivate:").empty());
}

TEST_F(FrameworkTest, DeactivatingAndReactivatingBeforeThePassKeepsTheServersActivation) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm c = Use(t, "MW10");
    fw->CommDeactivate(t, c);
    // The activation count goes 1, 0, 1 before any pass runs. The deactivation that was waiting is
    // dropped and no second Activate is sent.
    fw->CommActivate(t, c);
    Tick();
    EXPECT_TRUE(server.Calls("Deactivate:").empty());
    EXPECT_EQ(server.Calls("Activate:").size(), 1u);
    fw->CommDeactivate(t, c);
    Tick();
    EXPECT_EQ(server.Calls("Deactivate:").size(), 1u);
    EXPECT_EQ(fw->Stats().Row(DeactivatePoint)->value, 1u);
    // The last client gone: the point is deleted at the server on the next pass.
    fw->CommDelete(t, c, heads[1]);
    // The framework keeps its own point record and clears the server handle in it at once, while
    // the server's Delete waits for the pass.
    EXPECT_EQ(fw->Point(fw->DbFindPoint(t, "MW10"))->hProt, 0u);
    Tick();
    EXPECT_EQ(server.Calls("Delete:").size(), 1u);
}

TEST_F(FrameworkTest, APointRecreatedBeforeThePassStillGivesBackItsOldServerPoint) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm c = Use(t, "MW10");
    Drop(t, c);                   // deactivation and deletion of server point 1001 queued
    HComm again = Use(t, "MW10"); // server point 1002, active
    ASSERT_NE(again, 0u);
    Tick();
    // Queued entries keep the server handle they were made for. The record already holds 1002 at
    // this time, so reading the handle from it during the pass would shut off the point in use.
    EXPECT_EQ(server.Calls("Deactivate:"), (std::vector<std::string>{"Deactivate:1001"}));
    EXPECT_EQ(server.Calls("Delete:"), (std::vector<std::string>{"Delete:1001"}));
    EXPECT_EQ(server.Calls("Activate:"), (std::vector<std::string>{"Activate:1001", "Activate:1002"}));
}

TEST_F(FrameworkTest, TheActivationCountDoesNotWrapAndTheServerSeesOneActivation) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    std::vector<HComm> clients;
    // 300 is past what 8 bits hold: a count kept in a byte would wrap to 44. Each client needs its
    // own owner, or all calls would share one record.
    for (std::uint32_t owner = 1; owner <= 300; ++owner)
        clients.push_back(Use(t, "MW10", owner));
    EXPECT_EQ(PointOf(t, "MW10")->act, 300u);
    // Leaves one client active, so the server must not hear of a deactivation yet.
    for (std::uint32_t owner = 1; owner <= 299; ++owner)
        fw->CommDeactivate(t, clients[owner - 1]);
    Tick();
    EXPECT_TRUE(server.Calls("Deactivate:").empty());
    fw->CommDeactivate(t, clients.back());
    Tick();
    EXPECT_EQ(server.Calls("Activate:").size(), 1u);
    EXPECT_EQ(server.Calls("Deactivate:").size(), 1u);
}

TEST_F(FrameworkTest, DbSetVTQGivesTheChangeFlags) {
    // Each row gives the stored state, the incoming value and the expected result. In the rows, 1
    // and 2 come together for a changed value and 4 for a changed quality. A first value counts as
    // changed even if it equals what is stored, hence 1 | 2 | 4 for a 0 over a 0.
    struct Case {
        const char* what;
        std::uint16_t type;
        std::uint32_t before; // stored value (flags valid) or none
        bool valid;
        std::uint16_t oldQuality;
        std::uint32_t value;
        std::uint16_t quality;
        bool hasValue, markValid;
        unsigned flags;
        std::uint32_t after;
    } cases[] = {
        {"first value equal to the zero stored", PT_INTEGER, 0, false, 0, 0, 192, true, true, 1 | 2 | 4, 0},
        {"same integer, same quality", PT_INTEGER, 7, true, 192, 7, 192, true, true, 0, 7},
        {"changed integer", PT_INTEGER, 7, true, 192, 8, 192, true, true, 1 | 2, 8},
        {"quality alone", PT_INTEGER, 7, true, 192, 7, 0, true, true, 4, 7},
        {"discrete compares the low byte", PT_DISCRETE, 1, true, 192, 0x101, 192, true, true, 0, 1},
        {"real changed", PT_REAL, bits(1.5f), true, 192, bits(2.5f), 192, true, true, 1 | 2, bits(2.5f)},
        {"NaN leaves the real", PT_REAL, bits(1.5f), true, 192, bits(NAN), 192, true, true, 0, bits(1.5f)},
        {"-0 equals +0", PT_REAL, bits(0.0f), true, 192, bits(-0.0f), 192, true, true, 0, bits(0.0f)},
        {"type 0 never changes", PT_NONE, 0, true, 192, 5, 192, true, true, 0, 0},
        {"no value: first valid quality", PT_INTEGER, 0, false, 0, 9, 192, false, true, 4, 0},
        {"not marked valid: first value", PT_INTEGER, 0, false, 192, 3, 192, true, false, 1 | 2, 3},
    };
    Start();
    for (auto& c : cases) {
        // The record belongs to no topic, so the comparison is tested alone, with no client to
        // notify.
        PointRecord p;
        p.type = c.type;
        p.ptVal = c.before;
        p.quality = c.oldQuality;
        p.flags = c.valid ? (kPointValidVal | kPointValidVTQ) : 0;
        EXPECT_EQ(fw->DbSetVTQ(p, c.value, 42, c.quality, c.hasValue, c.markValid), c.flags) << c.what;
        EXPECT_EQ(p.ptVal, c.after) << c.what;
        // Time and quality are taken over in every row, also where the value is ignored, as with
        // NaN.
        EXPECT_EQ(p.time, 42u);
        EXPECT_EQ(p.quality, c.quality);
    }
}

TEST_F(FrameworkTest, StringValuesAreFreedWhenEqualReplacedOrRefused) {
    auto& s = fw->Strings();
    Start();
    PointRecord p;
    p.type = PT_STRING;
    p.ptVal = s.StrValSetString(0, "abc");
    p.flags = kPointValidVal | kPointValidVTQ;
    auto base = s.count();
    // A second handle with the same text. Strings are compared by their text and not by handle,
    // and case matters, as the ABC step below shows.
    HStrVal same = s.StrValSetString(0, "abc");
    EXPECT_EQ(fw->DbSetVTQ(p, same, 1, 0, true, true), 0u);
    EXPECT_EQ(s.count(), base); // the duplicate is freed, the stored one stays
    HStrVal other = s.StrValSetString(0, "ABC");
    EXPECT_EQ(fw->DbSetVTQ(p, other, 1, 0, true, true), 1u | 2u);
    EXPECT_EQ(p.ptVal, other);
    EXPECT_EQ(s.count(), base); // the old one is freed
    // The record is a local that no topic owns, so its last string has to be freed by hand.
    s.StrValFree(p.ptVal);

    // A string refused for a bad topic handle is freed, not lost.
    server.itemTypes = {{"Text", PT_STRING}};
    IdLogDev t = fw->OpenTopic("Conn1");
    Use(t, "Text");
    HDb hDb = fw->DbFindPoint(t, "Text");
    auto before = s.count();
    // The call takes ownership of the string even when it fails. The count was read before this
    // string was made, so an equal count afterwards means it was freed.
    EXPECT_EQ(fw->DbNewValueFromDevice(0, hDb, s.StrValSetString(0, "x"), 192), 0);
    EXPECT_EQ(s.count(), before);
    EXPECT_TRUE(Logged("NULL idLogDev passed to DbNewValueFromDevice()"));
    EXPECT_EQ(fw->DbNewValueFromDevice(t, 0, 0, 192), 0);
    EXPECT_TRUE(Logged("NULL hDb passed to DbNewValueFromDevice()"));
    EXPECT_EQ(fw->Stats().Row(NewValueFromDeviceFailures)->value, 2u);
}

TEST_F(FrameworkTest, DeviceValuesNotifyClientsOnlyOnChangeWithOneStampPerTick) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm c = Use(t, "MW10");
    HDb p = fw->Client(c)->point;
    Tick();
    EXPECT_EQ(fw->DbNewValueFromDevice(t, p, 5, 192), 1);
    auto stamp = fw->Point(p)->time;
    EXPECT_EQ(stamp, platform::clock::toFileTime(clock.now()));
    // The clock moves but the loop is not pumped, so no tick is handled and the stamp is not
    // renewed.
    clock.advance(300); // within the tick: the same stamp
    fw->DbNewValueFromDevice(t, p, 5, 192);
    EXPECT_EQ(fw->Point(p)->time, stamp);
    ASSERT_EQ(dde.changes.size(), 1u);
    EXPECT_EQ(dde.changes[0].value, 5u);
    // A quality change alone reaches only a blocked conversation with time and quality.
    fw->DbNewValueFromDevice(t, p, 5, 0);
    EXPECT_EQ(dde.changes.size(), 1u);
    dde.blockedTQ.insert(c);
    fw->DbNewValueFromDevice(t, p, 5, 192);
    EXPECT_EQ(dde.changes.size(), 2u);
    Tick();
    fw->DbNewValueFromDevice(t, p, 6, 192);
    EXPECT_GT(fw->Point(p)->time, stamp);
    // All five calls are counted, including the one that changed nothing and those that changed
    // just the quality.
    EXPECT_EQ(fw->Stats().Row(NewValueFromDevice)->value, 5u);
}

TEST_F(FrameworkTest, AClientsWriteReachesTheServerAndTheOtherClients) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm writer = Use(t, "MW10", 1);
    HComm other = Use(t, "MW10", 2);
    HDb p = fw->Client(writer)->point;
    EXPECT_EQ(fw->CommWrite(t, writer, 17, 1, 192, true), 1);
    EXPECT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(server.writes[0].second, 17u);
    // Both hear it: the other as a change, the writer because SendDataBackFromPoke is on.
    ASSERT_EQ(dde.changes.size(), 2u);
    // The order is checked as well: the other client hears first, the writer last.
    EXPECT_EQ(dde.changes[0].client, other);
    EXPECT_EQ(dde.changes[1].client, writer);
    // The same value again still goes to the server (PassPokesThru) but to no client.
    fw->CommWrite(t, writer, 17, 2, 192, true);
    EXPECT_EQ(server.writes.size(), 2u);
    EXPECT_EQ(dde.changes.size(), 2u);
    EXPECT_EQ(fw->Stats().Row(NewValueForDevice)->value, 2u);
    EXPECT_EQ(fw->Point(p)->ptVal, 17u);
}

TEST_F(FrameworkTest, OneOwnerKeepsOneClientRecordPerItem) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm request = fw->CommCreate(t, "MW10", kCommDde, 1, heads[1], false);
    fw->CommLinkToPoint(t, request);
    EXPECT_EQ(fw->CommCreate(t, "mw10", kCommDde, 1, heads[1], false), request);
    // Dazolink asks for a new record every time.
    HComm a = fw->CommCreate(t, "MW10", kCommDazolink, 7, heads[7], true);
    HComm b = fw->CommCreate(t, "MW10", kCommDazolink, 7, heads[7], true);
    EXPECT_NE(a, b);
    // New records go to the front, so the list is b, then a. The head lives with the caller, which
    // is why deleting b must also set it back to a.
    EXPECT_EQ(heads[7], b);
    EXPECT_EQ(fw->Client(b)->next, a);
    fw->CommDelete(t, b, heads[7]);
    EXPECT_EQ(heads[7], a);
    // The server's table has no such item, so no client record is made and one creation failure is
    // counted.
    EXPECT_EQ(fw->CommCreate(t, "Unknown", kCommDde, 1, heads[1], false), 0u);
    EXPECT_EQ(fw->Stats().Row(CreatePointFailures)->value, 1u);
    EXPECT_EQ(fw->CommSetNextNotify(0, 0), 0u);
    EXPECT_TRUE(Logged("CommSetNextNotify: invalid null hComm"));
}

TEST_F(FrameworkTest, AnInvalidPointTypeFromTheServerRefusesTheItem) {
    // Type 5 is not accepted, so Odd gets no client at all. PT_NONE is accepted, so Untyped gets a
    // client, but its point refuses values.
    server.itemTypes = {{"Odd", 5}, {"Untyped", PT_NONE}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    EXPECT_EQ(Use(t, "Odd"), 0u);
    EXPECT_TRUE(Logged("Invalid Point type returned from CreatePoint: 5"));
    HComm c = Use(t, "Untyped");
    ASSERT_NE(c, 0u);
    EXPECT_EQ(fw->DbNewValueFromDevice(t, fw->Client(c)->point, 1, 192), 0); // takes no values
}

TEST_F(FrameworkTest, DbSetHProtRetargetsQueuedDeactivations) {
    server.itemTypes = {{"MW10", PT_INTEGER}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm c = Use(t, "MW10");
    HDb p = fw->Client(c)->point;
    fw->CommDeactivate(t, c);
    // The third argument must match the handle the point has now. That is 1001, so 999 is turned
    // down and changes nothing.
    EXPECT_EQ(fw->DbSetHProt(t, p, 999, 2000), 0);
    EXPECT_EQ(fw->DbSetHProt(t, p, 1001, 2000), 1);
    Tick();
    // The deactivation was queued for 1001 and is sent to 2000, because the rename also rewrites
    // waiting entries. This differs from a recreated point, whose old entries keep the old handle.
    EXPECT_EQ(server.Calls("Deactivate:"), (std::vector<std::string>{"Deactivate:2000"}));
    EXPECT_EQ(fw->DbSetHProt(0, p, 1, 2), 0);
    EXPECT_TRUE(Logged("NULL idLogDev passed to DbSetHProt()"));
}

// ---- the new-value queue

TEST_F(FrameworkTest, WorkerValuesWaitForTheNextTimerMessageAndReplayInOrder) {
    constexpr int kThreads = 6, kEach = 200;
    for (int i = 0; i < kThreads; ++i)
        server.itemTypes["MW" + std::to_string(i)] = PT_INTEGER;
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    std::vector<HDb> points;
    for (int i = 0; i < kThreads; ++i)
        points.push_back(fw->Client(Use(t, "MW" + std::to_string(i)))->point);
    std::vector<std::thread> workers;
    // i is copied into each lambda because the loop goes on changing it while the threads run.
    for (int i = 0; i < kThreads; ++i)
        workers.emplace_back([&, i] {
            for (int v = 1; v <= kEach; ++v)
                EXPECT_EQ(fw->DbNewValueFromDevice(t, points[i], static_cast<std::uint32_t>(v), 192), 1);
        });
    for (auto& w : workers)
        w.join();
    // From a thread other than the loop's, a return of 1 means that the value was accepted for
    // later. The point itself has not changed yet.
    for (auto p : points)
        EXPECT_FALSE(fw->Point(p)->flags & kPointValidVal); // untouched until the replay
    EXPECT_TRUE(dde.changes.empty());
    Tick();
    // Nothing is merged on the way: all 6 * 200 = 1200 values must arrive as separate changes.
    ASSERT_EQ(dde.changes.size(), std::size_t(kThreads * kEach));
    std::map<HDb, std::uint32_t> last;
    for (auto& c : dde.changes) {
        // A point not seen before reads as 0, so its first value must be 1 and each later one
        // higher by one. Values of different points may be mixed in any order.
        EXPECT_EQ(c.value, last[c.hDb] + 1);
        last[c.hDb] = c.value;
    }
    for (auto p : points)
        EXPECT_EQ(fw->Point(p)->ptVal, std::uint32_t(kEach));
}

TEST_F(FrameworkTest, QueuedValuesOfAFreedTopicAreDroppedAndTheirStringsFreed) {
    server.itemTypes = {{"Text", PT_STRING}};
    Start();
    IdLogDev t = fw->OpenTopic("Conn1");
    HComm c = Use(t, "Text");
    HDb p = fw->Client(c)->point;
    std::vector<HStrVal> queued;
    // The values must come from another thread to be queued; on the loop's own thread they would
    // be stored at once.
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i) {
            queued.push_back(fw->Strings().StrValSetString(0, "v" + std::to_string(i)));
            fw->DbNewValueFromDevice(t, p, queued.back(), 192);
        }
    });
    worker.join();
    Drop(t, c);
    fw->CloseTopic(t);
    // Runs the pass directly, without a timer message, while the ten values are still waiting.
    // Their strings must be gone when it returns, before the tick below.
    fw->RunDeferredQueue();
    EXPECT_EQ(fw->Topic(t), nullptr);
    for (auto h : queued)
        EXPECT_FALSE(fw->Strings().StrValString(h)) << h;
    Tick();
    EXPECT_TRUE(dde.changes.empty());
}

TEST_F(FrameworkTest, CheckNewValueQueueRefusesOtherThreads) {
    Start();
    // Joined before the log is read, because the sink appends to a plain vector without a lock.
    std::thread([&] { fw->CheckNewValueQueue(); }).join();
    EXPECT_TRUE(Logged("invalid thread for CheckNewValueQueue()"));
}

// ---- main window messages

TEST_F(FrameworkTest, AnInitiateIsAcknowledgedWithTheConversationWindow) {
    server.refusedTopics = {"Refused"};
    Start();
    std::vector<msgloop::Message> acks;
    msgloop::registerClass("TestClient", [&](Hwnd h, std::uint32_t m, WParam w, LParam l) {
        if (m == msgloop::WM_DDE_ACK) acks.push_back({h, m, w, l});
        return LResult(0);
    });
    Hwnd client = msgloop::createWindow("TestClient", "client");
    // Sends an initiate as a DDE client does, with the application atom in the low word and the
    // topic atom in the high word. sendMessage returns after the message was handled, so an
    // acknowledgement is already in acks by then.
    auto initiate = [&](const char* app, const char* topic) {
        auto a = app ? transport.GlobalAddAtom(app) : 0;
        auto t = transport.GlobalAddAtom(topic);
        msgloop::sendMessage(fw->MainWindow(), msgloop::WM_DDE_INITIATE, client, msgloop::makeLParam(a, t));
    };
    initiate("brisko", "Conn1"); // the application name ignores case
    ASSERT_EQ(acks.size(), 1u);
    Hwnd conv = static_cast<Hwnd>(acks[0].wParam);
    EXPECT_EQ(msgloop::windowClassName(conv), "BriskoWddeWnd");
    EXPECT_EQ(msgloop::windowParent(conv), fw->MainWindow());
    // Atoms ignore case: the driver name's atom is the one the client added.
    EXPECT_TRUE(
        platform::fs::iequals(transport.GlobalGetAtomName(msgloop::loWord(acks[0].lParam), 256), "Brisko"));
    EXPECT_EQ(transport.GlobalGetAtomName(msgloop::hiWord(acks[0].lParam), 256), "Conn1");
    ASSERT_NE(fw->Conversation(conv), nullptr);
    EXPECT_EQ(fw->Conversation(conv)->client, client);
    EXPECT_EQ(fw->Topic(fw->Conversation(conv)->topic)->name, "Conn1");

    initiate(nullptr, "Conn2"); // no application: any topic that opens
    initiate("Other", "Conn1");
    initiate("Brisko", "Refused");
    initiate("Brisko", "$Server"); // a system topic in any case
    // Three of the five initiates succeed: Conn1, Conn2 and $Server. The one for another
    // application and the one for the refused topic are the two failures.
    EXPECT_EQ(acks.size(), 3u);
    EXPECT_EQ(fw->Conversations().size(), 3u);
    EXPECT_EQ(fw->Stats().Row(DDEInitiates)->value, 3u);
    EXPECT_EQ(fw->Stats().Row(DDEInitiateFailures)->value, 2u);
    // The window procedure refers to acks, which is a local, so the window and its class must both
    // be gone before the test ends.
    msgloop::destroyWindow(client);
    fw->StopFramework();
    msgloop::unregisterClass("TestClient");
}

TEST_F(FrameworkTest, InitiatesNameTheCutDriverNameAndAreIgnoredWhileClosing) {
    server.driverName = "ABCDEFGHIJKLMNOPQRST";
    Start();
    int acks = 0;
    msgloop::registerClass("Counter", [&](Hwnd, std::uint32_t m, WParam, LParam) {
        acks += m == msgloop::WM_DDE_ACK;
        return LResult(0);
    });
    Hwnd client = msgloop::createWindow("Counter", "");
    auto initiate = [&](const char* app) {
        msgloop::sendMessage(
            fw->MainWindow(), msgloop::WM_DDE_INITIATE, client,
            msgloop::makeLParam(transport.GlobalAddAtom(app), transport.GlobalAddAtom("Conn1")));
    };
    // The full twenty letters do not match, because the framework answers to the name cut to
    // sixteen.
    initiate("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(acks, 0);
    initiate("abcdefghijklmnop");
    EXPECT_EQ(acks, 1);
    // While the close waits for the conversation, nobody new is let in.
    dde.fw = nullptr; // the conversation does not end by itself here
    fw->SetDdeSide(nullptr);
    msgloop::sendMessage(fw->MainWindow(), msgloop::WM_CLOSE, 0, 0);
    EXPECT_TRUE(fw->Closing());
    initiate("abcdefghijklmnop");
    EXPECT_EQ(acks, 1);
    // Two initiates went unanswered but one failure is counted: the one sent during the close is
    // ignored, not recorded as failed.
    EXPECT_EQ(fw->Stats().Row(DDEInitiateFailures)->value, 1u);
    // The handle is saved while the window exists, so that it can be checked after the stop.
    Hwnd main = fw->MainWindow();
    fw->DestroyConversation(fw->Conversations().front());
    loop.pump(); // the close comes again and stops
    EXPECT_FALSE(msgloop::isWindow(main));
    EXPECT_EQ(server.Calls("Close").size(), 1u);
    msgloop::destroyWindow(client);
    msgloop::unregisterClass("Counter");
}

TEST_F(FrameworkTest, CloseWaitsForTheConversationsToEndThenStops) {
    Start();
    msgloop::registerClass("Quiet", [](Hwnd, std::uint32_t, WParam, LParam) { return LResult(0); });
    Hwnd client = msgloop::createWindow("Quiet", "");
    for (const char* topic : {"Conn1", "Conn2"})
        msgloop::sendMessage(fw->MainWindow(), msgloop::WM_DDE_INITIATE, client,
                             msgloop::makeLParam(0, transport.GlobalAddAtom(topic)));
    ASSERT_EQ(fw->Conversations().size(), 2u);
    Hwnd main = fw->MainWindow();
    // Posted and not sent, so that one pump handles the close and then the messages that follow
    // from it.
    msgloop::postMessage(main, msgloop::WM_CLOSE, 0, 0);
    loop.pump(); // close, the two conversations end, the close comes again and stops
    EXPECT_EQ(std::count(dde.conversationMessages.begin(), dde.conversationMessages.end(),
                         WM_USER_END_CONVERSATION),
              2);
    EXPECT_TRUE(fw->Conversations().empty());
    EXPECT_FALSE(msgloop::isWindow(main));
    EXPECT_EQ(server.Calls("Close").size(), 1u);
    msgloop::destroyWindow(client);
    msgloop::unregisterClass("Quiet");
}

TEST_F(FrameworkTest, EndSessionClosesTheServerAndOtherMessagesGoToTheHook) {
    Start();
    // A wParam of 0 means that the session is not ending after all, so the server must stay open.
    msgloop::sendMessage(fw->MainWindow(), msgloop::WM_ENDSESSION, 0, 0);
    EXPECT_TRUE(server.Calls("Close").empty());
    msgloop::sendMessage(fw->MainWindow(), msgloop::WM_USER + 77, 0, 0);
    // The whole list is compared, which also shows that the WM_ENDSESSION before it was not passed
    // to the hook.
    EXPECT_EQ(server.Calls("Hook:"),
              (std::vector<std::string>{"Hook:" + std::to_string(msgloop::WM_USER + 77)}));
    // Windows may end the process once this message has been handled, so the server has to be
    // closed before the call returns and not by a later message.
    msgloop::sendMessage(fw->MainWindow(), msgloop::WM_ENDSESSION, 1, 0);
    EXPECT_EQ(server.Calls("Close").size(), 1u);
    EXPECT_TRUE(fw->ShuttingDown());
}

} // namespace
