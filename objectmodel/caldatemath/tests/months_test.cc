#include "objectmodel/caldatemath/months.h"

#include <gtest/gtest.h>

namespace {

constexpr int kMonday = 0;

TEST(Months, PreviousMonthEnd) {
    EXPECT_EQ(TwDateToPreviousMonthEnd(CalDate(2000, 3, 15)), CalDate(2000, 2, 29));
    EXPECT_EQ(TwDateToPreviousMonthEnd(CalDate(2000, 1, 1)), CalDate(1999, 12, 31));
    EXPECT_EQ(TwDateToPreviousMonthEnd(CalDate(2000, 2, 30)), CalDate(2000, 2, 30));
}

TEST(Months, MonthsBetweenIsSigned) {
    EXPECT_EQ(TwMonthsBetween(CalDate(2000, 3, 1), CalDate(1999, 11, 30)), 4);
    EXPECT_EQ(TwMonthsBetween(CalDate(1999, 11, 30), CalDate(2000, 3, 1)), -4);
    EXPECT_EQ(TwMonthsBetween(CalDate(2000, 3, 1), CalDate(2000, 3, 31)), 0);
}

TEST(Months, AddMonthsKeepsWeekdayAndWeekOfMonth) {
    struct Row {
        const char* name;
        CalDate date;
        int months;
        CalDate expected;
    } rows[] = {
        {"third wednesday", CalDate(2000, 3, 15), 1, CalDate(2000, 4, 12)},
        {"last friday", CalDate(2000, 3, 31), 1, CalDate(2000, 4, 28)},
        {"back over the new year", CalDate(2000, 1, 12), -1, CalDate(1999, 12, 15)},
        {"sixth week to fifth", CalDate(2000, 1, 31), -1, CalDate(1999, 12, 27)},
        {"a whole year back", CalDate(2000, 1, 5), -12, CalDate(1999, 1, 6)},
        {"thirteen months back", CalDate(2000, 1, 5), -13, CalDate(1998, 12, 9)},
        {"a year forward", CalDate(2000, 6, 14), 12, CalDate(2001, 6, 13)},
        {"no change", CalDate(2000, 3, 15), 0, CalDate(2000, 3, 15)},
        {"fifth tuesday to fifth", CalDate(2000, 3, 28), 1, CalDate(2000, 4, 25)},
        // May's fifth week ends with the month on a Wednesday, before any Sunday.
        {"no such weekday: last day", CalDate(2000, 4, 30), 1, CalDate(2000, 5, 31)},
        {"beyond the calendar", CalDate(65535, 12, 1), 1, CalDate()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TwAddMonthsKeepWeekPosition(row.date, row.months, kMonday), row.expected)
            << row.name;
}

TEST(Months, PeriodStart) {
    EXPECT_EQ(TwDateToPeriodStart(CalDate(2000, 5, 17), 3), CalDate(2000, 4, 1));
    EXPECT_EQ(TwDateToPeriodStart(CalDate(2000, 5, 17), 12), CalDate(2000, 1, 1));
    EXPECT_EQ(TwDateToPeriodStart(CalDate(2000, 5, 17), 24), CalDate(1999, 1, 1));
    EXPECT_EQ(TwDateToPeriodStart(CalDate(2000, 5, 17), 0), CalDate(2000, 5, 17));
    EXPECT_EQ(TwDateToPeriodStart(CalDate(2000, 12, 31), 5), CalDate(2000, 11, 1));
}

TEST(Months, MonthStartsFourToSixWeeksBefore) {
    // The week ending Sunday 2000-04-30 looks at 2 April back to 20 March: no 1st.
    EXPECT_FALSE(TwMonthStartsFourToSixWeeksBefore(CalDate(2000, 4, 30), kMonday));
    // The week ending 2000-03-05 looks at 6 February back to 24 January: 1 February.
    EXPECT_TRUE(TwMonthStartsFourToSixWeeksBefore(CalDate(2000, 3, 5), kMonday));
    EXPECT_FALSE(TwMonthStartsFourToSixWeeksBefore(CalDate(2000, 2, 20), kMonday));
    // A 1st of the date's own month does not count: 2000-03-29's week ends 2 April, and the
    // days looked at, 5 March back to 21 February, hold 1 March only.
    EXPECT_FALSE(TwMonthStartsFourToSixWeeksBefore(CalDate(2000, 3, 29), kMonday));
}

struct FakeCalendar final : TwMonthCalendarControl {
    CalDate first;
    int32_t days;
    FakeCalendar(CalDate f, int32_t d) : first(f), days(d) {}
    CalDate FirstShownDate() const override { return first; }
    int32_t ShownDays() const override { return days; }
};

TEST(Months, CalendarScroll) {
    EXPECT_EQ(TwCalendarScrollToDate(CalDate(2000, 3, 15), nullptr, kMonday), CalDate(2000, 3, 15));
    // A calendar of six weeks from 2000-02-28 (shows March) asked for a date in May.
    const FakeCalendar calendar(CalDate(2000, 2, 28), 42);
    const CalDate first = TwCalendarScrollToDate(CalDate(2000, 5, 17), &calendar, kMonday);
    EXPECT_EQ(first.DayOfWeek(), 6);  // the end of a week, as the calendar's first date was
    EXPECT_LE(first, CalDate(2000, 5, 17));
    EXPECT_GT(first + 42, CalDate(2000, 5, 17));
}

}  // namespace
