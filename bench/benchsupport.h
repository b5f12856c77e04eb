// Small helpers shared by the benchmark programs: property values, period queries and the
// recurrence rules that spread a generated calendar over daily, weekly and monthly events.
#pragma once

#include <cstdint>

#include "objectmodel/datetypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twtype.h"

namespace benchsupport {

inline TwAny Text(const ZepString& s) {
    return TwAny(&s, TwUStringType::Instance());
}

inline TwAny Moment(const DateTime& t) {
    TwAny v;
    TwAnyFromDateTime(v, t);
    return v;
}

inline void AddCondition(TwPropertySetQuery& q, const char16_t* name, uint16_t op,
                         const TwAny& value) {
    auto* c = static_cast<TwPropertyQuery*>(q.Query.InsertNew(q.Query.GetLength()));
    c->PropertyName = name;
    c->Operator = op;
    c->Value = value;
}

// The events that overlap [from, to): starting before its end and ending after its start.
inline TwPropertySetQuery Period(const DateTime& from, const DateTime& to) {
    TwPropertySetQuery q;
    AddCondition(q, u"StartDate", kTwOpNegate | kTwOpGreaterOrEqual, Moment(to));
    AddCondition(q, u"EndDate", kTwOpGreater, Moment(from));
    return q;
}

// Rule i of a repeating cycle: daily, weekly on two days, monthly on one day.
inline TwRecurrency RuleFor(int i) {
    TwRecurrency r;
    switch (i % 3) {
        case 0:
            r.Type = kTwRecurDaily;
            r.Frequency = static_cast<uint16_t>(1 + i % 4);
            break;
        case 1:
            r.Type = kTwRecurWeekly;
            for (uint16_t d : {uint16_t(1 + i % 5), uint16_t(3 + i % 5)})
                *static_cast<uint16_t*>(r.WeekDays.InsertNew(r.WeekDays.GetLength())) = d;
            break;
        default:
            r.Type = kTwRecurMonthly;
            r.DayOfMonth = static_cast<uint16_t>(1 + i % 28);
            break;
    }
    return r;
}

}  // namespace benchsupport
