// Clock: the one source of "today", "now" and the millisecond tick count for the whole
// process. Production code asks Clock::Current(); tests install a ManualClock and move it by
// hand, so anything that depends on the time runs deterministically and without waiting.
//
//   ManualClock clock(DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)});
//   ScopedClock use(clock);     // Clock::Current() is `clock` until `use` goes away
//   clock.Advance(90'000);      // 09:01:30, ticks + 90000
//   CalDate::Today();           // 2000-03-15
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/datetime.h"

class Clock {
  public:
    virtual ~Clock() = default;

    // The local date and time of day.
    virtual DateTime LocalNow() const = 0;
    // Milliseconds since an arbitrary start; wraps around after about 49 days.
    virtual uint32_t TickCount() const = 0;

    // The clock in use: the system clock unless another one is installed.
    static Clock& Current();
    // The real clock of the machine.
    static Clock& System();
    // Makes `clock` (null: the system clock) the current clock and returns the previous one.
    // The caller keeps `clock` alive while it is installed.
    static Clock* Install(Clock* clock);
};

// A clock that stands still until it is set or advanced. Thread-safe.
class ManualClock : public Clock {
  public:
    explicit ManualClock(DateTime now = DateTime{CalDate(2000, 1, 1), ClockTime()},
                         uint32_t ticks = 0);

    DateTime LocalNow() const override;
    uint32_t TickCount() const override;

    void SetNow(DateTime now);
    void SetTickCount(uint32_t ticks);
    // Moves both the date and time and the tick count forward by `milliseconds`.
    void Advance(uint32_t milliseconds);

  private:
    mutable std::mutex mutex_;
    DateTime now_;
    uint32_t ticks_;
    uint32_t subSecondMs_ = 0;  // milliseconds not yet shown in the hundredths of now_
};

// Installs a clock for the lifetime of this object, then restores the previous one.
class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock) : previous_(Clock::Install(&clock)) {}
    ~ScopedClock() { Clock::Install(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

// Shorthands for the current clock.
inline uint32_t TickCount() {
    return Clock::Current().TickCount();
}
