// Times of day and lengths of time as the views print them, and the split of a span between
// two date-times into whole days and a remaining time.
//
//   TwFormatTimeOfDay(ClockTime(21, 5), true, TwHourClock::k12Hour);    // "9:05pm"
//   TwFormatTimeOfDay(ClockTime(7, 5), true, TwHourClock::k24Hour);     // " 7:05"
//   TwSplitSpan({d1, ClockTime(20, 0)}, {d2, ClockTime(4, 0)});         // 0 days, 8:00
//   TwFormatDuration({d1, ClockTime(12, 0)}, {d1 + 2, ClockTime(13, 30)});  // "2 1:30" (24 h)
//
// The forms without a clock argument follow the process locale's time format (LC_TIME): a
// format with a 12-hour field uses am/pm, any other a 24-hour clock.
#pragma once

#include <cstdint>

#include "platform/base/clocktime.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

enum class TwHourClock { k24Hour, k12Hour };

// The clock of the process locale.
TwHourClock TwLocaleHourClock();

// Hours, ":" and two-digit minutes; with a 12-hour clock hour 0 shows as 12 and "am" or "pm"
// follows. `leadingBlank` puts a blank before hours below 10.
ZepString TwFormatTimeOfDay(ClockTime time, bool leadingBlank, TwHourClock clock);
ZepString TwFormatTimeOfDay(ClockTime time, bool leadingBlank);

struct TwSpanSplit {
    int32_t days = 0;
    ClockTime time;  // up to 24:00:00.00
};
// The span between a and b (in either order) as whole days and a time; a span of whole days
// ends on 24:00 of its last day rather than 0:00 of the next.
TwSpanSplit TwSplitSpan(const DateTime& a, const DateTime& b);

// "-" when a is later than b, the day count and a blank when it is not 0, then the remaining
// time as TwFormatTimeOfDay writes it without leading blank.
ZepString TwFormatDuration(const DateTime& a, const DateTime& b, TwHourClock clock);
ZepString TwFormatDuration(const DateTime& a, const DateTime& b);

inline void TwCopyDateTime(DateTime& destination, const DateTime& source) {
    destination = source;
}
