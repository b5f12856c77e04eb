// Time-range queries: the period taken from the range conditions, occurrences of recurring
// events with their ids in the viewer's zone, the updates that follow changes, and the clear
// and the answer again after a new zone.
#include "datastore/timerangequery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "datastore/occurrenceid.h"
#include "datastore/occurrencezones.h"
#include "datastore/tests/queriestestsupport.h"
#include "objectmodel/items/accessrights.h"

namespace {

using namespace querytest;

TEST(OccurrenceIdTest, MakeAndSplit) {
    ZepString id;
    TwMakeOccurrenceId(id, u"4711", At(1998, 12, 5, 9, 30));
    EXPECT_EQ(id.ToUtf8(), "4711\\19981205\\9300000");
    TwMakeOccurrenceId(id, u"u", At(1998, 12, 5));
    EXPECT_EQ(id.ToUtf8(), "u\\19981205\\0") << "midnight";

    struct Row {
        const char16_t* id;
        bool split;
        const char* uid;
        uint32_t date;
        int32_t time;
    } rows[] = {
        {u"4711\\19981205\\9300000", true, "4711", 19981205, 9300000},
        {u"4711", false, "4711", 0, 0},
        {u"4711\\19981205", false, "4711\\19981205", 0, 0},
        {u"a\\1\\2\\3", false, "a\\1\\2\\3", 0, 0},
        {u"a\\x\\", true, "a", 0, 0},
        {u"a\\99999999999\\99999999999", true, "a", 0xFFFFFFFF, 0x7FFFFFFF},
    };
    for (const Row& row : rows) {
        ZepString uid;
        DateTime start{};
        EXPECT_EQ(TwSplitOccurrenceId(row.id, uid, &start), row.split) << uid.ToUtf8();
        EXPECT_EQ(uid.ToUtf8(), row.uid);
        EXPECT_EQ(start.date.Packed(), row.date) << row.uid;
        EXPECT_EQ(start.time.Packed(), row.time) << row.uid;
    }
    EXPECT_EQ(TwPlainUid(u"a\\1\\2").ToUtf8(), "a");
    EXPECT_EQ(TwPlainUid(u"a").ToUtf8(), "a");
}

TEST(OccurrenceIdTest, UidsOfAnyLength) {
    for (size_t length : {size_t(1), size_t(100), size_t(106), size_t(107), size_t(500)}) {
        const std::string uid(length, 'u');
        ZepString id;
        TwMakeOccurrenceId(id, ZepString::FromUtf8(uid), At(1998, 12, 5, 9, 30));
        EXPECT_EQ(id.ToUtf8(), uid + "\\19981205\\9300000") << length;
    }
}

// The id of the occurrence at `start` made in two steps (Prepare, then Fill), as a series'
// maker makes it in memory of its own.
std::u16string InTwoSteps(TwOccurrenceIds& ids, const DateTime& start) {
    std::u16string units(ids.Prepare(start), u'?');
    ids.Fill(units.data());
    return units;
}

// A series' ids made one after another (the time's digits kept, a date of eight digits in
// pairs) are the ids made alone: random moments, years of one to five digits, midnight and
// the end of the day, times repeating and changing.
TEST(OccurrenceIdTest, OneSeriesIdsAsIdsMadeAlone) {
    std::mt19937 random(22);
    for (const char16_t* uid : {u"s", u"4711-a-longer-uid", u""}) {
        TwOccurrenceIds ids(uid);
        for (int i = 0; i < 2000; ++i) {
            static constexpr int kYears[] = {1, 9, 10, 999, 1000, 1998, 9999, 10000, 65535};
            const int year = i % 3 == 0 ? kYears[random() % std::size(kYears)]
                                        : 1900 + static_cast<int>(random() % 200);
            const CalDate date(year, 1 + static_cast<int>(random() % 12),
                               1 + static_cast<int>(random() % 28));
            const ClockTime times[] = {ClockTime(0), ClockTime::EndOfDay(), ClockTime(9, 30),
                                       ClockTime(static_cast<int32_t>(random() % 24),
                                                 static_cast<int32_t>(random() % 60))};
            const DateTime start{date, times[random() % 3 == 0 ? random() % 4 : 2]};
            ZepString alone;
            TwMakeOccurrenceId(alone, uid, start);
            ASSERT_EQ(InTwoSteps(ids, start), alone.View()) << i;
        }
    }
}

// Ids one after another, as a series makes them (Prepare, then Fill into memory of the maker's
// own), are the ids made alone: Uids kept beside the digits and longer ones, the empty Uid,
// days in a row across months, years and the ends of the eight-digit years, times that change
// now and then.
TEST(OccurrenceIdTest, DaysInARowAsIdsMadeAlone) {
    std::mt19937 random(7);
    std::vector<ZepString> uids = {ZepString(u"s"), ZepString(u"4711-a-longer-uid")};
    for (size_t length : {0, 1, 43, 44, 45, 120})
        uids.push_back(ZepString::FromUtf8(std::string(length, 'u')));
    for (const ZepString& uid : uids) {
        TwOccurrenceIds ids(uid);
        for (const CalDate first :
             {CalDate(1998, 12, 20), CalDate(999, 12, 25), CalDate(9999, 12, 25)}) {
            ClockTime time(9, 30);
            CalDate date = first;
            for (int i = 0; i < 400; ++i, date += 1 + static_cast<int>(random() % 3)) {
                if (random() % 10 == 0)
                    time = ClockTime(static_cast<int32_t>(random() % 24),
                                     static_cast<int32_t>(random() % 60));
                const DateTime start{date, time};
                ZepString alone;
                TwMakeOccurrenceId(alone, uid, start);
                ASSERT_EQ(InTwoSteps(ids, start), alone.View()) << uid.Length() << " " << i;
            }
        }
    }
}

// A day's starts at several times, the next day's in the same month reached at either time
// (the day's digits alone changing) or the time changing on the same day, and a monthly
// series' starts last first, as an answer makes them, and onwards (the month's digits alone
// changing within a year, the year's too, the time's, the date's digits growing to nine), are
// the ids made alone.
TEST(OccurrenceIdTest, TimesWithinADayAsIdsMadeAlone) {
    const ClockTime nine(9, 30);
    const ClockTime two(14, 0);
    const std::vector<std::vector<DateTime>> runs = {
        {{CalDate(1998, 6, 1), nine},
         {CalDate(1998, 6, 2), nine},
         {CalDate(1998, 6, 2), two},
         {CalDate(1998, 6, 3), two},
         {CalDate(1998, 6, 3), nine},
         {CalDate(1998, 6, 14), nine}},
        {{CalDate(1998, 6, 29), two},
         {CalDate(1998, 6, 30), two},
         {CalDate(1998, 7, 1), two},
         {CalDate(1998, 7, 1), nine},
         {CalDate(1998, 7, 2), nine},
         {CalDate(1998, 7, 2), two}},
        {{CalDate(999, 12, 31), nine},
         {CalDate(1000, 1, 1), nine},
         {CalDate(1000, 1, 2), nine},
         {CalDate(1000, 1, 2), two},
         {CalDate(1000, 1, 12), two}},
        {{CalDate(1999, 2, 15), nine},
         {CalDate(1999, 1, 15), nine},
         {CalDate(1998, 12, 15), nine},
         {CalDate(1998, 11, 15), nine},
         {CalDate(1998, 10, 31), two},
         {CalDate(1998, 9, 30), two}},
        {{CalDate(1998, 12, 1), nine},
         {CalDate(1999, 1, 1), nine},
         {CalDate(1999, 2, 28), nine},
         {CalDate(1999, 2, 1), nine}},
        {{CalDate(1000, 2, 1), nine},
         {CalDate(1000, 1, 1), nine},
         {CalDate(999, 12, 1), nine},
         {CalDate(1000, 1, 1), nine}},
        {{CalDate(9999, 11, 1), nine},
         {CalDate(9999, 12, 1), nine},
         {CalDate(10000, 1, 1), nine},
         {CalDate(10000, 2, 1), nine},
         {CalDate(9999, 12, 1), nine}},
        {{CalDate(1998, 12, 1), nine},
         {CalDate(1999, 1, 1), two},
         {CalDate(1999, 3, 1), two},
         {CalDate(1998, 3, 1), two}},
    };
    for (const ZepString& uid : {ZepString(u"s"), ZepString::FromUtf8(std::string(45, 'u'))}) {
        for (size_t r = 0; r < runs.size(); ++r) {
            TwOccurrenceIds ids(uid);
            for (size_t i = 0; i < runs[r].size(); ++i) {
                ZepString alone;
                TwMakeOccurrenceId(alone, uid, runs[r][i]);
                ASSERT_EQ(InTwoSteps(ids, runs[r][i]), alone.View()) << r << " " << i;
            }
        }
    }
}

// The shifter of a run of starts answers as ShiftStartAndEnd for each: starts of one time in
// runs, shifts and lengths that stay in the day or leave it, dates and times that are no
// whole seconds.
TEST(OccurrenceZonesTest, TimeShifterAsEachStartShifted) {
    std::mt19937 random(11);
    TwOccurrenceZones::TimeShifter shifter;
    DateTime local{CalDate(1998, 1, 1), ClockTime(8, 0)};
    int64_t shift = -3600;
    int64_t duration = 3600;
    for (int i = 0; i < 20000; ++i) {
        switch (random() % 16) {
            case 0:
                local.time = ClockTime(
                    static_cast<int32_t>(random() % 25), static_cast<int32_t>(random() % 61),
                    static_cast<int32_t>(random() % 61), static_cast<int32_t>(random() % 3));
                break;
            case 1:
                shift = static_cast<int64_t>(random() % 5) * 3600 - 10 * 3600;
                break;
            case 2:
                duration = static_cast<int64_t>(random() % 4) * 3600 * 7;
                break;
            case 3:
                local.date = CalDate(static_cast<int>(random() % 3), 2, 30);  // no date
                break;
            default:
                local.date = CalDate(1900 + static_cast<int>(random() % 200),
                                     1 + static_cast<int>(random() % 12),
                                     1 + static_cast<int>(random() % 31));
        }
        DateTime start;
        DateTime end;
        DateTime expectedStart;
        DateTime expectedEnd;
        const bool expected =
            TwOccurrenceZones::ShiftStartAndEnd(local, shift, duration, expectedStart, expectedEnd);
        ASSERT_EQ(shifter.ShiftStartAndEnd(local, shift, duration, start, end), expected) << i;
        if (expected) {
            ASSERT_EQ(start, expectedStart) << i;
            ASSERT_EQ(end, expectedEnd) << i;
        }
    }
}

// The shifter tells the dates at the edges of months and of the calendar as ShiftStartAndEnd:
// months and days out of range, the ends of short and long months, 29 February in leap years
// and others, the years where whole seconds end.
TEST(OccurrenceZonesTest, TimeShifterAtTheEdgesOfMonthsAndYears) {
    TwOccurrenceZones::TimeShifter shifter;
    size_t shifted = 0;
    for (int year : {0, 1, 2, 1900, 1999, 2000, 2001, 2004, 2100, CalDate::kMaxYear - 2,
                     CalDate::kMaxYear - 1, CalDate::kMaxYear, 99999}) {
        for (int month : {0, 1, 2, 4, 11, 12, 13, 99}) {
            for (int day : {0, 1, 28, 29, 30, 31, 32, 99}) {
                const DateTime local{CalDate(year, month, day), ClockTime(9, 30)};
                DateTime start;
                DateTime end;
                DateTime expectedStart;
                DateTime expectedEnd;
                const bool expected = TwOccurrenceZones::ShiftStartAndEnd(
                    local, 3600, 1800, expectedStart, expectedEnd);
                ASSERT_EQ(shifter.ShiftStartAndEnd(local, 3600, 1800, start, end), expected)
                    << Text(local);
                if (expected) {
                    ASSERT_EQ(start, expectedStart) << Text(local);
                    ASSERT_EQ(end, expectedEnd) << Text(local);
                    ++shifted;
                }
            }
        }
    }
    EXPECT_GT(shifted, 100u);
}

TEST(OccurrenceZonesTest, WholeSecondsAsTheFieldsTell) {
    std::mt19937 random(12);
    for (int i = 0; i < 20000; ++i) {
        // Packed times around the valid ones, negative and 24:00 and beyond included.
        const auto packed = static_cast<int32_t>(random() % 26000000) - 1000000;
        const ClockTime time(random() % 4 == 0 ? packed : packed / 100 * 100);
        const CalDate date(static_cast<int>(random() % 4 == 0 ? random() % CalDate::kMaxYear + 1
                                                              : 1900 + random() % 200),
                           static_cast<int>(random() % 14), static_cast<int>(random() % 33));
        const DateTime t{date, time};
        const bool expected = time.IsValid() && !time.IsEndOfDay() && time.Hundredths() == 0 &&
                              date.Year() >= 2 && date.Year() < CalDate::kMaxYear - 1 &&
                              date.IsValid();
        ASSERT_EQ(TwOccurrenceZones::IsWholeSeconds(t), expected) << i;
    }
}

TEST(OccurrenceIdTest, PlainUidWithoutAText) {
    struct Row {
        const char16_t* id;
        const char16_t* uid;
        bool has;
    } rows[] = {
        {u"4711\\19981205\\9300000", u"4711", true},
        {u"4711", u"4711", true},
        {u"4711\\1\\2", u"471", false},
        {u"47110\\1\\2", u"4711", false},
        {u"\\1\\2", u"", true},
        {u"4711", u"", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TwHasPlainUid(row.id, row.uid), row.has) << ZepString(row.id).ToUtf8();
        EXPECT_EQ(TwHasPlainUid(row.id, row.uid), TwPlainUid(row.id) == row.uid);
    }
}

class TimeRangeTest : public QueriesTest {
  public:
    // StartDate before `end`, EndDate after `start`.
    static TwPropertySetQuery Period(const DateTime& start, const DateTime& end,
                                     std::initializer_list<Condition> more = {}) {
        TwPropertySetQuery q = Query(more);
        for (const Condition& c : {Condition{u"StartDate", kBefore, Moment(end)},
                                   Condition{u"EndDate", kAfter, Moment(start)}}) {
            auto* entry = static_cast<TwPropertyQuery*>(q.Query.InsertNew(q.Query.GetLength()));
            entry->PropertyName = c.name;
            entry->Operator = c.op;
            entry->Value = c.value;
        }
        return q;
    }
    static TwPropertySetQuery DecemberFiveToEight() {
        return Period(At(1998, 12, 5), DateTime{CalDate(1998, 12, 8), ClockTime::EndOfDay()});
    }
    // A daily series 1 to 10 December, 10:00 to 11:00.
    TwEvent* DailySeries(const ZepString& uid = u"s") {
        return Store(uid, u"daily", At(1998, 12, 1, 10), At(1998, 12, 1, 11),
                     {{u"Recurrencies", Rules({Until(Daily(), CalDate(1998, 12, 10))})}});
    }
    QueryLog& OpenRange(const TwPropertySetQuery& q) {
        return Open(u"Recurring.Client.Rights", q, {u"Title", u"StartDate", u"EndDate"});
    }
};

TEST_F(TimeRangeTest, FirstAnswers) {
    struct Row {
        const char* name;
        std::function<void(TimeRangeTest&)> store;
        TwPropertySetQuery query;
        Lines expected;
    } rows[] = {
        {"a daily series, the last occurrence first",
         [](TimeRangeTest& t) { t.DailySeries(); },
         DecemberFiveToEight(),
         {"2 s\\19981208\\10000000", "2 s\\19981207\\10000000", "2 s\\19981206\\10000000",
          "2 s\\19981205\\10000000", "4"}},
        {"a Date value stands for the start of its day",
         [](TimeRangeTest& t) { t.DailySeries(); },
         Query({{u"StartDate", kBefore, Day(CalDate(1998, 12, 8))},
                {u"EndDate", kAfter, Moment(At(1998, 12, 5))}}),
         {"2 s\\19981207\\10000000", "2 s\\19981206\\10000000", "2 s\\19981205\\10000000", "4"}},
        {"an overnight occurrence that begins the day before the period",
         [](TimeRangeTest& t) {
             t.Store(u"n", u"night", At(1998, 12, 1, 23), At(1998, 12, 2, 1),
                     {{u"Recurrencies", Rules({Daily()})}});
         },
         Period(At(1998, 12, 5), At(1998, 12, 5, 12)),
         {"2 n\\19981204\\23000000", "4"}},
        {"plain events inside and outside",
         [](TimeRangeTest& t) {
             t.Store(u"in", u"x", At(1998, 12, 5, 9), At(1998, 12, 5, 10));
             t.Store(u"before", u"x", At(1998, 12, 4, 9), At(1998, 12, 5, 0));
             t.Store(u"after", u"x", At(1998, 12, 9, 0), At(1998, 12, 9, 1));
         },
         DecemberFiveToEight(),
         {"2 in", "4"}},
        {"the Uid of a series reports nothing",
         [](TimeRangeTest& t) { t.DailySeries(); },
         Period(At(1998, 12, 5), At(1998, 12, 8), {{u"Uid", kTwOpEqual, layertest::Text(u"s")}}),
         {"4"}},
        {"the Uid of a plain event reports it",
         [](TimeRangeTest& t) {
             t.DailySeries();
             t.Store(u"p", u"x", At(1998, 12, 5, 9), At(1998, 12, 5, 10));
         },
         Period(At(1998, 12, 5), At(1998, 12, 8), {{u"Uid", kTwOpEqual, layertest::Text(u"p")}}),
         {"2 p", "4"}},
        {"an occurrence id reports that occurrence",
         [](TimeRangeTest& t) { t.DailySeries(); },
         Query({{u"Uid", kTwOpEqual, layertest::Text(u"s\\19981206\\10000000")}}),
         {"2 s\\19981206\\10000000", "4"}},
        {"other conditions hold for the series",
         [](TimeRangeTest& t) {
             t.DailySeries(u"s");
             t.Store(u"t", u"weekly", At(1998, 12, 7, 8), At(1998, 12, 7, 9),
                     {{u"Recurrencies", Rules({Weekly({1})})}});
         },
         Period(At(1998, 12, 5), At(1998, 12, 15),
                {{u"Title", kTwOpContains, layertest::Text(u"week")}}),
         {"2 t\\19981214\\8000000", "2 t\\19981207\\8000000", "4"}},
        {"an event in another zone has ids in the viewer's",
         [](TimeRangeTest& t) {
             t.Store(u"e", u"x", At(1998, 12, 5, 8), At(1998, 12, 5, 9),
                     {{u"Recurrencies", Rules({Until(Daily(), CalDate(1998, 12, 6))})}}, u"east");
         },
         DecemberFiveToEight(),
         {"2 e\\19981206\\6000000", "2 e\\19981205\\6000000", "4"}},
        {"removed events and series report nothing",
         [](TimeRangeTest& t) {
             t.DailySeries();
             t.Store(u"p", u"x", At(1998, 12, 5, 9), At(1998, 12, 5, 10));
             t.Store(u"kept", u"x", At(1998, 12, 6, 9), At(1998, 12, 6, 10));
             for (const char16_t* uid : {u"s", u"p"})
                 ASSERT_TRUE(t.events->Remove(uid, t.Stored(uid)));
         },
         DecemberFiveToEight(),
         {"2 kept", "4"}},
        {"an end exactly at a Date-typed start is no overlap",
         [](TimeRangeTest& t) {
             t.Store(u"edge", u"x", At(1998, 12, 4, 22), At(1998, 12, 5));
             t.Store(u"eastEdge", u"x", At(1998, 12, 5, 1), At(1998, 12, 5, 2), {}, u"east");
             t.Store(u"over", u"x", At(1998, 12, 4, 23), At(1998, 12, 5, 0, 1));
         },
         Query({{u"StartDate", kBefore, Day(CalDate(1998, 12, 6))},
                {u"EndDate", kAfter, Day(CalDate(1998, 12, 4))}}),
         {"2 over", "4"}},
        {"nor is it for an occurrence",
         [](TimeRangeTest& t) {
             t.Store(u"n", u"night", At(1998, 12, 1, 23), At(1998, 12, 2),
                     {{u"Recurrencies", Rules({Daily()})}});
         },
         Query({{u"StartDate", kBefore, Day(CalDate(1998, 12, 6))},
                {u"EndDate", kAfter, Day(CalDate(1998, 12, 4))}}),
         {"2 n\\19981205\\23000000", "4"}},
        {"nothing of length zero at the start",
         [](TimeRangeTest& t) {
             t.Store(u"zp", u"x", At(1998, 12, 5), At(1998, 12, 5));
             t.Store(u"z", u"tick", At(1998, 12, 1), At(1998, 12, 1),
                     {{u"Recurrencies", Rules({Daily()})}});
         },
         Period(At(1998, 12, 5), At(1998, 12, 6, 12)),
         {"2 z\\19981206\\0", "4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.store(*this);
        EXPECT_EQ(OpenRange(row.query).Take(), row.expected);
    }
}

TEST_F(TimeRangeTest, OccurrencesCarryTheirOwnDates) {
    DailySeries();
    QueryLog& log = OpenRange(DecemberFiveToEight());
    const TwSequence* values = log.ValuesOf("s\\19981206\\10000000");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(DateOf(*values, u"StartDate"), Text(At(1998, 12, 6, 10)));
    EXPECT_EQ(DateOf(*values, u"EndDate"), Text(At(1998, 12, 6, 11)));
    EXPECT_EQ(TextOf(*values, u"Title"), "daily");
}

// A one-shot answer holds what a live query's first answer holds (but its end entry), in its
// order, for any number of events of every kind (series in either zone, plain events in and
// outside the period), each walk asking for the memory of the events ahead up to its end.
TEST_F(TimeRangeTest, AOneShotAnswerIsTheLiveQuerysFirst) {
    const auto lines = [](const std::vector<const TwPropertySetUpdate*>& updates) {
        std::vector<std::string> out;
        for (const TwPropertySetUpdate* u : updates)
            out.push_back(std::to_string(u->Type) + " " + u->Uid.ToUtf8() + " " +
                          TextOf(u->Values, u"Title") + " " + DateOf(u->Values, u"StartDate") +
                          " " + DateOf(u->Values, u"EndDate"));
        return out;
    };
    const std::function<void(TimeRangeTest&, int)> kinds[] = {
        [](TimeRangeTest& t, int n) {
            t.DailySeries(ZepString::FromUtf8("d" + std::to_string(n)));
        },
        [](TimeRangeTest& t, int n) {
            t.Store(ZepString::FromUtf8("w" + std::to_string(n)), u"weekly", At(1998, 11, 2, 23),
                    At(1998, 11, 3, 1), {{u"Recurrencies", Rules({Weekly({1, 4})})}}, u"east");
        },
        [](TimeRangeTest& t, int n) {
            t.Store(ZepString::FromUtf8("p" + std::to_string(n)), u"in", At(1998, 12, 6, 9),
                    At(1998, 12, 6, 10), {}, n % 2 ? u"east" : u"cet");
        },
        [](TimeRangeTest& t, int n) {
            t.Store(ZepString::FromUtf8("o" + std::to_string(n)), u"out", At(1998, 12, 9, 9),
                    At(1998, 12, 9, 10));
        },
    };
    for (int count : {0, 1, 2, 3, 4, 9}) {
        SCOPED_TRACE(count);
        TearDown();
        SetUp();
        for (int n = 0; n < count; ++n)
            kinds[n % 4](*this, n);
        QueryLog& log = OpenRange(DecemberFiveToEight());
        // The live query's answer ends with its end entry, which a one-shot answer has not.
        ASSERT_FALSE(log.all.empty());
        EXPECT_EQ(log.all.back().Type, kTwUpdateEndOfAnswer);
        std::vector<const TwPropertySetUpdate*> live;
        for (size_t i = 0; i + 1 < log.all.size(); ++i)
            live.push_back(&log.all[i]);
        const TwSequence answer = Ask(u"Recurring.Client.Rights", DecemberFiveToEight(),
                                      {u"Title", u"StartDate", u"EndDate"});
        std::vector<const TwPropertySetUpdate*> oneShot;
        for (size_t i = 0; i < answer.GetLength(); ++i)
            oneShot.push_back(&answer.At<TwPropertySetUpdate>(i));
        EXPECT_EQ(lines(oneShot), lines(live));
    }
}

// A Uid too long for an occurrence's id to keep its values beside it in one part: the
// occurrences are whole all the same.
TEST_F(TimeRangeTest, OccurrencesOfAVeryLongUid) {
    const std::string uid(40000, 'u');
    DailySeries(ZepString::FromUtf8(uid));
    QueryLog& log = OpenRange(DecemberFiveToEight());
    for (int day = 5; day <= 8; ++day) {
        const TwSequence* values =
            log.ValuesOf(uid + "\\199812" + "0" + std::to_string(day) + "\\10000000");
        ASSERT_NE(values, nullptr) << day;
        EXPECT_EQ(DateOf(*values, u"StartDate"), Text(At(1998, 12, day, 10)));
        EXPECT_EQ(DateOf(*values, u"EndDate"), Text(At(1998, 12, day, 11)));
        EXPECT_EQ(TextOf(*values, u"Title"), "daily");
    }
}

// An occurrence's id, values and dates share one allocation: each part kept beyond its update
// (a copy of the id, of a date, of the values, values moved out and grown past their room)
// holds what it held, and the sanitizers see every allocation freed once, whichever goes last.
TEST_F(TimeRangeTest, AnOccurrencesPartsOutliveItsUpdateApart) {
    DailySeries();
    for (int order = 0; order < 2; ++order) {
        std::optional<TwSequence> answer(Ask(u"Recurring.Client.Rights", DecemberFiveToEight(),
                                             {u"Title", u"StartDate", u"EndDate"}));
        ASSERT_EQ(answer->GetLength(), 4u);
        auto update = [&](size_t i) -> TwPropertySetUpdate& {
            return answer->At<TwPropertySetUpdate>(i);
        };
        ASSERT_EQ(update(0).Uid, u"s\\19981208\\10000000");
        const ZepString id = update(0).Uid;
        const TwAny start = *Find(update(1).Values, u"StartDate");
        const TwSequence copied = update(2).Values;
        TwSequence moved(TwPropertyValue::StaticClass());
        moved.Take(update(3).Values);
        TwAddPropertyValue(moved, u"Extra", Text(u"x"));
        TwAddPropertyValue(moved, u"More", Text(u"y"));
        TwRemovePropertyValue(moved, u"StartDate");
        if (order == 1) {
            update(0).Values.Clear();
            update(1).Uid = ZepString();
        }
        answer.reset();

        EXPECT_EQ(id, u"s\\19981208\\10000000");
        EXPECT_EQ(Text(*start.As<DateTime>(TwDateTimeType::Instance())), Text(At(1998, 12, 7, 10)));
        EXPECT_EQ(DateOf(copied, u"EndDate"), Text(At(1998, 12, 6, 11)));
        EXPECT_EQ(TextOf(copied, u"Title"), "daily");
        EXPECT_EQ(DateOf(moved, u"StartDate"), "<none>");
        EXPECT_EQ(DateOf(moved, u"EndDate"), Text(At(1998, 12, 5, 11)));
        EXPECT_EQ(TextOf(moved, u"Title"), "daily");
        EXPECT_EQ(TextOf(moved, u"More"), "y");
    }
}

// The occurrences of an answer share the memory of many: parts kept apart (ids, dates, values,
// from an answer and from the updates of a series inserted later) stay whole after their
// answer, their neighbours and the query are gone, and go on another thread than the one that
// made them.
TEST_F(TimeRangeTest, OccurrencesKeptApartGoOnAnyThread) {
    Store(u"y", u"yearly", At(1998, 1, 1, 10), At(1998, 1, 1, 11),
          {{u"Recurrencies", Rules({Daily()})}});
    const TwPropertySetQuery year = Period(At(1998, 1, 1), At(1999, 1, 1));
    std::optional<TwSequence> answer(
        Ask(u"Recurring.Client.Rights", year, {u"Title", u"StartDate", u"EndDate"}));
    ASSERT_EQ(answer->GetLength(), 365u) << "every day, the last first";
    struct Kept {
        CalDate day;
        ZepString id;
        TwAny start;
        std::optional<TwSequence> values;
    };
    std::vector<Kept> kept;
    for (size_t i = 0; i < 365; i += 7) {
        const auto& u = answer->At<TwPropertySetUpdate>(i);
        Kept k{CalDate(1998, 12, 31) - static_cast<int32_t>(i), u.Uid, {}, {}};
        if (i % 2 == 0)
            k.start = *Find(u.Values, u"StartDate");
        else
            k.values.emplace(u.Values);
        kept.push_back(std::move(k));
    }
    // A series inserted while the query is open: its updates are made in memory of their own.
    QueryLog& log = OpenRange(year);
    log.Take();
    InsertVia(Layer(u"Client.Rights"),
              Values({{u"Uid", layertest::Text(u"z")},
                      {u"Title", layertest::Text(u"later")},
                      {u"StartDate", Moment(At(1998, 6, 1, 8))},
                      {u"EndDate", Moment(At(1998, 6, 1, 9))},
                      {u"Recurrencies", Rules({Until(Daily(), CalDate(1998, 6, 30))})}}));
    ASSERT_EQ(log.all.size(), 30u);
    std::vector<TwPropertySetUpdate> inserted = log.all;
    log.Take();
    answer.reset();
    queries.clear();

    auto check = [](const Kept& k) {
        ZepString id;
        TwMakeOccurrenceId(id, u"y", DateTime{k.day, ClockTime(10, 0)});
        EXPECT_EQ(k.id, id);
        if (k.values) {
            EXPECT_EQ(DateOf(*k.values, u"EndDate"), Text(DateTime{k.day, ClockTime(11, 0)}));
            EXPECT_EQ(TextOf(*k.values, u"Title"), "yearly");
        } else {
            EXPECT_EQ(Text(*k.start.As<DateTime>(TwDateTimeType::Instance())),
                      Text(DateTime{k.day, ClockTime(10, 0)}));
        }
    };
    std::thread other([&] {
        for (size_t i = 0; i < kept.size(); i += 2) {
            check(kept[i]);
            kept[i] = Kept{};
        }
        for (size_t i = 0; i < inserted.size(); i += 2)
            inserted[i] = TwPropertySetUpdate();
    });
    for (size_t i = 1; i < kept.size(); i += 2)
        check(kept[i]);
    other.join();
    for (size_t i = 1; i < inserted.size(); i += 2) {
        const TwPropertySetUpdate& u = inserted[i];
        EXPECT_TRUE(u.Uid.StartsWith(u"z\\199806")) << u.Uid.ToUtf8();
        EXPECT_EQ(TextOf(u.Values, u"Title"), "later");
    }
    kept.clear();
    inserted.clear();
}

// A series' occurrences in one answer share its reported values (their dates are their own): a
// change of one occurrence's values, a copy or the loss of the answer or its neighbours leaves
// every other as it was.
TEST_F(TimeRangeTest, OccurrencesShareTheirSeriesValuesUntilOneChanges) {
    Store(u"y", u"yearly", At(1998, 1, 1, 10), At(1998, 1, 1, 11),
          {{u"Recurrencies", Rules({Daily()})}});
    const TwPropertySetQuery year = Period(At(1998, 1, 1), At(1999, 1, 1));
    TwSequence answer = Ask(u"Recurring.Client.Rights", year, {u"Title", u"StartDate", u"EndDate"});
    ASSERT_EQ(answer.GetLength(), 365u);
    auto values = [&](size_t i) -> TwSequence& { return answer.At<TwPropertySetUpdate>(i).Values; };
    const void* const title = std::as_const(values(0)).Get(0);  // a read shares on
    for (size_t i = 0; i < 365; ++i) {
        const TwSequence& v = values(i);
        ASSERT_EQ(v.GetSharedLength(), 1u) << i;
        EXPECT_EQ(v.Get(0), title);
    }
    *TwFindPropertyValue(values(10), u"Title") = Text(u"changed");
    TwRemovePropertyValue(values(11), u"Title");
    values(12).Clear();
    const TwSequence copied = values(13);
    std::optional<TwSequence> taken(std::in_place, TwPropertyValue::StaticClass());
    taken->Take(values(14));
    for (size_t i = 15; i < 300; ++i)
        answer.Remove(15);
    EXPECT_EQ(TextOf(values(10), u"Title"), "changed");
    EXPECT_EQ(TextOf(values(11), u"Title"), "<none>");
    EXPECT_TRUE(values(12).IsEmpty());
    for (size_t i : {0u, 9u, 13u, 15u, 79u}) {
        EXPECT_EQ(TextOf(values(i), u"Title"), "yearly") << i;
        EXPECT_EQ(DateOf(values(i), u"StartDate"),
                  Text(DateTime{CalDate(1998, 12, 31) - static_cast<int32_t>(i < 15 ? i : i + 285),
                                ClockTime(10, 0)}));
    }
    answer.Clear();
    EXPECT_EQ(TextOf(copied, u"Title"), "yearly");
    EXPECT_EQ(TextOf(*taken, u"Title"), "yearly");
    EXPECT_EQ(DateOf(*taken, u"EndDate"), Text(At(1998, 12, 17, 11)));
    taken->At<TwPropertyValue>(0).PropertyIndex = 7;
    taken.reset();
}

// Runs of occurrences of several series and plain events among them: removing one series
// reports its occurrences the last first and leaves the other members whole, in their order.
TEST_F(TimeRangeTest, RemovingOneSeriesLeavesTheOtherMembers) {
    DailySeries(u"a");
    Store(u"p", u"plain", At(1998, 12, 6, 9), At(1998, 12, 6, 10));
    DailySeries(u"b");
    QueryLog& log = OpenRange(Period(At(1998, 12, 5), At(1998, 12, 7)));
    EXPECT_EQ(log.Take().size(), 6u);
    TwContainer& client = Layer(u"Client.Rights");
    client.Remove(u"a", Stored(u"a"));
    EXPECT_EQ(log.Take(), (Lines{"1 a\\19981205\\10000000", "1 a\\19981206\\10000000"}));
    UpdateVia(client, Stored(u"b"), Values({{u"Title", layertest::Text(u"new")}}));
    EXPECT_EQ(log.Take(),
              (Lines{"3 b\\19981206\\10000000 Title", "3 b\\19981205\\10000000 Title"}));
    UpdateVia(client, Stored(u"p"), Values({{u"Title", layertest::Text(u"new")}}));
    EXPECT_EQ(log.Take(), (Lines{"3 p Title"}));
    client.Remove(u"b", Stored(u"b"));
    EXPECT_EQ(log.Take(), (Lines{"1 b\\19981205\\10000000", "1 b\\19981206\\10000000"}));
    client.Remove(u"p", Stored(u"p"));
    EXPECT_EQ(log.Take(), (Lines{"1 p"}));
}

// A year's run of starts moved up when a short series before it leaves (by fewer places than it
// holds, so the starts come over the ones they replace): its changes and its removal name each
// of its occurrences as it was reported.
TEST_F(TimeRangeTest, ALongRunKeepsItsStartsWhenTheSeriesBeforeItLeaves) {
    DailySeries(u"a");
    Store(u"b", u"yearly", At(1998, 1, 1, 10), At(1998, 1, 1, 11),
          {{u"Recurrencies", Rules({Daily()})}});
    QueryLog& log = OpenRange(Period(At(1998, 1, 1), At(1999, 1, 1)));
    ASSERT_EQ(log.Take().size(), 10u + 365u + 1u);
    Lines modified;  // as b's occurrences were reported: the last day first
    Lines removed;   // the last reported first
    for (CalDate day(1998, 12, 31); day >= CalDate(1998, 1, 1); --day) {
        const std::string id = "b\\" + std::to_string(day.Packed()) + "\\10000000";
        modified.push_back("3 " + id + " Title");
        removed.push_back("1 " + id);
    }
    std::reverse(removed.begin(), removed.end());
    TwContainer& client = Layer(u"Client.Rights");
    client.Remove(u"a", Stored(u"a"));
    EXPECT_EQ(log.Take().size(), 10u);
    UpdateVia(client, Stored(u"b"), Values({{u"Title", layertest::Text(u"new")}}));
    EXPECT_EQ(log.Take(), modified);
    client.Remove(u"b", Stored(u"b"));
    EXPECT_EQ(log.Take(), removed);
}

TEST_F(TimeRangeTest, AnyModeReportsTheOccurrencesOfAMatchingSeries) {
    DailySeries();
    TwPropertySetQuery q = Period(At(1998, 12, 5), At(1998, 12, 6),
                                  {{u"Title", kTwOpContains, layertest::Text(u"dai")}});
    q.Type = 0;
    EXPECT_EQ(OpenRange(q).Take(), (Lines{"2 s\\19981205\\10000000", "4"}));
}

TEST_F(TimeRangeTest, OnlyTheDatesAskedForReportOnlyTheDates) {
    DailySeries();
    QueryLog& log = Open(u"Recurring.Client.Rights", Period(At(1998, 12, 5), At(1998, 12, 6)),
                         {u"StartDate", u"EndDate"});
    const TwSequence* values = log.ValuesOf("s\\19981205\\10000000");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(Shown(*values), (std::vector<std::string>{"EndDate", "StartDate"}));
}

// Another user is given the occurrences of a series as the user may see the series: with every
// value, with its times only, or, without its times, none at all; also when every property is
// asked for.
TEST_F(TimeRangeTest, OccurrencesShowWhatTheViewerMaySeeOfTheSeries) {
    TwAccessRights defaults;
    defaults.ViewPublic = 1;        // everything
    defaults.ViewPrivate = 2;       // the times only
    defaults.ViewConfidential = 3;  // nothing
    TwSequence rights =
        Values({{u"DefaultRights", TwAny(&defaults, TwAccessRights::StaticClass())}});
    TwStorageContainer& resources = db->GetResources();
    resources.PrepareValues(rights);
    ASSERT_TRUE(resources.Update(u"ann", resources.FindByUid(u"ann"), rights));
    AddUser(u"bob");
    TwChainList bob(*db.Get(), u"bob", TwRecurringLayers());
    bob.SetTimeZone(cet);

    struct Row {
        uint16_t level;
        std::initializer_list<const char16_t*> names;
        size_t occurrences;
        const char* title;
    } rows[] = {
        {kTwAccessPublic, {u"Title", u"StartDate", u"EndDate"}, 3, "daily"},
        {kTwAccessPrivate, {u"Title", u"StartDate", u"EndDate"}, 3, "<none>"},
        {kTwAccessConfidential, {u"Title", u"StartDate", u"EndDate"}, 0, ""},
        {kTwAccessPublic, {}, 3, "daily"},
        {kTwAccessPrivate, {}, 3, "<none>"},
        {kTwAccessConfidential, {}, 0, ""},
        {kTwAccessPrivate, {u"Title"}, 3, "<none>"},
        {kTwAccessConfidential, {u"Title"}, 0, ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        const ZepString uid = ZepString::FromUtf8("s" + std::to_string(n++));
        SCOPED_TRACE(uid.ToUtf8());
        DailySeries(uid);
        TwSequence level = Values({{u"AccessLevel", UInt16(row.level)}});
        events->PrepareValues(level);
        ASSERT_TRUE(events->Update(uid, Stored(uid), level));

        ZepString chainName;
        TwRightsContainer& c = bob.Resolve(u"Recurring.Client.Rights.Events", u"ann", chainName);
        const TwPropertySetQuery q = Period(At(1998, 12, 5), At(1998, 12, 8));
        std::unique_ptr<TwServerQueryBase> query = TwCreateQuery(c, chainName, q, Names(row.names));
        ASSERT_NE(query, nullptr);
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        query->RunQuery(answer);
        size_t occurrences = 0;
        for (size_t i = 0; i < answer.GetLength(); ++i) {
            const auto& u = answer.At<TwPropertySetUpdate>(i);
            if (!TwHasPlainUid(u.Uid, uid))
                continue;
            ++occurrences;
            EXPECT_EQ(TextOf(u.Values, u"Title"), row.title) << u.Uid.ToUtf8();
            EXPECT_EQ(DateOf(u.Values, u"StartDate").substr(9), "10000000") << u.Uid.ToUtf8();
            EXPECT_EQ(DateOf(u.Values, u"EndDate").substr(9), "11000000") << u.Uid.ToUtf8();
        }
        EXPECT_EQ(occurrences, row.occurrences);
    }
}

TEST_F(TimeRangeTest, ChangesOfTheEvents) {
    DailySeries();
    Store(u"p", u"plain", At(1998, 12, 6, 9), At(1998, 12, 6, 10));
    QueryLog& log = OpenRange(Period(At(1998, 12, 5), At(1998, 12, 7)));
    ASSERT_EQ(log.Take(), (Lines{"2 p", "2 s\\19981206\\10000000", "2 s\\19981205\\10000000", "4"}))
        << "in the order of the stored container's cursor";
    TwContainer& client = Layer(u"Client.Rights");
    struct Step {
        const char* name;
        std::function<void()> change;
        Lines expected;
    } steps[] = {
        {"the title of the series: one modification per occurrence",
         [&] {
             UpdateVia(client, Stored(u"s"), Values({{u"Title", layertest::Text(u"new")}}));
         },
         {"3 s\\19981206\\10000000 Title", "3 s\\19981205\\10000000 Title"}},
        {"the start of the series: removed and inserted again",
         [&] {
             UpdateVia(client, Stored(u"s"),
                       Values({{u"StartDate", Moment(At(1998, 12, 1, 12))},
                               {u"EndDate", Moment(At(1998, 12, 1, 13))}}));
         },
         {"1 s\\19981205\\10000000", "1 s\\19981206\\10000000", "2 s\\19981206\\12000000",
          "2 s\\19981205\\12000000"}},
        {"a plain event moves within the period",
         [&] {
             UpdateVia(client, Stored(u"p"),
                       Values({{u"StartDate", Moment(At(1998, 12, 5, 9))},
                               {u"EndDate", Moment(At(1998, 12, 5, 10))}}));
         },
         {"3 p EndDate StartDate"}},
        {"a plain event moves out",
         [&] {
             UpdateVia(client, Stored(u"p"),
                       Values({{u"StartDate", Moment(At(1998, 12, 9, 9))},
                               {u"EndDate", Moment(At(1998, 12, 9, 10))}}));
         },
         {"1 p"}},
        {"and back in",
         [&] {
             UpdateVia(client, Stored(u"p"),
                       Values({{u"StartDate", Moment(At(1998, 12, 6, 9))},
                               {u"EndDate", Moment(At(1998, 12, 6, 10))}}));
         },
         {"2 p"}},
        {"a new event in the period",
         [&] {
             InsertVia(client, Values({{u"Uid", layertest::Text(u"q")},
                                       {u"StartDate", Moment(At(1998, 12, 5, 1))},
                                       {u"EndDate", Moment(At(1998, 12, 5, 2))}}));
         },
         {"2 q"}},
        {"the series removed",
         [&] { client.Remove(u"s", Stored(u"s")); },
         {"1 s\\19981205\\12000000", "1 s\\19981206\\12000000"}},
    };
    for (Step& step : steps) {
        step.change();
        EXPECT_EQ(log.Take(), step.expected) << step.name;
    }
}

TEST_F(TimeRangeTest, AChangeOfAnEventsZoneIsAChangeOfItsDates) {
    Store(u"p", u"plain", At(1998, 12, 5, 0, 30), At(1998, 12, 5, 1, 30));
    Store(u"q", u"plain", At(1998, 12, 6, 10), At(1998, 12, 6, 11));
    DailySeries();
    QueryLog& log = OpenRange(Period(At(1998, 12, 5), At(1998, 12, 7)));
    log.Take();
    auto moveTo = [&](const char16_t* uid, const char16_t* zone) {
        TwSequence values = Values({{u"TimeZoneUid", layertest::Text(zone)}});
        events->PrepareValues(values);
        ASSERT_TRUE(events->Update(uid, Stored(uid), values));
    };
    moveTo(u"q", u"east");  // 10:00 in the east is 8:00 in the viewer's zone
    ASSERT_NE(log.ValuesOf("q"), nullptr);
    EXPECT_EQ(DateOf(*log.ValuesOf("q"), u"StartDate"), Text(At(1998, 12, 6, 8)));
    EXPECT_EQ(log.Take(), (Lines{"3 q EndDate StartDate"}));
    moveTo(u"p", u"east");  // out: 22:30 on the day before
    EXPECT_EQ(log.Take(), (Lines{"1 p"}));
    moveTo(u"p", u"cet");
    EXPECT_EQ(log.Take(), (Lines{"2 p"}));
    moveTo(u"s", u"east");
    EXPECT_EQ(log.Take(), (Lines{"1 s\\19981205\\10000000", "1 s\\19981206\\10000000",
                                 "2 s\\19981206\\8000000", "2 s\\19981205\\8000000"}));
}

TEST_F(TimeRangeTest, ANewZoneClearsAndAnswersAgain) {
    DailySeries();
    QueryLog& log = OpenRange(Period(At(1998, 12, 5), At(1998, 12, 6)));
    ASSERT_EQ(log.Take(), (Lines{"2 s\\19981205\\10000000", "4"}));
    SetViewZone(east);
    EXPECT_EQ(log.Take(), (Lines{"5", "2 s\\19981205\\12000000", "4"}))
        << "the period keeps its wall-clock times, the ids follow the viewer's zone";
    SetViewZone(east);
    EXPECT_EQ(log.Take(), Lines{}) << "the same zone again";
}

TEST_F(TimeRangeTest, AQueryMadeBeforeTheFirstZoneAnswersWhenItComes) {
    SetViewZone(nullptr);
    Store(u"p", u"plain", At(1998, 12, 6, 9), At(1998, 12, 6, 10));
    QueryLog& log = OpenRange(Period(At(1998, 12, 5), At(1998, 12, 7)));
    EXPECT_EQ(log.Take(), (Lines{"2 p", "4"}));
    SetViewZone(cet);
    EXPECT_EQ(log.Take(), (Lines{"5", "2 p", "4"}));
}

TEST_F(TimeRangeTest, ASinkReceivesTheResults) {
    struct Sink : TwOccurrenceSink {
        void OnMatch(TwObject*, const ZepString& id, const TwSequence&) override {
            log.push_back("match " + id.ToUtf8());
        }
        void OnRemove(TwObject*, const ZepString& id) override {
            log.push_back("remove " + id.ToUtf8());
        }
        void OnModify(TwObject*, const ZepString& id, const TwSequence&) override {
            log.push_back("modify " + id.ToUtf8());
        }
        Lines log;
    } sink;
    DailySeries();
    TwSequence names = Names({u"Title", u"StartDate", u"EndDate"});
    TwContainer& client = Layer(u"Client.Rights");
    client.Prepare(names);
    TwPropertySetQuery q = Period(At(1998, 12, 5), At(1998, 12, 6));
    client.Prepare(q.Query);
    TwTimeRangeQuery query(cet, db->GetTimeZones(), client, names, q);
    query.SetSink(&sink);
    TwSequence scratch(TwPropertySetUpdate::StaticClass());
    query.RunQuery(scratch);
    EXPECT_EQ(scratch.GetLength(), 0u);
    UpdateVia(client, Stored(u"s"), Values({{u"Title", layertest::Text(u"x")}}));
    client.Remove(u"s", Stored(u"s"));
    EXPECT_EQ(sink.log, (Lines{"match s\\19981205\\10000000", "modify s\\19981205\\10000000",
                               "remove s\\19981205\\10000000"}));
}

}  // namespace

namespace {

using namespace querytest;

// An answer longer than one sequence holds reaches the listener whole, in several batches,
// with one end entry after the last.
TEST_F(TimeRangeTest, LongAnswersComeInBatches) {
    for (const char16_t* uid : {u"a", u"b"})
        Store(uid, u"daily", At(1901, 1, 1, 10), At(1901, 1, 1, 11),
              {{u"Recurrencies", Rules({Until(Daily(), CalDate(1999, 12, 31))})}});
    QueryLog& log = OpenRange(Period(At(1900, 1, 1), At(2000, 1, 1)));
    const size_t days = static_cast<size_t>(CalDate(2000, 1, 1) - CalDate(1901, 1, 1));
    ASSERT_GT(2 * days, TwSequence::kMaxLength);
    EXPECT_GE(log.calls, 2);
    ASSERT_EQ(log.lines.size(), 2 * days + 1);
    EXPECT_EQ(log.lines.back(), "4");
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "4"), 1);
}

}  // namespace

namespace {

using namespace querytest;

// One series has more occurrences in the period than one sequence holds: a live query gets
// every one of them in batches, a sink gets every one, and a one-shot answer is marked cut
// (and so refused) rather than silently holding the first 65,535.
TEST_F(TimeRangeTest, ASeriesLongerThanASequenceIsNeverCut) {
    // Ten hours east is eight in the viewer's zone, which has no offset before 1900.
    Store(u"d", u"daily", At(1801, 1, 1, 10), At(1801, 1, 1, 11),
          {{u"Recurrencies", Rules({Until(Daily(), CalDate(1999, 12, 31))})}}, u"east");
    const size_t days = static_cast<size_t>(CalDate(2000, 1, 1) - CalDate(1801, 1, 1));
    ASSERT_GT(days, TwSequence::kMaxLength);
    const TwPropertySetQuery period = Period(At(1800, 1, 1), At(2000, 1, 1));

    QueryLog& log = OpenRange(period);
    ASSERT_EQ(log.lines.size(), days + 1);
    EXPECT_GE(log.calls, 2);
    EXPECT_EQ(log.lines.front(), "2 d\\19991231\\8000000");
    EXPECT_EQ(log.lines[log.lines.size() - 2], "2 d\\18010101\\10000000")
        << "no offset before 1900";
    EXPECT_EQ(log.lines.back(), "4");
    log.Take();

    struct Counter : TwOccurrenceSink {
        void OnMatch(TwObject*, const ZepString&, const TwSequence&) override { ++matches; }
        void OnRemove(TwObject*, const ZepString&) override {}
        void OnModify(TwObject*, const ZepString&, const TwSequence&) override {}
        size_t matches = 0;
    } counter;
    TwSequence names = Names({u"StartDate", u"EndDate"});
    TwContainer& client = Layer(u"Client.Rights");
    client.Prepare(names);
    TwPropertySetQuery q = period;
    client.Prepare(q.Query);
    {
        TwTimeRangeQuery sinkQuery(cet, db->GetTimeZones(), client, names, q);
        sinkQuery.SetSink(&counter);
        TwSequence scratch(TwPropertySetUpdate::StaticClass());
        sinkQuery.RunQuery(scratch);
        EXPECT_EQ(counter.matches, days);
    }
    TwTimeRangeQuery oneShot(cet, db->GetTimeZones(), client, names, q);
    TwSequence answer(TwPropertySetUpdate::StaticClass());
    oneShot.RunQuery(answer);
    EXPECT_TRUE(oneShot.AnswerCut());

    client.Remove(u"d", Stored(u"d"));
    const Lines removed = log.Take();
    ASSERT_EQ(removed.size(), days) << "every occurrence leaves the live query";
    EXPECT_EQ(removed.front(), "1 d\\18010101\\10000000");
    EXPECT_EQ(removed.back(), "1 d\\19991231\\8000000");
}

// A listener that throws as a batch goes out ends the answer there: the occurrence being made
// meanwhile and the answer's memory go with it (the sanitizers see everything freed).
TEST_F(TimeRangeTest, AListenerThatThrowsLeavesNothingBehind) {
    Store(u"d", u"daily", At(1801, 1, 1, 10), At(1801, 1, 1, 11),
          {{u"Recurrencies", Rules({Until(Daily(), CalDate(1999, 12, 31))})}});
    struct Throwing final : ZepObject, XQueryListener {
        ZEP_OBJECT_FACES
        ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
        void disposing(const ZepEventObject&) override {}
        void updateQuery(const TwSequence&) override { throw std::runtime_error("gone"); }
    };
    ZepString chainName;
    TwRightsContainer& c = chains->Resolve(u"Recurring.Client.Rights.Events", u"ann", chainName);
    std::unique_ptr<TwServerQueryBase> q =
        TwCreateQuery(c, chainName, Period(At(1800, 1, 1), At(2000, 1, 1)),
                      Names({u"Title", u"StartDate", u"EndDate"}));
    ASSERT_NE(q, nullptr);
    q->SetListener(ZepRef<Throwing>::Make());
    TwSequence scratch(TwPropertySetUpdate::StaticClass());
    EXPECT_THROW(q->RunQuery(scratch), std::runtime_error);
    EXPECT_EQ(scratch.GetLength() + 1, TwSequence::kMaxLength);
}

// Occurrences carry exactly the times their zones' own conversion gives each one: in zones of
// fixed periods (a change in the middle of a series, equal beginnings, beginnings with
// hundredths or at 24:00, a period never begun) and in zones whose periods begin by rules
// (summer time, a monthly beginning), over more than one year.
class ZoneConversionTest : public TimeRangeTest {
  public:
    struct Begin {
        DateTime start;
        int64_t offset;
        std::optional<TwRecurrency> rule = std::nullopt;
    };
    TwTimeZone* AddZone(const ZepString& uid, std::initializer_list<Begin> begins) {
        return AddZone(uid, std::vector<Begin>(begins));
    }
    TwTimeZone* AddZone(const ZepString& uid, const std::vector<Begin>& begins) {
        TwSequence periods(TwTimeZoneInfo::StaticClass());
        for (const Begin& b : begins) {
            TwTimeZoneInfo period;
            period.StartDate = b.start;
            period.Offset = TwDuration::FromSignedSeconds(b.offset);
            if (b.rule)
                period.StartRecurrencies.InsertCopy(0, &*b.rule);
            periods.InsertCopy(periods.GetLength(), &period);
        }
        return StoreZone(uid, periods);
    }

    static int64_t Pick(std::mt19937& rng, int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(rng);
    }
    // A zone of one fixed offset, a yearly summer time, (given `monthly`) periods begun by
    // yearly rules and a monthly one, or a few fixed changes over 1998 and 1999.
    TwTimeZone* RandomZone(std::mt19937& rng, const std::string& name,
                           const TwRecurrency* monthly) {
        const int64_t offset = Pick(rng, -12, 12) * 1800;
        std::vector<Begin> begins{{At(1900, 1, 1), offset}};
        const int64_t kind = Pick(rng, 0, monthly ? 3 : 2);
        if (kind == 1) {
            begins.push_back({At(1990, 3, 25, 2), offset + 3600, Yearly(3, 5)});
            begins.push_back({At(1990, 10, 28, 3), offset, Yearly(10, 5)});
        } else if (kind == 2 && monthly) {
            begins.push_back({At(1990, 4, 1, 2), offset - 3600, Yearly(4, 1)});
            begins.push_back({At(1990, 10, 28, 2), offset, Yearly(10, 5)});
            begins.push_back({At(1995, 1, 9, 12), offset + 1800, *monthly});
        } else if (kind != 0) {
            for (int64_t n = Pick(rng, 1, 3); n-- > 0;) {
                const int64_t seconds =
                    At(1998, 1, 1).TotalSeconds() + Pick(rng, 0, 700) * 86400 + Pick(rng, 0, 86399);
                begins.push_back({DateTime::FromTotalSeconds(seconds), Pick(rng, -14, 14) * 3600});
            }
        }
        return AddZone(ZepString::FromUtf8(name), begins);
    }
    // "id start end" of each insert of the answer whose id begins with `tag`.
    static std::set<std::string> Inserted(const TwSequence& answer, const std::string& tag) {
        std::set<std::string> inserted;
        for (size_t i = 0; i < answer.GetLength(); ++i) {
            const auto& u = answer.At<TwPropertySetUpdate>(i);
            if (u.Type == kTwUpdateInsert && u.Uid.ToUtf8().starts_with(tag))
                inserted.insert(u.Uid.ToUtf8() + " " + DateOf(u.Values, u"StartDate") + " " +
                                DateOf(u.Values, u"EndDate"));
        }
        return inserted;
    }
    // `local` and the moment `duration` seconds after it, each moved from the first zone's time
    // to the second's by the zones' own conversion.
    static std::pair<DateTime, DateTime> ZonesConvert(const TwTimeZone* const zones[2],
                                                      const DateTime& local, int64_t duration) {
        std::pair<DateTime, DateTime> moved{
            local, DateTime::FromTotalSeconds(local.TotalSeconds() + duration)};
        for (DateTime* t : {&moved.first, &moved.second}) {
            zones[0]->LocalToUtc(*t);
            zones[1]->UtcToLocal(*t);
        }
        return moved;
    }
    // A time of day, now and then with hundredths or at 24:00.
    static ClockTime RandomTime(std::mt19937& rng) {
        ClockTime time(static_cast<int32_t>(Pick(rng, 0, 23)),
                       static_cast<int32_t>(Pick(rng, 0, 59)));
        if (Pick(rng, 0, 9) == 0)
            time = ClockTime(time.Packed() + static_cast<int32_t>(Pick(rng, 1, 99)));
        else if (Pick(rng, 0, 19) == 0)
            time = ClockTime::EndOfDay();
        return time;
    }

    // Daily series from `first` at several times of day, stored in `stored`, queried from
    // `viewer` over [from, to): the answer against the zones' own conversion.
    void Check(const TwTimeZone* stored, TwTimeZone* viewer, CalDate first, const DateTime& from,
               const DateTime& to) {
        struct Series {
            const char16_t* uid;
            ClockTime time;
            int64_t seconds;  // how long each occurrence lasts
        } series[] = {
            {u"ten", ClockTime(10, 0), 5400},         {u"noon", ClockTime(12, 0), 1800},
            {u"five", ClockTime(17, 0), 600},         {u"night", ClockTime(2, 30), 25 * 3600},
            {u"late", ClockTime(23, 59, 59), 0},      {u"cents", ClockTime(0, 0, 0, 25), 3600},
            {u"midnight", ClockTime::EndOfDay(), 60},
        };
        const TwRecurrency rule = Daily();
        for (const Series& s : series) {
            const DateTime start{first, s.time};
            const DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + s.seconds);
            Store(s.uid, u"x", start, end, {{u"Recurrencies", Rules({rule})}}, stored->Uid);
        }
        SetViewZone(viewer);
        QueryLog& log = OpenRange(Period(from, to));

        std::set<std::string> expected;
        for (const Series& s : series) {
            TwSequence starts(TwDateTimeType::Instance());
            rule.GetOccurrences(DateTime{first, s.time}, DateTime{first, ClockTime(0)},
                                DateTime{to.date + 3, ClockTime(0)}, starts, 65535);
            for (size_t i = 0; i < starts.GetLength(); ++i) {
                DateTime start = starts.At<DateTime>(i);
                DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + s.seconds);
                for (DateTime* t : {&start, &end}) {
                    stored->LocalToUtc(*t);
                    viewer->UtcToLocal(*t);
                }
                if (!(start < to && end > from))
                    continue;
                ZepString id;
                TwMakeOccurrenceId(id, s.uid, start);
                expected.insert(id.ToUtf8() + " " + Text(start) + " " + Text(end));
            }
        }
        std::set<std::string> answered;
        for (const TwPropertySetUpdate& u : log.all) {
            if (u.Type == kTwUpdateInsert)
                answered.insert(u.Uid.ToUtf8() + " " + DateOf(u.Values, u"StartDate") + " " +
                                DateOf(u.Values, u"EndDate"));
        }
        EXPECT_GT(expected.size(), std::size(series) * size_t(to.date - from.date - 2));
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), answered.begin(), answered.end(),
                            std::back_inserter(missing));
        std::set_difference(answered.begin(), answered.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_EQ(missing, std::vector<std::string>{});
        EXPECT_EQ(extra, std::vector<std::string>{});
    }
};

// Where one shift is promised for a whole series, every start between its first and last and
// the end after it move as the zones' own conversion moves them: random zones of fixed periods
// (beginnings close to the series, equal ones, with hundredths) and of periods that begin by
// rules (summer time, every month), random series.
TEST_F(ZoneConversionTest, OneShiftForASeriesAsEachMomentConverts) {
    std::mt19937 rng(22);
    auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(rng);
    };
    const int64_t base = At(1998, 6, 1).TotalSeconds();
    auto moment = [&](int64_t seconds) {
        DateTime t = DateTime::FromTotalSeconds(seconds);
        if (pick(0, 9) == 0)
            t.time = ClockTime(t.time.Packed() + static_cast<int32_t>(pick(1, 99)));  // hundredths
        return t;
    };
    TwRecurrency monthly;
    monthly.Type = kTwRecurMonthly;
    monthly.DayOfMonth = static_cast<uint16_t>(pick(1, 28));
    const TwRecurrency rules[] = {Yearly(3, 5), Yearly(10, 5), Yearly(4, 1), monthly};
    size_t promised[2] = {0, 0};
    size_t checked = 0;
    for (int round = 0; round < 600; ++round) {
        const bool byRules = round % 2 == 1;
        const TwTimeZone* zones[2];
        for (int z = 0; z < 2; ++z) {
            std::vector<Begin> begins{{At(1900, 1, 1), pick(-12, 12) * 1800}};
            for (int64_t n = pick(0, 3); n-- > 0;) {
                if (byRules && pick(0, 2) != 0)
                    begins.push_back({moment(At(1990, 1, 1).TotalSeconds() + pick(0, 86399)),
                                      pick(-14, 14) * 3600, rules[pick(0, 3)]});
                else
                    begins.push_back({moment(base + pick(-40, 40) * 86400), pick(-14, 14) * 3600});
            }
            if (pick(0, 3) == 0)
                begins.push_back({begins.back().start, pick(-14, 14) * 3600});  // equal ones
            zones[z] = AddZone(ZepString::FromUtf8("z" + std::to_string(round * 2 + z)), begins);
        }
        TwOccurrenceZones::Walks walks;
        const TwOccurrenceZones conversion(zones[0], zones[1], &walks);
        const int64_t firstSeconds = base + pick(-30, 30) * 86400 + pick(0, 86399);
        const int64_t lastSeconds = firstSeconds + pick(0, 20) * 86400 + pick(-3600, 3600);
        const int64_t duration = pick(0, 4) == 0 ? -pick(0, 7200) : pick(0, 3 * 86400);
        int64_t shift = 0;
        if (!conversion.ConstantShift(moment(firstSeconds), moment(lastSeconds), duration, shift))
            continue;
        ++promised[byRules];
        for (int n = 0; n < 40; ++n) {
            const DateTime local = moment(pick(firstSeconds, std::max(firstSeconds, lastSeconds)));
            DateTime start{};
            DateTime end{};
            ASSERT_EQ(TwOccurrenceZones::ShiftStartAndEnd(local, shift, duration, start, end),
                      TwOccurrenceZones::IsWholeSeconds(local))
                << Text(local);
            if (!TwOccurrenceZones::IsWholeSeconds(local))
                continue;
            const auto [theirs, theirsEnd] = ZonesConvert(zones, local, duration);
            ASSERT_EQ(Text(start), Text(theirs)) << Text(local) << " round " << round;
            ASSERT_EQ(Text(end), Text(theirsEnd)) << Text(local) << " round " << round;
            ++checked;
        }
    }
    EXPECT_GT(promised[0], 50u);
    EXPECT_GT(promised[1], 50u);
    EXPECT_GT(checked, 2000u);
}

// A series' shifter finds the shift of each start itself, over stretches that the series after
// it share: random zones (fixed periods, summer time, periods begun by yearly and monthly rules),
// series of random lengths (negative ones too) on one conversion, starts in random order (some
// with hundredths, at 24:00, on 29 February or on no date), each against the zones' own
// conversion.
TEST_F(ZoneConversionTest, AShifterFindsEachStartsShiftAsTheZonesConvert) {
    std::mt19937 rng(2224);
    TwRecurrency monthly;
    monthly.Type = kTwRecurMonthly;
    monthly.DayOfMonth = 9;
    size_t whole = 0;
    size_t shifted = 0;
    for (int round = 0; round < 40; ++round) {
        const std::string tag = "s" + std::to_string(round) + "-";
        const TwTimeZone* zones[2];
        for (int z = 0; z < 2; ++z)
            zones[z] = RandomZone(rng, tag + "zone" + std::to_string(z), &monthly);
        TwOccurrenceZones::Walks walks;
        const TwOccurrenceZones conversion(zones[0], zones[1], &walks);
        for (int series = 0; series < 6; ++series) {
            const int64_t lengths[] = {0, 3600, 25 * 3600, -Pick(rng, 1, 7200),
                                       Pick(rng, 0, 3 * 86400)};
            const int64_t duration = lengths[Pick(rng, 0, 4)];
            const ClockTime time = RandomTime(rng);
            TwOccurrenceZones::TimeShifter shifter(conversion, duration);
            for (int n = 0; n < 150; ++n) {
                DateTime local{CalDate(1998, 1, 1) + static_cast<int32_t>(Pick(rng, -60, 760)),
                               time};
                switch (Pick(rng, 0, 19)) {
                    case 0:
                        local.date = CalDate(static_cast<int>(Pick(rng, 1996, 2000)), 2, 29);
                        break;
                    case 1:
                        local.date = CalDate(1998, static_cast<int>(Pick(rng, 0, 13)),
                                             static_cast<int>(Pick(rng, 0, 32)));
                        break;
                    case 2:
                        local.time = RandomTime(rng);
                        break;
                    default:
                        break;
                }
                whole += TwOccurrenceZones::IsWholeSeconds(local) ? 1 : 0;
                DateTime start;
                DateTime end;
                if (!shifter.Shift(local, start, end))
                    continue;
                ASSERT_TRUE(TwOccurrenceZones::IsWholeSeconds(local)) << Text(local);
                const auto [theirs, theirsEnd] = ZonesConvert(zones, local, duration);
                ASSERT_EQ(Text(start), Text(theirs)) << Text(local) << " round " << round;
                ASSERT_EQ(Text(end), Text(theirsEnd)) << Text(local) << " round " << round;
                ++shifted;
            }
        }
    }
    // Only starts near a change of the zones are left to be converted on their own.
    EXPECT_GT(shifted, whole * 9 / 10);
}

// The series of one answer in one zone take what the zones were found to do over stretches of
// time for the series before them (one shift holding or failing): random zones whose periods
// begin by rules or at fixed moments, many series of random times (some with hundredths or at
// 24:00), lengths and steps in each answer, every occurrence against the zones' own conversion.
TEST_F(ZoneConversionTest, SeriesOfOneAnswerShareWhatTheirZonesWereFoundToDo) {
    std::mt19937 rng(2222);
    auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(rng);
    };
    TwRecurrency monthly;
    monthly.Type = kTwRecurMonthly;
    monthly.DayOfMonth = 9;
    size_t compared = 0;
    for (int round = 0; round < 24; ++round) {
        const std::string tag = "r" + std::to_string(round) + "-";
        TwTimeZone* zones[2];
        for (int z = 0; z < 2; ++z)
            zones[z] = RandomZone(rng, tag + "zone" + std::to_string(z), &monthly);
        struct Series {
            std::string uid;
            DateTime start;
            int64_t seconds;
            TwRecurrency rule;
        };
        std::vector<Series> series;
        const CalDate first = CalDate(1998, 1, 1) + static_cast<int32_t>(pick(0, 300));
        for (int n = 0; n < 10; ++n) {
            const ClockTime time = RandomTime(rng);
            const int64_t lengths[] = {0, 600, 3600, 5400, 25 * 3600, pick(0, 3 * 86400)};
            series.push_back({tag + std::to_string(n),
                              DateTime{first + static_cast<int32_t>(pick(0, 20)), time},
                              lengths[pick(0, 5)], Daily(static_cast<uint16_t>(pick(1, 3)))});
            const Series& s = series.back();
            Store(ZepString::FromUtf8(s.uid), u"x", s.start,
                  DateTime::FromTotalSeconds(s.start.TotalSeconds() + s.seconds),
                  {{u"Recurrencies", Rules({s.rule})}}, zones[0]->Uid);
        }
        const DateTime from{first + static_cast<int32_t>(pick(0, 30)), ClockTime(0)};
        const DateTime to{from.date + static_cast<int32_t>(pick(40, 420)), ClockTime(0)};
        SetViewZone(zones[1]);
        const TwSequence answer =
            Ask(u"Recurring.Client.Rights", Period(from, to), {u"Title", u"StartDate", u"EndDate"});

        std::set<std::string> expected;
        for (const Series& s : series) {
            TwSequence starts(TwDateTimeType::Instance());
            s.rule.GetOccurrences(s.start, DateTime{s.start.date, ClockTime(0)},
                                  DateTime{to.date + 3, ClockTime(0)}, starts, 65535);
            for (size_t i = 0; i < starts.GetLength(); ++i) {
                DateTime start = starts.At<DateTime>(i);
                DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + s.seconds);
                for (DateTime* t : {&start, &end}) {
                    zones[0]->LocalToUtc(*t);
                    zones[1]->UtcToLocal(*t);
                }
                if (!(start < to && end > from))
                    continue;
                ZepString id;
                TwMakeOccurrenceId(id, ZepString::FromUtf8(s.uid), start);
                expected.insert(id.ToUtf8() + " " + Text(start) + " " + Text(end));
            }
        }
        const std::set<std::string> answered = Inserted(answer, tag);
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), answered.begin(), answered.end(),
                            std::back_inserter(missing));
        std::set_difference(answered.begin(), answered.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        ASSERT_EQ(missing, std::vector<std::string>{}) << "round " << round;
        ASSERT_EQ(extra, std::vector<std::string>{}) << "round " << round;
        compared += expected.size();
    }
    EXPECT_GT(compared, 20000u);
}

TEST_F(ZoneConversionTest, FixedPeriods) {
    const TwTimeZone* stored =
        AddZone(u"stored", {{At(1900, 1, 1), 3600},
                            {At(1998, 3, 29, 2), 7200},
                            {At(1998, 10, 25, 3), 3600},
                            {At(1998, 10, 25, 3), -5 * 3600},  // the later of equal beginnings
                            {DateTime{CalDate(1998, 6, 1), ClockTime(12, 0, 0, 50)}, -3 * 3600},
                            {DateTime{CalDate(), ClockTime()}, 9 * 3600}});  // never begun
    TwTimeZone* viewer =
        AddZone(u"viewer", {{At(1900, 1, 1), 0},
                            {DateTime{CalDate(1998, 7, 1), ClockTime::EndOfDay()}, 4 * 3600},
                            {At(1998, 9, 1, 1), 30 * 3600}});
    Check(stored, viewer, CalDate(1998, 1, 1), At(1998, 1, 3), At(1998, 12, 29));
}

// After the zones' last change one stretch of starts holds to the far future, whichever zone
// is ahead of the other or of universal time, not each start's alone.
TEST_F(ZoneConversionTest, TheStretchAfterTheZonesLastChangeReachesFar) {
    const struct Row {
        int64_t stored;
        int64_t viewer;
    } rows[] = {{0, 3600}, {0, -3600}, {-5 * 3600, 9 * 3600}, {7200, 0}, {-7200, -3600}};
    for (size_t r = 0; r < std::size(rows); ++r) {
        const std::string tag = std::to_string(r);
        const TwTimeZone* stored =
            AddZone(ZepString::FromUtf8("stored" + tag),
                    {{At(1900, 1, 1), 3600}, {At(1998, 6, 15), rows[r].stored}});
        const TwTimeZone* viewer =
            AddZone(ZepString::FromUtf8("viewer" + tag),
                    {{At(1900, 1, 1), 3600}, {At(1998, 6, 15), rows[r].viewer}});
        const TwOccurrenceZones conversion(stored, viewer);
        const DateTime start = At(1998, 7, 1, 9);
        DateTime low;
        DateTime high;
        int64_t shift = 0;
        ASSERT_TRUE(conversion.ShiftAroundStart(start, 1800, low, high, shift)) << r;
        EXPECT_EQ(shift, rows[r].viewer - rows[r].stored) << r;
        EXPECT_LE(low, start) << r;
        EXPECT_GE(high, At(9999, 12, 31)) << r << " " << Text(high);
    }
}

// A shifter's run of starts into a second window of the same shift (both zones change at one
// moment by one hour), where the time changes to one whose occurrence leaves the day, then to
// one with hundredths: every start two in a row, each as the zones convert it.
TEST_F(ZoneConversionTest, AShifterTellsEachTimeOfARunAcrossWindowsOfOneShift) {
    const TwTimeZone* zones[2] = {
        AddZone(u"stored", {{At(1900, 1, 1), 0}, {At(1998, 6, 15), 3600}}),
        AddZone(u"viewer", {{At(1900, 1, 1), 3600}, {At(1998, 6, 15, 1), 7200}})};
    const TwOccurrenceZones conversion(zones[0], zones[1]);
    constexpr int64_t kDuration = 1800;
    TwOccurrenceZones::TimeShifter shifter(conversion, kDuration);
    const ClockTime nine(9, 0);
    const ClockTime late(23, 30);
    const ClockTime cents(9, 0, 0, 50);
    const DateTime starts[] = {
        {CalDate(1998, 6, 10), nine},  {CalDate(1998, 6, 11), nine},  // the first window
        {CalDate(1998, 6, 20), nine},  {CalDate(1998, 6, 21), nine},  // the second
        {CalDate(1998, 6, 22), late},  {CalDate(1998, 6, 23), late}, {CalDate(1998, 6, 24), cents},
        {CalDate(1998, 6, 25), cents}, {CalDate(1998, 6, 30), nine}, {CalDate(1998, 7, 1), nine},
    };
    for (const DateTime& local : starts) {
        DateTime start;
        DateTime end;
        const bool whole = TwOccurrenceZones::IsWholeSeconds(local);
        ASSERT_EQ(shifter.Shift(local, start, end), whole) << Text(local);
        if (!whole)
            continue;
        const auto [theirs, theirsEnd] = ZonesConvert(zones, local, kDuration);
        EXPECT_EQ(Text(start), Text(theirs)) << Text(local);
        EXPECT_EQ(Text(end), Text(theirsEnd)) << Text(local);
    }
}

// Moments one after the other, hour by hour over years, convert as the zones convert them,
// also where a rule's beginnings come only every fourth year.
TEST_F(ZoneConversionTest, MomentsInOrderConvertAsTheZones) {
    TwRecurrency everyFourYears = Yearly(7, 1);
    everyFourYears.Frequency = 4;
    const TwTimeZone* stored = AddZone(u"stored", {{At(1900, 1, 1), 3600},
                                                   {At(1990, 3, 25, 2), 7200, Yearly(3, 5)},
                                                   {At(1990, 10, 28, 3), 3600, Yearly(10, 5)}});
    const TwTimeZone* viewer =
        AddZone(u"viewer", {{At(1900, 1, 1), -5 * 3600},
                            {At(1989, 7, 2, 2), -4 * 3600 - 1800, everyFourYears},
                            {At(1990, 4, 1, 2), -4 * 3600, Yearly(4, 1)},
                            {At(1990, 10, 28, 2), -5 * 3600, Yearly(10, 5)}});
    const TwOccurrenceZones zones(stored, viewer);
    size_t checked = 0;
    for (int64_t s = At(1994, 1, 1).TotalSeconds(); s < At(2002, 1, 1).TotalSeconds();
         s += 3 * 3600 + 7 * 60) {
        DateTime mine = DateTime::FromTotalSeconds(s);
        DateTime theirs = mine;
        stored->LocalToUtc(theirs);
        viewer->UtcToLocal(theirs);
        zones.Convert(mine);
        ASSERT_EQ(Text(mine), Text(theirs)) << Text(DateTime::FromTotalSeconds(s));
        ++checked;
    }
    EXPECT_GT(checked, 20000u);
}

TEST_F(ZoneConversionTest, PeriodsThatBeginByRules) {
    TwRecurrency monthly;
    monthly.Type = kTwRecurMonthly;
    monthly.DayOfMonth = 15;
    const TwTimeZone* stored =
        AddZone(u"stored", {{At(1900, 1, 1), 3600},
                            {At(1990, 3, 25, 2), 7200, Yearly(3, 5)},    // last Sunday of March
                            {At(1990, 10, 28, 3), 3600, Yearly(10, 5)},  // last Sunday of October
                            {At(1998, 7, 1, 12), -3 * 3600}});
    TwTimeZone* viewer =
        AddZone(u"viewer", {{At(1900, 1, 1), -5 * 3600},
                            {At(1990, 4, 1, 2), -4 * 3600, Yearly(4, 1)},  // first Sunday of April
                            {At(1990, 10, 28, 2), -5 * 3600, Yearly(10, 5)},
                            {At(1997, 1, 15, 12), 30 * 60, monthly}});
    Check(stored, viewer, CalDate(1996, 1, 1), At(1996, 1, 3), At(1999, 12, 29));
}

}  // namespace

// Plain events of one answer, stored in zones whose periods begin by rules or at fixed moments
// (or in the viewer's own), at random times (some with hundredths or at 24:00) and lengths:
// each is reported when it overlaps the period in universal time by its zone's own conversion
// and its dates as the viewer sees them meet the conditions; with the conditions' properties
// reported and with a condition on one that is not.
TEST_F(ZoneConversionTest, PlainEventsOfOneAnswerAsTheirZonesConvertThem) {
    std::mt19937 rng(2223);
    auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(rng);
    };
    size_t compared = 0;
    for (int round = 0; round < 24; ++round) {
        const std::string tag = "p" + std::to_string(round) + "-";
        TwTimeZone* zones[2];
        for (int z = 0; z < 2; ++z)
            zones[z] = RandomZone(rng, tag + "zone" + std::to_string(z), nullptr);
        struct Plain {
            std::string uid;
            bool titled;
            DateTime start;
            DateTime end;
            const TwTimeZone* zone;
        };
        std::vector<Plain> plain;
        const CalDate first = CalDate(1998, 1, 1) + static_cast<int32_t>(pick(0, 400));
        for (int n = 0; n < 300; ++n) {
            const ClockTime time = RandomTime(rng);
            const DateTime start{first + static_cast<int32_t>(pick(0, 200)), time};
            const int64_t lengths[] = {0, 600, 3600, 25 * 3600, pick(0, 3 * 86400)};
            DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + lengths[pick(0, 4)]);
            if (pick(0, 19) == 0)
                end = DateTime{end.date, ClockTime::EndOfDay()};
            plain.push_back({tag + std::to_string(n), pick(0, 2) != 0, start, end,
                             zones[pick(0, 4) == 0 ? 1 : 0]});
            const Plain& p = plain.back();
            Store(ZepString::FromUtf8(p.uid), p.titled ? u"x" : u"y", p.start, p.end, {},
                  p.zone->Uid);
        }
        const DateTime from{first + static_cast<int32_t>(pick(0, 60)), ClockTime(0)};
        const DateTime to{from.date + static_cast<int32_t>(pick(1, 120)), ClockTime(0)};
        SetViewZone(zones[1]);
        DateTime fromUtc = from;
        DateTime toUtc = to;
        zones[1]->LocalToUtc(fromUtc);
        zones[1]->LocalToUtc(toUtc);
        for (const bool byTitle : {false, true}) {
            const TwSequence answer =
                byTitle ? Ask(u"Recurring.Client.Rights",
                              Period(from, to, {{u"Title", kTwOpContains, layertest::Text(u"x")}}),
                              {u"StartDate", u"EndDate"})
                        : Ask(u"Recurring.Client.Rights", Period(from, to),
                              {u"Title", u"StartDate", u"EndDate"});
            std::set<std::string> expected;
            for (const Plain& p : plain) {
                // The viewer's own zone shows the stored dates as they are.
                const bool own = p.zone == zones[1];
                DateTime start = p.start;
                DateTime end = p.end;
                p.zone->LocalToUtc(start);
                p.zone->LocalToUtc(end);
                const bool overlaps =
                    own ? p.start < to && p.end > from : start < toUtc && end > fromUtc;
                zones[1]->UtcToLocal(start);
                zones[1]->UtcToLocal(end);
                if (own) {
                    start = p.start;
                    end = p.end;
                }
                if (overlaps && start < to && end > from && (!byTitle || p.titled))
                    expected.insert(p.uid + " " + Text(start) + " " + Text(end));
            }
            const std::set<std::string> answered = Inserted(answer, tag);
            ASSERT_EQ(answered, expected) << "round " << round << " by title " << byTitle;
            compared += expected.size();
        }
    }
    EXPECT_GT(compared, 2000u);
}
