/*
 * Checks the week functions against fixed dates, mostly in March 2000, and against the platform's
 * week numbers. The functions that move a date do so in place, so the tests work on copies or
 * local variables and compare these afterwards. Weeks beginning on Monday and on Sunday are both
 * used, because the same date then belongs to different runs of seven days.
 */
#include "objectmodel/caldatemath/weeks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kMonday = 0;
constexpr int kSunday = 6;

struct WeekRow {
    const char* name;
    CalDate date;
    int firstWeekday;
    CalDate start;
    CalDate end;
};

// The rows at the calendar's ends expect short weeks. 1 January of year 1 is a Monday, so its
// Sunday week would begin a day earlier and is cut to six days; the last week keeps only Monday
// and Tuesday, 30 and 31 December 65535.
TEST(Weeks, StartAndEndFollowTheFirstWeekday) {
    const WeekRow rows[] = {
        {"monday weeks", CalDate(2000, 3, 15), kMonday, CalDate(2000, 3, 13), CalDate(2000, 3, 19)},
        {"sunday weeks", CalDate(2000, 3, 15), kSunday, CalDate(2000, 3, 12), CalDate(2000, 3, 18)},
        {"on the first day", CalDate(2000, 3, 13), kMonday, CalDate(2000, 3, 13),
         CalDate(2000, 3, 19)},
        {"on the last day", CalDate(2000, 3, 19), kMonday, CalDate(2000, 3, 13),
         CalDate(2000, 3, 19)},
        {"across the new year", CalDate(2000, 12, 31), kMonday, CalDate(2000, 12, 25),
         CalDate(2000, 12, 31)},
        {"week 1 begins in december", CalDate(2001, 1, 2), kSunday, CalDate(2000, 12, 31),
         CalDate(2001, 1, 6)},
        {"first day of the calendar", CalDate(1, 1, 1), kSunday, CalDate(1, 1, 1),
         CalDate(1, 1, 6)},
        {"last day of the calendar", CalDate(65535, 12, 31), kMonday, CalDate(65535, 12, 30),
         CalDate(65535, 12, 31)},
        {"across year 10000", CalDate(9999, 12, 31), kMonday, CalDate(9999, 12, 27),
         CalDate(10000, 1, 2)},
    };
    for (const WeekRow& row : rows) {
        CalDate s = row.date, e = row.date;
        TwDateToWeekStart(s, row.firstWeekday);
        TwDateToWeekEnd(e, row.firstWeekday);
        EXPECT_EQ(s, row.start) << row.name;
        EXPECT_EQ(e, row.end) << row.name;
        EXPECT_TRUE(TwIsDateInWeek(row.date, row.start, row.firstWeekday)) << row.name;
        EXPECT_TRUE(TwIsDateInWeek(row.date, row.end, row.firstWeekday)) << row.name;
        // In the rows cut by the calendar's ends, false depends on the neighbour not being a valid
        // date. The last week starts on 30 December, so the day after the 31st would be at offset
        // 2, which still counts as inside the week.
        EXPECT_FALSE(TwIsDateInWeek(row.date, row.end + 1, row.firstWeekday)) << row.name;
        EXPECT_FALSE(TwIsDateInWeek(row.date, row.start - 1, row.firstWeekday)) << row.name;
    }
}

// The week is the run of days with one week number: check against the platform week number.
TEST(Weeks, StartAgreesWithTheWeekNumberForEveryDayOfTwoYears) {
    // The range takes in three turns of the year and the leap day of 2000, for each of the seven
    // first weekdays.
    for (int f = 0; f < 7; ++f) {
        for (CalDate d(1999, 12, 1); d < CalDate(2002, 1, 10); ++d) {
            CalDate s = d;
            TwDateToWeekStart(s, f);
            // Together these checks fix the start: it has the date's week number, the day before
            // it has another, and it falls on the first weekday.
            EXPECT_EQ(s.WeekOfYear(f), d.WeekOfYear(f));
            EXPECT_NE((s - 1).WeekOfYear(f), d.WeekOfYear(f));
            EXPECT_EQ(s.DayOfWeek(), f);
        }
    }
}

// One variable passes through all four calls, so the last check covers each of them.
TEST(Weeks, InvalidDatesStayAsTheyAre) {
    CalDate d(2000, 2, 30);
    TwDateToWeekStart(d, kMonday);
    TwDateToWeekEnd(d, kMonday);
    TwDateToWeekDay(d, 3, kMonday);
    TwDateToWeekDayOfFirstWeek(d, kMonday);
    EXPECT_EQ(d, CalDate(2000, 2, 30));
}

// The first weekday decides which way the date moves: from Wednesday 15 March, Sunday is the 19th
// in a Monday week but the 12th in a Sunday week.
TEST(Weeks, WeekDay) {
    struct Row {
        const char* name;
        CalDate date;
        int weekday;
        int firstWeekday;
        CalDate expected;
    } rows[] = {
        {"friday of a monday week", CalDate(2000, 3, 15), 4, kMonday, CalDate(2000, 3, 17)},
        {"sunday of a monday week", CalDate(2000, 3, 15), 6, kMonday, CalDate(2000, 3, 19)},
        {"sunday of a sunday week", CalDate(2000, 3, 15), 6, kSunday, CalDate(2000, 3, 12)},
        {"saturday of a sunday week", CalDate(2000, 3, 12), 5, kSunday, CalDate(2000, 3, 18)},
        {"weekday out of range", CalDate(2000, 3, 15), 7, kMonday, CalDate(2000, 3, 15)},
        {"negative weekday", CalDate(2000, 3, 15), -1, kMonday, CalDate(2000, 3, 15)},
    };
    for (const Row& row : rows) {
        CalDate d = row.date;
        TwDateToWeekDay(d, row.weekday, row.firstWeekday);
        EXPECT_EQ(d, row.expected) << row.name;
    }
}

TEST(Weeks, WeekDayOfFirstWeekCanLieInThePreviousMonth) {
    CalDate d(2000, 3, 15);  // Wednesday; 1 March 2000 is a Wednesday too
    TwDateToWeekDayOfFirstWeek(d, kMonday);
    EXPECT_EQ(d, CalDate(2000, 3, 1));
    d = CalDate(2000, 3, 20);  // Monday; the week of 1 March begins on 28 February
    TwDateToWeekDayOfFirstWeek(d, kMonday);
    EXPECT_EQ(d, CalDate(2000, 2, 28));
}

// Dates are compared by the ends of their weeks: 29 March goes to 2 April and 15 March to the
// 19th, 14 days apart, so 2 weeks. The result is negative when the first date is in the earlier
// week.
TEST(Weeks, WeeksBetweenCountsWholeWeeks) {
    EXPECT_EQ(TwWeeksBetween(CalDate(2000, 3, 29), CalDate(2000, 3, 15), kMonday).weeks, 2);
    EXPECT_EQ(TwWeeksBetween(CalDate(2000, 3, 13), CalDate(2000, 3, 19), kMonday).weeks, 0);
    const TwWeeksAndDays back = TwWeeksBetween(CalDate(2000, 3, 1), CalDate(2000, 3, 19), kMonday);
    EXPECT_EQ(back.weeks, -2);
    EXPECT_EQ(back.days, 0);
}

// Counts forward from the second weekday to the first, through the end of the week if needed:
// Saturday (5) to Tuesday (1) is 3 days.
TEST(Weeks, WeekDayDistance) {
    EXPECT_EQ(TwWeekDayDistance(1, 5), 3);
    EXPECT_EQ(TwWeekDayDistance(5, 1), 4);
    EXPECT_EQ(TwWeekDayDistance(3, 3), 0);
    EXPECT_EQ(TwWeekDayDistance(0, 6), 1);
}

TEST(Weeks, ShiftDatesKeepsTheirSpacing) {
    std::vector<CalDate> dates = {CalDate(2000, 3, 15), CalDate(2000, 3, 16), CalDate(2000, 3, 20)};
    // The first date is a Wednesday, so it lands on Wednesday 5 April, 21 days later. The third
    // moves by the same 21 days to 10 April, although that is outside the target's week.
    TwShiftDatesToWeek(dates, CalDate(2000, 4, 3), kMonday);
    EXPECT_EQ(dates, (std::vector<CalDate>{CalDate(2000, 4, 5), CalDate(2000, 4, 6),
                                           CalDate(2000, 4, 10)}));
    std::vector<CalDate> none;
    TwShiftDatesToWeek(none, CalDate(2000, 4, 3), kMonday);
    EXPECT_TRUE(none.empty());
}

}  // namespace
