/*
 * Turns the events a time-range query finds into one record per day, held in days_ by the day's
 * distance from firstDay_. RunQuery lets the query fill the table through OnMatch while active_ is
 * still false, then reports the finished days in one answer. From then on OnMatch and OnRemove
 * change the table and also send the days they touched to the listener, and OnModify is a removal
 * followed by a new match. Titles and Uids of a day stay parallel, so each change has to touch
 * both.
 */
#include "datastore/busydays.h"

#include <algorithm>
#include <string>

#include "datastore/occurrenceid.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwBusyDayInfo, u"TwBusyDayInfo", 0)

namespace {

constexpr size_t kMaxDays = 0xFFFF;

void AppendName(TwSequence& names, const char16_t* name) {
    static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = name;
}

// Searches from the back, so of two entries with the same name the later one decides. Callers must
// test the result for null, because a name can be missing from the values.
const DateTime* DateValue(const TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == name)
            return entry.Value.As<DateTime>(TwDateTimeType::Instance());
    }
    return nullptr;
}

}  // namespace

TwBusyDayInfo::TwBusyDayInfo()
    : Titles(TwUStringType::Instance()), Uids(TwUStringType::Instance()) {}

void TwBusyDayInfo::RegisterProperties(TwObjectClass& c) {
    const TwType* text = TwUStringType::Instance();
    c.AddProperty(u"Uid", TW_OFFSET_OF(TwBusyDayInfo, Uid), text);
    c.AddProperty(u"Date", TW_OFFSET_OF(TwBusyDayInfo, Date), TwDateTimeType::Instance());
    c.AddProperty(u"Titles", TW_OFFSET_OF(TwBusyDayInfo, Titles), text->GetSequenceType());
    c.AddProperty(u"Uids", TW_OFFSET_OF(TwBusyDayInfo, Uids), text->GetSequenceType());
}

TwBusyDaysLayer::TwBusyDaysLayer(const TwTimeZone* viewZone, TwStorageContainer& timeZones,
                                 TwContainer& inner, const TwSequence& names,
                                 const TwPropertySetQuery& query)
    : inner_(inner) {
    // The names are resolved on a copy of their own: old indexes are cleared first, then looked up
    // again in TwBusyDayInfo, the class AppendDay reads from.
    requested_.Assign(names);
    TwPropertyName::ResetIndexes(requested_);
    TwBusyDayInfo::StaticClass()->ResolvePropertyNames(requested_);
    AppendName(dateNames_, u"StartDate");
    AppendName(dateNames_, u"EndDate");
    AppendName(titleNames_, u"Title");
    inner_.Prepare(dateNames_);
    inner_.Prepare(titleNames_);
    query_ = std::make_unique<TwTimeRangeQuery>(viewZone, timeZones, inner_, dateNames_, query);
    query_->SetSink(this);
    firstDay_ = query_->GetRangeStart().date;
    // Both ends count: a range from 1 to 31 March gives 30 + 1 = 31 days. A range that ends before
    // it starts gives an empty table, and OnMatch then stores nothing.
    const int32_t span = query_->GetRangeEnd().date - firstDay_ + 1;
    // A longer period than the table holds keeps its first 65,535 days.
    days_.resize(span <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(span), kMaxDays));
}

TwBusyDaysLayer::~TwBusyDaysLayer() {
    query_.reset();  // unregisters before the days go
}

// A removal carries just the day's Uid. Otherwise the values are the requested ones, or all of
// them when requested is false or no names were asked for.
void TwBusyDaysLayer::AppendDay(const TwBusyDayInfo& day, uint16_t kind, bool requested,
                                TwSequence& updates) {
    TwSequence values(TwPropertyValue::StaticClass());
    if (kind != kTwUpdateRemove)
        day.GetValues(values, requested && !requested_.IsEmpty() ? &requested_ : nullptr);
    TwAppendUpdate(updates, day.Uid, kind, kind == kTwUpdateRemove ? nullptr : &values);
}

void TwBusyDaysLayer::RunQuery(TwSequence& updates) {
    TwSequence scratch(TwPropertySetUpdate::StaticClass());
    // OnMatch fills days_ during this call and sends nothing, because active_ is set only at the
    // end. What lands in scratch is not passed on; the answer is built from days_ below.
    query_->RunQuery(scratch);
    for (size_t i = days_.size(); i-- > 0;) {
        if (days_[i])
            AppendDay(*days_[i], kTwUpdateInsert, true, updates);
    }
    EndAnswer(updates);
    active_ = true;
}

void TwBusyDaysLayer::OnMatch(TwObject* event, const ZepString& id, const TwSequence& values) {
    const DateTime* start = DateValue(values, u"StartDate");
    const DateTime* end = DateValue(values, u"EndDate");
    if (!start || !end)
        return;
    // An event that ends at midnight does not occupy that day.
    const CalDate last = end->time.Packed() == 0 ? end->date - 1 : end->date;
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    TwSequence title(TwPropertyValue::StaticClass());
    bool titleRead = false;
    // With 9 March as first day, an event from 10 March 22:00 to 12 March 00:00 has 11 March as
    // its last day and fills indexes 1 and 2. A start before the period is raised to index 0 and
    // an end after it stops at the table's size.
    const int32_t lastIndex = last - firstDay_;
    for (int32_t index = std::max<int32_t>(start->date - firstDay_, 0); index <= lastIndex;
         ++index) {
        if (static_cast<size_t>(index) >= days_.size())
            break;
        // Read once per event, and only when at least one of its days lies in the table.
        if (!titleRead) {
            inner_.GetValues(event, &titleNames_, title);
            titleRead = true;
        }
        std::unique_ptr<TwBusyDayInfo>& day = days_[static_cast<size_t>(index)];
        if (!title.IsEmpty()) {
            if (!day) {
                day = std::make_unique<TwBusyDayInfo>();
                const CalDate date = firstDay_ + index;
                day->Uid = ZepString::FromUtf8(std::to_string(date.Packed()));
                day->Date = DateTime{date, ClockTime(0)};
            }
            const auto& first = title.At<TwPropertyValue>(0);
            if (first.PropertyName == u"Title") {
                // The title as the viewer may see it: blank where the rights hide it.
                const ZepString* text = first.Value.As<ZepString>(TwUStringType::Instance());
                const ZepString shown = text ? *text : ZepString();
                day->Titles.InsertCopy(day->Titles.GetLength(), &shown);
                day->Uids.InsertCopy(day->Uids.GetLength(), &id);
            }
        }
        if (day && active_ && HasListener())
            AppendDay(*day, kTwUpdateInsert, true, updates);
    }
    if (!updates.IsEmpty())
        Send(updates);
}

void TwBusyDaysLayer::OnRemove(TwObject*, const ZepString& id) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    // The event's former days are not known here, so the whole table is searched for the id. Going
    // backwards keeps the positions still to be visited valid after a removal. A day that keeps
    // other events is sent as modified, one that loses its last event as removed.
    for (size_t i = days_.size(); i-- > 0;) {
        TwBusyDayInfo* day = days_[i].get();
        if (!day)
            continue;
        for (size_t pos = day->Uids.GetLength(); pos-- > 0;) {
            if (day->Uids.At<ZepString>(pos) != id)
                continue;
            day->Uids.Remove(pos);
            day->Titles.Remove(pos);
            if (active_ && HasListener())
                AppendDay(*day, day->Uids.IsEmpty() ? kTwUpdateRemove : kTwUpdateModify, false,
                          updates);
        }
    }
    if (!updates.IsEmpty())
        Send(updates);
}

void TwBusyDaysLayer::OnModify(TwObject* event, const ZepString& id, const TwSequence&) {
    OnRemove(event, id);
    TwSequence values(TwPropertyValue::StaticClass());
    inner_.GetValues(event, nullptr, values);
    // An occurrence keeps its own days: its start is in its id, its length the series'.
    ZepString uid;
    DateTime start;
    const DateTime* seriesStart = DateValue(values, u"StartDate");
    const DateTime* seriesEnd = DateValue(values, u"EndDate");
    if (seriesStart && seriesEnd && TwSplitOccurrenceId(id, uid, &start)) {
        // A series from 09:00 to 10:30 has a length of 5,400 seconds, so an occurrence starting on
        // 8 March at 09:00 ends that day at 10:30. If the sum is negative, the start serves as end
        // too.
        const int64_t length = seriesEnd->TotalSeconds() - seriesStart->TotalSeconds();
        const int64_t endSeconds = start.TotalSeconds() + length;
        const DateTime end = endSeconds < 0 ? start : DateTime::FromTotalSeconds(endSeconds);
        TwSequence dates(TwPropertyValue::StaticClass());
        TwAny value;
        TwAnyFromDateTime(value, start);
        TwAddPropertyValue(dates, u"StartDate", value);
        TwAnyFromDateTime(value, end);
        TwAddPropertyValue(dates, u"EndDate", value);
        OnMatch(event, id, dates);
        return;
    }
    // Reached when the id does not split into a series and a start, or when a date is missing;
    // OnMatch ignores the event in the latter case.
    OnMatch(event, id, values);
}
