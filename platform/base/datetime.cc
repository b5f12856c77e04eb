/*
 * Reads the process clock and splits second counts into day and time.
 */
#include "platform/base/datetime.h"

#include "platform/base/clock.h"

DateTime DateTime::Now() {
    return Clock::Current().LocalNow();
}

DateTime DateTime::FromTotalSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so -1 becomes day -1 with 86399 seconds.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return DateTime{CalDate::FromDayNumber(days), ClockTime::FromSeconds(rest)};
}
