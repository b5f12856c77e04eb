// Weeks for a configurable first weekday, as the calendar views lay them out.
//
// Days of week and first weekdays use the platform numbering, 0 = Monday .. 6 = Sunday. A week
// is the run of seven days that share one platform week number (CalDate::WeekOfYear with the
// first weekday and at least one day of the year in week 1), so a week that straddles the turn
// of the year is still one week.
//
//   CalDate d(2000, 3, 15);             // a Wednesday
//   TwDateToWeekStart(d, 6);            // 2000-03-12, the Sunday before
//   TwDateToWeekDay(d, 4, 0);           // 2000-03-17, Friday of that week
//
// Every function leaves a date that does not exist unchanged. At the ends of the calendar's
// range a week is cut at the first or last day that exists.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/caldate.h"

// Moves the date to the first / last day of its week.
void TwDateToWeekStart(CalDate& date, int firstWeekday);
void TwDateToWeekEnd(CalDate& date, int firstWeekday);
// Moves the date to the day of its own week whose day of week is `weekday`; a weekday outside
// 0..6 leaves the date unchanged.
void TwDateToWeekDay(CalDate& date, int weekday, int firstWeekday);
// Moves the date to the day with its day of week in the week that holds the 1st of its month
// (which can lie in the previous month).
void TwDateToWeekDayOfFirstWeek(CalDate& date, int firstWeekday);
// Whether b is one of the seven days that begin with the first day of a's week.
bool TwIsDateInWeek(CalDate a, CalDate b, int firstWeekday);

struct TwWeeksAndDays {
    int32_t weeks = 0;
    int32_t days = 0;
};
// a - b, both taken at the ends of their weeks: whole weeks (days is then always 0).
TwWeeksAndDays TwWeeksBetween(CalDate a, CalDate b, int firstWeekday);
// Days from weekday b forward to weekday a, 0..6.
int TwWeekDayDistance(int a, int b);
// Moves every date by the one number of days that puts the first date on its own day of week
// in the week of `target`. An empty list is left alone.
void TwShiftDatesToWeek(std::span<CalDate> dates, CalDate target, int firstWeekday);
