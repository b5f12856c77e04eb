/*
 * Checks the recurrence and time zone records through their public calls: property tables,
 * defaults, occurrence queries, streaming, access by name and conversion between local time and
 * UTC. Small builders fill a record's sequences, a test calls the record's methods, and ListOf
 * turns a result sequence into a vector so that dates, times and order are compared at once. The
 * zone tests put recurrence rules inside periods, so a conversion there depends on which period
 * began last before the given time. Each test builds its own records; the registration call stands
 * in the first one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objectmodel/caldatemath/anyvalues.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "platform/base/memorystream.h"

namespace {

// Does not check the date: At(2000, 2, 30) builds a day that is not in the calendar, which
// StepsOfAWalk relies on. Without hours the result is midnight, so a window ending At(2000, 3, 30)
// takes in nothing later that day.
DateTime At(int y, int m, int d, int hours = 0, int minutes = 0) {
    return DateTime{CalDate(y, m, d), ClockTime(hours, minutes)};
}

// One expected property. In the type text "[]" marks a sequence and "?" a value that may be
// absent, as with EndDate.
struct PropertyRow {
    const char* name;
    const char* type;
};

// Compares by position, so the order of the rows matters as much as their content; FindProperty
// must give back the same index. The ASSERT on the count leaves this helper before the loop could
// index past a shorter table, but the calling test goes on.
void ExpectTable(const TwObjectClass* c, const std::vector<PropertyRow>& rows) {
    ASSERT_EQ(c->GetPropertyCount(), rows.size()) << c->GetName().ToUtf8();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TwProperty& p = c->GetPropertyAt(i);
        EXPECT_EQ(p.name.ToUtf8(), rows[i].name) << i;
        EXPECT_EQ(p.type->GetName().ToUtf8(), rows[i].type) << rows[i].name;
        EXPECT_EQ(c->FindProperty(ZepString::FromUtf8(rows[i].name)), static_cast<int32_t>(i));
    }
}

TEST(RecurrenceClasses, PropertyTablesAndVersions) {
    // Registration comes before the tables are read and before the lookup of "[]TwTimeZoneInfo" by
    // name at the end.
    TwRegisterRecurrenceClasses();
    const TwObjectClass* rule = TwRecurrency::StaticClass();
    EXPECT_EQ(rule->GetVersion(), 1998050501u);
    EXPECT_EQ(rule->GetKeyProperty(), -1);
    ExpectTable(rule, {{"Type", "UINT16"},
                       {"Frequency", "UINT16"},
                       {"OnlyWeekDays", "BOOL"},
                       {"WeekDays", "[]UINT16"},
                       {"ByWeekDay", "BOOL"},
                       {"EndDate", "?Date"},
                       {"Exceptions", "[]Date"},
                       {"DayOfMonth", "UINT16"},
                       {"Month", "UINT16"},
                       {"WeekDay", "UINT16"},
                       {"WeekNumber", "UINT16"}});
    const TwObjectClass* info = TwTimeZoneInfo::StaticClass();
    EXPECT_EQ(info->GetVersion(), 1u);
    ExpectTable(info, {{"StartDate", "DateTime"},
                       {"Offset", "TwDuration"},
                       {"StartRecurrencies", "[]TwRecurrency"}});
    const TwObjectClass* zone = TwTimeZone::StaticClass();
    EXPECT_EQ(zone->GetVersion(), 0u);
    ExpectTable(zone, {{"Uid", "UString"},
                       {"LastModified", "DateTime"},
                       {"Description", "UString"},
                       {"TimeZoneInfos", "[]TwTimeZoneInfo"}});
    EXPECT_EQ(TwType::FindByName(u"[]TwTimeZoneInfo"), info->GetSequenceType());
}

// The expected values match the defaults of TwRuleData field by field, so a record with nothing
// set is a rule for every day without an end.
TEST(RecurrenceClasses, Defaults) {
    const TwRecurrency r;
    EXPECT_EQ(r.Type, 1);
    EXPECT_EQ(r.Frequency, 1);
    EXPECT_EQ(r.OnlyWeekDays, 0);
    EXPECT_EQ(r.ByWeekDay, 0);
    EXPECT_TRUE(r.WeekDays.IsEmpty());
    EXPECT_FALSE(r.EndDate.HasValue());
    EXPECT_TRUE(r.Exceptions.IsEmpty());
    EXPECT_EQ(r.DayOfMonth, 1);
    EXPECT_EQ(r.Month, 1);
    EXPECT_EQ(r.WeekDay, 1);
    EXPECT_EQ(r.WeekNumber, 1);
    const TwTimeZoneInfo info;
    EXPECT_EQ(info.StartDate, (DateTime{CalDate(), ClockTime()}));
    EXPECT_EQ(info.Offset, (TwDuration{1, 0}));
}

// Inserting at the current length appends, so the weekdays keep the order given. Pass them
// ascending: MoveStartDate looks for the first larger weekday to find its insertion point.
TwRecurrency WeeklyRule(std::vector<uint16_t> days) {
    TwRecurrency r;
    r.Type = kTwRecurWeekly;
    for (uint16_t d : days)
        r.WeekDays.InsertCopy(r.WeekDays.GetLength(), &d);
    return r;
}

// Reads the elements as DateTime without checking the element type, so the sequence must have been
// made with TwDateTimeType.
std::vector<DateTime> ListOf(const TwSequence& s) {
    std::vector<DateTime> out;
    for (size_t i = 0; i < s.GetLength(); ++i)
        out.push_back(s.At<DateTime>(i));
    return out;
}

TEST(RecurrenceClasses, OccurrencesIntoASequence) {
    TwRecurrency rule = WeeklyRule({1, 3, 5});
    const CalDate exception(2000, 3, 15);
    rule.Exceptions.InsertCopy(0, &exception);
    TwSequence out(TwDateTimeType::Instance());
    rule.GetOccurrences(At(2000, 3, 6, 9), At(2000, 3, 13), At(2000, 3, 19, 23), out, 65535);
    // The week of Monday 13 March gives Friday the 17th before Monday the 13th, because a week is
    // expanded from its last listed weekday back. Wednesday the 15th is the exception and drops
    // out.
    EXPECT_EQ(ListOf(out), (std::vector<DateTime>{At(2000, 3, 17, 9), At(2000, 3, 13, 9)}));

    // max counts what the list already holds.
    rule.GetOccurrences(At(2000, 3, 6, 9), At(2000, 3, 20), At(2000, 3, 30), out, 2);
    // Two entries are left from the first call and max is 2, so the walk adds nothing although 20
    // March would match.
    EXPECT_EQ(out.GetLength(), 2u);

    // A list of another element type receives nothing.
    TwSequence wrong(TwDateType::Instance());
    rule.GetOccurrences(At(2000, 3, 6, 9), At(2000, 3, 13), At(2000, 3, 19, 23), wrong, 65535);
    EXPECT_TRUE(wrong.IsEmpty());

    DateTime next;
    // The search starts on Tuesday the 14th and has to pass over the exception on the 15th, which
    // leaves the 17th.
    ASSERT_TRUE(rule.GetNextOccurrence(At(2000, 3, 6, 9), At(2000, 3, 14), next));
    EXPECT_EQ(next, At(2000, 3, 17, 9));
    EXPECT_TRUE(
        rule.IsWithinOccurrence(At(2000, 3, 17, 9, 30), At(2000, 3, 6, 9), At(2000, 3, 6, 10)));
    // The series lasts from 9:00 to 10:00, so 9:30 would be inside, but an excepted date has no
    // occurrence to be inside of.
    EXPECT_FALSE(
        rule.IsWithinOccurrence(At(2000, 3, 15, 9, 30), At(2000, 3, 6, 9), At(2000, 3, 6, 10)));
}

TEST(RecurrenceClasses, EndDateAndExceptionsThroughTheRecord) {
    TwRecurrency rule;
    const CalDate end(2000, 6, 30);
    // An end date covers its whole day: the occurrence at 23:00 on 30 June still counts, while
    // those of 1 and 2 July in the window do not.
    rule.EndDate.Set(&end);
    TwSequence out(TwDateTimeType::Instance());
    rule.GetOccurrences(At(2000, 6, 1, 23), At(2000, 6, 29), At(2000, 7, 3), out, 65535);
    EXPECT_EQ(ListOf(out), (std::vector<DateTime>{At(2000, 6, 29, 23), At(2000, 6, 30, 23)}));
}

TEST(RecurrenceClasses, MoveStartDateEditsTheSequences) {
    TwRecurrency rule = WeeklyRule({1, 3, 5});
    const CalDate friday(2000, 3, 17);
    rule.Exceptions.InsertCopy(0, &friday);
    // Weekday 1 is removed and 5 is not inserted a second time, leaving {3, 5}. The new start also
    // leaves the exceptions, or the series would begin on a date that it skips.
    rule.MoveStartDate(CalDate(2000, 3, 13), friday);  // Monday onto Friday, already present
    ASSERT_EQ(rule.WeekDays.GetLength(), 2u);
    EXPECT_EQ(rule.WeekDays.At<uint16_t>(0), 3);
    EXPECT_EQ(rule.WeekDays.At<uint16_t>(1), 5);
    EXPECT_TRUE(rule.Exceptions.IsEmpty());
}

TEST(RecurrenceClasses, StepsOfAWalk) {
    TwRecurrency rule;
    rule.Frequency = 3;
    const DateTime s = At(2000, 3, 1, 8);
    DateTime p = rule.GetPeriodStart(s, At(2000, 3, 10));
    // Periods begin on 1, 4, 7 and 10 March. A target on the first day of a period gives the one
    // before, so the answer is the 7th and one step reaches the 10th.
    EXPECT_EQ(p, At(2000, 3, 7, 8));
    rule.NextPeriod(p);
    EXPECT_EQ(p, At(2000, 3, 10, 8));
    TwSequence out(TwDateTimeType::Instance());
    rule.ExpandPeriod(p, At(2000, 3, 10), At(2000, 3, 11), out);
    rule.AddOccurrence(At(2000, 2, 30, 8), out);  // does not exist
    // 12 March is not on the three-day pattern (10, 13, ...), yet it is appended: this call tests
    // the date and the exceptions, not the pattern.
    rule.AddOccurrence(At(2000, 3, 12, 8), out);
    EXPECT_EQ(ListOf(out), (std::vector<DateTime>{At(2000, 3, 10, 8), At(2000, 3, 12, 8)}));
}

// Sets a scalar, a nullable and two sequences away from their defaults, so that losing one of them
// in the stream would make Equals fail.
TEST(RecurrenceClasses, StreamRoundTripAndCopy) {
    TwRecurrency rule = WeeklyRule({2, 4});
    rule.Frequency = 2;
    const CalDate end(2001, 1, 1);
    rule.EndDate.Set(&end);
    const CalDate ex(2000, 5, 2);
    rule.Exceptions.InsertCopy(0, &ex);

    MemoryStream stream;
    stream.SetVersion(5050);
    rule.WriteTo(stream);
    // Reading goes on from the stream's current position, so it has to return to the start after
    // the write.
    stream.Seek(0);
    TwRecurrency back;
    ASSERT_TRUE(back.ReadFrom(stream));
    EXPECT_TRUE(back.Equals(rule));

    const TwRecurrency copy = rule;
    EXPECT_TRUE(copy.Equals(rule));
    EXPECT_EQ(copy.GetAdapterLink(), nullptr);
}

TEST(RecurrenceClasses, PropertiesByName) {
    TwRecurrency rule;
    const uint16_t three = 3;
    EXPECT_TRUE(rule.SetProperty(u"Frequency", TwAny(&three, TwUInt16Type::Instance())));
    EXPECT_EQ(rule.Frequency, 3);
    const CalDate end(2000, 6, 30);
    // EndDate has the type "?Date" but takes a plain Date value, which leaves it set.
    EXPECT_TRUE(rule.SetProperty(u"EndDate", TwAny(&end, TwDateType::Instance())));
    ASSERT_TRUE(rule.EndDate.HasValue());
    EXPECT_EQ(*static_cast<const CalDate*>(rule.EndDate.Get()), end);
    TwAny flag;
    rule.GetProperty(u"ByWeekDay", flag);
    ASSERT_NE(flag.As<TwBool>(TwBoolType::Instance()), nullptr);
    EXPECT_EQ(*flag.As<TwBool>(TwBoolType::Instance()), 0);
}

TEST(RecurrenceClasses, AnyValues) {
    const TwAny n = TwAnyFromInt32(-7);
    ASSERT_NE(n.As<int32_t>(TwInt32Type::Instance()), nullptr);
    EXPECT_EQ(*n.As<int32_t>(TwInt32Type::Instance()), -7);
    const TwAny b = TwAnyFromBool(true);
    // A bool is held as TwBool, so it must be asked for by that type and compared with 1.
    ASSERT_NE(b.As<TwBool>(TwBoolType::Instance()), nullptr);
    EXPECT_EQ(*b.As<TwBool>(TwBoolType::Instance()), 1);
}

// Zones built from records.
TwTimeZoneInfo FixedPeriod(DateTime start, int64_t offset) {
    TwTimeZoneInfo info;
    info.StartDate = start;
    info.Offset = TwDuration::FromSignedSeconds(offset);
    return info;
}

// Sunday on or before the 31st is the last Sunday of a month with 31 days, as March and October
// are. The rule repeats the beginning of the period each year from `start` on.
TwTimeZoneInfo LastSundayPeriod(DateTime start, uint16_t month, int64_t offset) {
    TwTimeZoneInfo info = FixedPeriod(start, offset);
    TwRecurrency rule;
    rule.Type = kTwRecurYearlyOnOrBefore;
    rule.ByWeekDay = 1;
    rule.Month = month;
    rule.DayOfMonth = 31;
    rule.WeekDay = 7;
    info.StartRecurrencies.InsertCopy(0, &rule);
    return info;
}

TwTimeZone ZoneOf(const std::vector<TwTimeZoneInfo>& infos) {
    TwTimeZone zone;
    for (const TwTimeZoneInfo& info : infos)
        zone.TimeZoneInfos.InsertCopy(zone.TimeZoneInfos.GetLength(), &info);
    return zone;
}

DateTime ToUtc(const TwTimeZone& zone, DateTime t) {
    zone.LocalToUtc(t);
    return t;
}

DateTime ToLocal(const TwTimeZone& zone, DateTime t) {
    zone.UtcToLocal(t);
    return t;
}

TEST(TimeZoneClasses, OnePeriod) {
    const TwTimeZone zone = ZoneOf({FixedPeriod(At(1900, 1, 1), 3600)});
    // Local time is UTC plus the offset, so 3600 turns 12:00 local into 11:00 UTC and back.
    EXPECT_EQ(ToUtc(zone, At(2000, 6, 1, 12)), At(2000, 6, 1, 11));
    EXPECT_EQ(ToLocal(zone, At(2000, 6, 1, 11)), At(2000, 6, 1, 12));
}

TEST(TimeZoneClasses, ThreePeriods) {
    const TwTimeZone zone =
        ZoneOf({FixedPeriod(At(1900, 1, 1), 3600), LastSundayPeriod(At(1996, 3, 31, 2), 3, 7200),
                LastSundayPeriod(At(1996, 10, 27, 3), 10, 3600)});
    // The period that began last decides. In February 2000 that is October 1999 (3600), in July it
    // is 26 March 2000 (7200), and in November it is 29 October 2000 (3600).
    EXPECT_EQ(ToUtc(zone, At(2000, 2, 15, 12)), At(2000, 2, 15, 11));
    EXPECT_EQ(ToUtc(zone, At(2000, 7, 15, 12)), At(2000, 7, 15, 10));
    EXPECT_EQ(ToUtc(zone, At(2000, 11, 15, 12)), At(2000, 11, 15, 11));
    EXPECT_EQ(ToLocal(zone, At(2000, 7, 15, 10)), At(2000, 7, 15, 12));

    // The periods may stand in any order.
    const TwTimeZone shuffled =
        ZoneOf({LastSundayPeriod(At(1996, 10, 27, 3), 10, 3600), FixedPeriod(At(1900, 1, 1), 3600),
                LastSundayPeriod(At(1996, 3, 31, 2), 3, 7200)});
    EXPECT_EQ(ToUtc(shuffled, At(2000, 7, 15, 12)), At(2000, 7, 15, 10));
}

TEST(TimeZoneClasses, EqualBeginningsTheLaterEntryWins) {
    const TwTimeZone zone =
        ZoneOf({FixedPeriod(At(1900, 1, 1), 3600), FixedPeriod(At(1900, 1, 1), -3600)});
    // The second entry's -3600 applies, so local time is an hour behind UTC and 12:00 becomes
    // 13:00.
    EXPECT_EQ(ToUtc(zone, At(2000, 6, 1, 12)), At(2000, 6, 1, 13));
}

TEST(TimeZoneClasses, EmptyZoneAndDefaultPeriodChangeNothing) {
    // A time of 24:00 shows that the value comes back untouched and is not turned into 0:00 of the
    // next day.
    const DateTime t{CalDate(2000, 6, 1), ClockTime(24, 0)};
    EXPECT_EQ(ToUtc(TwTimeZone(), t), t);
    EXPECT_EQ(ToLocal(TwTimeZone(), t), t);
    const TwTimeZone unset = ZoneOf({TwTimeZoneInfo()});
    EXPECT_EQ(ToUtc(unset, At(2000, 6, 1, 12)), At(2000, 6, 1, 12));
}

TEST(TimeZoneClasses, ZoneStreamRoundTrip) {
    TwTimeZone zone =
        ZoneOf({FixedPeriod(At(1900, 1, 1), 3600), LastSundayPeriod(At(1996, 3, 31, 2), 3, 7200)});
    zone.Uid = u"zone-1";
    zone.Description = u"Central";
    MemoryStream stream;
    stream.SetVersion(5050);
    zone.WriteTo(stream);
    stream.Seek(0);
    TwTimeZone back;
    ASSERT_TRUE(back.ReadFrom(stream));
    EXPECT_TRUE(back.Equals(zone));
    // Converting with the zone that was read back shows that the nested rule survived as well: the
    // July offset of 7200 comes from its yearly repetition.
    EXPECT_EQ(ToUtc(back, At(2000, 7, 15, 12)), At(2000, 7, 15, 10));
}

}  // namespace
