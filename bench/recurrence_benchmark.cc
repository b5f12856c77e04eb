// Recurrence expansion against libical's recurrence iterator on the same rules, in one run:
// full expansions of ten-year series (daily; weekly on Monday, Wednesday and Friday; monthly on
// the last Friday) and a one-month window of a daily series that began twenty years earlier.
// Ours is measured through the record (into a TwSequence, as the time-range queries call it)
// and through the plain arithmetic (into a vector). Run from the release preset:
//   build/release/bench/recurrence_benchmark
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/rulefields.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"

namespace {

const DateTime kStart{CalDate(2000, 1, 3), ClockTime(9, 0)};  // a Monday
const DateTime kTenYearsEnd{CalDate(2009, 12, 31), ClockTime(23, 59)};
const DateTime kOldStart{CalDate(1980, 1, 1), ClockTime(9, 0)};
const DateTime kWindowStart{CalDate(2000, 3, 1), ClockTime(0, 0)};
const DateTime kWindowEnd{CalDate(2000, 3, 31), ClockTime(23, 59)};

TwRecurrency Daily() {
    return TwRecurrency();
}

TwRecurrency MonWedFri() {
    TwRecurrency r;
    r.Type = kTwRecurWeekly;
    for (uint16_t d : {1, 3, 5})
        r.WeekDays.InsertCopy(r.WeekDays.GetLength(), &d);
    return r;
}

TwRecurrency LastFriday() {
    TwRecurrency r;
    r.Type = kTwRecurMonthly;
    r.ByWeekDay = 1;
    r.WeekDay = 5;
    r.WeekNumber = 5;
    return r;
}

void Ours(benchmark::State& state, const TwRecurrency& rule, DateTime start, DateTime from,
          DateTime to) {
    size_t n = 0;
    for (auto _ : state) {
        TwSequence out(TwDateTimeType::Instance());
        rule.GetOccurrences(start, from, to, out, 65535);
        n = out.GetLength();
        benchmark::DoNotOptimize(n);
    }
    state.counters["occurrences"] = static_cast<double>(n);
}

void OursPlain(benchmark::State& state, const TwRecurrency& record, DateTime start, DateTime from,
               DateTime to) {
    const TwRuleData rule = record.ToRuleData();
    std::vector<DateTime> out;
    for (auto _ : state) {
        out.clear();
        TwVectorSink sink(out);
        TwRuleGetOccurrences(rule.View(), start, from, to, sink, 65535);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["occurrences"] = static_cast<double>(out.size());
}

icaltimetype IcalTime(const DateTime& t) {
    icaltimetype it = icaltime_null_time();
    it.year = t.date.Year();
    it.month = t.date.Month();
    it.day = t.date.Day();
    it.hour = t.time.Hours();
    it.minute = t.time.Minutes();
    it.second = t.time.Seconds();
    return it;
}

// libical from the series start, counting what lies in [from, to].
void Libical(benchmark::State& state, const char* rrule, DateTime start, DateTime from, DateTime to,
             bool jumpToWindow) {
    const icalrecurrencetype recur = icalrecurrencetype_from_string(rrule);
    const icaltimetype dtstart = IcalTime(start);
    const icaltimetype first = IcalTime(from);
    const icaltimetype last = IcalTime(to);
    size_t n = 0;
    for (auto _ : state) {
        icalrecur_iterator* it = icalrecur_iterator_new(recur, dtstart);
        if (jumpToWindow)
            icalrecur_iterator_set_start(it, first);
        n = 0;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            if (icaltime_compare(t, last) > 0)
                break;
            if (icaltime_compare(t, first) >= 0)
                ++n;
        }
        icalrecur_iterator_free(it);
        benchmark::DoNotOptimize(n);
    }
    state.counters["occurrences"] = static_cast<double>(n);
}

BENCHMARK_CAPTURE(Ours, Daily10Years, Daily(), kStart, kStart, kTenYearsEnd);
BENCHMARK_CAPTURE(OursPlain, Daily10Years, Daily(), kStart, kStart, kTenYearsEnd);
BENCHMARK_CAPTURE(Libical, Daily10Years, "FREQ=DAILY;UNTIL=20091231T235900", kStart, kStart,
                  kTenYearsEnd, false);

BENCHMARK_CAPTURE(Ours, MonWedFri10Years, MonWedFri(), kStart, kStart, kTenYearsEnd);
BENCHMARK_CAPTURE(OursPlain, MonWedFri10Years, MonWedFri(), kStart, kStart, kTenYearsEnd);
BENCHMARK_CAPTURE(Libical, MonWedFri10Years, "FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20091231T235900",
                  kStart, kStart, kTenYearsEnd, false);

BENCHMARK_CAPTURE(Ours, LastFriday10Years, LastFriday(), kStart, kStart, kTenYearsEnd);
BENCHMARK_CAPTURE(OursPlain, LastFriday10Years, LastFriday(), kStart, kStart, kTenYearsEnd);
BENCHMARK_CAPTURE(Libical, LastFriday10Years, "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20091231T235900",
                  kStart, kStart, kTenYearsEnd, false);

BENCHMARK_CAPTURE(Ours, MonthOf20YearOldDaily, Daily(), kOldStart, kWindowStart, kWindowEnd);
BENCHMARK_CAPTURE(OursPlain, MonthOf20YearOldDaily, Daily(), kOldStart, kWindowStart, kWindowEnd);
BENCHMARK_CAPTURE(Libical, MonthOf20YearOldDaily, "FREQ=DAILY", kOldStart, kWindowStart, kWindowEnd,
                  false);
BENCHMARK_CAPTURE(Libical, MonthOf20YearOldDailySetStart, "FREQ=DAILY", kOldStart, kWindowStart,
                  kWindowEnd, true);

// Zone conversion, which runs for every item whose zone differs from the viewer's: a zone with
// a fixed period and two yearly change rules. The peer is adding a fixed offset, the least any
// conversion costs.
TwTimeZoneInfo Period(DateTime start, int64_t offset, uint16_t month) {
    TwTimeZoneInfo info;
    info.StartDate = start;
    info.Offset = TwDuration::FromSignedSeconds(offset);
    if (month != 0) {
        TwRecurrency rule;
        rule.Type = kTwRecurYearlyOnOrBefore;
        rule.ByWeekDay = 1;
        rule.Month = month;
        rule.DayOfMonth = 31;
        rule.WeekDay = 7;
        info.StartRecurrencies.InsertCopy(0, &rule);
    }
    return info;
}

void ZoneLocalToUtc(benchmark::State& state) {
    TwTimeZone zone;
    for (const TwTimeZoneInfo& info :
         {Period(DateTime{CalDate(1900, 1, 1), ClockTime()}, 3600, 0),
          Period(DateTime{CalDate(1996, 3, 31), ClockTime(2, 0)}, 7200, 3),
          Period(DateTime{CalDate(1996, 10, 27), ClockTime(3, 0)}, 3600, 10)})
        zone.TimeZoneInfos.InsertCopy(zone.TimeZoneInfos.GetLength(), &info);
    DateTime t{CalDate(2000, 7, 15), ClockTime(12, 0)};
    for (auto _ : state) {
        DateTime v = t;
        zone.LocalToUtc(v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(ZoneLocalToUtc);

void FixedOffsetPeer(benchmark::State& state) {
    DateTime t{CalDate(2000, 7, 15), ClockTime(12, 0)};
    for (auto _ : state) {
        DateTime v = DateTime::FromTotalSeconds(t.TotalSeconds() - 7200);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(FixedOffsetPeer);

}  // namespace

BENCHMARK_MAIN();
