// The reminder scheduler of one calendar: it follows the alarm records of the reminders layer
// (container "Reminders.Client.Rights.Events") in a live query over the next two hours,
// renewed every two hours, keeps the pending alarms in a list and arms one platform timer for
// the earliest (never further than ten hours ahead; a later one is armed when an arming comes
// within ten hours of it). When the timer fires, each alarm due then loads its event
// (TwDueReminder) and runs the alarm actions: sound, window, e-mail.
//
// At its start a TwMissedRemindersCheck reports the alarms that fell due while no scheduler ran
// (from `since` to now): window alarms in one information box, e-mail alarms sent now, sounds
// dropped.
//
// No alarm fires twice: what was handled up to (per server and calendar, in memory, and in the
// options' ScheduleFinish across runs) is never fired again, a cleared query (a reconnect)
// drops the pending entries before the full answer comes again, and entries are unique by Uid
// and alarm date.
//
//   auto scheduler = std::make_unique<TwReminderScheduler>(view, calendarUid, since, actions);
//   // the platform timers call it; TwCalendarServer::RestartReminders owns it
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datastore/livequery.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/datetime.h"
#include "platform/win/uitimer.h"
#include "remote/interfaces.h"

class TwAlarmEvent;
class TwReminderScheduler;
struct TwDueAlarm;

class TwShortReminderInfo : public TwObject {
    TW_RECORD_CLASS(TwShortReminderInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);
    DateTime AlarmDate{};
};

class TwShortEventInfo : public TwObject {
    TW_RECORD_CLASS(TwShortEventInfo)
  public:
    static constexpr uint32_t kVersion = 1;
    static void RegisterProperties(TwObjectClass& c);
    TwShortEventInfo();

    ZepString Title;
    ZepString Description;
    DateTime StartDate;
    DateTime EndDate;
    TwSequence Reminders;
    TwSequence Participants;
    TwSequence Links;
};

void TwRegisterReminderSchedulerClasses();

// What a due or missed alarm does. The module's own (TwModuleReminderActions) runs the alarm
// actions; tests give a recorder.
class TwReminderActions {
  public:
    virtual ~TwReminderActions() = default;
    // A due alarm: sound, window, e-mail by the reminder's Type.
    virtual void Run(TwReminderScheduler& scheduler, const TwDueAlarm& alarm,
                     TwAlarmEvent& event) = 0;
    // A missed e-mail alarm, sent now.
    virtual void SendMail(const TwDueAlarm& alarm, TwAlarmEvent& event) = 0;
    // The information box listing the missed window alarms.
    virtual void ShowMissed(const ZepString& text) = 0;
};

std::shared_ptr<TwReminderActions> TwModuleReminderActions();

// The alarm id's event part (before '|') and reminder index (-1 when there is none).
ZepString TwAlarmEventId(const ZepString& alarmUid);
int16_t TwAlarmReminderIndex(const ZepString& alarmUid);

class TwReminderScheduler : private TwLiveQueryListener {
  public:
    static constexpr uint32_t kRefreshMs = 7'200'000;
    static constexpr int64_t kWindowSeconds = 2 * 3600;
    static constexpr int64_t kArmLimitSeconds = 10 * 3600;

    struct Pending {
        ZepString uid;
        DateTime alarmDate;
        bool snoozed = false;
    };

    // `serverUid` and `calendarUid` name what was handled when (TwRemindersHandledUpTo).
    TwReminderScheduler(ZepRef<XRemoteScheduleDataView> dataView, ZepString serverUid,
                        ZepString calendarUid, DateTime since,
                        std::shared_ptr<TwReminderActions> actions);
    ~TwReminderScheduler();
    TwReminderScheduler(const TwReminderScheduler&) = delete;
    TwReminderScheduler& operator=(const TwReminderScheduler&) = delete;

    // A new alarm query for the next two hours; the pending entries stay.
    void Refresh();
    void AddSnooze(const ZepString& uid, const DateTime& time);

    const ZepString& GetCalendarUid() const { return calendarUid_; }
    const ZepRef<XRemoteScheduleDataView>& GetDataView() const { return dataView_; }
    TwReminderActions& GetActions() const { return *actions_; }
    const std::vector<Pending>& GetPending() const { return pending_; }
    bool IsArmed() const { return alarmTimer_.IsActive(); }
    const DateTime& GetArmedTime() const { return armedTime_; }
    const DateTime& GetLastHandled() const { return lastHandled_; }

  private:
    class DueReminder;
    class MissedCheck;

    void Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) override;
    void Insert(const ZepString& uid, const DateTime& alarmDate);
    void Remove(const ZepString& uid, const DateTime& alarmDate);
    void Arm();
    long OnAlarm(void*);
    long OnRefresh(void*);

    ZepRef<TwLiveQuery> alarmQuery_;
    ZepRef<XRemoteScheduleDataView> dataView_;
    UiTimer refreshTimer_;
    ZepString serverUid_;
    ZepString calendarUid_;
    UiTimer alarmTimer_;
    bool checkOnly_ = false;  // armed at the ten-hour limit, not for an alarm
    DateTime lastHandled_;
    DateTime armedTime_;
    std::vector<Pending> pending_;
    std::shared_ptr<TwReminderActions> actions_;
    std::vector<std::unique_ptr<DueReminder>> due_;
    std::unique_ptr<MissedCheck> missed_;
    TwAliveAnchor<TwReminderScheduler> alive_{this};
};
