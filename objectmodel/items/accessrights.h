// The two small records of a resource (resource.h): the rights it grants (TwAccessRights) and
// a weekly span of time (TwTimeModifier).
//
// View levels run from 1 (sees the most) to 3 (sees the least); the rights layer applies them
// to items of the matching access level.
#pragma once

#include <cstdint>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"

// The rights granted to users without an entry of their own (TwResource::DefaultRights), or,
// as an entry of TwResource::UserRights, to the user named by ResourceUid.
class TwAccessRights : public TwObject {
    TW_RECORD_CLASS(TwAccessRights)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwBool MayInvite = 1;
    uint16_t ViewPrivate = 3;
    uint16_t ViewConfidential = 2;
    uint16_t ViewPublic = 1;
    ZepString ResourceUid;
};

// TwTimeModifier::Type: the only kind the system creates and interprets.
inline constexpr uint16_t kTwTimeModifierSpan = 1;

// A span of time on one weekday of every week. Other Type values are kept as they are.
class TwTimeModifier : public TwObject {
    TW_RECORD_CLASS(TwTimeModifier)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Type = 0;
    uint16_t WeekDay = 1;                   // 1 Monday .. 7 Sunday
    ClockTime StartTime = ClockNow().time;  // the time of day at construction
    ClockTime EndTime = ClockNow().time;    // 24:00:00.00 is the end of the day
};
