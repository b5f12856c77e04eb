/*
 * Checks that today's date, the time of day and the tick count all come from the clock in force.
 * ScopedClock installs a ManualClock for one block, and the system clock is current again after
 * it. DateTime ordering and its count of seconds are checked as well.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, AnInstalledClockAnswersTodayNowAndTicks) {
    ManualClock clock(DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}, 1000);
    {
        ScopedClock use(clock);
        EXPECT_EQ(CalDate::Today(), CalDate(2000, 3, 15));
        EXPECT_EQ(ClockTime::Now(), ClockTime(9, 0));
        EXPECT_EQ(TickCount(), 1000u);
        clock.Advance(90'005);
        EXPECT_EQ(ClockTime::Now(), ClockTime(9, 1, 30));
        EXPECT_EQ(TickCount(), 91005u);
        clock.Advance(5);  // the carried milliseconds make a whole hundredth
        EXPECT_EQ(ClockTime::Now(), ClockTime(9, 1, 30, 1));
    }
    EXPECT_EQ(&Clock::Current(), &Clock::System());
}

TEST(Clock, AdvancingCrossesMidnightAndTheTickWrap) {
    ManualClock clock(DateTime{CalDate(1999, 12, 31), ClockTime(23, 59, 59)}, 0xFFFFFF00u);
    // One second ends the day and the year. The tick count passes its 32-bit limit after 256 of
    // the 1000 milliseconds and goes on to 744.
    clock.Advance(1000);
    EXPECT_EQ(clock.LocalNow(), (DateTime{CalDate(2000, 1, 1), ClockTime()}));
    EXPECT_EQ(clock.TickCount(), 0xFFFFFF00u + 1000u);
}

TEST(Clock, SystemClockGivesAValidDateAndTime) {
    const DateTime now = Clock::System().LocalNow();
    EXPECT_TRUE(now.date.IsValid());
    EXPECT_TRUE(now.time.IsValid());
}

TEST(DateTime, OrdersByDateThenTimeAndCountsSeconds) {
    const DateTime a{CalDate(2000, 5, 1), ClockTime(24, 0)};
    const DateTime b{CalDate(2000, 5, 2), ClockTime(0, 0)};
    EXPECT_LT(a, b);
    // 24:00 and the next day's 0:00 are the same instant but sort apart, so equal seconds don't
    // imply equal DateTimes.
    EXPECT_EQ(a.TotalSeconds(), b.TotalSeconds());
    const DateTime c{CalDate(1998, 12, 24), ClockTime(15, 30)};
    EXPECT_EQ(DateTime::FromTotalSeconds(c.TotalSeconds() + 3600),
              (DateTime{CalDate(1998, 12, 24), ClockTime(16, 30)}));
}

}  // namespace
