// Months as the month and multi-week views step through them: month ends, distances in months,
// stepping by months while keeping the weekday and the week of the month, periods of n months,
// and where a month calendar must scroll to show a date.
//
//   TwAddMonthsKeepWeekPosition(CalDate(2000, 3, 15), 1, 0);   // 2000-04-12, 3rd Wednesday
//   TwDateToPeriodStart(CalDate(2000, 5, 17), 3);              // 2000-04-01
//   TwMonthsBetween(CalDate(2000, 3, 1), CalDate(1999, 11, 20)); // 4
//
// Days of week and first weekdays are 0 = Monday .. 6 = Sunday. A date that does not exist
// comes back unchanged; a result beyond the calendar's range is the invalid date 0.
#pragma once

#include <cstdint>

#include "platform/base/caldate.h"

// The last day of the month before the date's month.
CalDate TwDateToPreviousMonthEnd(CalDate date);
// 12 * years + months between the two months, positive when a is not earlier than b.
int32_t TwMonthsBetween(CalDate a, CalDate b);
// The day with the date's day of week in the week of the same position (the week that holds
// the 1st is week 1) `months` months later; the month's last day when that week ends before
// such a day.
CalDate TwAddMonthsKeepWeekPosition(CalDate date, int32_t months, int firstWeekday);
// The first day of the period of `months` months that holds the date: periods of up to 12
// months count from January, periods of k whole years from the year 1. 0 leaves the date.
CalDate TwDateToPeriodStart(CalDate date, int32_t months);
// Whether a 1st of another month lies between 28 and 41 days before the end of the date's week.
bool TwMonthStartsFourToSixWeeksBefore(CalDate date, int firstWeekday);

// What a month calendar control shows.
class TwMonthCalendarControl {
  public:
    virtual CalDate FirstShownDate() const = 0;
    virtual int32_t ShownDays() const = 0;

  protected:
    ~TwMonthCalendarControl() = default;
};

// The first date `control` must show to bring `date` into view; without a control the date.
CalDate TwCalendarScrollToDate(CalDate date, const TwMonthCalendarControl* control,
                               int firstWeekday);
