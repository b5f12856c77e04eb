/*
 * Checks CalDate, a date held as one decimal number of the form yyyymmdd. The early tests cover
 * validity and the fields cut from that number; the later ones cover the day count behind addition
 * and subtraction, then day-of-year and week numbers. Tables hold literal results and stream a
 * row's name or packed date into the failure message. The two loops over long ranges check a
 * property instead: a round trip through the day number, and week changes falling on the first
 * weekday.
 */
#include "platform/base/caldate.h"

#include <gtest/gtest.h>

namespace {

TEST(CalDate, ValidityFollowsTheGregorianCalendar) {
    struct Row {
        const char* name;
        // Early years simply have fewer digits: 10101 is 1 January of year 1. The upper limit is
        // the year 65535, not the width of the number, since 655360101 still fits in 32 bits and
        // must be refused.
        uint32_t packed;
        bool valid;
    } rows[] = {
        {"ordinary", 19981224, true},
        {"zero", 0, false},
        {"month 13", 19981301, false},
        {"day 0", 19981200, false},
        {"31 April", 20000431, false},
        {"29 Feb leap", 20000229, true},
        {"29 Feb 1900", 19000229, false},
        {"29 Feb 2004", 20040229, true},
        {"year 1", 10101, true},
        {"year 9999 end", 99991231, true},
        {"year 998", 9980305, true},
        {"year 10000", 100000101, true},
        {"year 65535 end", 655351231, true},
        {"year 65536", 655360101, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CalDate(r.packed).IsValid(), r.valid) << r.name;
}

TEST(CalDate, FieldsAndPackedForm) {
    CalDate d(1998, 12, 24);
    EXPECT_EQ(d.Packed(), 19981224u);
    EXPECT_EQ(d.Year(), 1998);
    EXPECT_EQ(d.Month(), 12);
    EXPECT_EQ(d.Day(), 24);
    // Setters change one field without checking the whole, so 30 February can be stored as
    // 19980230. Only IsValid reports it.
    d.SetMonth(2);
    d.SetDay(30);
    EXPECT_EQ(d.Packed(), 19980230u);
    EXPECT_FALSE(d.IsValid());
}

TEST(CalDate, DayOfWeekIsZeroForMonday) {
    struct Row {
        CalDate date;
        int dow;
    } rows[] = {
        {CalDate(2000, 3, 13), 0},  {CalDate(2000, 3, 15), 2},   {CalDate(2000, 3, 19), 6},
        {CalDate(1, 1, 1), 0},      {CalDate(1970, 1, 1), 3},    {CalDate(2026, 12, 18), 4},
        {CalDate(9999, 12, 31), 4}, {CalDate(65535, 12, 31), 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.date.DayOfWeek(), r.dow) << r.date.Packed();
    // A default date has no weekday; -1 lies outside the 0 to 6 that real dates give.
    EXPECT_EQ(CalDate().DayOfWeek(), -1);
}

TEST(CalDate, DaysInMonth) {
    // 2000 is divisible by 400 and so a leap year, while 2100 is divisible by 100 only and is not.
    EXPECT_EQ(CalDate::DaysInMonth(2, 2000), 29);
    EXPECT_EQ(CalDate::DaysInMonth(2, 2100), 28);
    EXPECT_EQ(CalDate::DaysInMonth(4, 2001), 30);
    EXPECT_EQ(CalDate::DaysInMonth(12, 2001), 31);
    EXPECT_EQ(CalDate::DaysInMonth(13, 2001), 0);
}

TEST(CalDate, DayArithmeticCarriesIntoMonthAndYear) {
    struct Row {
        const char* name;
        CalDate from;
        // Signed, so one table covers both directions. The longest step back starts at day number
        // 23935801 and lands on 801; years 1 and 2 take 730 of those, and the remaining 71 days
        // after 1 January of year 3 give 13 March.
        int days;
        CalDate to;
    } rows[] = {
        {"next day", CalDate(2000, 3, 15), 1, CalDate(2000, 3, 16)},
        {"into March leap", CalDate(2000, 2, 28), 1, CalDate(2000, 2, 29)},
        {"into March", CalDate(2001, 2, 28), 1, CalDate(2001, 3, 1)},
        {"new year", CalDate(1999, 12, 31), 1, CalDate(2000, 1, 1)},
        {"back over year", CalDate(2000, 1, 1), -1, CalDate(1999, 12, 31)},
        {"many days", CalDate(2000, 3, 15), 20, CalDate(2000, 4, 4)},
        {"a leap year back", CalDate(2001, 3, 1), -366, CalDate(2000, 2, 29)},
        {"into year 10000", CalDate(9999, 12, 31), 1, CalDate(10000, 1, 1)},
        {"past the last year", CalDate(65535, 12, 31), 1, CalDate()},
        {"from the last year back", CalDate(65535, 1, 1), -23935000, CalDate(3, 3, 13)},
        {"before the first year", CalDate(1, 1, 1), -1, CalDate()},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.from + r.days, r.to) << r.name;
        // Stepping outside years 1 to 65535 gives a default date, which has no day count to
        // subtract, so the inverse is checked for valid results only.
        if (r.to.IsValid()) {
            EXPECT_EQ(r.to - r.from, r.days) << r.name;
        }
    }
}

TEST(CalDate, ArithmeticLeavesAnInvalidDateAlone) {
    // 30 February has no day number to count from, so += must keep the packed value as it was
    // rather than normalise it into March.
    CalDate d(20000230);
    d += 5;
    EXPECT_EQ(d.Packed(), 20000230u);
}

TEST(CalDate, DayNumberRoundTripsOverTheWholeRange) {
    // The stride keeps the run to about 24,000 dates. Being prime, it also shifts the weekday and
    // the place in the year from one sample to the next.
    for (int64_t n = 0; n < 23936166; n += 997) {
        const CalDate d = CalDate::FromDayNumber(n);
        ASSERT_TRUE(d.IsValid()) << n;
        ASSERT_EQ(d.DayNumber(), n) << d.Packed();
    }
    // Day 0 is 1 January of year 1, so the last valid number is one less than the count of days in
    // the range.
    EXPECT_EQ(CalDate::FromDayNumber(3652058), CalDate(9999, 12, 31));
    EXPECT_EQ(CalDate::FromDayNumber(23936165), CalDate(65535, 12, 31));
    EXPECT_FALSE(CalDate::FromDayNumber(23936166).IsValid());
}

TEST(CalDate, DayOfYear) {
    EXPECT_EQ(CalDate(2000, 1, 1).DayOfYear(), 1);
    EXPECT_EQ(CalDate(2000, 12, 31).DayOfYear(), 366);
    // 31 days of January, 28 of February and 1 of March make 60.
    EXPECT_EQ(CalDate(2001, 3, 1).DayOfYear(), 60);
}

TEST(CalDate, WeekOfYearForAFirstWeekday) {
    struct Row {
        const char* name;
        CalDate date;
        int firstWeekday;
        // The fewest days of the new year a week needs to count as its week 1. With 1, the week
        // holding 1 January qualifies; with 4, 1 January 2000 stays in the old year's week 52,
        // because its Monday week has only two days in 2000.
        int minDays;
        int week;
    } rows[] = {
        // 2000-01-01 is a Saturday.
        {"1 Jan, Monday weeks", CalDate(2000, 1, 1), 0, 1, 1},
        {"3 Jan starts week 2", CalDate(2000, 1, 3), 0, 1, 2},
        {"15 Mar, Monday weeks", CalDate(2000, 3, 15), 0, 1, 12},
        {"Sunday weeks, Sat 11 Mar", CalDate(2000, 3, 11), 6, 1, 11},
        {"Sunday weeks, Sun 12 Mar", CalDate(2000, 3, 12), 6, 1, 12},
        {"end of December in next year's week 1", CalDate(2001, 12, 31), 0, 1, 1},
        {"end of December in its own last week", CalDate(2000, 12, 31), 0, 1, 53},
        {"ISO rule, 1 Jan 2000 in week 52", CalDate(2000, 1, 1), 0, 4, 52},
        {"ISO rule, 2004-12-31 week 53", CalDate(2004, 12, 31), 0, 4, 53},
        {"ISO rule, 2008-12-29 week 1", CalDate(2008, 12, 29), 0, 4, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.date.WeekOfYear(r.firstWeekday, r.minDays), r.week) << r.name;
}

TEST(CalDate, EveryWeekHasSevenDaysOfOneNumber) {
    // Stepping day by day, the week number changes exactly on the first weekday.
    for (int first = 0; first < 7; ++first) {
        // 800 days from here cross three year ends and the leap day of 2000, where numbering is
        // most likely to slip.
        CalDate d(1999, 12, 1);
        int week = d.WeekOfYear(first);
        for (int i = 0; i < 800; ++i) {
            CalDate next = d + 1;
            const int w = next.WeekOfYear(first);
            // Comparing the two conditions for equality catches both a missed change and a change
            // in midweek, such as one on 1 January.
            ASSERT_EQ(w != week, next.DayOfWeek() == first)
                << "first " << first << " at " << next.Packed();
            week = w;
            d = next;
        }
    }
}

TEST(CalDate, OrdersByPackedValue) {
    EXPECT_LT(CalDate(1999, 12, 31), CalDate(2000, 1, 1));
    EXPECT_GT(CalDate(2000, 1, 2), CalDate(2000, 1, 1));
    EXPECT_EQ(CalDate(2000, 1, 1), CalDate(20000101));
}

}  // namespace
