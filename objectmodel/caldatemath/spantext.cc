/*
 * Splits spans between date-times and prints them, and times of day, as text. TwSplitSpan orders
 * its two ends and rewrites midnights so that a day can close at 24:00; TwFormatDuration adds the
 * sign and day count and passes the remainder to TimeOfDayText, which does the printing for times
 * of day too. The overloads without a clock ask TwLocaleHourClock on each call, so a locale change
 * takes effect at once.
 */
#include "objectmodel/caldatemath/spantext.h"

#include <langinfo.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

DateTime NextMidnight(DateTime t) {
    t.date += 1;
    t.time = ClockTime(0, 0);
    return t;
}

DateTime PreviousEndOfDay(DateTime t) {
    t.date -= 1;
    t.time = ClockTime::EndOfDay();
    return t;
}

std::string TimeOfDayText(ClockTime time, bool leadingBlank, TwHourClock clock) {
    // The packed form holds hours above four digits and minutes in the next two: 21:05 is
    // 21050000. The sign is dropped.
    const int64_t magnitude = std::abs(static_cast<int64_t>(time.Packed()));
    int hours = static_cast<int>(magnitude / 1000000);
    const int minutes = static_cast<int>(magnitude / 10000 % 100);
    const char* suffix = "";
    if (clock == TwHourClock::k12Hour) {
        if (hours > 11) {
            suffix = "pm";
            if (hours > 12)
                hours -= 12;
        } else {
            suffix = "am";
            if (hours == 0)
                hours = 12;
        }
    }
    std::string text;
    // Tested on the hour as shown, after the 12-hour conversion, so 21:05 also gets a blank and
    // prints as " 9:05pm".
    if (leadingBlank && hours < 10)
        text += ' ';
    text += std::to_string(hours);
    text += ':';
    if (minutes < 10)
        text += '0';
    text += std::to_string(minutes);
    text += suffix;
    return text;
}

}  // namespace

TwHourClock TwLocaleHourClock() {
    const std::string_view format = nl_langinfo(T_FMT);
    for (std::string_view field : {"%I", "%l", "%r", "%p"}) {
        if (format.find(field) != std::string_view::npos)
            return TwHourClock::k12Hour;
    }
    return TwHourClock::k24Hour;
}

ZepString TwFormatTimeOfDay(ClockTime time, bool leadingBlank, TwHourClock clock) {
    return ZepString(TimeOfDayText(time, leadingBlank, clock), kTextEncodingUtf8);
}

ZepString TwFormatTimeOfDay(ClockTime time, bool leadingBlank) {
    return TwFormatTimeOfDay(time, leadingBlank, TwLocaleHourClock());
}

TwSpanSplit TwSplitSpan(const DateTime& a, const DateTime& b) {
    // A negative time is a span, not a time of day: there is nothing to split.
    if (a.time.IsNegative() || b.time.IsNegative())
        return {};
    DateTime s = a <= b ? a : b;
    DateTime e = a <= b ? b : a;
    // A start at 24:00 becomes the next day's 0:00 and an end at 0:00 the previous day's 24:00, so
    // a full day from midnight to midnight has both ends on one date and splits into 0 days and
    // 24:00.
    if (s.time.IsEndOfDay())
        s = NextMidnight(s);
    if (e.time == ClockTime(0, 0))
        e = PreviousEndOfDay(e);
    // Only an empty span ends up reversed here (24:00 and the following 0:00 name one moment).
    if (e < s)
        return {};
    TwSpanSplit split;
    if (s.date == e.date) {
        split.time = e.time - s.time;
    } else {
        split.days = e.date - s.date;
        if (e.time >= s.time) {
            split.time = e.time - s.time;
        } else {
            // Borrows a day: from 20:00 to 4:00 the next day, 24:00 less 16:00 leaves 0 days and
            // 8:00.
            --split.days;
            split.time = ClockTime::EndOfDay() - (s.time - e.time);
        }
    }
    // Equal times on different dates take the same form as midnight spans: noon to noon two days
    // later is 1 day and 24:00.
    if (split.time == ClockTime(0, 0) && split.days >= 1) {
        --split.days;
        split.time = ClockTime::EndOfDay();
    }
    return split;
}

ZepString TwFormatDuration(const DateTime& a, const DateTime& b, TwHourClock clock) {
    std::string text;
    // The split ignores the order of its arguments, so the sign has to come from here.
    if (a > b)
        text += '-';
    const TwSpanSplit split = TwSplitSpan(a, b);
    if (split.days != 0) {
        text += std::to_string(split.days);
        text += ' ';
    }
    text += TimeOfDayText(split.time, false, clock);
    return ZepString(text, kTextEncodingUtf8);
}

ZepString TwFormatDuration(const DateTime& a, const DateTime& b) {
    return TwFormatDuration(a, b, TwLocaleHourClock());
}
