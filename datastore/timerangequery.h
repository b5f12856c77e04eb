// TwTimeRangeQuery: the live query of the "Recurring.Client.Rights" chain. It reads the events
// of the client layer, takes the period out of the query's range conditions (StartDate before
// an end, operator 0x4010; EndDate after a start, operator 1), and reports every plain event
// that overlaps the period and every occurrence of a recurring event that does, an occurrence
// as an object of its own named by its occurrence id (occurrenceid.h) with its own StartDate
// and EndDate. Afterwards it follows every change of the client layer.
//
// All reported times are in the viewer's zone; stored events keep theirs in the zone their
// TimeZoneUid names (a zone that cannot be found, and no zone at all, count as universal time).
//
// The busy-days and reminders queries receive the results through a TwOccurrenceSink instead
// of update records.
//
//   TwTimeRangeQuery query(viewZone, timeZones, *clientLayer, plan.names, plan.query);
//   query.SetListener(listener);
//   query.RunQuery(scratch);      // occurrences last first per event, then an end entry
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "datastore/occurrencezones.h"
#include "datastore/serverquery.h"
#include "platform/base/datetime.h"

class TwStorageContainer;
class TwTimeZone;
class ZepBatchArena;

class TwOccurrenceSink {
  public:
    virtual ~TwOccurrenceSink() = default;
    // `id` is the event's Uid or an occurrence id; `values` TwPropertyValue entries.
    virtual void OnMatch(TwObject* event, const ZepString& id, const TwSequence& values) = 0;
    virtual void OnRemove(TwObject* event, const ZepString& id) = 0;
    virtual void OnModify(TwObject* event, const ZepString& id, const TwSequence& values) = 0;
};

class TwTimeRangeQuery final : public TwServerQueryBase, private TwLayerListener {
  public:
    // Registers with `inner`; `inner` and `timeZones` must outlive the query. Conditions and
    // names must be prepared for `inner`; empty `names` report every property.
    TwTimeRangeQuery(const TwTimeZone* viewZone, TwStorageContainer& timeZones, TwContainer& inner,
                     const TwSequence& names, const TwPropertySetQuery& query);
    ~TwTimeRangeQuery() override;

    void RunQuery(TwSequence& updates) override;
    // Another zone: the result is forgotten, a clear is sent and the whole answer again.
    void SetTimeZone(const TwTimeZone* zone) override;
    void EvaluateEvent(TwObject* event, TwSequence& updates);

    // Results go to `sink` (not owned; null: update records) instead.
    void SetSink(TwOccurrenceSink* sink) { sink_ = sink; }

    const DateTime& GetRangeStart() const { return rangeStart_; }
    const DateTime& GetRangeEnd() const { return rangeEnd_; }
    // The ids reported and not removed since.
    std::vector<ZepString> GetMembers() const;

  private:
    void Changed(TwObject* object, const TwSequence& oldValues,
                 const TwSequence& changedValues) override;
    void Inserted(TwObject* object) override;
    void Removed(TwObject* object) override;

    void Split(const TwPropertySetQuery& query);
    const TwTimeZone* EventZone(const TwObject* event);
    int64_t LargestZoneOffset() const;
    // MakeRoom; a batch handed to the listener meanwhile lets outside code run, after which
    // the zones are walked again.
    void MakeRoomForOne(TwSequence& updates);
    // `values` may be taken.
    void Report(TwObject* event, const ZepString& id, TwSequence& values, TwSequence& updates);
    bool IsMember(const ZepString& uid) const;
    bool StillMatches(TwObject* event, const TwSequence& changed, const TwSequence& conditions);

    TwContainer& inner_;
    TwStorageContainer& timeZones_;
    const TwTimeZone* viewZone_ = nullptr;
    TwOccurrenceSink* sink_ = nullptr;

    TwPropertySetQuery otherConditions_;
    TwPropertySetQuery plainConditions_;
    TwPropertySetQuery seriesConditions_;
    TwPropertySetQuery occurrenceConditions_;
    TwSequence seriesProperties_{TwPropertyName::StaticClass()};
    TwSequence conditionProperties_{TwPropertyName::StaticClass()};
    TwSequence reportProperties_{TwPropertyName::StaticClass()};
    TwSequence requestedProperties_{TwPropertyName::StaticClass()};
    TwSequence dateNames_{TwPropertyName::StaticClass()};  // {StartDate, EndDate}
    // The dates' entries of an occurrence, named and without a value yet: each occurrence's
    // are made from their names and indexes (or copied, with the series' values).
    TwPropertyValue namedDates_[2];
    int16_t startIndex_ = -1;
    int16_t endIndex_ = -1;

    DateTime rangeStart_{CalDate(101), ClockTime(0)};
    DateTime rangeEnd_{CalDate(30000101), ClockTime(0)};
    DateTime rangeStartUtc_;
    DateTime rangeEndUtc_;
    ZepString uidFilter_;
    bool uidIsOccurrence_ = false;
    // A member: the Uid of a plain event, or a run of occurrences of one series reported one
    // after another, as the series' Uid and their starts, memberStarts_ [first, first + count)
    // (each id made again when it is needed, rather than kept as a text, or a copy of the Uid,
    // per occurrence). The starts are kept in blocks, so that a year's tens of thousands are
    // never moved to a larger buffer as they come.
    struct Member {
        ZepString uid;
        size_t first = 0;
        size_t count = 0;
        bool occurrence = false;
    };
    std::vector<Member> members_;
    using Starts = std::deque<DateTime>;
    Starts memberStarts_;
    void AddOccurrenceMember(const ZepString& seriesUid, const DateTime& start);
    // Calls `f(id)` for each id of `m`, the last first when `lastFirst`.
    template <class F>
    void ForEachId(const Member& m, const Starts& starts, bool lastFirst, F&& f) const;
    // Scratch of EvaluateEvent, kept between series.
    std::vector<DateTime> starts_;
    std::vector<const TwPropertyValue*> reportSources_;
    // The zones' walks while an answer is made (no zone changes meanwhile); null otherwise.
    TwOccurrenceZones::Walks* walks_ = nullptr;
    // The layers' run of reads while an answer is made; null otherwise.
    TwReadRun* reads_ = nullptr;
    // What the series of one answer share for their zone, while an answer is made (null
    // otherwise): the zone, the period in its local time and the conversion to the viewer's.
    // Entries made before the zones' walks were last forgotten are not used again.
    struct SeriesZone {
        const TwTimeZone* zone = nullptr;
        const TwTimeZone* viewZone = nullptr;
        uint32_t generation = 0;
        DateTime from;
        DateTime to;
        // `from` moved back by the length of a series less a second, for series of that length.
        int64_t widenedFor = 0;
        DateTime widenedFrom;
        std::unique_ptr<TwOccurrenceZones> zones;
    };
    struct SeriesZones {
        std::vector<std::unique_ptr<SeriesZone>> made;
        uint32_t generation = 0;
        // The events' zones by their Uid (EventZone), found in `foundGeneration`.
        std::vector<std::pair<ZepString, const TwTimeZone*>> found;
        uint32_t foundGeneration = 0;
        // The stored times the answer's events are looked up for (RunQuery).
        DateTime from;
        DateTime to;
        // The conversions of plain events' zones to universal time (PlainToUtc), made in
        // `toUtcGeneration`; `constant`: one shift converts every moment in [from, to].
        struct PlainZone {
            const TwTimeZone* zone = nullptr;
            std::unique_ptr<TwOccurrenceZones> toUtc;
            bool constant = false;
            int64_t shift = 0;
        };
        std::vector<PlainZone> toUtc;
        uint32_t toUtcGeneration = 0;
    };
    SeriesZones* seriesZones_ = nullptr;
    // The memory of the occurrences while an answer is made; null otherwise.
    ZepBatchArena* arena_ = nullptr;
    uint64_t batchesSent_ = 0;  // by MakeRoomForOne
    // The entry for `zone` (null: universal time); made in `local` outside an answer.
    SeriesZone& SeriesZoneOf(const TwTimeZone* zone, SeriesZone& local);
    // A plain event's dates, stored in `zone`, in universal time: while an answer is made by
    // one conversion per zone (the zones' walks kept), otherwise by the zone itself.
    void PlainToUtc(const TwTimeZone* zone, DateTime& start, DateTime& end);
    // Every condition's property is among the requested ones (by name and index), so that a
    // plain event's conditions are matched on the values it reports, read once.
    bool conditionsReported_ = false;
};
