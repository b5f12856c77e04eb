/*
 * Turns a query on alarm times into a time-range query on events, and the events it finds back
 * into alarms. The constructor takes the AlarmDate conditions out of the query as the alarm period
 * and puts wider StartDate and EndDate conditions in their place. RunQuery then runs the inner
 * query, whose matches reach OnMatch and fill results_, and reports the collected alarms in one
 * answer. After that active_ is set, and later changes go to the listener one event at a time. An
 * alarm is tied to its event by its id alone, so OnRemove and OnModify find an event's alarms by
 * id prefix.
 */
#include "datastore/remindersquery.h"

#include "datastore/occurrenceid.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/twduration.h"

TW_DEFINE_RECORD_CLASS(TwReminderInfo, u"TwReminderInfo", 0)

namespace {

constexpr uint16_t kBefore = kTwOpNegate | kTwOpGreaterOrEqual;  // 0x4010

// Searches from the end, so the last of several entries with one name counts. The pointer leads
// into the sequence and holds only while that is unchanged.
const TwAny* ValueOf(const TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == name)
            return &entry.Value;
    }
    return nullptr;
}

// A text shorter than the prefix is no match: substr cuts at the end of the text, and the
// comparison then fails.
bool StartsWith(const ZepString& text, const ZepString& prefix) {
    return text.View().substr(0, prefix.View().size()) == prefix.View();
}

// The caller passes an index already prepared for the inner container, because conditions added
// here come after the query's own were prepared.
void AppendCondition(TwPropertySetQuery& query, const char16_t* name, int16_t index, uint16_t op,
                     const DateTime& value) {
    auto* c = static_cast<TwPropertyQuery*>(query.Query.InsertNew(query.Query.GetLength()));
    if (!c)
        return;
    c->PropertyName = name;
    c->PropertyIndex = index;
    c->Operator = op;
    TwAnyFromDateTime(c->Value, value);
}

}  // namespace

void TwReminderInfo::RegisterProperties(TwObjectClass& c) {
    TwReminder::RegisterProperties(c);
    c.AddProperty(u"Uid", TW_OFFSET_OF(TwReminderInfo, Uid), TwUStringType::Instance());
    c.AddProperty(u"AlarmDate", TW_OFFSET_OF(TwReminderInfo, AlarmDate),
                  TwDateTimeType::Instance());
}

// Position 0 gives "E|" and position 2 gives "E|" plus the character with code 2. The id for
// position 0 is therefore also the prefix of all alarm ids of that event.
ZepString TwMakeAlarmId(const ZepString& id, size_t position) {
    std::u16string text(id.View());
    text.push_back(u'|');
    if (position != 0)
        text.push_back(static_cast<char16_t>(position));
    return ZepString(std::move(text));
}

TwRemindersLayer::TwRemindersLayer(const TwTimeZone* viewZone, TwStorageContainer& timeZones,
                                   TwContainer& inner, const TwSequence& names,
                                   const TwPropertySetQuery& query)
    : inner_(inner), alarmStart_(DateTime::Now()), alarmEnd_(alarmStart_) {
    requested_.Assign(names);
    // Indexes that came with the names are cleared first, since these names belong to
    // TwReminderInfo and not to the event class.
    TwPropertyName::ResetIndexes(requested_);
    TwReminderInfo::StaticClass()->ResolvePropertyNames(requested_);
    for (const char16_t* name : {u"StartDate", u"Reminders"})
        static_cast<TwPropertyName*>(eventNames_.InsertNew(eventNames_.GetLength()))->PropertyName =
            name;
    inner_.Prepare(eventNames_);

    TwPropertySetQuery rewritten = query;
    // Runs backwards because Remove shifts the entries behind it. Without a usable bound a side of
    // the period stays at the time of construction; of several conditions for one side, the first
    // in the query wins, being read last.
    for (size_t i = rewritten.Query.GetLength(); i-- > 0;) {
        const auto& c = rewritten.Query.At<TwPropertyQuery>(i);
        if (c.PropertyName != u"AlarmDate" || (c.Operator != kBefore && c.Operator != kTwOpGreater))
            continue;
        if (const DateTime* t = c.Value.As<DateTime>(TwDateTimeType::Instance()))
            (c.Operator == kBefore ? alarmEnd_ : alarmStart_) = *t;
        rewritten.Query.Remove(i);
    }
    // Five days on either side find the events whose reminders reach into the period.
    TwSequence dates(TwPropertyName::StaticClass());
    for (const char16_t* name : {u"StartDate", u"EndDate"})
        static_cast<TwPropertyName*>(dates.InsertNew(dates.GetLength()))->PropertyName = name;
    inner_.Prepare(dates);
    // For a period from day 100 to day 102 the events asked for start before day 107 and end after
    // day 95; OnMatch then tests each alarm against the exact period.
    AppendCondition(rewritten, u"StartDate", dates.At<TwPropertyName>(0).PropertyIndex, kBefore,
                    DateTime{alarmEnd_.date + 5, alarmEnd_.time});
    AppendCondition(rewritten, u"EndDate", dates.At<TwPropertyName>(1).PropertyIndex, kTwOpGreater,
                    DateTime{alarmStart_.date - 5, alarmStart_.time});
    query_ =
        std::make_unique<TwTimeRangeQuery>(viewZone, timeZones, inner_, eventNames_, rewritten);
    query_->SetSink(this);
}

TwRemindersLayer::~TwRemindersLayer() {
    query_.reset();  // unregisters before the results go
}

void TwRemindersLayer::AppendAlarm(const TwReminderInfo& alarm, TwSequence& updates) const {
    TwSequence values(TwPropertyValue::StaticClass());
    alarm.GetValues(values, requested_.IsEmpty() ? nullptr : &requested_);
    MakeRoom(updates);
    TwAppendUpdate(updates, alarm.Uid, kTwUpdateInsert, &values);
}

// While the inner query runs, active_ is still false on the first run, so OnMatch only collects.
// Setting it earlier would send alarms to the listener that this answer also contains.
void TwRemindersLayer::RunQuery(TwSequence& updates) {
    TwSequence scratch(TwPropertySetUpdate::StaticClass());
    query_->RunQuery(scratch);
    for (size_t i = results_.size(); i-- > 0;)
        AppendAlarm(*results_[i], updates);
    EndAnswer(updates);
    active_ = true;
}

// The Reminders value only decides whether the event has alarms to report; the reminders
// themselves are read from the event object. The start comes from the values, so that OnModify can
// pass an occurrence's own start.
void TwRemindersLayer::OnMatch(TwObject* object, const ZepString& id, const TwSequence& values) {
    const auto* event = dynamic_cast<const TwEvent*>(object);
    const TwAny* reminders = ValueOf(values, u"Reminders");
    const TwAny* startValue = ValueOf(values, u"StartDate");
    const DateTime* start =
        startValue ? startValue->As<DateTime>(TwDateTimeType::Instance()) : nullptr;
    if (!event || event->Reminders.IsEmpty() || !reminders || !reminders->GetValue() || !start)
        return;
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    for (size_t i = event->Reminders.GetLength(); i-- > 0;) {
        const auto& reminder = event->Reminders.At<TwReminder>(i);
        // A start at 10:00 with an offset of minus 15 minutes gives an alarm at 9:45, which is
        // kept even if the period ends at exactly 9:45.
        const DateTime alarm = TwAddDuration(*start, reminder.Offset);
        if (alarm < alarmStart_ || alarm > alarmEnd_)
            continue;
        auto info = std::make_unique<TwReminderInfo>();
        info->Type = reminder.Type;
        info->Offset = reminder.Offset;
        info->Action = reminder.Action;
        info->Uid = TwMakeAlarmId(id, i);
        info->AlarmDate = alarm;
        // Must come before the move below, which leaves info empty.
        if (active_ && HasListener())
            AppendAlarm(*info, updates);
        results_.push_back(std::move(info));
    }
    if (!updates.IsEmpty())
        Send(updates);
}

void TwRemindersLayer::OnRemove(TwObject*, const ZepString& id) {
    const ZepString prefix = TwMakeAlarmId(id, 0);
    // Erasing from the end keeps the indexes still to be visited valid. The separator in the
    // prefix keeps event "E1" from matching the alarms of "E10".
    for (size_t i = results_.size(); i-- > 0;) {
        if (!StartsWith(results_[i]->Uid, prefix))
            continue;
        // A copy, because the erase destroys the alarm that owns the string, and the update still
        // needs it.
        const ZepString uid = results_[i]->Uid;
        results_.erase(results_.begin() + static_cast<std::ptrdiff_t>(i));
        if (active_ && HasListener()) {
            TwSequence updates(TwPropertySetUpdate::StaticClass());
            TwAppendUpdate(updates, uid, kTwUpdateRemove);
            Send(updates);
        }
    }
}

// A change is handled as a removal of the old alarms followed by a fresh match, so a listener sees
// removes and then inserts, even for alarms that came out the same.
void TwRemindersLayer::OnModify(TwObject* event, const ZepString& id, const TwSequence&) {
    const ZepString prefix = TwMakeAlarmId(id, 0);
    for (const auto& r : results_) {
        if (StartsWith(r->Uid, prefix)) {
            // OnRemove erases from results_, which invalidates this loop's iterators, so the loop
            // must end right after it.
            OnRemove(event, id);
            break;
        }
    }
    TwSequence values(TwPropertyValue::StaticClass());
    inner_.GetValues(event, &eventNames_, values);
    // An occurrence's alarms count from its own start, which its id carries.
    ZepString uid;
    DateTime start;
    if (TwSplitOccurrenceId(id, uid, &start)) {
        // The old value goes first so that only one StartDate remains. For a series starting
        // Monday at 10:00, the Wednesday occurrence with a 15 minute reminder thus gets its alarm
        // on Wednesday at 9:45, not on Monday.
        TwRemovePropertyValue(values, u"StartDate");
        TwAny value;
        TwAnyFromDateTime(value, start);
        TwAddPropertyValue(values, u"StartDate", value);
    }
    OnMatch(event, id, values);
}
