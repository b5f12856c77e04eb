/*
 * Finds the UTC offset in force at a moment and moves date-times by it. Both searches ask each
 * period for its latest beginning and keep the offset of the most recent one; they reach the
 * periods through TwZonePeriodSource, and SpanSource adapts a plain span to it. The converters
 * pass the offset found to TwZoneShift, adding it towards local time and subtracting it towards
 * UTC.
 */
#include "objectmodel/recurrence/zoneperiods.h"

namespace {

// No period whose beginning is not later than this is ever chosen.
constexpr DateTime kNoBeginning{CalDate(0, 1, 1), ClockTime(0, 0)};

class SpanSource final : public TwZonePeriodSource {
  public:
    // Only views the periods: the caller's array must outlive this object.
    explicit SpanSource(std::span<const TwZonePeriod> periods) : periods_(periods) {}
    size_t PeriodCount() const override { return periods_.size(); }
    bool PeriodStartAtOrBefore(size_t index, const DateTime& at, DateTime& out) const override {
        return TwZonePeriodStartAtOrBefore(periods_[index], at, out);
    }
    int64_t PeriodOffsetSeconds(size_t index) const override {
        return periods_[index].offsetSeconds;
    }

  private:
    std::span<const TwZonePeriod> periods_;
};

}  // namespace

bool TwZonePeriodStartAtOrBefore(const TwZonePeriod& period, const DateTime& at, DateTime& out) {
    if (period.rule)
        return TwRuleGetLastOccurrence(*period.rule, period.startDate, at, out);
    // Written even when the answer is false, so callers test the result before they use `out`.
    out = period.startDate;
    return period.startDate <= at;
}

int64_t TwZoneOffsetAtLocal(const TwZonePeriodSource& zone, const DateTime& local) {
    DateTime best = kNoBeginning;
    int64_t offset = 0;
    // Walked from the back with a strict comparison, so an equal beginning earlier in the list
    // cannot replace a later one.
    for (size_t i = zone.PeriodCount(); i-- > 0;) {
        DateTime begin;
        if (zone.PeriodStartAtOrBefore(i, local, begin) && begin > best) {
            best = begin;
            offset = zone.PeriodOffsetSeconds(i);
        }
    }
    return offset;
}

int64_t TwZoneOffsetAtUtc(const TwZonePeriodSource& zone, const DateTime& utc) {
    DateTime best = kNoBeginning;
    int64_t offset = 0;
    for (size_t i = zone.PeriodCount(); i-- > 0;) {
        // Beginnings are local, so each period is tested with its own offset: one of 7200 that
        // begins at 02:00 applies from 00:00 UTC.
        const int64_t periodOffset = zone.PeriodOffsetSeconds(i);
        // The local time this period would give.
        const DateTime candidate = TwZoneShift(utc, periodOffset);
        DateTime begin;
        if (zone.PeriodStartAtOrBefore(i, candidate, begin) && begin > best) {
            best = begin;
            offset = periodOffset;
        }
    }
    return offset;
}

int64_t TwZoneOffsetAtLocal(std::span<const TwZonePeriod> periods, const DateTime& local) {
    return TwZoneOffsetAtLocal(SpanSource(periods), local);
}

int64_t TwZoneOffsetAtUtc(std::span<const TwZonePeriod> periods, const DateTime& utc) {
    return TwZoneOffsetAtUtc(SpanSource(periods), utc);
}

void TwZoneLocalToUtc(std::span<const TwZonePeriod> periods, DateTime& value) {
    // With no period begun the offset is 0, which TwZoneShift returns unchanged.
    value = TwZoneShift(value, -TwZoneOffsetAtLocal(periods, value));
}

void TwZoneUtcToLocal(std::span<const TwZonePeriod> periods, DateTime& value) {
    value = TwZoneShift(value, TwZoneOffsetAtUtc(periods, value));
}

DateTime TwZoneShift(const DateTime& value, int64_t seconds) {
    if (seconds == 0 || !value.date.IsValid() || !value.time.IsValid())
        return value;
    // Within the same day only the time of day changes (what the full count would give too).
    const int64_t inDay = value.time.TotalSeconds() + seconds;
    // 23:30 plus 3600 gives 84600 + 3600 = 88200, past the day's end, so the date must move too.
    if (inDay >= 0 && inDay < 86400)
        return DateTime{value.date, ClockTime::FromSeconds(inDay)};
    const DateTime moved = DateTime::FromTotalSeconds(value.TotalSeconds() + seconds);
    return moved.date.IsValid() ? moved : value;
}
