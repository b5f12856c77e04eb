// Calendar set-up shared by the benchmarks that build a store of their own.
#pragma once

#include <cstdint>

#include "bench/benchsupport.h"
#include "datastore/calendardatabase.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/stringtypes.h"

namespace benchsupport {

// A time zone with one fixed offset from `since` on; the stored zone.
inline TwTimeZone* AddZone(TwCalendarDatabase& db, const ZepString& uid, int64_t seconds,
                           CalDate since = CalDate(1900, 1, 1)) {
    TwTimeZoneInfo period;
    period.StartDate = DateTime{since, ClockTime(0, 0)};
    period.Offset = TwDuration::FromSignedSeconds(seconds);
    TwSequence periods(TwTimeZoneInfo::StaticClass());
    periods.InsertCopy(0, &period);
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Uid", Text(uid));
    TwAddPropertyValue(values, u"TimeZoneInfos",
                       TwAny(&periods, periods.GetElementType()->GetSequenceType()));
    db.GetTimeZones().PrepareValues(values);
    return static_cast<TwTimeZone*>(db.GetTimeZones().Insert(values));
}

}  // namespace benchsupport
