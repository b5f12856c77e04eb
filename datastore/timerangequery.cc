#include "datastore/timerangequery.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "datastore/itemcast.h"
#include "datastore/occurrenceid.h"
#include "datastore/occurrencezones.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/storagecontainer.h"
#include "platform/obj/zepbatcharena.h"

namespace {

constexpr uint16_t kBefore = kTwOpNegate | kTwOpGreaterOrEqual;  // 0x4010
// Occurrences the scratch buffers keep room for between series.
constexpr size_t kKeptScratch = 4096;
// The most units of a Uid whose occurrences make their id, values and dates in one part of an
// arena: the values' room, after the id, then starts within reach of its chunk
// (TwSequence::FillInPart).
constexpr size_t kMostUidInPart = 8u << 10;
// How far ahead of an occurrence's part the arena's memory is asked for, for writing: four
// to five occurrences' parts (about 210 bytes each, 270 with copies of the series' values);
// the lines asked for at each occurrence (ZepBatchArena::kPrefetchLines) cover one part.
constexpr size_t kWriteAhead = 1024;
static_assert(ZepBatchArena::kMostFromChunk +
                  ZepString::InPartSpan(kMostUidInPart + TwOccurrenceIds::kTail) <=
              TwSequence::kMostInPartFromChunk);

bool HasIndex(const TwSequence& names, int16_t index) {
    for (size_t i = names.GetLength(); i-- > 0;) {
        if (names.At<TwPropertyName>(i).PropertyIndex == index)
            return true;
    }
    return false;
}

void AppendName(TwSequence& names, const ZepString& name, int16_t index) {
    auto* entry = static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()));
    if (!entry)
        return;
    entry->PropertyName = name;
    entry->PropertyIndex = index;
}

// Entries made at the end of a list of TwPropertyValue as such, not through its class: a new
// one, and a copy of `entry`. Null when the list is full.
TwPropertyValue* NewValue(TwSequence& values) {
    assert(values.GetElementType() == TwPropertyValue::StaticClass());
    return static_cast<TwPropertyValue*>(
        values.Emplace([](void* place) { new (place) TwPropertyValue(); }));
}

TwPropertyValue* CopyValue(TwSequence& values, const TwPropertyValue& entry) {
    assert(values.GetElementType() == TwPropertyValue::StaticClass());
    return static_cast<TwPropertyValue*>(
        values.Emplace([&entry](void* place) { new (place) TwPropertyValue(entry); }));
}

// `name` is shared, not built again for every occurrence.
void AppendDate(TwSequence& values, const ZepString& name, int16_t index, const DateTime& t) {
    auto* entry = NewValue(values);
    if (!entry)
        return;
    entry->PropertyName = name;
    entry->PropertyIndex = index;
    TwAnyFromDateTime(entry->Value, t);
}

// Both dates, their values made together in an allocation of their own.
void AppendDates(TwSequence& values, const ZepString& startName, int16_t startIndex,
                 const DateTime& start, const ZepString& endName, int16_t endIndex,
                 const DateTime& end) {
    auto* first = NewValue(values);
    if (!first)
        return;
    auto* second = NewValue(values);
    if (!second) {
        first->PropertyName = startName;
        first->PropertyIndex = startIndex;
        TwAnyFromDateTime(first->Value, start);
        return;
    }
    first->PropertyName = startName;
    first->PropertyIndex = startIndex;
    second->PropertyName = endName;
    second->PropertyIndex = endIndex;
    TwAnyPairFromDateTimes(first->Value, start, second->Value, end);
}

// Whether `names` holds an entry of `name`'s name and index.
bool HasEntry(const TwSequence& names, const TwPropertyName& name) {
    for (size_t i = names.GetLength(); i-- > 0;) {
        const auto& entry = names.At<TwPropertyName>(i);
        if (entry.PropertyIndex == name.PropertyIndex && entry.PropertyName == name.PropertyName)
            return true;
    }
    return false;
}

bool HasName(const TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (values.At<TwPropertyValue>(i).PropertyName == name)
            return true;
    }
    return false;
}

// A buffer kept between series (a fresh one for each is an allocation each time), taken out
// while in use, should a sink bring another evaluation in meanwhile; a very long one is not kept.
template <class T>
struct Scratch {
    std::vector<T>& kept;
    std::vector<T> items;
    explicit Scratch(std::vector<T>& k) : kept(k), items(std::move(k)) { items.clear(); }
    ~Scratch() {
        if (items.capacity() > kKeptScratch)
            items = std::vector<T>();
        kept = std::move(items);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// The bounds of an unbounded period (year 0) are no moments the zones can convert.
bool IsMoment(const DateTime& t) {
    return t.date.Packed() >= 10101;
}

void ToUtc(const TwTimeZone* zone, DateTime& t) {
    if (zone && IsMoment(t))
        zone->LocalToUtc(t);
}

void ToLocal(const TwTimeZone* zone, DateTime& t) {
    if (zone && IsMoment(t))
        zone->UtcToLocal(t);
}

DateTime Shift(const DateTime& t, int64_t seconds) {
    if (!IsMoment(t))
        return t;
    // Within the same day of a valid moment only the time of day changes (what the whole
    // count gives too).
    if (t.date.IsValid() && t.time.IsValid() && !t.time.IsEndOfDay()) {
        const int64_t inDay = t.time.TotalSeconds() + seconds;
        if (inDay >= 0 && inDay < 86400)
            return DateTime{t.date, ClockTime::FromSeconds(inDay)};
    }
    const int64_t total = t.TotalSeconds() + seconds;
    return total < 0 ? t : DateTime::FromTotalSeconds(total);
}

// Asks for the lines of an event's record (which an evaluation reads all over); changes nothing.
// Only the object's address is used, so any object, or none, may be given. Both prefetchers are
// always inline: GCC takes a function made only of prefetches for one without effects and drops
// its calls (as it did with PrefetchEventParts, which it does not inline early).
[[gnu::always_inline]] inline void PrefetchEvent(const TwObject* object) {
    const auto at = reinterpret_cast<uintptr_t>(object);
    if (at == 0)
        return;
    for (uintptr_t line = 0; line < sizeof(TwEvent); line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(at + line));
}

// Asks for what an event's evaluation reads outside its record: its Uid's and zone's texts and
// its rule's list; changes nothing.
[[gnu::always_inline]] inline void PrefetchEventParts(const TwObject* object) {
    if (const auto* event = TwItemCast<TwEvent>(object)) {
        event->Uid.Prefetch();
        event->TimeZoneUid.Prefetch();
        event->Recurrencies.PrefetchStorage();
    }
}

const ZepString* TextOf(const TwAny& value) {
    return value.As<ZepString>(TwUStringType::Instance());
}

}  // namespace

TwTimeRangeQuery::TwTimeRangeQuery(const TwTimeZone* viewZone, TwStorageContainer& timeZones,
                                   TwContainer& inner, const TwSequence& names,
                                   const TwPropertySetQuery& query)
    : inner_(inner), timeZones_(timeZones), viewZone_(viewZone) {
    requestedProperties_.Assign(names);
    // Permanent, as the names of the stored classes are: every occurrence copies them.
    AppendName(dateNames_, ZepString::Permanent(u"StartDate"), -1);
    AppendName(dateNames_, ZepString::Permanent(u"EndDate"), -1);
    inner_.Prepare(dateNames_);
    startIndex_ = dateNames_.At<TwPropertyName>(0).PropertyIndex;
    endIndex_ = dateNames_.At<TwPropertyName>(1).PropertyIndex;
    for (size_t d = 0; d < 2; ++d) {
        namedDates_[d].PropertyName = dateNames_.At<TwPropertyName>(d).PropertyName;
        namedDates_[d].PropertyIndex = dateNames_.At<TwPropertyName>(d).PropertyIndex;
    }
    Split(query);
    for (size_t i = 0; i < requestedProperties_.GetLength(); ++i) {
        const auto& name = requestedProperties_.At<TwPropertyName>(i);
        if (name.PropertyName != u"StartDate" && name.PropertyName != u"EndDate")
            reportProperties_.InsertCopy(reportProperties_.GetLength(), &name);
    }
    conditionsReported_ = !requestedProperties_.IsEmpty();
    for (size_t i = 0; conditionsReported_ && i < conditionProperties_.GetLength(); ++i)
        conditionsReported_ =
            HasEntry(requestedProperties_, conditionProperties_.At<TwPropertyName>(i));
    rangeStartUtc_ = rangeStart_;
    rangeEndUtc_ = rangeEnd_;
    ToUtc(viewZone_, rangeStartUtc_);
    ToUtc(viewZone_, rangeEndUtc_);
    inner_.AddListener(this);
}

TwTimeRangeQuery::~TwTimeRangeQuery() {
    inner_.RemoveListener(this);
}

void TwTimeRangeQuery::Split(const TwPropertySetQuery& query) {
    for (TwPropertySetQuery* set :
         {&otherConditions_, &plainConditions_, &seriesConditions_, &occurrenceConditions_})
        set->Type = query.Type;
    for (size_t i = query.Query.GetLength(); i-- > 0;) {
        const auto& c = query.Query.At<TwPropertyQuery>(i);
        const bool isStart = c.PropertyName == u"StartDate";
        const bool isEnd = c.PropertyName == u"EndDate";
        const bool isUid = c.PropertyName == u"Uid";
        const bool range =
            (isStart && c.Operator == kBefore) || (isEnd && c.Operator == kTwOpGreater);
        const DateTime* moment = c.Value.As<DateTime>(TwDateTimeType::Instance());
        const CalDate* day = c.Value.As<CalDate>(TwDateType::Instance());
        if (isStart && range) {
            DateTime v;
            if (moment)
                v = *moment;
            else if (day)
                v = DateTime{*day - 1, ClockTime::EndOfDay()};
            if ((moment || day) && v < rangeEnd_)
                rangeEnd_ = v;
        } else if (isEnd && range) {
            DateTime v;
            if (moment)
                v = *moment;
            else if (day)
                v = DateTime{*day + 1, ClockTime(0)};
            if ((moment || day) && v > rangeStart_)
                rangeStart_ = v;
        }
        if (isUid) {
            const ZepString* text = TextOf(c.Value);
            uidFilter_ = text ? *text : ZepString();
            ZepString plain;
            uidIsOccurrence_ = TwSplitOccurrenceId(uidFilter_, plain, nullptr);
        } else if (!HasIndex(conditionProperties_, c.PropertyIndex)) {
            if (!range)
                AppendName(seriesProperties_, c.PropertyName, c.PropertyIndex);
            AppendName(conditionProperties_, c.PropertyName, c.PropertyIndex);
        }
        // The copies keep the conditions in their order.
        if ((isStart || isEnd) && !range)
            occurrenceConditions_.Query.InsertCopy(0, &c);
        if (!isUid && !range)
            otherConditions_.Query.InsertCopy(0, &c);
        if (!isUid)
            plainConditions_.Query.InsertCopy(0, &c);
        if (!isUid && !isStart && !isEnd)
            seriesConditions_.Query.InsertCopy(0, &c);
    }
}

const TwTimeZone* TwTimeRangeQuery::EventZone(const TwObject* event) {
    const auto* item = static_cast<const TwScheduleItem*>(event);
    if (viewZone_ && item->TimeZoneUid == viewZone_->Uid)
        return viewZone_;
    if (item->TimeZoneUid.IsEmpty())
        return nullptr;
    if (!seriesZones_)
        return dynamic_cast<const TwTimeZone*>(timeZones_.FindByUid(item->TimeZoneUid));
    // While an answer is made the zones are looked up once each.
    SeriesZones& answer = *seriesZones_;
    if (answer.foundGeneration != answer.generation) {
        answer.found.clear();
        answer.foundGeneration = answer.generation;
    }
    for (const auto& [uid, zone] : answer.found) {
        if (uid == item->TimeZoneUid)
            return zone;
    }
    const auto* zone = dynamic_cast<const TwTimeZone*>(timeZones_.FindByUid(item->TimeZoneUid));
    answer.found.emplace_back(item->TimeZoneUid, zone);
    return zone;
}

void TwTimeRangeQuery::MakeRoomForOne(TwSequence& updates) {
    const size_t before = updates.GetLength();
    MakeRoom(updates);
    if (updates.GetLength() < before) {
        ++batchesSent_;
        if (walks_)
            walks_->Forget();
        if (reads_)
            reads_->Restart();
        if (seriesZones_)
            ++seriesZones_->generation;
    }
}

TwTimeRangeQuery::SeriesZone& TwTimeRangeQuery::SeriesZoneOf(const TwTimeZone* zone,
                                                             SeriesZone& local) {
    SeriesZone* entry = &local;
    if (seriesZones_) {
        for (const auto& made : seriesZones_->made) {
            if (made->zone == zone && made->viewZone == viewZone_ &&
                made->generation == seriesZones_->generation)
                return *made;
        }
        // Entries stay where they are while the answer is made: an evaluation may be using one.
        entry = seriesZones_->made.emplace_back(std::make_unique<SeriesZone>()).get();
        entry->generation = seriesZones_->generation;
    }
    const bool ownZone = zone != viewZone_;
    entry->zone = zone;
    entry->viewZone = viewZone_;
    entry->from = rangeStartUtc_;
    entry->to = rangeEndUtc_;
    ToLocal(zone, entry->from);
    ToLocal(zone, entry->to);
    entry->zones = std::make_unique<TwOccurrenceZones>(ownZone ? zone : nullptr,
                                                       ownZone ? viewZone_ : nullptr, walks_);
    return *entry;
}

void TwTimeRangeQuery::PlainToUtc(const TwTimeZone* zone, DateTime& start, DateTime& end) {
    if (!zone)
        return;
    if (!seriesZones_) {
        ToUtc(zone, start);
        ToUtc(zone, end);
        return;
    }
    SeriesZones& answer = *seriesZones_;
    if (answer.toUtcGeneration != answer.generation) {
        answer.toUtc.clear();
        answer.toUtcGeneration = answer.generation;
    }
    SeriesZones::PlainZone* entry = nullptr;
    for (SeriesZones::PlainZone& made : answer.toUtc) {
        if (made.zone == zone) {
            entry = &made;
            break;
        }
    }
    if (!entry) {
        entry = &answer.toUtc.emplace_back();
        entry->zone = zone;
        entry->toUtc = std::make_unique<TwOccurrenceZones>(zone, nullptr, walks_);
        entry->constant = entry->toUtc->ConstantShift(answer.from, answer.to, 0, entry->shift);
    }
    // Exactly the zone's own LocalToUtc, as ToUtc applies it: a moment of whole seconds where
    // one shift holds by the shift, any other by the conversion.
    for (DateTime* t : {&start, &end}) {
        if (!IsMoment(*t))
            continue;
        DateTime unused;
        if (entry->constant && answer.from <= *t && *t <= answer.to &&
            TwOccurrenceZones::ShiftStartAndEnd(*t, entry->shift, 0, *t, unused))
            continue;
        entry->toUtc->ConvertValue(*t);
    }
}

void TwTimeRangeQuery::AddOccurrenceMember(const ZepString& seriesUid, const DateTime& start) {
    if (members_.empty() || !members_.back().occurrence || members_.back().uid != seriesUid)
        members_.push_back(Member{seriesUid, memberStarts_.size(), 0, true});
    memberStarts_.push_back(start);
    ++members_.back().count;
}

template <class F>
void TwTimeRangeQuery::ForEachId(const Member& m, const Starts& starts, bool lastFirst,
                                 F&& f) const {
    if (!m.occurrence) {
        f(m.uid);
        return;
    }
    ZepString id;
    for (size_t k = 0; k < m.count; ++k) {
        TwMakeOccurrenceId(id, m.uid, starts[m.first + (lastFirst ? m.count - 1 - k : k)]);
        f(id);
    }
}

std::vector<ZepString> TwTimeRangeQuery::GetMembers() const {
    std::vector<ZepString> ids;
    ids.reserve(members_.size() + memberStarts_.size());
    for (const Member& m : members_)
        ForEachId(m, memberStarts_, false, [&](const ZepString& id) { ids.push_back(id); });
    return ids;
}

void TwTimeRangeQuery::Report(TwObject* event, const ZepString& id, TwSequence& values,
                              TwSequence& updates) {
    members_.push_back(Member{id, 0, 0, false});
    if (sink_) {
        sink_->OnMatch(event, id, values);
        return;
    }
    MakeRoomForOne(updates);
    TwAppendUpdateTaking(updates, id, kTwUpdateInsert, values);
}

void TwTimeRangeQuery::EvaluateEvent(TwObject* object, TwSequence& updates) {
    auto* event = TwItemCast<TwEvent>(object);
    if (!event || (event->Removed && !(plainConditions_.Type & kTwQueryIncludeRemoved)))
        return;
    const uint16_t mode = plainConditions_.Type;
    const TwTimeZone* zone = EventZone(event);
    const bool ownZone = zone != viewZone_;

    if (event->Recurrencies.IsEmpty()) {
        if (!uidFilter_.IsEmpty() && uidFilter_ != event->Uid)
            return;
        DateTime s = event->StartDate;
        DateTime e = event->EndDate;
        bool overlaps;
        if (!ownZone) {
            overlaps = rangeStart_ < e && rangeEnd_ > s;
        } else {
            PlainToUtc(zone, s, e);
            overlaps = rangeStartUtc_ < e && rangeEndUtc_ > s;
        }
        if (!overlaps)
            return;
        // Each property reads the same whatever else is asked with it: conditions on reported
        // properties only are matched on the reported values, without a read of their own.
        const bool conditions = !conditionProperties_.IsEmpty();
        if (conditions && !conditionsReported_) {
            TwSequence values(TwPropertyValue::StaticClass());
            inner_.GetValues(event, &conditionProperties_, values);
            if (!TwMatchValues(event->Removed, values, plainConditions_.Query, mode))
                return;
        }
        TwSequence values(TwPropertyValue::StaticClass());
        inner_.GetValues(event, requestedProperties_.IsEmpty() ? nullptr : &requestedProperties_,
                         values);
        if (conditions && conditionsReported_ &&
            !TwMatchValues(event->Removed, values, plainConditions_.Query, mode))
            return;
        Report(event, event->Uid, values, updates);
        return;
    }

    if (!uidFilter_.IsEmpty()) {
        // Its occurrences have ids of their own, and only this series' can equal the filter.
        if (!uidIsOccurrence_ || TwPlainUid(uidFilter_) != event->Uid)
            return;
    }
    if (!seriesProperties_.IsEmpty()) {
        TwSequence values(TwPropertyValue::StaticClass());
        inner_.GetValues(event, &seriesProperties_, values);
        if (!TwMatchQuery(event, values, seriesConditions_.Query, mode))
            return;
    }
    if (!IsMoment(event->StartDate))
        return;  // no valid series start to step from
    const auto* rule = static_cast<const TwRecurrency*>(event->Recurrencies.Get(0));
    // Within one day (as most are) the times alone give the length.
    const DateTime& first = event->StartDate;
    const DateTime& last = event->EndDate;
    const int64_t duration = first.date == last.date
                                 ? last.time.TotalSeconds() - first.time.TotalSeconds()
                                 : last.TotalSeconds() - first.TotalSeconds();
    SeriesZone local;
    SeriesZone& series = SeriesZoneOf(zone, local);
    DateTime from = series.from;
    DateTime to = series.to;
    if (duration > 0) {
        // Series of one length (most are an hour or so) share the widened start.
        if (series.widenedFor != duration) {
            series.widenedFrom = Shift(from, -(duration - 1));
            series.widenedFor = duration;
        }
        from = series.widenedFrom;
    }
    Scratch<DateTime> startsScratch(starts_);
    std::vector<DateTime>& starts = startsScratch.items;
    TwVectorSink found(starts);
    const TwRuleData data = rule->ToRuleData();
    // Every occurrence: an answer too long for one sequence goes out in batches or is refused
    // (MakeRoom), never cut here.
    TwRuleGetOccurrences(data.View(), event->StartDate, from, to, found, SIZE_MAX);
    if (starts.empty())
        return;

    // A viewer who may not see the times sees no occurrences: the layers tell, without making
    // the dates' values, before the values every occurrence reports (without the dates) are
    // read.
    constexpr uint64_t kBothDates = 3;
    if ((inner_.GetShown(event, dateNames_) & kBothDates) != kBothDates)
        return;
    TwSequence report(TwPropertyValue::StaticClass());
    if (!reportProperties_.IsEmpty()) {
        inner_.GetValues(event, &reportProperties_, report);
    } else if (requestedProperties_.IsEmpty()) {
        inner_.GetValues(event, nullptr, report);
        for (size_t i = report.GetLength(); i-- > 0;) {
            const auto& entry = report.At<TwPropertyValue>(i);
            if (entry.PropertyIndex == startIndex_ || entry.PropertyIndex == endIndex_)
                report.Remove(i);
        }
    }

    const ZepString& startName = dateNames_.At<TwPropertyName>(0).PropertyName;
    const ZepString& endName = dateNames_.At<TwPropertyName>(1).PropertyName;
    const TwOccurrenceZones& zones = *series.zones;
    const uint64_t batches = batchesSent_;
    // Updates (not a sink, nor a search for one id) are made with their ids, values and dates in
    // memory of the answer's arena (one of this series' own outside an answer): no allocation,
    // and no count changed, per occurrence. A very long Uid (kMostUidInPart) goes the usual way.
    const bool inArena = !sink_ && uidFilter_.IsEmpty() && event->Uid.Length() <= kMostUidInPart;
    // Only a series whose occurrences could fill the answer checks for the limit at each.
    const bool mayFill = updates.GetLength() + starts.size() + 1 >= TwSequence::kMaxLength;
    // The usual series (updates in the arena, no test of its own per occurrence, and an answer
    // that its occurrences cannot fill) runs a loop of its own, without the checks for the rest
    // per occurrence: no outside code runs in it, so no batch goes out meanwhile either. Its
    // occurrences share the series' reported values, made once, each holding its dates alone.
    const bool usual = inArena && occurrenceConditions_.Query.IsEmpty() && !mayFill;
    const bool sharing = usual && !report.IsEmpty();
    const size_t valueCount = report.GetLength() + 2;
    const TwType* const valueClass = TwPropertyValue::StaticClass();
    const size_t roomBytes =
        sharing ? TwSequence::ArenaRoomBytesSharing(valueClass, valueCount, report.GetLength())
                : TwSequence::ArenaRoomBytes(valueClass, valueCount);
    const size_t entryBytes = roomBytes + kTwAnyArenaPairBytes;
    const TwType* const dateTime = TwDateTimeType::Instance();
    std::optional<ZepBatchArena> ownArena;
    ZepBatchArena* arena = nullptr;
    if (inArena) {
        arena = arena_;
        if (!arena) {
            constexpr size_t kIdAndDates = 256;
            arena = &ownArena.emplace(starts.size() * (roomBytes + kIdAndDates));
        }
    }
    // What every occurrence copies, found once for the series: the reported values.
    Scratch<const TwPropertyValue*> sourcesScratch(reportSources_);
    std::vector<const TwPropertyValue*>& sources = sourcesScratch.items;
    for (size_t v = 0; v < report.GetLength(); ++v)
        sources.push_back(&report.At<TwPropertyValue>(v));
    std::optional<TwSequence::Shared> shared;
    if (sharing)
        shared.emplace(report, *arena);
    std::optional<TwSequence> own;  // a sink's values, made for the first
    const auto occurrences = [&]<bool kUsual>() {
        TwOccurrenceIds ids(event->Uid);
        // The occurrences usually move by one shift in runs as long as the zones' periods last.
        TwOccurrenceZones::TimeShifter shifter(zones, duration);
        // What the loop keeps for the series is its own: read through the captures, each would
        // be fetched again for every occurrence, as the occurrences' writes might change it for
        // all the compiler can tell.
        const bool inOwnZone = ownZone;
        const int64_t length = duration;
        const DateTime periodStart = rangeStart_;
        const DateTime periodEnd = rangeEnd_;
        ZepBatchArena* const parts = arena;
        const size_t partBytes = entryBytes;
        const size_t valuesBytes = roomBytes;
        const size_t entries = valueCount;
        const bool sharesValues = kUsual && sharing;
        const bool reportsNoValues = report.IsEmpty();
        // An occurrence of the usual loop holds nothing but its part and its hold of the shared
        // values, when the dates' names are permanent: the answer lets go of it with its chunk.
        const bool inBulk = kUsual && namedDates_[0].PropertyName.IsPermanent() &&
                            namedDates_[1].PropertyName.IsPermanent();
        // The member of this series' run of occurrences, while no outside code has run since it
        // was found (no sink, and no batch sent).
        Member* run = nullptr;
        uint64_t runBatches = 0;
        // The updates of one chunk in a row not yet noted for the answer's end in bulk, the
        // last ones before `end` (this loop appends every update it makes right after the one
        // before): noted at once (HoldInBulk) when the chunk changes, an update goes unnoted, or
        // the series ends. Left unnoted by a throw, they are ended one by one, as any update is.
        struct {
            size_t count = 0;
            ZepArenaChunk* chunk = nullptr;
        } bulk;
        // An occurrence's part has four holders, each letting go of it alone: the id, the
        // values list's room and the two dates.
        constexpr uint32_t kPartHolders = 4;
        const TwSequence::Shared* const bulkShared = sharesValues ? &*shared : nullptr;
        const auto noteBulk = [&updates, &bulk, bulkShared](size_t end) {
            if (bulk.count != 0)
                updates.HoldInBulk(end - bulk.count, bulk.count, bulk.chunk, kPartHolders,
                                   bulkShared);
            bulk.count = 0;
        };
        ZepString id;
        for (size_t i = starts.size(); i-- > 0;) {
            DateTime s = starts[i];
            DateTime e;
            // Once a batch has gone out the zones may have changed: each occurrence is then
            // converted on its own, as the zones are now.
            const bool byShift = kUsual || batchesSent_ == batches;
            if (!inOwnZone) {
                e = Shift(s, length);
            } else if (byShift && shifter.Shift(s, s, e)) {
            } else if (!zones.ConvertWholeSeconds(s, length, s, e)) {
                e = Shift(s, length);
                zones.Convert(s);
                zones.Convert(e);
            }
            if (!(s < periodEnd && e > periodStart))
                continue;
            if (!kUsual && !occurrenceConditions_.Query.IsEmpty()) {
                TwSequence dates(TwPropertyValue::StaticClass());
                AppendDate(dates, startName, startIndex_, s);
                AppendDate(dates, endName, endIndex_, e);
                if (!TwMatchQuery(event, dates, occurrenceConditions_.Query, mode))
                    continue;
            }
            if (!kUsual && mayFill && !sink_ && !HasListener() &&
                updates.GetLength() >= TwSequence::kMaxLength) {
                MakeRoom(updates);  // a one-shot answer that is full: marked cut, and refused
                break;
            }
            // With an arena the id, the values' room and the dates' pair are made in one part, of
            // four holders, the id first (its distance from the chunk stays small) and the rest's
            // bytes worked out once for the series. The holders not yet handed on (the room, the
            // pair's two) are let go of when the occurrence is dropped or a throw leaves it
            // unfinished (a batch sent, a list grown).
            struct Owed {
                ZepArenaChunk* chunk = nullptr;
                uint32_t parts = 0;
                ~Owed() {
                    for (; parts != 0; --parts)
                        ZepBatchArena::ReleasePart(chunk);
                }
            } owed;
            void* room = nullptr;
            ZepArenaChunk* chunk = nullptr;
            if (kUsual || parts) {
                // The memory of an occurrence a few ahead, whose part follows this one's: a
                // year's answer is far larger than the cache, and each write to a line not yet
                // fetched would wait for it.
                parts->PrefetchForWrite(kWriteAhead);
                const size_t idLength = ids.Prepare(s);
                const size_t idBytes = ZepString::InPartSpan(idLength);
                char* part = static_cast<char*>(
                    parts->AllocateSmall(idBytes + partBytes, chunk, kPartHolders));
                owed.chunk = chunk;
                owed.parts = 3;
                id = ZepString::BuildInPart(part, chunk, idLength,
                                            [&ids](char16_t* units) { ids.Fill(units); });
                room = part + idBytes;
            } else {
                TwMakeOccurrenceId(id, event->Uid, s);
            }
            if (!kUsual && !uidFilter_.IsEmpty() && uidFilter_ != id)
                continue;
            // Without a sink the values are built in their update, saving a copy per occurrence.
            TwSequence* values = nullptr;
            if (!kUsual && sink_) {
                if (!own)
                    own.emplace(TwPropertyValue::StaticClass());
                own->Clear();
                values = &*own;
            } else {
                // Room is made (a batch sent, or a one-shot answer marked cut) only at the limit.
                if (!kUsual && mayFill && updates.GetLength() + 1 >= TwSequence::kMaxLength)
                    MakeRoomForOne(updates);
                assert(updates.GetElementType() == TwPropertySetUpdate::StaticClass());
                auto* update = static_cast<TwPropertySetUpdate*>(updates.Emplace([&](void* place) {
                    new (place) TwPropertySetUpdate(std::move(id), kTwUpdateInsert, report);
                }));
                if (!update)
                    continue;  // the answer is full
                values = &update->Values;
            }
            // Mostly the next start of the run this series began.
            if (run && (kUsual || batchesSent_ == runBatches)) {
                memberStarts_.push_back(s);
                ++run->count;
            } else {
                AddOccurrenceMember(event->Uid, s);
                if (kUsual || !sink_) {
                    run = &members_.back();
                    runBatches = batchesSent_;
                }
            }
            if (kUsual || parts) {
                // The series' values and the two dates made whole in the room of the arena, the
                // dates' entries last, each made around its value of the pair, made first (the
                // share of a value whose entry is not made stays owed).
                void* const pair = static_cast<char*>(room) + valuesBytes;
                TwAnyMakePairInPart(s, e, pair, chunk, dateTime);
                owed.parts = 2;  // the list takes its share, whatever happens next
                auto makeDates = [&owed, pair, date = &namedDates_[0]](void* place) mutable {
                    const size_t which = 2 - owed.parts;
                    new (place) TwPropertyValue(date[which].PropertyName, date[which].PropertyIndex,
                                                TwAnyOfPairInPart(pair, which));
                    --owed.parts;
                    return true;
                };
                const auto make = [&makeDates](const TwPropertyValue* const* from,
                                               const TwPropertyValue* const* end) {
                    return [&makeDates, from, end](void* place) mutable {
                        if (from == end)
                            return makeDates(place);
                        new (place) TwPropertyValue(**from++);
                        return true;
                    };
                };
                const size_t made =
                    sharesValues
                        ? values->FillInPartSharing(*shared, entries, room, chunk, makeDates)
                    : reportsNoValues
                        ? values->FillInPart(entries, room, chunk, makeDates)
                        : values->FillInPart(entries, room, chunk,
                                             make(sources.data(), sources.data() + sources.size()));
                if (inBulk) {
                    const bool noted = made == entries && values->IsInArenaRoom();
                    if (!noted || chunk != bulk.chunk) {
                        noteBulk(updates.GetLength() - 1);  // the run before this update
                        bulk.chunk = chunk;
                    }
                    bulk.count += noted;
                }
            } else {
                // Sized once for the series' values and the two dates, then filled (an assignment
                // would first clear what was reserved).
                values->Reserve(entries);
                for (size_t v = 0; v < report.GetLength(); ++v)
                    CopyValue(*values, report.At<TwPropertyValue>(v));
                AppendDates(*values, startName, startIndex_, s, endName, endIndex_, e);
            }
            if (!kUsual && sink_ && own)
                sink_->OnMatch(event, id, *own);
        }
        if (inBulk)
            noteBulk(updates.GetLength());
    };
    if (usual)
        occurrences.template operator()<true>();
    else
        occurrences.template operator()<false>();
}

// The largest distance of any zone's local time from universal time: stored times are in
// their event's zone, the period in the viewer's and in universal time.
int64_t TwTimeRangeQuery::LargestZoneOffset() const {
    int64_t largest = 0;
    for (auto cursor = timeZones_.OpenCursor(nullptr); cursor->HasMore();) {
        const auto* zone = dynamic_cast<const TwTimeZone*>(cursor->Next());
        if (!zone)
            continue;
        for (size_t i = 0; i < zone->TimeZoneInfos.GetLength(); ++i) {
            const int64_t offset = zone->TimeZoneInfos.At<TwTimeZoneInfo>(i).Offset.SignedSeconds();
            largest = std::max(largest, offset < 0 ? -offset : offset);
        }
    }
    return largest;
}

void TwTimeRangeQuery::RunQuery(TwSequence& updates) {
    // Only what the date index finds for the period, in the stored times, can be reported:
    // the period in both the viewer's zone and universal time, widened by the largest zone
    // offset (and a day, against rounding at the edges of a conversion).
    const int64_t margin = LargestZoneOffset() + 24 * 3600;
    DateTime from = std::min(rangeStart_, rangeStartUtc_);
    DateTime to = std::max(rangeEnd_, rangeEndUtc_);
    from = IsMoment(from) && from.TotalSeconds() > margin ? Shift(from, -margin)
                                                          : DateTime{CalDate(), ClockTime(0)};
    to = IsMoment(to) ? Shift(to, margin) : DateTime{CalDate(), ClockTime(0)};
    // The zones' walks serve every series of this answer.
    TwOccurrenceZones::Walks walks;
    struct UseWalks {
        TwOccurrenceZones::Walks*& in;
        TwOccurrenceZones::Walks* before;
        UseWalks(TwOccurrenceZones::Walks*& slot, TwOccurrenceZones::Walks* walks)
            : in(slot), before(slot) {
            in = walks;
        }
        ~UseWalks() { in = before; }
    } useWalks(walks_, &walks);
    SeriesZones seriesZones;
    seriesZones.from = from;
    seriesZones.to = to;
    struct UseSeriesZones {
        SeriesZones*& in;
        SeriesZones* before;
        UseSeriesZones(SeriesZones*& slot, SeriesZones* zones) : in(slot), before(slot) {
            in = zones;
        }
        ~UseSeriesZones() { in = before; }
    } useSeriesZones(seriesZones_, &seriesZones);
    // The answer's occurrences are made in memory of one arena (each part keeps its chunk).
    ZepBatchArena arena;
    struct UseArena {
        ZepBatchArena*& in;
        ZepBatchArena* before;
        UseArena(ZepBatchArena*& slot, ZepBatchArena* a) : in(slot), before(slot) { in = a; }
        ~UseArena() { in = before; }
    } useArena(arena_, &arena);
    {
        // The layers read the series and events as one run too.
        TwReadRun reads(inner_);
        struct UseReads {
            TwReadRun*& in;
            TwReadRun* before;
            UseReads(TwReadRun*& slot, TwReadRun* run) : in(slot), before(slot) { in = run; }
            ~UseReads() { in = before; }
        } useReads(reads_, &reads);
        for (auto cursor = inner_.OpenPeriodCursor(from, to); cursor->HasMore();) {
            TwObject* object = cursor->Next();
            // The events are read one after another, each otherwise a wait for memory: two on,
            // their records' lines are asked for, one on (the record in by then) the texts and
            // rule it points to.
            PrefetchEvent(cursor->Upcoming(1));
            PrefetchEventParts(cursor->Upcoming(0));
            if (object)
                EvaluateEvent(object, updates);
        }
    }
    EndAnswer(updates);
}

void TwTimeRangeQuery::SetTimeZone(const TwTimeZone* zone) {
    if (zone == viewZone_)
        return;
    members_.clear();
    memberStarts_.clear();
    if (HasListener()) {
        TwSequence clear(TwPropertySetUpdate::StaticClass());
        TwAppendUpdate(clear, ZepString(), kTwUpdateClear);
        Send(clear);
    }
    viewZone_ = zone;
    rangeStartUtc_ = rangeStart_;
    rangeEndUtc_ = rangeEnd_;
    ToUtc(viewZone_, rangeStartUtc_);
    ToUtc(viewZone_, rangeEndUtc_);
    // Also after a query made before the view had a zone: a clear is always followed by the
    // answer again.
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    RunQuery(updates);
}

bool TwTimeRangeQuery::IsMember(const ZepString& uid) const {
    // An occurrence's id has the plain Uid its series' Uid has.
    for (size_t i = members_.size(); i-- > 0;) {
        if (TwHasPlainUid(members_[i].uid, uid))
            return true;
    }
    return false;
}

void TwTimeRangeQuery::Inserted(TwObject* object) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    EvaluateEvent(object, updates);
    Send(updates);
}

void TwTimeRangeQuery::Removed(TwObject* object) {
    const auto* event = dynamic_cast<const TwContainerObject*>(object);
    if (!event)
        return;
    // Its members leave in one pass (a series may have very many), reported the last first.
    std::vector<ZepString> gone;
    for (size_t i = members_.size(); i-- > 0;) {
        const Member& m = members_[i];
        if (TwHasPlainUid(m.uid, event->Uid))
            ForEachId(m, memberStarts_, true, [&](const ZepString& id) { gone.push_back(id); });
    }
    if (!gone.empty()) {
        // The runs that stay keep their starts, moved up in order.
        size_t kept = 0;
        size_t at = 0;
        for (size_t i = 0; i < members_.size(); ++i) {
            Member& m = members_[i];
            if (TwHasPlainUid(m.uid, event->Uid))
                continue;
            if (m.occurrence) {
                // Runs before the first one gone are already in place (and std::copy's
                // destination may not begin inside its source).
                if (m.first != at)
                    std::copy_n(memberStarts_.begin() + static_cast<ptrdiff_t>(m.first), m.count,
                                memberStarts_.begin() + static_cast<ptrdiff_t>(at));
                m.first = at;
                at += m.count;
            }
            if (kept != i)
                members_[kept] = std::move(m);
            ++kept;
        }
        members_.resize(kept);
        memberStarts_.resize(at);
    }
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    for (const ZepString& id : gone) {
        if (sink_) {
            sink_->OnRemove(object, id);
        } else {
            MakeRoom(updates);
            TwAppendUpdate(updates, id, kTwUpdateRemove);
        }
    }
    Send(updates);
}

bool TwTimeRangeQuery::StillMatches(TwObject* event, const TwSequence& changed,
                                    const TwSequence& conditions) {
    const uint16_t mode = plainConditions_.Type;
    if (mode & kTwQueryAllConditions)
        return TwMatchQuery(event, changed, conditions, mode);
    // One holding condition is enough: a change of no condition keeps the member, any other
    // is tested with every condition's value.
    if (static_cast<const TwContainerObject*>(event)->Removed && !(mode & kTwQueryIncludeRemoved))
        return false;
    if (conditions.IsEmpty() || !TwTouchesProperties(changed, conditionProperties_))
        return true;
    TwSequence values(TwPropertyValue::StaticClass());
    inner_.GetValues(event, &conditionProperties_, values);
    return TwMatchQuery(event, values, conditions, mode);
}

void TwTimeRangeQuery::Changed(TwObject* object, const TwSequence&, const TwSequence& changed) {
    auto* event = dynamic_cast<TwEvent*>(object);
    if (!event)
        return;
    const bool recurring = !event->Recurrencies.IsEmpty();
    if (HasName(changed, u"Recurrencies") ||
        (recurring && (HasName(changed, u"StartDate") || HasName(changed, u"EndDate")))) {
        Removed(object);
        Inserted(object);
        return;
    }
    const bool member = IsMember(event->Uid);
    if (!member) {
        if (recurring) {
            Inserted(object);
        } else if (TwTouchesProperties(changed, conditionProperties_)) {
            TwSequence values(TwPropertyValue::StaticClass());
            inner_.GetValues(event, &conditionProperties_, values);
            if (TwMatchQuery(event, values, plainConditions_.Query, plainConditions_.Type))
                Inserted(object);
        }
        return;
    }
    if (!StillMatches(event, changed,
                      recurring ? otherConditions_.Query : plainConditions_.Query)) {
        Removed(object);
        return;
    }
    TwSequence values(TwPropertyValue::StaticClass());
    for (size_t i = 0; i < changed.GetLength(); ++i) {
        const auto& entry = changed.At<TwPropertyValue>(i);
        if (requestedProperties_.IsEmpty() || HasIndex(requestedProperties_, entry.PropertyIndex))
            values.InsertCopy(values.GetLength(), &entry);
    }
    // A sink hears of every change: what it derives (a busy day's titles) may rest on
    // properties it did not ask to be reported.
    if (values.IsEmpty() && !sink_)
        return;
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    // A sink may not change them, but be safe.
    const std::vector<Member> members = members_;
    const Starts starts = memberStarts_;
    for (const Member& m : members) {
        if (!TwHasPlainUid(m.uid, event->Uid))
            continue;
        ForEachId(m, starts, false, [&](const ZepString& id) {
            if (sink_) {
                sink_->OnModify(object, id, values);
            } else {
                MakeRoom(updates);
                TwAppendUpdate(updates, id, kTwUpdateModify, &values);
            }
        });
    }
    if (!sink_)
        Send(updates);
}
