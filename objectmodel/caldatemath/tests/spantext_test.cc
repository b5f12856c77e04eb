/*
 * Checks the text and arithmetic behind displayed times: a time of day in both hour clocks, a span
 * split into whole days and a rest, and a signed duration text. The table tests run one loop over
 * named rows, and a failed row prints its name while the loop goes on. Moments are built by At
 * from kDay1, so spans depend only on the hours and day offsets given.
 */
#include "objectmodel/caldatemath/spantext.h"

#include <gtest/gtest.h>

namespace {

const CalDate kDay1(2000, 5, 1);

DateTime At(CalDate date, int hours, int minutes = 0) {
    return DateTime{date, ClockTime(hours, minutes)};
}

TEST(SpanText, TimeOfDay) {
    struct Row {
        const char* name;
        ClockTime time;
        bool blank;
        TwHourClock clock;
        const char* expected;
    } rows[] = {
        {"evening, 12 h", ClockTime(21, 5), false, TwHourClock::k12Hour, "9:05pm"},
        {"evening, 12 h, blank", ClockTime(21, 5), true, TwHourClock::k12Hour, " 9:05pm"},
        {"evening, 24 h", ClockTime(21, 5), true, TwHourClock::k24Hour, "21:05"},
        {"after midnight", ClockTime(0, 30), false, TwHourClock::k12Hour, "12:30am"},
        {"noon", ClockTime(12, 0), false, TwHourClock::k12Hour, "12:00pm"},
        {"morning, 24 h, blank", ClockTime(7, 45), true, TwHourClock::k24Hour, " 7:45"},
        {"midnight, 24 h", ClockTime(0, 0), false, TwHourClock::k24Hour, "0:00"},
        {"end of day, 24 h", ClockTime::EndOfDay(), false, TwHourClock::k24Hour, "24:00"},
        {"negative span", ClockTime(-1030000), false, TwHourClock::k24Hour, "1:03"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TwFormatTimeOfDay(row.time, row.blank, row.clock).ToUtf8(), row.expected)
            << row.name;
}

// No locale is set here, so the check relies on the process still running under the classic locale
// a C++ program starts with.
TEST(SpanText, TheClassicLocaleHasA24HourClock) {
    EXPECT_EQ(TwLocaleHourClock(), TwHourClock::k24Hour);
}

// A span of whole days keeps its last day as time: 0:00 to 0:00 two days later is 1 day and 24:00,
// not 2 days and 0:00. Equal moments give 0 and 0:00, and so do 24:00 and the next day's 0:00,
// which are the same moment. The days count elapsed time and not dates crossed: 20:00 to 4:00
// gives 0 days.
TEST(SpanText, SplitSpan) {
    struct Row {
        const char* name;
        DateTime a;
        DateTime b;
        int32_t days;
        ClockTime time;
    } rows[] = {
        {"over midnight", At(kDay1, 20), At(kDay1 + 1, 4), 0, ClockTime(8, 0)},
        {"two whole days", At(kDay1, 0), At(kDay1 + 2, 0), 1, ClockTime::EndOfDay()},
        {"within a day", At(kDay1, 10), At(kDay1, 12, 30), 0, ClockTime(2, 30)},
        {"either order", At(kDay1, 12, 30), At(kDay1, 10), 0, ClockTime(2, 30)},
        {"days and hours", At(kDay1, 9), At(kDay1 + 3, 11), 3, ClockTime(2, 0)},
        {"end of day start", DateTime{kDay1, ClockTime::EndOfDay()}, At(kDay1 + 1, 6), 0,
         ClockTime(6, 0)},
        {"one whole day", At(kDay1, 0), DateTime{kDay1, ClockTime::EndOfDay()}, 0,
         ClockTime::EndOfDay()},
        {"empty at midnight", At(kDay1, 0), At(kDay1, 0), 0, ClockTime(0, 0)},
        {"24:00 and the next 0:00", DateTime{kDay1, ClockTime::EndOfDay()}, At(kDay1 + 1, 0), 0,
         ClockTime(0, 0)},
    };
    for (const Row& row : rows) {
        const TwSpanSplit split = TwSplitSpan(row.a, row.b);
        EXPECT_EQ(split.days, row.days) << row.name;
        EXPECT_EQ(split.time, row.time) << row.name;
    }
}

// The minus sign appears when the first moment is the later one. From 12:00 to 13:30 two days on
// is 49.5 hours, hence "2 1:30". The time part follows the hour clock like a time of day, so five
// minutes read "12:05am" with 12 hours.
TEST(SpanText, Duration) {
    EXPECT_EQ(TwFormatDuration(At(kDay1, 12), At(kDay1 + 2, 13, 30), TwHourClock::k24Hour).ToUtf8(),
              "2 1:30");
    EXPECT_EQ(TwFormatDuration(At(kDay1 + 2, 13, 30), At(kDay1, 12), TwHourClock::k24Hour).ToUtf8(),
              "-2 1:30");
    EXPECT_EQ(TwFormatDuration(At(kDay1, 9), At(kDay1, 9, 5), TwHourClock::k24Hour).ToUtf8(),
              "0:05");
    EXPECT_EQ(TwFormatDuration(At(kDay1, 9), At(kDay1, 9, 5), TwHourClock::k12Hour).ToUtf8(),
              "12:05am");
    EXPECT_EQ(TwFormatDuration(At(kDay1, 0), At(kDay1, 0), TwHourClock::k24Hour).ToUtf8(), "0:00");
}

}  // namespace
