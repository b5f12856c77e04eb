/*
 * Checks the occurrence arithmetic on plain rule fields, without the record classes. Builders make
 * a TwRuleData for one kind of rule, Occurrences runs it through a vector sink, and Dates reduces
 * the result so that tables can list expected dates in result order. Further tests call the
 * search, period and containment functions directly, with stress on rules that never match and on
 * the last day of the calendar. The move tests at the end change a rule in place, so their steps
 * build on each other.
 */
#include "objectmodel/recurrence/rulefields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

DateTime At(CalDate d, int hours = 0, int minutes = 0) {
    return DateTime{d, ClockTime(hours, minutes)};
}

// The sink holds a reference to `out`, so the vector has to outlive the walk. The default max lies
// far above what the windows here produce and so does not cut a result short.
std::vector<DateTime> Occurrences(const TwRuleData& rule, DateTime start, DateTime from,
                                  DateTime to, size_t max = 65535) {
    std::vector<DateTime> out;
    TwVectorSink sink(out);
    TwRuleGetOccurrences(rule.View(), start, from, to, sink, max);
    return out;
}

// Drops the time of day, so a table row proves dates and their order but not times; those have a
// test of their own.
std::vector<CalDate> Dates(const std::vector<DateTime>& list) {
    std::vector<CalDate> dates;
    for (const DateTime& t : list)
        dates.push_back(t.date);
    return dates;
}

// The type stays at its default, daily. The frequency is passed on unchecked, so 0 can be tested
// too.
TwRuleData Daily(uint16_t frequency) {
    TwRuleData r;
    r.frequency = frequency;
    return r;
}

// Keeps the list as given, neither sorted nor cleared of repeats, since some cases depend on a
// repeated, empty or out-of-range list.
TwRuleData Weekly(std::vector<uint16_t> days) {
    TwRuleData r;
    r.type = kTwRecurWeekly;
    r.weekDays = std::move(days);
    return r;
}

TwRuleData Monthly(uint16_t dayOfMonth) {
    TwRuleData r;
    r.type = kTwRecurMonthly;
    r.dayOfMonth = dayOfMonth;
    return r;
}

// weekNumber counts only together with byWeekDay; without that flag the rule would go by
// dayOfMonth, which stays 1 here.
TwRuleData MonthlyByWeekDay(uint16_t weekDay, uint16_t weekNumber) {
    TwRuleData r;
    r.type = kTwRecurMonthly;
    r.byWeekDay = true;
    r.weekDay = weekDay;
    r.weekNumber = weekNumber;
    return r;
}

// Takes the type as a plain number so that one builder serves 4, 20 and 21 as well as an unknown
// type such as 7. The weekday matters only when byWeekDay is set.
TwRuleData Yearly(uint16_t type, uint16_t month, uint16_t day, bool byWeekDay = false,
                  uint16_t weekDay = 1) {
    TwRuleData r;
    r.type = type;
    r.month = month;
    r.dayOfMonth = day;
    r.byWeekDay = byWeekDay;
    r.weekDay = weekDay;
    return r;
}

// One walk and its result. The order of `expected` is part of the check, as a weekly rule does not
// yield its dates in calendar order.
struct Case {
    const char* name;
    TwRuleData rule;
    DateTime start;
    DateTime from;
    DateTime to;
    std::vector<CalDate> expected;  // in the order of the result
};

TEST(RuleOccurrences, EdgeCases) {
    TwRuleData withEnd = Daily(1);
    withEnd.endDate = CalDate(2000, 6, 30);
    TwRuleData withException = Daily(1);
    withException.exceptions = {CalDate(2000, 3, 2)};
    // The frequency counts from the year of the series start, not from the window: 1999 plus steps
    // of 2 gives 2001, 2003 and 2005, though the window opens in 2000.
    TwRuleData everySecondYear = Yearly(kTwRecurYearly, 5, 10);
    everySecondYear.frequency = 2;
    // 18 and 19 March 2000 are a weekend. The daily walk still steps over them, but they yield no
    // date.
    TwRuleData weekdaysOnly = Daily(1);
    weekdaysOnly.onlyWeekDays = true;

    // Weekly lists are taken from back to front: {1, 3, 5} gives 17, 15, 13 March, and {1, 3, 1}
    // gives 13, 15 with the repeat dropped. Last and fourth Monday differ only in months with
    // five: in May 2000 they are the 29th and the 22nd, in February both are the 28th. For type
    // 20, 31 October 1997 is a Friday, so the Sunday before it is the 26th; for type 21, 8 March
    // 2009 is itself a Sunday and stays. Frequency 0 and an unknown type yield nothing.
    const Case cases[] = {
        {"daily every 3 days",
         Daily(3),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2000, 3, 10)),
         At(CalDate(2000, 3, 20)),
         {CalDate(2000, 3, 10), CalDate(2000, 3, 13), CalDate(2000, 3, 16), CalDate(2000, 3, 19)}},
        {"weekly 1 3 5: latest weekday first",
         Weekly({1, 3, 5}),
         At(CalDate(2000, 3, 6)),
         At(CalDate(2000, 3, 13)),
         At(CalDate(2000, 3, 19), 23, 59),
         {CalDate(2000, 3, 17), CalDate(2000, 3, 15), CalDate(2000, 3, 13)}},
        {"a weekday listed twice comes once",
         Weekly({1, 3, 1}),
         At(CalDate(2000, 3, 6)),
         At(CalDate(2000, 3, 13)),
         At(CalDate(2000, 3, 19), 23, 59),
         {CalDate(2000, 3, 13), CalDate(2000, 3, 15)}},
        {"weekdays only skip the weekend",
         weekdaysOnly,
         At(CalDate(2000, 3, 16)),
         At(CalDate(2000, 3, 16)),
         At(CalDate(2000, 3, 21)),
         {CalDate(2000, 3, 16), CalDate(2000, 3, 17), CalDate(2000, 3, 20), CalDate(2000, 3, 21)}},
        {"the 31st skips short months",
         Monthly(31),
         At(CalDate(2000, 1, 31)),
         At(CalDate(2000, 1, 1)),
         At(CalDate(2000, 12, 31)),
         {CalDate(2000, 1, 31), CalDate(2000, 3, 31), CalDate(2000, 5, 31), CalDate(2000, 7, 31),
          CalDate(2000, 8, 31), CalDate(2000, 10, 31), CalDate(2000, 12, 31)}},
        {"29 February only in leap years",
         Yearly(kTwRecurYearly, 2, 29),
         At(CalDate(1996, 2, 29)),
         At(CalDate(1996, 1, 1)),
         At(CalDate(2005, 1, 1)),
         {CalDate(1996, 2, 29), CalDate(2000, 2, 29), CalDate(2004, 2, 29)}},
        {"last monday",
         MonthlyByWeekDay(1, 5),
         At(CalDate(2000, 1, 1)),
         At(CalDate(2000, 1, 1)),
         At(CalDate(2000, 5, 31)),
         {CalDate(2000, 1, 31), CalDate(2000, 2, 28), CalDate(2000, 3, 27), CalDate(2000, 4, 24),
          CalDate(2000, 5, 29)}},
        {"fourth monday",
         MonthlyByWeekDay(1, 4),
         At(CalDate(2000, 1, 1)),
         At(CalDate(2000, 1, 1)),
         At(CalDate(2000, 5, 31)),
         {CalDate(2000, 1, 24), CalDate(2000, 2, 28), CalDate(2000, 3, 27), CalDate(2000, 4, 24),
          CalDate(2000, 5, 22)}},
        {"type 20: last sunday of october",
         Yearly(kTwRecurYearlyOnOrBefore, 10, 31, true, 7),
         At(CalDate(1996, 1, 1)),
         At(CalDate(1996, 1, 1)),
         At(CalDate(1999, 12, 31)),
         {CalDate(1996, 10, 27), CalDate(1997, 10, 26), CalDate(1998, 10, 25),
          CalDate(1999, 10, 31)}},
        {"type 21: second sunday of march",
         Yearly(kTwRecurYearlyOnOrAfter, 3, 8, true, 7),
         At(CalDate(2007, 1, 1)),
         At(CalDate(2007, 1, 1)),
         At(CalDate(2009, 12, 31)),
         {CalDate(2007, 3, 11), CalDate(2008, 3, 9), CalDate(2009, 3, 8)}},
        {"type 20 without by-weekday: the date",
         Yearly(kTwRecurYearlyOnOrBefore, 10, 31),
         At(CalDate(1996, 1, 1)),
         At(CalDate(1996, 1, 1)),
         At(CalDate(1997, 12, 31)),
         {CalDate(1996, 10, 31), CalDate(1997, 10, 31)}},
        {"end date counts the whole day",
         withEnd,
         At(CalDate(2000, 6, 28), 23, 0),
         At(CalDate(2000, 6, 1)),
         At(CalDate(2000, 7, 5)),
         {CalDate(2000, 6, 28), CalDate(2000, 6, 29), CalDate(2000, 6, 30)}},
        {"exceptions remove their date",
         withException,
         At(CalDate(2000, 3, 1), 9, 0),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2000, 3, 3), 23, 0),
         {CalDate(2000, 3, 1), CalDate(2000, 3, 3)}},
        {"every second year",
         everySecondYear,
         At(CalDate(1999, 5, 10)),
         At(CalDate(2000, 1, 1)),
         At(CalDate(2005, 12, 31)),
         {CalDate(2001, 5, 10), CalDate(2003, 5, 10), CalDate(2005, 5, 10)}},
        {"window before the series",
         Daily(1),
         At(CalDate(2000, 3, 10)),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2000, 3, 9)),
         {}},
        {"frequency 0",
         Daily(0),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2000, 3, 9)),
         {}},
        {"unknown type",
         Yearly(7, 1, 1),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2000, 3, 1)),
         At(CalDate(2001, 3, 9)),
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dates(Occurrences(c.rule, c.start, c.from, c.to)), c.expected) << c.name;
}

TEST(RuleOccurrences, OccurrencesKeepTheSeriesTimeAndTheWindowIsInclusive) {
    const DateTime start = At(CalDate(2000, 3, 1), 9, 30);
    // Both bounds fall exactly on an occurrence, so 2, 3 and 4 March all count.
    const auto list = Occurrences(Daily(1), start, At(CalDate(2000, 3, 2), 9, 30),
                                  At(CalDate(2000, 3, 4), 9, 30));
    ASSERT_EQ(list.size(), 3u);
    for (const DateTime& t : list)
        EXPECT_EQ(t.time, ClockTime(9, 30));
    // Moving each bound inwards by one minute loses both occurrences: 9:30 on the 2nd is before
    // the window and 9:30 on the 3rd is after it.
    EXPECT_TRUE(
        Occurrences(Daily(1), start, At(CalDate(2000, 3, 2), 9, 31), At(CalDate(2000, 3, 3), 9, 29))
            .empty());
}

TEST(RuleOccurrences, EndDateAtTheLastHourOfTheDay) {
    TwRuleData rule = Daily(1);
    // The end is a date without a time. Taken as midnight it would cut off the occurrence at 23:00
    // on 30 June.
    rule.endDate = CalDate(2000, 6, 30);
    const auto list = Occurrences(rule, At(CalDate(2000, 6, 1), 23, 0), At(CalDate(2000, 6, 29)),
                                  At(CalDate(2000, 7, 2)));
    EXPECT_EQ(Dates(list), (std::vector<CalDate>{CalDate(2000, 6, 29), CalDate(2000, 6, 30)}));
}

TEST(RuleOccurrences, MaxCountsWhatWasThereAndAppendsWholePeriods) {
    // The entry from 1990 already fills a max of 1, so the walk appends nothing although its
    // window holds a whole month of dates.
    std::vector<DateTime> out = {At(CalDate(1990, 1, 1))};
    TwVectorSink sink(out);
    TwRuleGetOccurrences(Daily(1).View(), At(CalDate(2000, 1, 1)), At(CalDate(2000, 1, 1)),
                         At(CalDate(2000, 2, 1)), sink, 1);
    EXPECT_EQ(out.size(), 1u);

    // One week of Mon/Wed/Fri is one period: all three come although max is 1.
    const auto week = Occurrences(Weekly({1, 3, 5}), At(CalDate(2000, 3, 6)),
                                  At(CalDate(2000, 3, 6)), At(CalDate(2000, 12, 31)), 1);
    // The limit is tested between periods, not inside one. A caller that needs a strict upper
    // bound has to trim the result.
    EXPECT_EQ(week.size(), 3u);
}

TEST(RuleNextOccurrence, FindsTheEarliest) {
    DateTime out;
    ASSERT_TRUE(TwRuleGetNextOccurrence(Weekly({1, 3, 5}).View(), At(CalDate(2000, 3, 6)),
                                        At(CalDate(2000, 3, 13)), out));
    // An occurrence exactly at the asked time counts. The week yields Friday the 17th and
    // Wednesday the 15th ahead of this Monday, so taking the first candidate of a period would
    // give a wrong answer.
    EXPECT_EQ(out, At(CalDate(2000, 3, 13)));
    ASSERT_TRUE(TwRuleGetNextOccurrence(Monthly(31).View(), At(CalDate(2000, 1, 31)),
                                        At(CalDate(2000, 4, 1)), out));
    // April has no 31st. Its period yields nothing, and the search has to go on into May.
    EXPECT_EQ(out, At(CalDate(2000, 5, 31)));
}

// Rules that never yield a date answer "none" without walking to the year 3000.
TEST(RuleNextOccurrence, ImpossibleRulesAnswerNoneFast) {
    // Weekdays run from 1 to 7, so 9 matches no day in any month; the 0 in the next rule fails in
    // the same way.
    TwRuleData badWeekDay = MonthlyByWeekDay(9, 2);
    TwRuleData badType20 = Yearly(kTwRecurYearlyOnOrBefore, 10, 31, true, 0);
    TwRuleData april31 = Yearly(kTwRecurYearly, 4, 31);
    // A single month without a 30th would not end the search. Here steps of 12 months from a
    // February start land on February each time.
    TwRuleData feb30Monthly = Monthly(30);
    feb30Monthly.frequency = 12;  // always February
    TwRuleData leapNever = Yearly(kTwRecurYearly, 2, 29);
    leapNever.frequency = 4;  // from 2001: 2001, 2005, ... never a leap year
    // A step of 7 days keeps the weekday of the start, so whether this rule can ever match depends
    // on the start date alone.
    TwRuleData weekendDaily = Daily(7);
    weekendDaily.onlyWeekDays = true;  // from a Saturday: always Saturday
    TwRuleData noWeekDays = Weekly({});
    TwRuleData outOfRangeWeekDays = Weekly({0, 8});
    // The end date is what makes this rule impossible: without it 11 January would be the first
    // date outside the exceptions.
    TwRuleData allExceptions = Daily(1);
    allExceptions.endDate = CalDate(2001, 1, 10);
    for (CalDate d(2001, 1, 1); d <= CalDate(2001, 1, 10); ++d)
        allExceptions.exceptions.push_back(d);
    // The start is part of what makes some rules impossible. The 12-month rule needs a February
    // start, as from January it would find 30 January, and the 7-day rule needs a Saturday.
    const DateTime saturday = At(CalDate(2001, 1, 6));
    const DateTime february = At(CalDate(2001, 2, 1));
    const struct {
        const char* name;
        TwRuleData rule;
        DateTime start;
    } rules[] = {
        {"weekday 9", badWeekDay, saturday},
        {"type 20 weekday 0", badType20, saturday},
        {"31 April", april31, saturday},
        {"30 February monthly", feb30Monthly, february},
        {"29 February, no leap", leapNever, saturday},
        {"weekdays only on saturdays", weekendDaily, saturday},
        {"no weekdays", noWeekDays, saturday},
        {"weekdays 0 and 8", outOfRangeWeekDays, saturday},
        {"every date an exception", allExceptions, saturday},
    };
    for (const auto& row : rules) {
        // The steady clock is not moved by changes of the system time, so the measured span is the
        // real duration of the call. It is taken per rule, which lets a failure name the slow one.
        const auto begin = std::chrono::steady_clock::now();
        DateTime out;
        EXPECT_FALSE(
            TwRuleGetNextOccurrence(row.rule.View(), row.start, At(CalDate(2001, 1, 1)), out))
            << row.name;
        // Generous even for a sanitizer build; the unbounded walk takes far longer.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200))
            << row.name;
    }
}

// Series near the top of the 16-bit year range: each walk ends at the calendar's last day, and
// a series begun in year 1 is found there without walking the years in between.
TEST(RuleWalk, EndsAtTheEndOfTheCalendar) {
    // This is a Tuesday, and the step after it would need the year 65536, which CalDate cannot
    // hold.
    const CalDate last(65535, 12, 31);
    // From 65526 the steps reach 65533; the next would be 65540, past the range. The walk must
    // stop there and not wrap around to a small year.
    TwRuleData yearly7 = Yearly(kTwRecurYearly, 6, 1);
    yearly7.frequency = 7;
    // Most windows close on the calendar's last day, so the walk has to end by itself when no
    // further period exists. In the weekly row the final week yields Tuesday the 31st and then
    // Monday the 30th, while its Wednesday and Sunday drop out. The rows since year 1 need a
    // computed first period: the daily one starts some 24 million days before its window.
    const Case rows[] = {
        {"daily",
         Daily(1),
         At(CalDate(65535, 12, 25)),
         At(CalDate(65535, 12, 25)),
         At(last, 23, 59),
         {CalDate(65535, 12, 25), CalDate(65535, 12, 26), CalDate(65535, 12, 27),
          CalDate(65535, 12, 28), CalDate(65535, 12, 29), CalDate(65535, 12, 30), last}},
        // The last week begins on Monday 30 December; its days in year 65536 do not exist.
        {"weekly",
         Weekly({1, 2, 3, 7}),
         At(CalDate(65535, 12, 22)),
         At(CalDate(65535, 12, 1)),
         At(last),
         {CalDate(65535, 12, 22), CalDate(65535, 12, 29), CalDate(65535, 12, 25),
          CalDate(65535, 12, 24), CalDate(65535, 12, 23), last, CalDate(65535, 12, 30)}},
        {"monthly on the 31st",
         Monthly(31),
         At(CalDate(65535, 7, 31)),
         At(CalDate(65535, 1, 1)),
         At(last),
         {CalDate(65535, 7, 31), CalDate(65535, 8, 31), CalDate(65535, 10, 31), last}},
        {"last friday of the month",
         MonthlyByWeekDay(5, 5),
         At(CalDate(65535, 11, 26)),
         At(CalDate(65535, 11, 1)),
         At(last),
         {CalDate(65535, 11, 29), CalDate(65535, 12, 27)}},
        {"yearly every 7 years",
         yearly7,
         At(CalDate(65526, 6, 1)),
         At(CalDate(65526, 1, 1)),
         At(last),
         {CalDate(65526, 6, 1), CalDate(65533, 6, 1)}},
        {"29 February",
         Yearly(kTwRecurYearly, 2, 29),
         At(CalDate(65524, 2, 29)),
         At(CalDate(65530, 1, 1)),
         At(last),
         {CalDate(65532, 2, 29)}},
        {"daily since year 1",
         Daily(1),
         At(CalDate(1, 1, 1)),
         At(CalDate(65535, 12, 30)),
         At(last),
         {CalDate(65535, 12, 30), last}},
        {"yearly since year 1",
         Yearly(kTwRecurYearly, 12, 31),
         At(CalDate(1, 12, 31)),
         At(CalDate(65534, 1, 1)),
         At(last),
         {CalDate(65534, 12, 31), last}},
    };
    for (const Case& row : rows)
        EXPECT_EQ(Dates(Occurrences(row.rule, row.start, row.from, row.to)), row.expected)
            << row.name;

    // A yearly series begun in year 1 aligns its period on `at` (the year before, at frequency 1).
    EXPECT_EQ(TwRuleGetPeriodStart(Yearly(kTwRecurYearly, 12, 31).View(), At(CalDate(1, 12, 31)),
                                   At(CalDate(65535, 6, 1))),
              At(CalDate(65534, 1, 1)));
    DateTime out;
    // Searching backwards has to work at the upper edge too: the answer is the last day itself, at
    // the 9:00 of the series start.
    ASSERT_TRUE(TwRuleGetLastOccurrence(Monthly(31).View(), At(CalDate(40000, 1, 31), 9, 0),
                                        At(last, 23, 0), out));
    EXPECT_EQ(out, At(last, 9, 0));
    // The length comes from the first occurrence, 9:00 to 11:00 in year 1, and is laid on the
    // occurrence of the last day, which covers 10:00.
    EXPECT_TRUE(TwRuleIsWithinOccurrence(Daily(1).View(), At(last, 10, 0),
                                         At(CalDate(1, 1, 1), 9, 0), At(CalDate(1, 1, 1), 11, 0)));

    // From the last day a step by day, week, month or year leaves the range in each case. The
    // false result ends a walk, and the unchanged period shows that no half-made step is left
    // behind.
    for (const TwRuleData& rule :
         {Daily(1), Weekly({1}), Monthly(1), Yearly(kTwRecurYearly, 1, 1)}) {
        DateTime period = At(last);
        EXPECT_FALSE(TwRuleNextPeriod(rule.View(), period)) << rule.type;
        EXPECT_EQ(period, At(last)) << rule.type;
    }
}

TEST(RulePeriodStart, AlignsOnTheFrequency) {
    const DateTime s = At(CalDate(2000, 1, 5), 8, 0);  // a Wednesday
    // Periods begin on 5, 8, 11 and 14 January. The 15th lies in the one from the 14th, while
    // asking for the 14th itself gives the 11th.
    EXPECT_EQ(TwRuleGetPeriodStart(Daily(3).View(), s, At(CalDate(2000, 1, 15))),
              At(CalDate(2000, 1, 14), 8, 0));
    EXPECT_EQ(TwRuleGetPeriodStart(Daily(3).View(), s, At(CalDate(2000, 1, 14))),
              At(CalDate(2000, 1, 11), 8, 0));
    TwRuleData weekly = Weekly({3});
    weekly.frequency = 2;
    // Weeks count from the Monday of the start's week, 3 January, so with frequency 2 they begin
    // on the 3rd, 17th and 31st. The 26th falls in the period from the 17th; the period keeps the
    // 8:00 of the series but not its Wednesday.
    EXPECT_EQ(TwRuleGetPeriodStart(weekly.View(), s, At(CalDate(2000, 1, 26))),
              At(CalDate(2000, 1, 17), 8, 0));
    TwRuleData monthly = Monthly(5);
    monthly.frequency = 5;
    // Steps of five months from January 2000 give June, November and then April 2001. March 2001
    // comes before April, so November holds it, and the period begins on the 1st although the rule
    // asks for the 5th.
    EXPECT_EQ(TwRuleGetPeriodStart(monthly.View(), s, At(CalDate(2001, 3, 1))),
              At(CalDate(2000, 11, 1), 8, 0));
    // For a yearly rule at frequency 1 the period is the year before the asked one, 2002 for a
    // date in July 2003. A walk from here therefore passes through the previous year as well.
    EXPECT_EQ(TwRuleGetPeriodStart(Yearly(kTwRecurYearly, 1, 5).View(), s, At(CalDate(2003, 7, 1))),
              At(CalDate(2002, 1, 1), 8, 0));
}

TEST(RuleLastOccurrence, LooksBackFromThePeriodBefore) {
    const TwRuleData lastSundayOfMarch = Yearly(kTwRecurYearlyOnOrBefore, 3, 31, true, 7);
    const DateTime s = At(CalDate(1996, 3, 31), 2, 0);
    DateTime out;
    ASSERT_TRUE(TwRuleGetLastOccurrence(lastSundayOfMarch.View(), s, At(CalDate(2000, 7, 1)), out));
    EXPECT_EQ(out, At(CalDate(2000, 3, 26), 2, 0));
    // In February 2000 that year's last Sunday of March is still to come, so the answer lies in
    // 1999. A search begun in the year of `at` would find nothing.
    ASSERT_TRUE(TwRuleGetLastOccurrence(lastSundayOfMarch.View(), s, At(CalDate(2000, 2, 1)), out));
    EXPECT_EQ(out, At(CalDate(1999, 3, 28), 2, 0));
    // Before the first occurrence there is no last one, and the call reports false instead of
    // extending the rule backwards.
    EXPECT_FALSE(
        TwRuleGetLastOccurrence(lastSundayOfMarch.View(), s, At(CalDate(1995, 7, 1)), out));
}

// The answer never lies after `at`, also where the series' end date is the window's last day
// and its occurrence that day begins after `at`.
TEST(RuleLastOccurrence, NeverAnswersAfterAt) {
    // The rows are read against a daily series at 10:00 from 1 June. With `at` on 30 June at 8:00
    // the answer is the 29th, even when the series ends on the 30th: the end date admits that
    // day's occurrence, but `at` comes before it. At exactly 10:00 the 30th itself is the answer.
    struct Row {
        const char* name;
        std::optional<CalDate> endDate;
        DateTime at;
        DateTime expected;
    } rows[] = {
        {"ends that day, before its time", CalDate(2000, 6, 30), At(CalDate(2000, 6, 30), 8, 0),
         At(CalDate(2000, 6, 29), 10, 0)},
        {"ends that day, at its time", CalDate(2000, 6, 30), At(CalDate(2000, 6, 30), 10, 0),
         At(CalDate(2000, 6, 30), 10, 0)},
        {"ends that day, after its time", CalDate(2000, 6, 30), At(CalDate(2000, 6, 30), 23, 0),
         At(CalDate(2000, 6, 30), 10, 0)},
        {"ended the day before", CalDate(2000, 6, 29), At(CalDate(2000, 6, 30), 23, 0),
         At(CalDate(2000, 6, 29), 10, 0)},
        {"no end date", std::nullopt, At(CalDate(2000, 6, 30), 9, 59),
         At(CalDate(2000, 6, 29), 10, 0)},
    };
    for (const Row& row : rows) {
        TwRuleData rule = Daily(1);
        // An empty optional leaves the series without an end, which the last row uses.
        rule.endDate = row.endDate;
        DateTime out;
        ASSERT_TRUE(
            TwRuleGetLastOccurrence(rule.View(), At(CalDate(2000, 6, 1), 10, 0), row.at, out))
            << row.name;
        EXPECT_EQ(out, row.expected) << row.name;
        EXPECT_LE(out, row.at) << row.name;
    }
}

TEST(RuleWithinOccurrence, CoversEachOccurrenceForTheSeriesLength) {
    const TwRuleData rule = Weekly({2});
    const DateTime s = At(CalDate(2000, 3, 7), 10, 0);  // Tuesday
    const DateTime e = At(CalDate(2000, 3, 7), 12, 0);
    EXPECT_TRUE(TwRuleIsWithinOccurrence(rule.View(), At(CalDate(2000, 3, 21), 11, 0), s, e));
    // The end of an occurrence belongs to it: 12:00 is inside and 12:01 is not.
    EXPECT_TRUE(TwRuleIsWithinOccurrence(rule.View(), At(CalDate(2000, 3, 21), 12, 0), s, e));
    EXPECT_FALSE(TwRuleIsWithinOccurrence(rule.View(), At(CalDate(2000, 3, 21), 12, 1), s, e));
    EXPECT_FALSE(TwRuleIsWithinOccurrence(rule.View(), At(CalDate(2000, 3, 22), 11, 0), s, e));
    // 29 February 2000 is a Tuesday at a matching hour, but it lies a week before the series
    // begins.
    EXPECT_FALSE(TwRuleIsWithinOccurrence(rule.View(), At(CalDate(2000, 2, 29), 11, 0), s, e));
}

TEST(RuleMoveStartDate, AdaptsTheRule) {
    TwRuleData daily = Daily(1);
    daily.onlyWeekDays = true;
    // Monday 20 March is a working day, so the flag stays. A start on a weekend would contradict
    // it, and the move to Saturday clears it.
    TwRuleMoveStartDate(daily, CalDate(2000, 3, 17), CalDate(2000, 3, 20));
    EXPECT_TRUE(daily.onlyWeekDays);
    TwRuleMoveStartDate(daily, CalDate(2000, 3, 17), CalDate(2000, 3, 18));  // Saturday
    EXPECT_FALSE(daily.onlyWeekDays);

    TwRuleData weekly = Weekly({1, 3, 5});
    // Weekday 1 goes out and 2 goes in before the first larger entry, 3, so the list stays
    // ascending. The next moves work on this result; Sunday has no larger entry and is put at the
    // end.
    TwRuleMoveStartDate(weekly, CalDate(2000, 3, 13), CalDate(2000, 3, 14));  // Mon -> Tue
    EXPECT_EQ(weekly.weekDays, (std::vector<uint16_t>{2, 3, 5}));
    TwRuleMoveStartDate(weekly, CalDate(2000, 3, 14), CalDate(2000, 3, 19));  // Tue -> Sun
    EXPECT_EQ(weekly.weekDays, (std::vector<uint16_t>{3, 5, 7}));
    // Onto a weekday already present: it stays once.
    TwRuleMoveStartDate(weekly, CalDate(2000, 3, 15), CalDate(2000, 3, 17));  // Wed -> Fri
    // Weekday 3 is removed and 5 is left as it was, so this move shortens the list.
    EXPECT_EQ(weekly.weekDays, (std::vector<uint16_t>{5, 7}));
    // An invalid old start counts as weekday 0, which removes nothing, and the insertion is
    // skipped. Monday is therefore not added, although the new start is one.
    TwRuleMoveStartDate(weekly, CalDate(), CalDate(2000, 3, 13));  // no valid old start
    EXPECT_EQ(weekly.weekDays, (std::vector<uint16_t>{5, 7}));

    TwRuleData monthly = Monthly(15);
    TwRuleMoveStartDate(monthly, CalDate(2000, 3, 15), CalDate(2000, 4, 20));
    EXPECT_EQ(monthly.dayOfMonth, 20);
    // The month is written for a monthly rule as well, so it follows the new start together with
    // the day.
    EXPECT_EQ(monthly.month, 4);
    TwRuleData byWeekDay = MonthlyByWeekDay(1, 1);
    // A week after 29 March is 5 April, another month, so this Wednesday is the last one and gets
    // week number 5.
    TwRuleMoveStartDate(byWeekDay, CalDate(2000, 3, 6), CalDate(2000, 3, 29));  // last Wed
    EXPECT_EQ(byWeekDay.weekNumber, 5);
    EXPECT_EQ(byWeekDay.weekDay, 3);
    TwRuleMoveStartDate(byWeekDay, CalDate(2000, 3, 29), CalDate(2000, 3, 16));  // third Thu
    // 16 March plus 7 days is still March, so the number is counted: 1 + (16 - 1) / 7 = 3.
    EXPECT_EQ(byWeekDay.weekNumber, 3);
    EXPECT_EQ(byWeekDay.weekDay, 4);
    // A rule that goes by weekday keeps its month when moved. It is still the default, although
    // the new starts are in March.
    EXPECT_EQ(byWeekDay.month, 1);

    TwRuleData type20 = Yearly(kTwRecurYearlyOnOrBefore, 10, 31, true, 7);
    // The moved-to date is listed twice, to show that each copy is removed while the other
    // exception stays.
    type20.exceptions = {CalDate(2000, 10, 29), CalDate(2001, 10, 28), CalDate(2000, 10, 29)};
    TwRuleMoveStartDate(type20, CalDate(2000, 10, 1), CalDate(2000, 10, 29));
    // Types 20 and 21 are not adapted to the new start: the rule still means the last Sunday of
    // October, and only its exceptions change.
    EXPECT_EQ(type20.dayOfMonth, 31);
    EXPECT_EQ(type20.weekDay, 7);
    EXPECT_EQ(type20.exceptions, (std::vector<CalDate>{CalDate(2001, 10, 28)}));
}

}  // namespace
