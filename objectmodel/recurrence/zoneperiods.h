// Conversion between a zone's local time and UTC over the zone's periods.
//
// A period says from when a UTC offset applies: from one fixed moment, or again from every
// occurrence of a recurrence rule whose series starts at that moment (for example every last
// Sunday of March). For a given moment the period that began most recently wins; beginnings are
// local times of the zone in both directions, and among equal beginnings the period that stands
// later in the list wins.
//
//   TwZonePeriod winter{At(1900, 1, 1), 3600, nullptr};
//   TwZonePeriod summer{At(1996, 3, 31, 2), 7200, &lastSundayOfMarch};
//   TwZonePeriod periods[] = {winter, summer, autumn};
//   DateTime t = local;
//   TwZoneLocalToUtc(periods, t);
#pragma once

#include <cstdint>
#include <span>

#include "objectmodel/recurrence/rulefields.h"
#include "platform/base/datetime.h"

struct TwZonePeriod {
    DateTime startDate;
    int64_t offsetSeconds = 0;  // local time minus UTC
    // When set, the period begins again at every occurrence of this rule.
    const TwRuleView* rule = nullptr;
};

// The latest beginning of the period at or before `at`.
bool TwZonePeriodStartAtOrBefore(const TwZonePeriod& period, const DateTime& at, DateTime& out);

// The periods of a zone as the conversion sees them, whatever holds them.
class TwZonePeriodSource {
  public:
    virtual size_t PeriodCount() const = 0;
    // The latest beginning of period `index` at or before `at`.
    virtual bool PeriodStartAtOrBefore(size_t index, const DateTime& at, DateTime& out) const = 0;
    virtual int64_t PeriodOffsetSeconds(size_t index) const = 0;

  protected:
    ~TwZonePeriodSource() = default;
};

int64_t TwZoneOffsetAtLocal(const TwZonePeriodSource& zone, const DateTime& local);
int64_t TwZoneOffsetAtUtc(const TwZonePeriodSource& zone, const DateTime& utc);

// The offset (local minus UTC) that applies to a local time, and to a UTC time.
int64_t TwZoneOffsetAtLocal(std::span<const TwZonePeriod> periods, const DateTime& local);
int64_t TwZoneOffsetAtUtc(std::span<const TwZonePeriod> periods, const DateTime& utc);

// Convert in place; with no period begun the value is left as it is.
void TwZoneLocalToUtc(std::span<const TwZonePeriod> periods, DateTime& value);
void TwZoneUtcToLocal(std::span<const TwZonePeriod> periods, DateTime& value);

// The date-time moved by whole seconds with carry into the date (hundredths dropped); 0 seconds,
// a value that is not a valid date and time of day, and moves beyond the calendar's range leave
// it unchanged.
DateTime TwZoneShift(const DateTime& value, int64_t seconds);
