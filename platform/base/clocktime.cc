/*
 * Builds packed times from single fields or from a count of hundredths. Both routes bound their
 * input first, so the packed number fits its 32 bits.
 */
#include "platform/base/clocktime.h"

#include "platform/base/clock.h"

ClockTime ClockTime::Now() {
    return Clock::Current().LocalNow().time;
}

ClockTime ClockTime::FromHundredths(int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Negating as unsigned gives even the lowest int64_t a magnitude; negating it as signed would
    // overflow.
    uint64_t m =
        negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    // 2147:59:59.99 would need ten digits; the packed form holds hours up to 2146.
    constexpr uint64_t kMax = 2146ull * 360000 + 59 * 6000 + 59 * 100 + 99;
    if (m > kMax)
        m = kMax;
    // 4530050 hundredths split into 12 h, 35 min, 0 s and 50, packed as 12350050.
    const uint64_t packed =
        m / 360000 * 1000000 + m / 6000 % 60 * 10000 + m / 100 % 60 * 100 + m % 100;
    const auto p = static_cast<int32_t>(packed);
    return ClockTime(negative ? -p : p);
}

void ClockTime::SetFields(int hours, int minutes, int seconds, int hundredths) {
    // Two-digit fields stop at 99, not 59, so 75 minutes stays visible to IsValid() instead of
    // carrying into the hours.
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    *this = ClockTime(clamp(hours, 2146), clamp(minutes, 99), clamp(seconds, 99),
                      clamp(hundredths, 99));
}

void ClockTime::SetHours(int hours) {
    SetFields(hours, Minutes(), Seconds(), Hundredths());
}
void ClockTime::SetMinutes(int minutes) {
    SetFields(Hours(), minutes, Seconds(), Hundredths());
}
void ClockTime::SetSeconds(int seconds) {
    SetFields(Hours(), Minutes(), seconds, Hundredths());
}
void ClockTime::SetHundredths(int hundredths) {
    SetFields(Hours(), Minutes(), Seconds(), hundredths);
}
