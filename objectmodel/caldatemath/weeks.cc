/*
 * Finds weeks by arithmetic on day numbers. DaysIntoWeek gives a date's offset in its week, the
 * moving functions turn that into a number of days, and Clamped applies it without leaving the
 * calendar. Dates are checked for validity first, since the offset has no meaning for a date that
 * does not exist.
 */
#include "objectmodel/caldatemath/weeks.h"

namespace {

constexpr CalDate kFirstDay(CalDate::kMinYear, 1, 1);
constexpr CalDate kLastDay(CalDate::kMaxYear, 12, 31);

// A first weekday outside 0..6 counts as Monday.
int NormalWeekday(int firstWeekday) {
    return firstWeekday < 0 || firstWeekday > 6 ? 0 : firstWeekday;
}

// Days from the first day of the date's week to the date. Adjacent weeks always carry different
// week numbers, so the week is the aligned run of seven days that begins on the first weekday.
int DaysIntoWeek(CalDate date, int firstWeekday) {
    // The 7 keeps the remainder from going negative: a Monday in a Sunday week gives (0 - 6 + 7) %
    // 7 = 1.
    return (date.DayOfWeek() - NormalWeekday(firstWeekday) + 7) % 7;
}

// date + days, held inside the calendar's range.
CalDate Clamped(CalDate date, int32_t days) {
    const int64_t target = date.DayNumber() + days;
    if (target < kFirstDay.DayNumber())
        return kFirstDay;
    if (target > kLastDay.DayNumber())
        return kLastDay;
    return CalDate::FromDayNumber(target);
}

}  // namespace

void TwDateToWeekStart(CalDate& date, int firstWeekday) {
    if (date.IsValid())
        date = Clamped(date, -DaysIntoWeek(date, firstWeekday));
}

void TwDateToWeekEnd(CalDate& date, int firstWeekday) {
    if (date.IsValid())
        date = Clamped(date, 6 - DaysIntoWeek(date, firstWeekday));
}

void TwDateToWeekDay(CalDate& date, int weekday, int firstWeekday) {
    if (!date.IsValid() || weekday < 0 || weekday > 6)
        return;
    const int into = DaysIntoWeek(date, firstWeekday);
    // Both offsets count from the week's first day. For Wednesday 15 March 2000 and Friday in a
    // Sunday week, into is 3 and wanted is 5, so the date moves to the 17th.
    const int wanted = (weekday - NormalWeekday(firstWeekday) + 7) % 7;
    date = Clamped(date, wanted - into);
}

void TwDateToWeekDayOfFirstWeek(CalDate& date, int firstWeekday) {
    if (!date.IsValid())
        return;
    // Must be read before SetDay, which changes the day of week.
    const int weekday = date.DayOfWeek();
    date.SetDay(1);
    TwDateToWeekDay(date, weekday, firstWeekday);
}

bool TwIsDateInWeek(CalDate a, CalDate b, int firstWeekday) {
    if (!a.IsValid() || !b.IsValid())
        return false;
    // The week's first day is not clamped here, so offsets stay right in a week cut by the
    // calendar's start.
    const int64_t d = b.DayNumber() - (a.DayNumber() - DaysIntoWeek(a, firstWeekday));
    return d >= 0 && d < 7;
}

TwWeeksAndDays TwWeeksBetween(CalDate a, CalDate b, int firstWeekday) {
    if (!a.IsValid() || !b.IsValid())
        return {};
    TwDateToWeekEnd(a, firstWeekday);
    TwDateToWeekEnd(b, firstWeekday);
    const int32_t d = a - b;
    return {d / 7, d % 7};
}

int TwWeekDayDistance(int a, int b) {
    if (a == b)
        return 0;
    const int d = a - b;
    return d < 0 ? d + 7 : d;
}

void TwShiftDatesToWeek(std::span<CalDate> dates, CalDate target, int firstWeekday) {
    if (dates.empty() || !dates.front().IsValid() || !target.IsValid())
        return;
    CalDate landing = target;
    TwDateToWeekDay(landing, dates.front().DayOfWeek(), firstWeekday);
    const int32_t shift = landing - dates.front();
    for (CalDate& d : dates)
        d += shift;
}
