// Reminders: a query on "Reminders.Client.Rights" reports alarms instead of events, one
// TwReminderInfo for every reminder of every visible event or occurrence whose alarm (the
// start plus the reminder's signed Offset) lies in the asked period, given by conditions on
// AlarmDate (before: 0x4010, after: 1, both bounds included). A time-range query over the
// client layer, widened by five days on either side, finds the events and hands them to the
// layer through its sink.
//
// Alarm id: the event's Uid or occurrence id, "|", and one character whose code is the
// reminder's position in the event's Reminders (nothing for position 0).
//
//   TwRemindersLayer alarms(viewZone, timeZones, *clientLayer, names, plan.query);
//   alarms.SetListener(listener);
//   alarms.RunQuery(scratch);      // one insert per alarm, then an end
#pragma once

#include <memory>
#include <vector>

#include "datastore/timerangequery.h"
#include "objectmodel/items/itemparts.h"

class TwReminderInfo : public TwReminder {
    TW_RECORD_CLASS(TwReminderInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Uid;  // the alarm id
    DateTime AlarmDate{};
};

// The alarm id of the reminder at `position` of the event or occurrence `id`.
ZepString TwMakeAlarmId(const ZepString& id, size_t position);

class TwRemindersLayer final : public TwServerQueryBase, private TwOccurrenceSink {
  public:
    // `inner` and `timeZones` must outlive the layer; the query's conditions must be prepared
    // for `inner`. `names` are names of TwReminderInfo (empty: all).
    TwRemindersLayer(const TwTimeZone* viewZone, TwStorageContainer& timeZones, TwContainer& inner,
                     const TwSequence& names, const TwPropertySetQuery& query);
    ~TwRemindersLayer() override;

    void RunQuery(TwSequence& updates) override;
    // The alarms stay as they were computed.
    void SetTimeZone(const TwTimeZone*) override {}

    const DateTime& GetAlarmStart() const { return alarmStart_; }
    const DateTime& GetAlarmEnd() const { return alarmEnd_; }

  private:
    void OnMatch(TwObject* event, const ZepString& id, const TwSequence& values) override;
    void OnRemove(TwObject* event, const ZepString& id) override;
    void OnModify(TwObject* event, const ZepString& id, const TwSequence& values) override;

    void AppendAlarm(const TwReminderInfo& alarm, TwSequence& updates) const;

    TwContainer& inner_;
    DateTime alarmStart_;
    DateTime alarmEnd_;
    std::unique_ptr<TwTimeRangeQuery> query_;
    bool active_ = false;
    std::vector<std::unique_ptr<TwReminderInfo>> results_;
    TwSequence eventNames_{TwPropertyName::StaticClass()};  // {StartDate, Reminders}
    TwSequence requested_{TwPropertyName::StaticClass()};
};
