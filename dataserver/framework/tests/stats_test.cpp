// The system topics and their statistics, read the way a client reads them: as points of a topic.
#include "dataserver/framework/Framework.h"

#include "FakeServer.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>

using namespace dataserver::framework;
using namespace dataserver::framework::testing;
using platform::clock::FakeClock;
namespace msgloop = platform::msgloop;

namespace {

// A PT_REAL point carries the bits of a float in its 32-bit value. Copying the bytes recovers the
// number, where a cast would convert the integer and a pointer cast would break the aliasing
// rules.
float asFloat(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The framework is built on the directory, clock, server and transport by reference or pointer, so
// it must go first. TearDown drops it while the other members still exist.
class StatsTest : public ::testing::Test {
public:
    platform::fs::TempDir dir;
    platform::service::ScopedRecordingSink reports; // start-up errors
    // The wall time is fixed because the ServerStartTime check below formats this same number.
    FakeClock clock{5000, std::chrono::system_clock::from_time_t(1700000000)};
    msgloop::MessageLoop loop{clock};
    FakeServer server;
    FakeTransport transport;
    FakeDdeSide dde;
    std::unique_ptr<Framework> fw;
    HComm head = 0;

    void SetUp() override {
        // A statistics timer that divides the counter interval, so samples fall on whole intervals.
        platform::registry::WinIni(dir.path()).WriteProfileString("Brisko", "StatTimer", "500");
        // The profile entry has to be in the directory before the framework starts on it, or the
        // 500 ms steps of the tests would not match the timer.
        fw = std::make_unique<Framework>(server, clock, dir.path(), &transport);
        server.fw = fw.get();
        dde.fw = fw.get();
        fw->SetDdeSide(&dde);
        fw->Log().SetSink([](std::string_view) {});
        ASSERT_EQ(fw->StartFramework(), 1);
    }
    void TearDown() override { fw.reset(); }
    // Time moves in 500 ms pieces with the loop pumped after each, so that timer messages are
    // handled at the moment they fall due, not in one late batch. Step(9500) makes 19 passes. A
    // remainder below 500 is dropped, so Step(400) does nothing.
    void Step(std::uint32_t ms) {
        for (std::uint32_t i = 0; i < ms / 500; ++i) {
            clock.advance(500);
            loop.pump();
        }
    }
    // Opens the topic and advises the item; the point of the item, or 0.
    HDb Advise(IdLogDev topic, const std::string& item) {
        // The tests take a 0 here as the sign that the topic has no such item. The point is read
        // only after create, link and activate have run in that order.
        HComm c = fw->CommCreate(topic, item, kCommDde, 1, head, false);
        if (!c) return 0;
        fw->CommLinkToPoint(topic, c);
        fw->CommActivate(topic, c);
        return fw->Client(c)->point;
    }
    std::string Text(HDb p) { return fw->Strings().StrValString(fw->Point(p)->ptVal).value_or("<none>"); }
    std::uint32_t Value(HDb p) { return fw->Point(p)->ptVal; }
    // The write goes out under the point's own client handle, so the point must come from Advise.
    // The tests expect 1 for an accepted value and 0 for a refused one.
    int Write(IdLogDev topic, HDb p, std::uint32_t value) {
        return fw->DbNewValueFromComm(topic, p, value, fw->Point(p)->hComm, 0, kQualityGood, true);
    }
};

TEST_F(StatsTest, SystemServesFormatsAndTopicsAndOtherSystemTopicsDoNot) {
    IdLogDev system = fw->OpenTopic("SYSTEM");
    HDb formats = Advise(system, "Formats");
    ASSERT_NE(formats, 0u);
    EXPECT_EQ(fw->Point(formats)->type, PT_STRING);
    EXPECT_EQ(Text(formats), "Text\tDazoview Blocked DDE V2\tCsv\tXlTable");
    // The system topics are listed although the test has opened only SYSTEM, and the item is found
    // in lower case.
    EXPECT_EQ(Text(Advise(system, "topics")), "SYSTEM\t$SERVER\t$PORT\t$DEVICE\t$DDE\t$TKITIF\t");
    IdLogDev ddeTopic = fw->OpenTopic("$DDE");
    EXPECT_EQ(Advise(ddeTopic, "Formats"), 0u);
    // An ordinary topic has the standard items only.
    IdLogDev conn = fw->OpenTopic("Conn1");
    EXPECT_EQ(Text(Advise(conn, "TopicItemList")),
              "CounterInterval\tDemandScan\tLastResetTime\tOnScan\tResetStats\tTopicItemList\tWatchDog\t");
    EXPECT_EQ(Value(Advise(conn, "OnScan")), 1u);
    EXPECT_EQ(Advise(conn, "DDEPokes"), 0u);
}

TEST_F(StatsTest, TheItemListOfDdeNamesPlainItemsThenRatesEachInNameOrder) {
    IdLogDev t = fw->OpenTopic("$DDE");
    HDb list = Advise(t, "TopicItemList");
    Step(500); // the first statistics timer message after the open refreshes the list
    std::vector<std::string> names;
    std::string text = Text(list), name;
    for (char c : text)
        if (c == '\t') {
            names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    EXPECT_TRUE(name.empty()); // every name ends with a tab
    // This must stop the test on a short list, as the split at 29 below would run past the end.
    // The 33 names are 29 plain items and 4 rates.
    ASSERT_EQ(names.size(), 33u);
    auto less = [](const std::string& a, const std::string& b) { return NameLess{}(a, b); };
    std::vector<std::string> plain(names.begin(), names.begin() + 29), rates(names.begin() + 29, names.end());
    EXPECT_TRUE(std::is_sorted(plain.begin(), plain.end(), less));
    EXPECT_EQ(rates, (std::vector<std::string>{"DDEDataBytesReceivedRate", "DDEDataBytesSentRate",
                                               "DDEDataSentRate", "DDEPokesRate"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "WatchDog"), 1);
    // The companion item can be advised, as the next test does, but the list leaves it out.
    EXPECT_EQ(std::count(names.begin(), names.end(), "DDEPokesRate$INTERVAL"), 0);
}

TEST_F(StatsTest, ARateNeedsTwoSamplesAndThenGivesCountsPerSecond) {
    IdLogDev t = fw->OpenTopic("$dde"); // the name ignores case
    HDb rate = Advise(t, "DDEPokesRate");
    ASSERT_NE(rate, 0u);
    EXPECT_EQ(fw->Point(rate)->type, PT_REAL);
    Step(10000); // first sample
    // One sample gives no difference to divide, so the value stays marked as not valid.
    EXPECT_FALSE(fw->Point(rate)->flags & kPointValidVal);
    for (int i = 0; i < 10; ++i)
        fw->Stats().Count(DDEPokes);
    Step(10000); // second sample: 10 pokes in 10 s
    ASSERT_TRUE(fw->Point(rate)->flags & kPointValidVal);
    EXPECT_FLOAT_EQ(asFloat(Value(rate)), 1.0f);
    // The companion sets the sampling interval; 0 is refused.
    HDb interval = Advise(t, "DDEPokesRate$INTERVAL");
    EXPECT_EQ(Value(interval), 10000u);
    EXPECT_EQ(Write(t, interval, 0), 0);
    EXPECT_EQ(Write(t, interval, 2000), 1);
    for (int i = 0; i < 4; ++i)
        fw->Stats().Count(DDEPokes);
    Step(2000);
    // 4 pokes over the new 2 s interval give 2.0. Dividing by the old 10 s would give 0.4.
    EXPECT_FLOAT_EQ(asFloat(Value(rate)), 2.0f);
}

TEST_F(StatsTest, TheWatchDogRisesEveryCounterIntervalAndTheIntervalIsWritable) {
    IdLogDev t = fw->OpenTopic("Conn1");
    HDb watchDog = Advise(t, "WatchDog");
    HDb interval = Advise(t, "CounterInterval");
    EXPECT_EQ(Value(watchDog), 0u);
    EXPECT_EQ(Value(interval), 10000u);
    // The clock goes from 5000 to 5500 here, and the interval counts from this first update. At
    // 15000 only 9500 ms have passed and the value stays 1; at 15500 it becomes 2.
    Step(500); // the first update after the open
    EXPECT_EQ(Value(watchDog), 1u);
    Step(9500);
    EXPECT_EQ(Value(watchDog), 1u);
    Step(500);
    EXPECT_EQ(Value(watchDog), 2u);
    EXPECT_EQ(Write(t, interval, 0), 0);
    EXPECT_EQ(Write(t, interval, 2000), 1);
    Step(2000);
    EXPECT_EQ(Value(watchDog), 3u);
    Step(2000);
    EXPECT_EQ(Value(watchDog), 4u);
    // Commands: DemandScan takes anything but 1 and reads 0 again, OnScan takes nothing.
    HDb demand = Advise(t, "DemandScan");
    EXPECT_EQ(Write(t, demand, 1), 0);
    EXPECT_EQ(Write(t, demand, 0), 1);
    EXPECT_EQ(Write(t, Advise(t, "OnScan"), 0), 0);
    EXPECT_EQ(Write(t, Advise(t, "LastResetTime"), 0), 0);
}

TEST_F(StatsTest, CountersShowOnTheirTopicAndResetStatsClearsThem) {
    IdLogDev tkitif = fw->OpenTopic("$TKITIF");
    HDb allocations = Advise(tkitif, "AllocateLogicalDevice");
    Step(10000);                       // the next refresh pushes the counts
    EXPECT_EQ(Value(allocations), 1u); // $TKITIF itself
    fw->OpenTopic("Conn1");
    fw->OpenTopic("Conn2");
    Step(10000);
    EXPECT_EQ(Value(allocations), 3u);
    EXPECT_EQ(Write(tkitif, Advise(tkitif, "ResetStats"), 1), 1);
    // No Step comes between the write and this read, so the reset itself must bring the point to
    // 0.
    EXPECT_EQ(Value(allocations), 0u);
    // The server's start time, in the C library's asctime form.
    IdLogDev server = fw->OpenTopic("$server");
    std::time_t now = 1700000000;
    std::tm tm{};
    localtime_r(&now, &tm);
    char expected[32];
    // %e pads a one-digit day with a blank, as asctime does. The text takes 26 bytes with its
    // newline and final zero, so 32 are enough.
    std::strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y\n", &tm);
    EXPECT_EQ(Text(Advise(server, "ServerStartTime")), expected);
}

TEST_F(StatsTest, ClosingASystemTopicUnbindsItsItemsUntilItIsOpenedAgain) {
    IdLogDev t = fw->OpenTopic("$DDE");
    HDb initiates = Advise(t, "DDEInitiates");
    fw->Stats().Count(DDEInitiates, 5);
    Step(10000);
    EXPECT_EQ(Value(initiates), 5u);
    // The handle is fetched while the point is still linked, since the calls below take the client
    // apart before the topic is closed.
    HComm c = fw->Point(initiates)->hComm;
    fw->CommDeactivate(t, c);
    fw->CommDelete(t, c, head);
    fw->CloseTopic(t);
    // The loop and the deferred queue both get a turn before the checks, so that work put off by
    // the close is done by then.
    loop.pump();
    fw->RunDeferredQueue();
    EXPECT_EQ(fw->Topic(t), nullptr);
    EXPECT_FALSE(fw->Stats().Row(DDEInitiates)->flags & StatItem::kActive);
    // The count goes on meanwhile and shows at the next open.
    fw->Stats().Count(DDEInitiates, 2);
    IdLogDev again = fw->OpenTopic("$DDE");
    HDb p = Advise(again, "DDEInitiates");
    // The row kept its 5 through the close and gained 2 while inactive. The sum shows at once,
    // without a Step.
    EXPECT_EQ(Value(p), 7u);
}

} // namespace
