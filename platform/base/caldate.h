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

    // Year within the supported range, month 1..12, day within the month.
    bool IsValid() const;

    static bool IsLeapYear(int year);
    // Days of the month in that year; 0 for a month outside 1..12.
    static int DaysInMonth(int month, int year);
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
    int64_t DayNumber() const;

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
