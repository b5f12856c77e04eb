// Calendar set-up shared by the benchmarks that build a store of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "bench/benchsupport.h"
#include "datastore/calendardatabase.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/recurrence/rulefields.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/stringtypes.h"
#include "platform/zep/zepbridge.h"
#include "remote/interfaces.h"

namespace benchsupport {

// Adds the calendar user `login` (Uid and Login alike), with `password` when one is given.
inline void AddUser(TwCalendarDatabase& db, const ZepString& login,
                    const ZepString& password = {}) {
    TwSequence user(TwPropertyValue::StaticClass());
    TwAddPropertyValue(user, u"Uid", Text(login));
    TwAddPropertyValue(user, u"Login", Text(login));
    if (!password.IsEmpty())
        TwAddPropertyValue(user, u"Password", Text(password));
    db.GetResources().PrepareValues(user);
    db.GetResources().Insert(user);
}

// The values of Ann's hour-long event "event" in the zone "east" from `start`, repeating by
// `rule` when one is given.
inline TwSequence EventFields(const ZepString& uid, const DateTime& start,
                              const TwRecurrency* rule = nullptr) {
    const DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + 3600);
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Uid", Text(uid));
    TwAddPropertyValue(values, u"OwnerUid", Text(u"ann"));
    TwAddPropertyValue(values, u"TimeZoneUid", Text(u"east"));
    TwAddPropertyValue(values, u"Title", Text(u"event"));
    TwAddPropertyValue(values, u"StartDate", Moment(start));
    TwAddPropertyValue(values, u"EndDate", Moment(end));
    if (rule) {
        TwSequence rules(TwEvent::RecurrencyClass());
        rules.InsertCopy(0, rule);
        TwAddPropertyValue(values, u"Recurrencies",
                           TwAny(&rules, TwEvent::RecurrencyClass()->GetSequenceType()));
    }
    return values;
}

// A stored zone of `periods`.
inline TwTimeZone* InsertZone(TwCalendarDatabase& db, const ZepString& uid,
                              const TwSequence& periods) {
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Uid", Text(uid));
    TwAddPropertyValue(values, u"TimeZoneInfos",
                       TwAny(&periods, periods.GetElementType()->GetSequenceType()));
    db.GetTimeZones().PrepareValues(values);
    return static_cast<TwTimeZone*>(db.GetTimeZones().Insert(values));
}

// A time zone with one fixed offset from `since` on; the stored zone.
inline TwTimeZone* AddZone(TwCalendarDatabase& db, const ZepString& uid, int64_t seconds,
                           CalDate since = CalDate(1900, 1, 1)) {
    TwTimeZoneInfo period;
    period.StartDate = DateTime{since, ClockTime(0, 0)};
    period.Offset = TwDuration::FromSignedSeconds(seconds);
    TwSequence periods(TwTimeZoneInfo::StaticClass());
    periods.InsertCopy(0, &period);
    return InsertZone(db, uid, periods);
}

// A zone with summer time: `winter` seconds from the last Sunday of October, 3:00, and an
// hour more from the last Sunday of March, 2:00, every year from 1900 on.
inline TwTimeZone* AddSummerTimeZone(TwCalendarDatabase& db, const ZepString& uid, int64_t winter) {
    TwSequence periods(TwTimeZoneInfo::StaticClass());
    for (const auto& [month, hour, offset] :
         {std::tuple{10, 3, winter}, std::tuple{3, 2, winter + 3600}}) {
        TwRecurrency lastSunday;
        lastSunday.Type = kTwRecurYearly;
        lastSunday.ByWeekDay = 1;
        lastSunday.WeekDay = 7;
        lastSunday.WeekNumber = 5;
        lastSunday.Month = static_cast<uint16_t>(month);
        TwTimeZoneInfo period;
        period.StartDate = DateTime{CalDate(1900, 1, 1), ClockTime(hour, 0)};
        period.Offset = TwDuration::FromSignedSeconds(offset);
        period.StartRecurrencies.InsertCopy(0, &lastSunday);
        periods.InsertCopy(periods.GetLength(), &period);
    }
    return InsertZone(db, uid, periods);
}

// The occurrences of `e` in [from, to), straight from its stored fields: the baseline the
// queries are held against. `out` is scratch space, kept across calls.
inline size_t BareOccurrences(const TwEvent& e, const DateTime& from, const DateTime& to,
                              std::vector<DateTime>& out) {
    if (e.Recurrencies.IsEmpty())
        return e.StartDate < to && e.EndDate > from;
    out.clear();
    TwVectorSink sink(out);
    const auto* rule = static_cast<const TwRecurrency*>(e.Recurrencies.Get(0));
    const TwRuleData data = rule->ToRuleData();
    TwRuleGetOccurrences(data.View(), e.StartDate, from, to, sink, 0xFFFF);
    return out.size();
}

// A query listener that counts the entries of the batches it is sent.
class CountingListener final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override { entries += updates.GetLength(); }
    size_t entries = 0;
};

}  // namespace benchsupport
