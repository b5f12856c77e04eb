// TwRecurrency: the stored record of a recurrence rule. It says on which days a series
// repeats: every n days, on chosen weekdays every n weeks, on a day or a weekday of a week of
// the month every n months, or once every n years, with an optional last date and excluded
// dates. Events carry their rules in TwEvent.Recurrencies; zone periods carry theirs in
// TwTimeZoneInfo.StartRecurrencies.
//
//   TwRecurrency r;                        // daily
//   r.Type = kTwRecurWeekly;
//   *static_cast<uint16_t*>(r.WeekDays.InsertNew(0)) = 1;   // Mondays
//   TwSequence out(TwDateTimeType::Instance());
//   r.GetOccurrences(start, from, to, out, 65535);
//
// Occurrences are DateTime values with the series start's time of day. The arithmetic lives in
// rulefields.h; this class gives it the record's fields.
#pragma once

#include <cstdint>

#include "objectmodel/numerictypes.h"
#include "objectmodel/recurrence/rulefields.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"

class TwRecurrency : public TwObject {
    TW_RECORD_CLASS(TwRecurrency)
  public:
    static constexpr uint32_t kVersion = 1998050501;
    static void RegisterProperties(TwObjectClass& c);

    // Appends to `result` (a sequence of DateTime) the occurrences in [from, to] of the series
    // that begins at seriesStart, until it holds `max` entries or more; a period's occurrences
    // are appended whole.
    void GetOccurrences(const DateTime& seriesStart, const DateTime& from, const DateTime& to,
                        TwSequence& result, uint16_t max) const;
    bool GetNextOccurrence(const DateTime& seriesStart, const DateTime& at, DateTime& out) const;
    bool GetLastOccurrence(const DateTime& seriesStart, const DateTime& at, DateTime& out) const;
    bool IsWithinOccurrence(const DateTime& at, const DateTime& seriesStart,
                            const DateTime& seriesEnd) const;
    void MoveStartDate(CalDate oldStart, CalDate newStart);

    // The steps of a walk.
    DateTime GetPeriodStart(const DateTime& seriesStart, const DateTime& at) const;
    void NextPeriod(DateTime& period) const;
    void ExpandPeriod(const DateTime& period, const DateTime& from, const DateTime& to,
                      TwSequence& result) const;
    void AddOccurrence(const DateTime& candidate, TwSequence& result) const;

    // The fields as plain data, and back.
    TwRuleData ToRuleData() const;
    void AssignRuleData(const TwRuleData& rule);

    uint16_t Type = kTwRecurDaily;
    uint16_t Frequency = 1;
    TwBool OnlyWeekDays = 0;
    TwBool ByWeekDay = 0;
    TwSequence WeekDays{TwUInt16Type::Instance()};  // 1..7, ascending
    TwOptional EndDate;
    TwSequence Exceptions;
    uint16_t DayOfMonth = 1;
    uint16_t Month = 1;
    uint16_t WeekDay = 1;
    uint16_t WeekNumber = 1;  // 1..4, 5 = last

    TwRecurrency();
};
