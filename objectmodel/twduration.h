// TwDuration: a signed span of whole seconds, kept as a sign (1 not negative, 0 negative) and
// a 32-bit magnitude, with the arithmetic between durations and date-times.
//
//   DateTime a{CalDate(2000, 5, 1), ClockTime(10, 0)}, b{CalDate(2000, 5, 2), ClockTime(11, 0)};
//   TwDurationBetween(a, b);                  // sign 1, 90000 s
//   TwDurationBetween(b, a);                  // sign 0, 90000 s
//   TwAddDuration(a, TwDuration{0, 3600});    // 2000-05-01 09:00
#pragma once

#include <cstdint>

#include "objectmodel/flattype.h"
#include "platform/base/datetime.h"

struct TwDuration {
    uint8_t sign = 1;  // 1: not negative, 0: negative
    uint32_t seconds = 0;

    int64_t SignedSeconds() const;
    // Sign and magnitude of a signed count; a magnitude beyond 32 bits saturates.
    static TwDuration FromSignedSeconds(int64_t seconds);
    // Signed addition in place; a zero sum has sign 1.
    void Add(const TwDuration& other);

    friend bool operator==(const TwDuration&, const TwDuration&) = default;
};

// From `from` to `to`: sign 1 when from <= to (date, then time of day), else 0; the magnitude
// is the whole seconds between them.
TwDuration TwDurationBetween(const DateTime& from, const DateTime& to);
TwDuration TwDurationSum(const TwDuration& a, const TwDuration& b);
// The date-time moved by the duration, across day boundaries either way (hundredths
// dropped). A date-time with an invalid date comes back unchanged.
DateTime TwAddDuration(const DateTime& value, const TwDuration& duration);

// The type "TwDuration": stream form a sign byte, then the 32-bit seconds.
class TwDurationType final : public TwFlatType<TwDuration> {
  public:
    static TwDurationType* Instance();

    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;

  private:
    TwDurationType();
};
