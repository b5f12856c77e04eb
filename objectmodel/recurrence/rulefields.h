// The occurrence arithmetic of a recurrence rule, over the rule's plain fields.
//
// A series is walked period by period: one day (daily), one week from Monday (weekly), one
// month (monthly) or one year (yearly types 4, 20, 21). Each period yields its candidates, a
// candidate that does not exist in the calendar or whose date is an exception is dropped, and
// every occurrence carries the time of day of the series start.
//
//   TwRuleData rule;                           // daily, every day
//   rule.frequency = 3;
//   std::vector<DateTime> out;
//   TwVectorSink sink(out);
//   TwRuleGetOccurrences(rule.View(), start, from, to, sink, 65535);
//
// Every walk ends: a step that cannot advance (the end of the calendar's range) stops it, and
// a rule that can no longer yield a date is recognised after one full cycle of its calendar
// pattern (at most 4800 monthly periods), so "no occurrence" comes back fast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/datetime.h"

enum TwRecurrenceType : uint16_t {
    kTwRecurDaily = 1,
    kTwRecurWeekly = 2,
    kTwRecurMonthly = 3,
    kTwRecurYearly = 4,
    // Yearly on the WeekDay on or before (20) / on or after (21) DayOfMonth of Month.
    kTwRecurYearlyOnOrBefore = 20,
    kTwRecurYearlyOnOrAfter = 21,
};

// A read-only view of a rule's fields. Weekdays are 1 = Monday .. 7 = Sunday.
struct TwRuleView {
    uint16_t type = kTwRecurDaily;
    uint16_t frequency = 1;
    bool onlyWeekDays = false;
    bool byWeekDay = false;
    std::span<const uint16_t> weekDays;
    std::optional<CalDate> endDate;
    std::span<const CalDate> exceptions;
    uint16_t dayOfMonth = 1;
    uint16_t month = 1;
    uint16_t weekDay = 1;
    uint16_t weekNumber = 1;  // 1..4; 5 = the last such weekday of the month
};

// A rule that owns its lists, with the record's defaults.
struct TwRuleData {
    uint16_t type = kTwRecurDaily;
    uint16_t frequency = 1;
    bool onlyWeekDays = false;
    bool byWeekDay = false;
    std::vector<uint16_t> weekDays;  // ascending
    std::optional<CalDate> endDate;
    std::vector<CalDate> exceptions;
    uint16_t dayOfMonth = 1;
    uint16_t month = 1;
    uint16_t weekDay = 1;
    uint16_t weekNumber = 1;

    TwRuleView View() const {
        return {type,       frequency,  onlyWeekDays, byWeekDay, weekDays,  endDate,
                exceptions, dayOfMonth, month,        weekDay,   weekNumber};
    }
};

// Where occurrences go; Count includes what was there before a walk.
class TwRuleSink {
  public:
    virtual size_t Count() const = 0;
    virtual void Append(const DateTime& occurrence) = 0;

  protected:
    ~TwRuleSink() = default;
};

class TwVectorSink final : public TwRuleSink {
  public:
    explicit TwVectorSink(std::vector<DateTime>& out) : out_(out) {}
    size_t Count() const override { return out_.size(); }
    void Append(const DateTime& occurrence) override { out_.push_back(occurrence); }

  private:
    std::vector<DateTime>& out_;
};

// The aligned period start from which a walk towards `at` begins: the period that holds `at`,
// or the one before when `at` falls on the first day (month, year) of a period.
DateTime TwRuleGetPeriodStart(const TwRuleView& rule, const DateTime& seriesStart,
                              const DateTime& at);
// Steps to the next period; false, and the period unchanged, when it cannot advance.
bool TwRuleNextPeriod(const TwRuleView& rule, DateTime& period);
// Appends the candidates of one period that lie in [from, to] (both ends included).
void TwRuleExpandPeriod(const TwRuleView& rule, const DateTime& period, const DateTime& from,
                        const DateTime& to, TwRuleSink& result);
// Appends the candidate unless its date does not exist or is an exception.
void TwRuleAddOccurrence(const TwRuleView& rule, const DateTime& candidate, TwRuleSink& result);

// Appends the occurrences in [from, to] of the series beginning at `seriesStart`, period by
// period, until the sink holds `max` entries or more (a period is always appended whole).
void TwRuleGetOccurrences(const TwRuleView& rule, const DateTime& seriesStart, const DateTime& from,
                          const DateTime& to, TwRuleSink& result, size_t max);
// The earliest occurrence at or after `at` (before the year 3000).
bool TwRuleGetNextOccurrence(const TwRuleView& rule, const DateTime& seriesStart,
                             const DateTime& at, DateTime& out);
// The latest occurrence at or before `at`, looked for from the period before the one that
// holds `at`.
bool TwRuleGetLastOccurrence(const TwRuleView& rule, const DateTime& seriesStart,
                             const DateTime& at, DateTime& out);
// Whether `at` lies inside an occurrence when each lasts from seriesStart to seriesEnd.
bool TwRuleIsWithinOccurrence(const TwRuleView& rule, const DateTime& at,
                              const DateTime& seriesStart, const DateTime& seriesEnd);
// Adapts the rule to a series whose first occurrence moves from `oldStart` to `newStart`.
void TwRuleMoveStartDate(TwRuleData& rule, CalDate oldStart, CalDate newStart);
