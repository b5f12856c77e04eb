/*
 * Checks that local times turn into UTC and back by the offset of the zone period in force, with
 * worked dates on small hand-made zones. A zone here is a list of periods, each with a first start
 * in local time, an offset in seconds ahead of UTC and an optional rule that repeats the start.
 * ToUtc and ToLocal wrap the in-place conversions so that results can be compared as values. The
 * last test checks the shift of a date and time by itself, against arithmetic on total seconds.
 */
#include "objectmodel/recurrence/zoneperiods.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DateTime At(int y, int m, int d, int hours = 0, int minutes = 0) {
    return DateTime{CalDate(y, m, d), ClockTime(hours, minutes)};
}

// The reference day 31 works because the months used here, March and October, have 31 days. 31
// March 2000 is a Friday, so the rule gives Sunday the 26th.
TwRuleData LastSundayOf(uint16_t month) {
    TwRuleData r;
    r.type = kTwRecurYearlyOnOrBefore;
    r.byWeekDay = true;
    r.month = month;
    r.dayOfMonth = 31;
    r.weekDay = 7;
    return r;
}

DateTime ToUtc(std::span<const TwZonePeriod> zone, DateTime t) {
    TwZoneLocalToUtc(zone, t);
    return t;
}

DateTime ToLocal(std::span<const TwZonePeriod> zone, DateTime t) {
    TwZoneUtcToLocal(zone, t);
    return t;
}

TEST(ZonePeriods, OnePeriod) {
    const TwZonePeriod zone[] = {{At(1900, 1, 1), 3600, nullptr}};
    EXPECT_EQ(ToUtc(zone, At(2000, 6, 1, 12)), At(2000, 6, 1, 11));
    EXPECT_EQ(ToLocal(zone, At(2000, 6, 1, 11)), At(2000, 6, 1, 12));
    // Before the period began nothing applies.
    EXPECT_EQ(ToUtc(zone, At(1899, 6, 1, 12)), At(1899, 6, 1, 12));
    // Carry into the date.
    EXPECT_EQ(ToUtc(zone, At(2000, 1, 1, 0, 30)), At(1999, 12, 31, 23, 30));
}

class ThreePeriods : public ::testing::Test {
  protected:
    // Order matters: members are initialized as declared, and zone_ keeps the addresses of the
    // views, which are made from the rules above them.
    const TwRuleData march_ = LastSundayOf(3);
    const TwRuleData october_ = LastSundayOf(10);
    const TwRuleView marchView_ = march_.View();
    const TwRuleView octoberView_ = october_.View();
    // Each start is on the clock in force before the change: summer begins at 2:00 winter time,
    // winter at 3:00 summer time. The entry from 1900 covers the years before the rules.
    const std::vector<TwZonePeriod> zone_ = {
        {At(1900, 1, 1), 3600, nullptr},
        {At(1996, 3, 31, 2), 7200, &marchView_},
        {At(1996, 10, 27, 3), 3600, &octoberView_},
    };
};

TEST_F(ThreePeriods, SummerAndWinter) {
    // In autumn the hour from 2:00 to 3:00 occurs twice on the local clock. 2:59 is still before
    // the 3:00 start, so it is read as summer time: minus 2 hours is 0:59 UTC.
    struct Row {
        const char* name;
        DateTime local;
        DateTime utc;
    } rows[] = {
        {"february", At(2000, 2, 10, 12), At(2000, 2, 10, 11)},
        {"july", At(2000, 7, 10, 12), At(2000, 7, 10, 10)},
        {"november", At(2000, 11, 10, 12), At(2000, 11, 10, 11)},
        {"first summer", At(1996, 7, 1, 12), At(1996, 7, 1, 10)},
        {"before the rules", At(1995, 7, 1, 12), At(1995, 7, 1, 11)},
        {"just after the spring change", At(2000, 3, 26, 3), At(2000, 3, 26, 1)},
        {"just before the autumn change", At(2000, 10, 29, 2, 59), At(2000, 10, 29, 0, 59)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ToUtc(zone_, row.local), row.utc) << row.name;
        EXPECT_EQ(ToLocal(zone_, row.utc), row.local) << row.name;
    }
}

TEST_F(ThreePeriods, RoundTripAwayFromTheChanges) {
    // Steps of 5 days pass through all weekdays, as 5 and 7 share no factor.
    for (DateTime t = At(1997, 1, 1, 12); t.date < CalDate(2001, 1, 1); t.date += 5) {
        // A Sunday after the 24th is the last one in a 31-day month, the day of a change.
        const bool nearChange = (t.date.Month() == 3 || t.date.Month() == 10) &&
                                t.date.Day() > 24 && t.date.DayOfWeek() == 6;
        if (!nearChange) {
            EXPECT_EQ(ToLocal(zone_, ToUtc(zone_, t)), t) << t.date.Packed();
        }
    }
}

TEST(ZonePeriods, EqualBeginningsTheLaterEntryWins) {
    // Only the order in the list differs between the two zones, so it alone decides between 2
    // hours and 1.
    const TwZonePeriod zone[] = {{At(1900, 1, 1), 3600, nullptr}, {At(1900, 1, 1), 7200, nullptr}};
    EXPECT_EQ(ToUtc(zone, At(2000, 6, 1, 12)), At(2000, 6, 1, 10));
    const TwZonePeriod swapped[] = {zone[1], zone[0]};
    EXPECT_EQ(ToUtc(swapped, At(2000, 6, 1, 12)), At(2000, 6, 1, 11));
}

TEST(ZonePeriods, NoPeriodsOrNoBeginningLeaveTheValue) {
    // With no period to apply, even 24:00 must come back as it went in, not as 0:00 of the next
    // day.
    const DateTime t{CalDate(2000, 6, 1), ClockTime(24, 0)};
    EXPECT_EQ(ToUtc({}, t), t);
    EXPECT_EQ(ToLocal({}, t), t);
    const TwZonePeriod unset[] = {{DateTime{}, 3600, nullptr}};
    EXPECT_EQ(ToUtc(unset, At(2000, 6, 1, 12)), At(2000, 6, 1, 12));
}

TEST(ZonePeriods, NegativeOffsets) {
    const TwZonePeriod zone[] = {{At(1900, 1, 1), -5 * 3600, nullptr}};
    // West of UTC the offset is negative, so going to UTC adds: 22:00 plus 5 hours carries into
    // the next year.
    EXPECT_EQ(ToUtc(zone, At(2000, 12, 31, 22)), At(2001, 1, 1, 3));
    EXPECT_EQ(ToLocal(zone, At(2001, 1, 1, 3)), At(2000, 12, 31, 22));
}

// A shift answers as the whole count of seconds would, within a day and across days, for
// times with hundredths and for 24:00.
TEST(ZonePeriods, ShiftsAsTheWholeCount) {
    const DateTime times[] = {
        {CalDate(2000, 3, 1), ClockTime(0, 0)},
        {CalDate(2000, 3, 1), ClockTime(12, 30, 15, 75)},
        {CalDate(2000, 3, 1), ClockTime(23, 59, 59, 99)},
        {CalDate(2000, 2, 29), ClockTime::EndOfDay()},
        {CalDate(1999, 12, 31), ClockTime(23, 0)},
    };
    // The shifts lie around one hour and one day, where the carry changes: 0:00 by -3601 is
    // 22:59:59 of the day before.
    const int64_t shifts[] = {1, -1, 3600, -3600, 86399, -86399, 86400, -86400, 30 * 3600, -3601};
    for (const DateTime& t : times) {
        for (int64_t s : shifts) {
            const DateTime whole = DateTime::FromTotalSeconds(t.TotalSeconds() + s);
            EXPECT_EQ(TwZoneShift(t, s), whole)
                << t.date.Packed() << " " << t.time.Packed() << " by " << s;
        }
    }
}

}  // namespace
