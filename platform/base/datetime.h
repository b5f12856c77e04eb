// DateTime: a local calendar day and a time of day, in that order (8 bytes, the memory form
// that files and the wire expect). Ordered by date, then by time, so 24:00 of one day sorts
// before 0:00 of the next although both name the same instant.
//
//   DateTime t{CalDate(1998, 12, 24), ClockTime(15, 30)};
//   DateTime later = DateTime::FromTotalSeconds(t.TotalSeconds() + 3600);  // 16:30
#pragma once

#include <compare>
#include <cstdint>

#include "platform/base/caldate.h"
#include "platform/base/clocktime.h"

struct DateTime {
    CalDate date;
    ClockTime time;

    // Today and the current time from the process clock.
    static DateTime Now();
    // Whole seconds since 0001-01-01 00:00 (hundredths dropped; 24:00 counts as the next
    // day's midnight). Only meaningful for a valid date.
    constexpr int64_t TotalSeconds() const {
        return date.DayNumber() * 86400 + time.TotalSeconds();
    }
    // The inverse of TotalSeconds for non-negative counts; the time is always below 24:00.
    static DateTime FromTotalSeconds(int64_t seconds);

    friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
    friend constexpr std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        if (auto c = a.date <=> b.date; c != 0)
            return c;
        return a.time <=> b.time;
    }
};

static_assert(sizeof(DateTime) == 8, "DateTime is a date word followed by a time word");
