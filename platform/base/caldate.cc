/*
 * Converts between packed dates and day numbers, and does the weekday, week and day arithmetic on
 * the day numbers. Results go back through Make, which turns a year outside the range into the
 * invalid date 0.
 */
#include "platform/base/caldate.h"

#include "platform/base/clock.h"

namespace {

// Day number 0 is 0001-01-01; Hinnant's civil-date algorithms count from 1970-01-01.
constexpr int64_t kDay0001 = -719162;

struct Civil {
    int64_t year;
    int month;
    int day;
};

// The inverse of DayNumberOf. Years are counted from 1 March, so a leap day falls at the end. Day
// number 0 gives z = 306, doy = 306 and mp = 10, hence day 1, month 1 and, with the carry for
// January, year 1.
Civil CivilFromDays(int64_t days) {
    const int64_t z = days + kDay0001 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

CalDate Make(int64_t year, int month, int day) {
    if (year < CalDate::kMinYear || year > CalDate::kMaxYear)
        return CalDate();
    return CalDate(static_cast<int>(year), month, day);
}

}  // namespace

CalDate CalDate::Today() {
    return Clock::Current().LocalNow().date;
}

CalDate CalDate::FromDayNumber(int64_t days) {
    const Civil c = CivilFromDays(days);
    return Make(c.year, c.month, c.day);
}

void CalDate::SetYear(int year) {
    if (year < 0 || year > kMaxYear)
        year = 0;
    *this = CalDate(year, Month(), Day());
}

// A month of 13 to 99 is stored and makes the date invalid. From 100 on it would spill into the
// year digits, so 0 is stored instead.
void CalDate::SetMonth(int month) {
    if (month < 0 || month > 99)
        month = 0;
    *this = CalDate(Year(), month, Day());
}

void CalDate::SetDay(int day) {
    if (day < 0 || day > 99)
        day = 0;
    *this = CalDate(Year(), Month(), day);
}

int CalDate::DayOfWeek() const {
    if (!IsValid())
        return -1;
    // 0001-01-01 was a Monday.
    const int64_t n = DayNumber() % 7;
    return static_cast<int>(n < 0 ? n + 7 : n);
}

int CalDate::DayOfYear() const {
    if (!IsValid())
        return 0;
    return static_cast<int>(DayNumber() - CalDate(Year(), 1, 1).DayNumber()) + 1;
}

namespace {

// Day number of the first day of week 1 of `year`.
int64_t FirstWeekStart(int64_t year, int firstWeekday, int minDays) {
    const int64_t jan1 = CalDate::DayNumberOf(year, 1, 1);
    // Week 1 of year 0 is asked for when the date lies in year 1; its 1 January is day -366, whose
    // remainder -2 becomes 5, Saturday.
    int64_t dow = jan1 % 7;
    if (dow < 0)
        dow += 7;
    // 1 January 1999 was a Friday, so with Monday weeks intoWeek is 4 and the week holds 3 days of
    // 1999. Week 1 starts on 28 December 1998 for minDays 1, but on 4 January for minDays 4.
    const int64_t intoWeek = (dow - firstWeekday + 7) % 7;
    const int64_t weekStart = jan1 - intoWeek;
    // The week holding 1 January holds 7 - intoWeek days of the year.
    return 7 - intoWeek >= minDays ? weekStart : weekStart + 7;
}

}  // namespace

int CalDate::WeekOfYear(int firstWeekday, int minDaysInFirstWeek) const {
    if (!IsValid())
        return 0;
    if (firstWeekday < 0 || firstWeekday > 6)
        firstWeekday = 0;
    if (minDaysInFirstWeek < 1)
        minDaysInFirstWeek = 1;
    if (minDaysInFirstWeek > 7)
        minDaysInFirstWeek = 7;
    const int64_t day = DayNumber();
    const int year = Year();
    if (day >= FirstWeekStart(year + 1, firstWeekday, minDaysInFirstWeek))
        return 1;
    int64_t start = FirstWeekStart(year, firstWeekday, minDaysInFirstWeek);
    // Days before week 1 belong to the last week of the year before: 1 January 1999 with minDays 4
    // is in week 53.
    if (day < start)
        start = FirstWeekStart(year - 1, firstWeekday, minDaysInFirstWeek);
    return static_cast<int>((day - start) / 7) + 1;
}

CalDate& CalDate::operator+=(int32_t days) {
    if (!IsValid() || days == 0)
        return *this;
    *this = FromDayNumber(DayNumber() + days);
    return *this;
}

int32_t operator-(CalDate a, CalDate b) {
    return static_cast<int32_t>(a.DayNumber() - b.DayNumber());
}
