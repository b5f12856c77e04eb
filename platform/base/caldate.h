// CalDate: a calendar day of the proleptic Gregorian calendar, packed as yyyymmdd in one
// 32-bit number (19981224 is 24 December 1998). The packed form is what files and the wire
// carry, and it orders like the dates themselves.
//
// Day of week is 0 = Monday .. 6 = Sunday. Week numbers are computed for a chosen first
// weekday and a minimum number of days that week 1 must hold of its year (1 by default: the
// week that holds 1 January is week 1, and the last days of December may already belong to
// week 1 of the following year).
//
//   CalDate d(2000, 3, 15);
//   d.DayOfWeek();          // 2 (Wednesday)
//   d += 20;                // 2000-04-04
//   d - CalDate(2000, 3, 1) // 34 days
//
// A default-constructed CalDate is 0, which is not a valid date; arithmetic on an invalid date
// leaves it unchanged.
#pragma once

#include <compare>
#include <cstdint>

class CalDate {
  public:
    static constexpr int kMinYear = 1;
    static constexpr int kMaxYear = 65535;  // years are 16-bit numbers in files and on the wire

    constexpr CalDate() = default;
    constexpr explicit CalDate(uint32_t packed) : packed_(packed) {}
    constexpr CalDate(int year, int month, int day)
        : packed_(static_cast<uint32_t>(year) * 10000u + static_cast<uint32_t>(month) * 100u +
                  static_cast<uint32_t>(day)) {}

    // Today's date from the process clock (see clock.h).
    static CalDate Today();
    // The date `days` days after 0001-01-01 (day number 0); invalid outside the year range.
    static CalDate FromDayNumber(int64_t days);

    constexpr uint32_t Packed() const { return packed_; }
    constexpr int Year() const { return static_cast<int>(packed_ / 10000u); }
    constexpr int Month() const { return static_cast<int>(packed_ / 100u % 100u); }
    constexpr int Day() const { return static_cast<int>(packed_ % 100u); }

    // Replace one field; the result may be invalid (for example 31 February).
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);

    // Year within the supported range, month 1..12, day within the month. Inline, with the
    // day counts below: a container's date index asks them of every date it files.
    constexpr bool IsValid() const {
        const int y = Year();
        const int m = Month();
        const int d = Day();
        return y >= kMinYear && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 &&
               d <= DaysInMonth(m, y);
    }

    static constexpr bool IsLeapYear(int year) {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }
    // Days of the month in that year; 0 for a month outside 1..12.
    static constexpr int DaysInMonth(int month, int year) {
        constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month < 1 || month > 12)
            return 0;
        return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    }
    int DaysInMonth() const { return DaysInMonth(Month(), Year()); }
    bool IsLeapYear() const { return IsLeapYear(Year()); }

    // 0 = Monday .. 6 = Sunday; -1 for an invalid date.
    int DayOfWeek() const;
    // 1 for 1 January; 0 for an invalid date.
    int DayOfYear() const;
    // Week of the year (1..53) for weeks beginning on `firstWeekday` (0 = Monday) in which week 1
    // holds at least `minDaysInFirstWeek` (1..7) days of its year; 0 for an invalid date.
    int WeekOfYear(int firstWeekday, int minDaysInFirstWeek = 1) const;

    // Days since 0001-01-01; only meaningful for valid dates.
    constexpr int64_t DayNumber() const { return DayNumberOf(Year(), Month(), Day()); }
    // The same of a year, month and day (Hinnant's civil-date count, from 1970-01-01 and then
    // moved to 0001-01-01).
    static constexpr int64_t DayNumberOf(int64_t y, int m, int d) {
        y -= m <= 2 ? 1 : 0;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468 + 719162;
    }

    // Day arithmetic with carry into month and year. An invalid date stays as it is; a result
    // outside the supported year range is the invalid date 0.
    CalDate& operator+=(int32_t days);
    CalDate& operator-=(int32_t days) { return *this += -days; }
    CalDate& operator++() { return *this += 1; }
    CalDate& operator--() { return *this += -1; }
    friend CalDate operator+(CalDate d, int32_t days) { return d += days; }
    friend CalDate operator-(CalDate d, int32_t days) { return d -= days; }
    // Signed distance in days, a - b.
    friend int32_t operator-(CalDate a, CalDate b);

    friend constexpr bool operator==(CalDate, CalDate) = default;
    friend constexpr std::strong_ordering operator<=>(CalDate a, CalDate b) {
        return a.packed_ <=> b.packed_;
    }

  private:
    uint32_t packed_ = 0;
};
