/*
 * Does month arithmetic on dates on top of the week-start and week-end helpers. WeekPosition
 * numbers a date's week within its month; TwAddMonthsKeepWeekPosition replays that number in the
 * target month and then looks for the same weekday. TwCalendarScrollToDate uses both, with
 * TwMonthsBetween, to move a control's first week by whole months.
 */
#include "objectmodel/caldatemath/months.h"

#include "objectmodel/caldatemath/weeks.h"

namespace {

CalDate WeekEnd(CalDate date, int firstWeekday) {
    TwDateToWeekEnd(date, firstWeekday);
    return date;
}

CalDate WeekStart(CalDate date, int firstWeekday) {
    TwDateToWeekStart(date, firstWeekday);
    return date;
}

bool SameMonth(CalDate a, CalDate b) {
    return a.Year() == b.Year() && a.Month() == b.Month();
}

// Week of the month that holds `date`, weeks counted by their last day: the week whose last
// day is the first one to fall into the month is week 1.
int WeekPosition(CalDate date, int firstWeekday) {
    CalDate w = WeekEnd(date, firstWeekday);
    int p = 1;
    // The week ends in the next month, so it counts as one more than the last week ending in this
    // one. With Monday first, 2000-03-29 steps back from April 2 to March 26 and ends at 5.
    if (!SameMonth(w, date)) {
        w -= 7;
        p = 2;
    }
    for (int i = 0; i < 6 && SameMonth(w - 7, date); ++i) {
        ++p;
        w -= 7;
    }
    return p;
}

}  // namespace

CalDate TwDateToPreviousMonthEnd(CalDate date) {
    if (!date.IsValid())
        return date;
    date.SetDay(1);
    return date - 1;
}

int32_t TwMonthsBetween(CalDate a, CalDate b) {
    const bool forward = a >= b;
    const CalDate h = forward ? a : b;
    const CalDate l = forward ? b : a;
    const int32_t months = 12 * (h.Year() - l.Year()) + h.Month() - l.Month();
    return forward ? months : -months;
}

CalDate TwAddMonthsKeepWeekPosition(CalDate date, int32_t months, int firstWeekday) {
    if (!date.IsValid())
        return date;
    const int weekday = date.DayOfWeek();
    int p = WeekPosition(date, firstWeekday);

    // Month 0 or a multiple of 12 means a December, and the year quotient is then one too high:
    // January minus 1 gives e = 0, hence December of the year before.
    const int64_t e = static_cast<int64_t>(date.Month()) + months;
    int64_t r = e % 12;
    int64_t y = date.Year() + e / 12;
    if (e <= 0 || r == 0)
        --y;
    if (r <= 0)
        r += 12;
    if (y < CalDate::kMinYear || y > CalDate::kMaxYear)
        return CalDate();
    CalDate t(static_cast<int>(y), static_cast<int>(r), 1);
    const CalDate monthStart = t;

    // Position 1 searches from the 1st itself, since its week may begin in the previous month.
    if (p > 1) {
        t = WeekStart(t, firstWeekday);
        while (--p > 0 && SameMonth(t + 7, monthStart))
            t += 7;
    }

    const CalDate base = t;
    // Leaving the month before the weekday turns up yields the month's last day: 2000-01-30, a
    // Sunday, plus one month gives 2000-02-29 with Monday first.
    for (int i = 0; i < 7; ++i) {
        if (!SameMonth(t, base))
            return t - 1;
        if (t.DayOfWeek() == weekday)
            return t;
        ++t;
    }
    return t - 1;
}

CalDate TwDateToPeriodStart(CalDate date, int32_t months) {
    if (months == 0 || !date.IsValid())
        return date;
    // Integer division rounds down to a period start; periods of 5 months begin in January, June
    // and November, and restart each year.
    int month = (date.Month() - 1) / months * months + 1;
    if (month <= 0 || month > 12)
        month = 1;
    int year = date.Year();
    if (months > 12) {
        const int k = months / 12;
        year = (year - 1) / k * k + 1;
    }
    return CalDate(year, month, 1);
}

bool TwMonthStartsFourToSixWeeksBefore(CalDate date, int firstWeekday) {
    if (!date.IsValid())
        return false;
    const int month = date.Month();
    CalDate x = WeekEnd(date, firstWeekday) - 28;
    for (int i = 0; i < 14 && x.IsValid(); ++i, --x) {
        if (x.Day() == 1 && x.Month() != month)
            return true;
    }
    return false;
}

CalDate TwCalendarScrollToDate(CalDate date, const TwMonthCalendarControl* control,
                               int firstWeekday) {
    if (!control || !date.IsValid())
        return date;
    const CalDate end = WeekEnd(date, firstWeekday);
    const CalDate first = control->FirstShownDate();
    CalDate last = first + control->ShownDays();
    // Moving back to the previous month's end makes the scroll distance one month longer.
    if (!TwMonthStartsFourToSixWeeksBefore(end, firstWeekday))
        last = TwDateToPreviousMonthEnd(last);
    const int32_t m = TwMonthsBetween(end, last);
    return TwAddMonthsKeepWeekPosition(WeekEnd(first, firstWeekday), m, firstWeekday);
}
