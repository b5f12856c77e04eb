// Value fields: the numeric field (a 32-bit number between limits) and the time field (hours
// and minutes). A change of the value by the user calls the primary handler.
#pragma once

#include <cstdint>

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
};

class UiTimeField : public UiWindow {
  public:
    explicit UiTimeField(UiWindow* parent);
    // Seconds and hundredths are dropped; 24:00, the end of a day, shows as 23:59.
    void SetTime(ClockTime time);
    ClockTime GetTime() const;
};
