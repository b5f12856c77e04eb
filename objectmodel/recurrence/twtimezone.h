// Time zones: TwTimeZone, a stored object of the "TimeZones" container, is described by its
// periods, TwTimeZoneInfo. Each period says from when a UTC offset applies, from one fixed
// moment or again from every occurrence of a rule (every last Sunday of March). Conversion
// takes, for a moment, the period that began most recently and applies its offset; beginnings
// are local times of the zone in both directions, and among equal beginnings the period later
// in the list wins.
//
//   DateTime t = local;            // a copy of an item's time
//   zone.LocalToUtc(t);
//   viewerZone.UtcToLocal(t);
#pragma once

#include <cstdint>

#include "objectmodel/containerobject.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/twduration.h"

class TwTimeZoneInfo : public TwObject {
    TW_RECORD_CLASS(TwTimeZoneInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    // The latest beginning of this period at or before `at`: with rules, the latest occurrence
    // of the first rule (series start StartDate) looked for from the rule's period before the
    // one that holds `at`; otherwise StartDate when it is not later than `at`.
    bool GetStartAtOrBefore(const DateTime& at, DateTime& out) const;

    DateTime StartDate{CalDate(), ClockTime()};  // no valid date: never begun
    TwSequence StartRecurrencies{TwRecurrency::StaticClass()};
    TwDuration Offset;  // local time minus UTC
};

class TwTimeZone : public TwContainerObject {
    TW_RECORD_CLASS(TwTimeZone)
  public:
    static void RegisterProperties(TwObjectClass& c);

    // Convert in place. A zone without a period that has begun leaves the value as it is.
    void LocalToUtc(DateTime& value) const;
    void UtcToLocal(DateTime& value) const;

    ZepString Description;
    TwSequence TimeZoneInfos{TwTimeZoneInfo::StaticClass()};  // in any order
};
