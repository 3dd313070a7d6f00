/*
 * Tests the tick arithmetic, the file time conversion, the timers and the short date. The timer
 * tests move a FakeClock by hand and then call runDue(), so a firing happens at a tick the test
 * has chosen.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

using namespace platform::clock;

TEST(Clock, TickWrapsAndElapsedSurvivesTheWrap) {
    // The tick starts 0x10 below the wrap, so advancing by 0x20 ends at 0x10; the unsigned 0x10 -
    // 0xFFFFFFF0 still gives 0x20.
    FakeClock c(0xFFFFFFF0u);
    auto start = c.tickCount();
    c.advance(0x20);
    EXPECT_EQ(c.tickCount(), 0x10u);
    EXPECT_EQ(elapsed(start, c.tickCount()), 0x20u);
}

TEST(Clock, FileTimeRoundTrip) {
    // 1970-01-01 is 116444736000000000 in file time.
    EXPECT_EQ(toFileTime(WallTime{}), 116444736000000000ULL);
    auto t = WallTime{} + std::chrono::milliseconds(1234567);
    EXPECT_EQ(fromFileTime(toFileTime(t)), t);
}

TEST(Timers, PeriodicTimerFiresOncePerDuePeriodWithoutCatchUp) {
    // 256 ms before the wrap: the first firing, at 100 ms, comes before it and the late one after
    // it.
    FakeClock c(0xFFFFFF00u);
    Timers timers(c);
    int ticks = 0;
    timers.add(100, [&] { ++ticks; });
    EXPECT_EQ(timers.runDue(), 0);
    EXPECT_EQ(*timers.msUntilNext(), 100u);
    c.advance(99);
    timers.runDue();
    EXPECT_EQ(ticks, 0);
    c.advance(1);
    timers.runDue();
    EXPECT_EQ(ticks, 1);
    c.advance(1000); // ten periods late across the tick wrap: one tick only
    timers.runDue();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(*timers.msUntilNext(), 100u);
}

TEST(Timers, OneShotAndRemovalFromACallback) {
    FakeClock c;
    Timers timers(c);
    int a = 0, b = 0;
    int idB = 0;
    timers.add(
        10,
        [&] {
            ++a;
            timers.remove(idB);
        },
        false);
    // The one-shot holds idB by reference, so it sees the id assigned here, after the lambda was
    // made.
    idB = timers.add(10, [&] { ++b; });
    c.advance(10);
    timers.runDue();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0); // removed by the one-shot before its turn
    c.advance(10);
    EXPECT_EQ(timers.runDue(), 0);
    EXPECT_FALSE(timers.msUntilNext());
}

TEST(Clock, ShortDateFollowsTheUserLocale) {
    // 2026-12-14 12:00 UTC, in UTC so that the day does not move.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ.
    tzset();
    const WallTime noon = WallTime{} + std::chrono::seconds(1797249600);
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(shortDateText(noon), "12/14/26");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string german = shortDateText(noon);
    EXPECT_TRUE(german == "14.12.2026" || german == "12/14/26") << german; // where the locale is not built
    // A locale that cannot be loaded must fall back to the "C" form.
    setenv("LC_ALL", "no_such_locale", 1);
    EXPECT_EQ(shortDateText(noon), "12/14/26");
    unsetenv("LC_ALL");
}
