// TwDateRangeQuery: the events of a set of dates (the days of a week, the weeks of a month, a
// free choice of days), kept as a few continuous ranges with one live query each, restricted
// by StartDate/EndDate conditions to its range. The notifications of the range queries reach
// the view listener as one stream: an event lying in two ranges is shown once, a clear is
// passed once, and the end of the first answer only when every range has answered.
//
//   TwDateRangeQuery set(view, u"Recurring.Client.Rights.Events", calUid, TwEvent::StaticClass(),
//                        nullptr, &myView);
//   set.Rebuild({CalDate(1998, 12, 1), CalDate(1998, 12, 2), CalDate(1998, 12, 20)});
//   bool changed = false;
//   set.Update(newDates, changed);    // rebuilds only when the dates leave the ranges
#pragma once

#include <cstdint>
#include <vector>

#include "datastore/livequery.h"
#include "datastore/queryfilter.h"
#include "platform/base/caldate.h"

// One range of a TwDateRangeQuery.
class TwRangeQuery final : public TwLiveQuery {
  public:
    using TwLiveQuery::TwLiveQuery;

    CalDate FromDate;
    CalDate ToDate;
};

class TwDateRangeQuery : public TwLiveQueryListener {
  public:
    TwDateRangeQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                     ZepString calendarUid, const TwObjectClass* recordClass,
                     const char* const* propertyNames, TwLiveQueryListener* viewListener);
    // Every range query gets the filter conditions of `filter` (a frame) before its own date
    // conditions; null: no filter.
    TwDateRangeQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                     ZepString calendarUid, const TwObjectClass* recordClass,
                     const char* const* propertyNames, TwQueryFilter* filter,
                     TwLiveQueryListener* viewListener);
    // Closes every range query.
    virtual ~TwDateRangeQuery();
    TwDateRangeQuery(const TwDateRangeQuery&) = delete;
    TwDateRangeQuery& operator=(const TwDateRangeQuery&) = delete;

    // Opens one range query per continuous range of `dates` (ascending), not yet run. Dates
    // with at most MaxGapDays + 1 days between them share a range.
    void MergeDates(const std::vector<CalDate>& dates);
    // Runs every range query live, the last first.
    void RefreshAll();
    // Closes and drops every range query; the view hears one clear.
    void Clear();
    void Rebuild(const std::vector<CalDate>& dates);
    // Rebuilds unless every date lies in a range and the ranges span exactly the first to the
    // last date.
    void Update(const std::vector<CalDate>& dates, bool& changed);

    // The Uid of the update that made the object, from the range query holding it; empty
    // when none holds it.
    void GetTitle(ZepString& out, const TwObject* object) const;
    // The first result object, ranges and objects searched from the last, whose Uid property
    // equals `uid`; null when none.
    TwObject* FindByUid(const ZepString& uid) const;

    size_t GetRangeCount() const { return ranges_.size(); }
    TwRangeQuery& GetRange(size_t index) const { return *ranges_[index]; }

    void Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) override;

    uint16_t MaxGapDays = 14;

  private:
    struct Shown {
        TwObject* object;
        bool shown;
    };

    void OpenRange(CalDate from, CalDate to);
    void CloseRanges();
    Shown* FindShown(const TwObject* object);
    void ForgetShown(const TwObject* object);

    ZepRef<XRemoteScheduleDataView> dataView_;
    ZepString containerName_;
    ZepString calendarUid_;
    const TwObjectClass* recordClass_;
    TwSequence propertyNames_{TwPropertyName::StaticClass()};
    TwLiveQueryListener* viewListener_;
    TwQueryFilter* filter_ = nullptr;
    std::vector<ZepRef<TwRangeQuery>> ranges_;
    std::vector<Shown> shownList_;
    bool clearSent_ = false;
    uint16_t answersComplete_ = 0;
};
