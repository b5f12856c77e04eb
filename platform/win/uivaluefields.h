// Value fields: the numeric field (a 32-bit number between limits), the time field (hours
// and minutes) and the date field with its drop-down calendar. Each can be empty (nothing
// typed); a change of the value by the user calls the primary handler.
#pragma once

#include <cstdint>

#include "platform/base/caldate.h"
#include "platform/base/clocktime.h"
#include "platform/win/uiwindow.h"

class UiNumericField : public UiWindow {
  public:
    explicit UiNumericField(UiWindow* parent);
    void SetMin(int32_t min);
    void SetMax(int32_t max);
    // Clamped to the limits.
    void SetValue(int32_t value);
    int32_t GetValue() const;
    // Shows nothing until a value is set or typed.
    void SetEmpty();
    bool IsEmpty() const;
    // Refuses input that is not a number.
    void SetStrictFormat(bool strict);
};

class UiTimeField : public UiWindow {
  public:
    explicit UiTimeField(UiWindow* parent);
    // Seconds and hundredths are dropped; 24:00, the end of a day, shows as 23:59.
    void SetTime(ClockTime time);
    ClockTime GetTime() const;
    void SetEmpty();
    bool IsEmpty() const;
    void SetStrictFormat(bool strict);
};

class UiDateField : public UiWindow {
  public:
    explicit UiDateField(UiWindow* parent);
    void SetDate(CalDate date);
    CalDate GetDate() const;
    void SetEmpty();
    bool IsEmpty() const;
    void SetStrictFormat(bool strict);
    // Whether the field opens a calendar to pick from, and whether that shows week numbers.
    void SetDropDown(bool dropDown);
    void SetShowWeekNumbers(bool show);
    // The first day of the calendar's weeks: 0 Monday .. 6 Sunday.
    void SetFirstWeekDay(uint16_t day);
    uint16_t GetFirstWeekDay() const;
};
