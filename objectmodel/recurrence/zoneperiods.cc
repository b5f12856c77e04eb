#include "objectmodel/recurrence/zoneperiods.h"

namespace {

// No period whose beginning is not later than this is ever chosen.
constexpr DateTime kNoBeginning{CalDate(0, 1, 1), ClockTime(0, 0)};

}  // namespace

bool TwZonePeriodStartAtOrBefore(const TwZonePeriod& period, const DateTime& at, DateTime& out) {
    if (period.rule)
        return TwRuleGetLastOccurrence(*period.rule, period.startDate, at, out);
    out = period.startDate;
    return period.startDate <= at;
}

int64_t TwZoneOffsetAtLocal(std::span<const TwZonePeriod> periods, const DateTime& local) {
    DateTime best = kNoBeginning;
    int64_t offset = 0;
    for (size_t i = periods.size(); i-- > 0;) {
        DateTime begin;
        if (TwZonePeriodStartAtOrBefore(periods[i], local, begin) && begin > best) {
            best = begin;
            offset = periods[i].offsetSeconds;
        }
    }
    return offset;
}

int64_t TwZoneOffsetAtUtc(std::span<const TwZonePeriod> periods, const DateTime& utc) {
    DateTime best = kNoBeginning;
    int64_t offset = 0;
    for (size_t i = periods.size(); i-- > 0;) {
        // The local time this period would give.
        const DateTime candidate = TwZoneShift(utc, periods[i].offsetSeconds);
        DateTime begin;
        if (TwZonePeriodStartAtOrBefore(periods[i], candidate, begin) && begin > best) {
            best = begin;
            offset = periods[i].offsetSeconds;
        }
    }
    return offset;
}

void TwZoneLocalToUtc(std::span<const TwZonePeriod> periods, DateTime& value) {
    value = TwZoneShift(value, -TwZoneOffsetAtLocal(periods, value));
}

void TwZoneUtcToLocal(std::span<const TwZonePeriod> periods, DateTime& value) {
    value = TwZoneShift(value, TwZoneOffsetAtUtc(periods, value));
}

DateTime TwZoneShift(const DateTime& value, int64_t seconds) {
    if (seconds == 0 || !value.date.IsValid())
        return value;
    const DateTime moved = DateTime::FromTotalSeconds(value.TotalSeconds() + seconds);
    return moved.date.IsValid() ? moved : value;
}
