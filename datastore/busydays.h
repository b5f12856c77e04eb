// Busy days: a query on "BusyDays.Client.Rights" reports days instead of events, one
// TwBusyDayInfo per day of the asked period on which at least one visible event or occurrence
// lies, with the titles and ids of those events (the small month calendar marks them). A
// time-range query (timerangequery.h) over the client layer finds the events of the period
// and hands them to the layer through its sink; the layer keeps one record per day and
// reports each change of a day's record.
//
//   TwBusyDaysLayer days(viewZone, timeZones, *clientLayer, names, plan.query);
//   days.SetListener(listener);
//   days.RunQuery(scratch);      // one insert per busy day, the last day first, then an end
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datastore/timerangequery.h"
#include "objectmodel/twrecordclass.h"

class TwBusyDayInfo : public TwObject {
    TW_RECORD_CLASS(TwBusyDayInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Uid;  // the packed date (yyyymmdd) as decimal text
    DateTime Date{};
    TwSequence Titles;  // of UString
    TwSequence Uids;    // event Uids or occurrence ids, parallel to Titles

    TwBusyDayInfo();
};

class TwBusyDaysLayer final : public TwServerQueryBase, private TwOccurrenceSink {
  public:
    // `inner` and `timeZones` must outlive the layer; the query's conditions must be prepared
    // for `inner`. `names` are names of TwBusyDayInfo (empty: all).
    TwBusyDaysLayer(const TwTimeZone* viewZone, TwStorageContainer& timeZones, TwContainer& inner,
                    const TwSequence& names, const TwPropertySetQuery& query);
    ~TwBusyDaysLayer() override;

    void RunQuery(TwSequence& updates) override;
    // The days stay as they were computed.
    void SetTimeZone(const TwTimeZone*) override {}

    CalDate GetFirstDay() const { return firstDay_; }
    size_t GetDayCount() const { return days_.size(); }

  private:
    void OnMatch(TwObject* event, const ZepString& id, const TwSequence& values) override;
    void OnRemove(TwObject* event, const ZepString& id) override;
    void OnModify(TwObject* event, const ZepString& id, const TwSequence& values) override;

    void AppendDay(const TwBusyDayInfo& day, uint16_t kind, bool requested, TwSequence& updates);

    TwContainer& inner_;
    std::unique_ptr<TwTimeRangeQuery> query_;
    CalDate firstDay_;
    std::vector<std::unique_ptr<TwBusyDayInfo>> days_;
    bool active_ = false;
    TwSequence requested_{TwPropertyName::StaticClass()};
    TwSequence titleNames_{TwPropertyName::StaticClass()};
    TwSequence dateNames_{TwPropertyName::StaticClass()};
};
