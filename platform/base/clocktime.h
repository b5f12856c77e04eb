// ClockTime: a time of day to the hundredth of a second, packed as hhmmsscc in one signed
// 32-bit number (15301250 is 15:30:12.50). 24:00:00.00 is a valid time distinct from 0:00: it
// stands for the end of a day.
//
// The same form also carries signed spans of time, such as the difference of two times of day:
// the magnitude is packed as above (hours may exceed 24) and a negative span has a negative
// packed value.
//
//   ClockTime t(9, 30);                     // 09:30:00.00
//   (ClockTime::EndOfDay() - t).Packed()    // 14300000
//   ClockTime::FromSeconds(-90).Packed()    // -13000
#pragma once

#include <compare>
#include <cstdint>

class ClockTime {
  public:
    constexpr ClockTime() = default;
    constexpr explicit ClockTime(int32_t packed) : packed_(packed) {}
    constexpr ClockTime(int hours, int minutes, int seconds = 0, int hundredths = 0)
        : packed_(hours * 1000000 + minutes * 10000 + seconds * 100 + hundredths) {}

    // The current local time of day from the process clock (see clock.h).
    static ClockTime Now();
    static constexpr ClockTime EndOfDay() { return ClockTime(24, 0); }
    // Signed spans; results beyond the packed range saturate.
    static ClockTime FromHundredths(int64_t hundredths);
    static ClockTime FromSeconds(int64_t seconds) { return FromHundredths(seconds * 100); }

    constexpr int32_t Packed() const { return packed_; }
    constexpr bool IsNegative() const { return packed_ < 0; }
    // Fields of the magnitude.
    constexpr int Hours() const { return static_cast<int>(Magnitude() / 1000000); }
    constexpr int Minutes() const { return static_cast<int>(Magnitude() / 10000 % 100); }
    constexpr int Seconds() const { return static_cast<int>(Magnitude() / 100 % 100); }
    constexpr int Hundredths() const { return static_cast<int>(Magnitude() % 100); }

    // Replace one field of a non-negative time; the result may be invalid.
    void SetHours(int hours);
    void SetMinutes(int minutes);
    void SetSeconds(int seconds);
    void SetHundredths(int hundredths);

    // A time of day: 0:00:00.00 .. 23:59:59.99, or exactly 24:00:00.00.
    constexpr bool IsValid() const {
        if (packed_ < 0)
            return false;
        if (IsEndOfDay())
            return true;
        return Hours() < 24 && Minutes() < 60 && Seconds() < 60;
    }
    constexpr bool IsEndOfDay() const { return packed_ == 24000000; }

    // Signed totals (negative for a negative span); seconds are truncated toward zero.
    constexpr int64_t TotalHundredths() const {
        const int64_t m = static_cast<int64_t>(Hours()) * 360000 + Minutes() * 6000 +
                          Seconds() * 100 + Hundredths();
        return packed_ < 0 ? -m : m;
    }
    constexpr int64_t TotalSeconds() const { return TotalHundredths() / 100; }

    friend ClockTime operator+(ClockTime a, ClockTime b) {
        return FromHundredths(a.TotalHundredths() + b.TotalHundredths());
    }
    friend ClockTime operator-(ClockTime a, ClockTime b) {
        return FromHundredths(a.TotalHundredths() - b.TotalHundredths());
    }

    // Packed values order like the times they stand for.
    friend constexpr bool operator==(ClockTime, ClockTime) = default;
    friend constexpr std::strong_ordering operator<=>(ClockTime a, ClockTime b) {
        return a.packed_ <=> b.packed_;
    }

  private:
    // 64 bits, so the most negative packed value (possible in outside bytes) has a magnitude.
    constexpr int64_t Magnitude() const { return packed_ < 0 ? -int64_t{packed_} : packed_; }
    void SetFields(int hours, int minutes, int seconds, int hundredths);

    int32_t packed_ = 0;
};
