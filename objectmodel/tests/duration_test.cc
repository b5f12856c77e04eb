/*
 * Checks signed durations, the arithmetic that ties them to dates, their text forms, and the
 * splitting of comma-separated lists. A duration is a sign and a count of seconds, with 1 for
 * forward and 0 for back. Most tests walk a table of rows and print the row's name on a mismatch.
 * The parsing test also depends on the fixture's clock, which supplies whatever the text leaves
 * out.
 */
#include <gtest/gtest.h>

#include "objectmodel/datetimetext.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twduration.h"

namespace {

using DurationTest = testtypes::ObjectModelTest;

DateTime At(int y, int m, int d, int hh, int mm, int ss = 0) {
    return DateTime{CalDate(y, m, d), ClockTime(hh, mm, ss)};
}

// The sign tells the direction from the first date to the second: a day and an hour is 86400 +
// 3600 = 90000 seconds, and swapping the dates changes only the sign. 24:00 and the next day's
// 0:00 are one instant, so they lie zero seconds apart, with sign 1.
TEST_F(DurationTest, Between) {
    struct Row {
        const char* name;
        DateTime from, to;
        TwDuration expected;
    } rows[] = {
        {"same instant", At(2000, 5, 1, 10, 0), At(2000, 5, 1, 10, 0), {1, 0}},
        {"a day and an hour", At(2000, 5, 1, 10, 0), At(2000, 5, 2, 11, 0), {1, 90000}},
        {"swapped", At(2000, 5, 2, 11, 0), At(2000, 5, 1, 10, 0), {0, 90000}},
        {"end of day to next midnight", At(2000, 5, 1, 24, 0), At(2000, 5, 2, 0, 0), {1, 0}},
        {"across a year", At(1999, 12, 31, 23, 59, 59), At(2000, 1, 1, 0, 0, 1), {1, 2}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TwDurationBetween(r.from, r.to), r.expected) << r.name;
}

// 100 forward and 300 back leave 200 back. A sum that cancels out takes sign 1, even when the
// first operand points back. At the top of 32 bits the count stays at 0xFFFFFFFF, where a plain
// addition would wrap to 0.
TEST_F(DurationTest, SignedSums) {
    struct Row {
        TwDuration a, b, sum;
    } rows[] = {
        {{1, 100}, {0, 300}, {0, 200}},
        {{0, 100}, {1, 100}, {1, 0}},
        {{0, 100}, {0, 100}, {0, 200}},
        {{1, 0xFFFFFFFF}, {1, 1}, {1, 0xFFFFFFFF}},  // saturates
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TwDurationSum(r.a, r.b), r.sum);
        TwDuration inPlace = r.a;
        inPlace.Add(r.b);
        EXPECT_EQ(inPlace, r.sum);
    }
}

// The step back from 1 March 2000 takes 366 days to reach 1 March 1999 because it crosses 29
// February 2000.
TEST_F(DurationTest, AddingMovesAcrossDays) {
    struct Row {
        const char* name;
        DateTime from;
        TwDuration d;
        DateTime to;
    } rows[] = {
        {"into the new year", At(1999, 12, 31, 23, 30), {1, 3600}, At(2000, 1, 1, 0, 30)},
        {"a day back", At(1999, 12, 31, 23, 30), {0, 86400}, At(1999, 12, 30, 23, 30)},
        {"many days back", At(2000, 3, 1, 0, 0), {0, 86400 * 366}, At(1999, 3, 1, 0, 0)},
        {"zero", At(2000, 3, 1, 12, 0), {1, 0}, At(2000, 3, 1, 12, 0)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TwAddDuration(r.from, r.d), r.to) << r.name;
    // 30 February does not exist, so the date comes back unchanged instead of moving by a minute.
    const DateTime invalid{CalDate(20000230), ClockTime(1, 0)};
    EXPECT_EQ(TwAddDuration(invalid, TwDuration{1, 60}), invalid);
}

TEST_F(DurationTest, TextForms) {
    EXPECT_EQ(TwFormatDateTimeText(At(998, 3, 5, 7, 8, 9)), "09980305T070809");
    // Hundredths are cut off, not rounded up: 99 of them still print as second 00.
    EXPECT_EQ(TwFormatDateTimeText(DateTime{CalDate(1998, 12, 24), ClockTime(15, 30, 0, 99)}),
              "19981224T153000");
    // A zero keeps its sign in the text.
    EXPECT_EQ(TwFormatDurationText(TwDuration{0, 0}), "-0");
    EXPECT_EQ(TwFormatDurationText(TwDuration{1, 3600}), "+3600");
}

TEST_F(DurationTest, ParseDateTimeText) {
    // The clock stands at 2000-03-15 09:30.
    struct Row {
        const char* name;
        const char* text;
        DateTime expected;
    } rows[] = {
        {"full", "19981224T153000", At(1998, 12, 24, 15, 30)},
        {"any separator", "19981224 153000", At(1998, 12, 24, 15, 30)},
        {"date only keeps the time", "19981224", At(1998, 12, 24, 9, 30)},
        {"empty keeps today and now", "", At(2000, 3, 15, 9, 30)},
        {"end of day", "19981224T240000", At(1998, 12, 24, 24, 0)},
        {"letters in the date", "1998X224T153000", DateTime{}},
        {"letters in the time", "19981224T15a000", DateTime{}},
        {"month 13", "19981324T153000", DateTime{}},
        {"31 April", "19980431T120000", DateTime{}},
        {"minute 60", "19981224T156000", DateTime{}},
        {"year 0", "00000101T000000", DateTime{}},
    };
    // One bad field rejects the whole text: the result is an empty DateTime, never the half that
    // could be read.
    for (const Row& r : rows)
        EXPECT_EQ(TwParseDateTimeText(r.text), r.expected) << r.name;
    EXPECT_FALSE(TwParseDateTimeText("garbage").date.IsValid());
}

TEST_F(DurationTest, SplitListTexts) {
    const ZepString list(u" a , b ,c");
    EXPECT_EQ(TwSplitUString::Count(list), 3);
    EXPECT_EQ(TwSplitUString::Element(list, 0), ZepString(u"a"));
    EXPECT_EQ(TwSplitUString::Element(list, 1), ZepString(u"b"));
    EXPECT_EQ(TwSplitUString::Element(list, 2), ZepString(u"c"));
    // An index past the end gives an empty string.
    EXPECT_EQ(TwSplitUString::Element(list, 3), ZepString());
    EXPECT_EQ(TwSplitUString::Count(ZepString()), 0);
}

}  // namespace
