/*
 * Watches the alarms of one calendar and runs their actions when they fall due. Refresh opens a
 * live query over a window of time, Notify mirrors its answers in pending_, Arm sets one timer to
 * the earliest entry, and OnAlarm takes the due entries out and gives each to a DueReminder, which
 * loads the event and runs the actions. Alarms from before the start go through a MissedCheck
 * instead. lastHandled_ ties these together: it marks how far alarms were fired, and both the
 * window and the queue start after it.
 */
#include "datastore/reminderscheduler.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>

#include "datastore/moduleresources.h"
#include "datastore/reminderhistory.h"
#include "datastore/reminderpolicy.h"
#include "datastore/twalarmactions.h"
#include "datastore/twalarmevent.h"
#include "datastore/twalarmtexts.h"
#include "datastore/twmodule.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/items/propertyrows.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/urlargumentlist.h"
#include "options/options.h"
#include "platform/zep/zepexception.h"

TW_DEFINE_RECORD_CLASS(TwShortReminderInfo, u"TwShortReminderInfo", 0)
TW_DEFINE_RECORD_CLASS(TwShortEventInfo, u"TwShortEventInfo", TwShortEventInfo::kVersion)

void TwShortReminderInfo::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"AlarmDate", TW_OFFSET_OF(TwShortReminderInfo, AlarmDate),
                  TwDateTimeType::Instance());
}

void TwShortEventInfo::RegisterProperties(TwObjectClass& c) {
    using R = TwShortEventInfo;
    const TwPropertyRow rows[] = {
        {u"Title", TW_OFFSET_OF(R, Title), TwTypeOf<TwUStringType>},
        {u"Description", TW_OFFSET_OF(R, Description), TwTypeOf<TwUStringType>},
        {u"StartDate", TW_OFFSET_OF(R, StartDate), TwTypeOf<TwDateTimeType>},
        {u"EndDate", TW_OFFSET_OF(R, EndDate), TwTypeOf<TwDateTimeType>},
        {u"Reminders", TW_OFFSET_OF(R, Reminders), TwSequenceOf<TwReminder>},
        {u"Participants", TW_OFFSET_OF(R, Participants), TwSequenceOf<TwParticipant>},
        {u"Links", TW_OFFSET_OF(R, Links), TwSequenceOf<TwLink>},
    };
    TwAddPropertyRows(c, rows);
}

// EndDate is set from StartDate, so StartDate has to be declared before it: members are
// initialised in the order of their declaration.
TwShortEventInfo::TwShortEventInfo()
    : StartDate(DateTime::Now()),
      EndDate(StartDate),
      Reminders(TwReminder::StaticClass()),
      Participants(TwParticipant::StaticClass()),
      Links(TwLink::StaticClass()) {}

// Called for the effect of StaticClass, which sets up the two record classes; the scheduler does
// this before it makes its first query.
void TwRegisterReminderSchedulerClasses() {
    TwShortReminderInfo::StaticClass();
    TwShortEventInfo::StaticClass();
}

namespace {

const ZepString kAlarms = u"Reminders.Client.Rights.Events";
const ZepString kEvents = u"Recurring.Client.Rights.Events";
constexpr uint16_t kOpAfter = kTwOpGreater;                        // 1
// Not "greater or equal" means strictly before. Together with kOpAfter this makes a range that
// leaves out both of its ends, so an alarm at exactly the last handled time is not read again.
constexpr uint16_t kOpBefore = kTwOpNegate | kTwOpGreaterOrEqual;  // 0x4010
constexpr uint16_t kWindowBit = 1;
constexpr uint16_t kMailBit = 4;
constexpr uint16_t kMissedHeading = 621;
constexpr uint16_t kMissedLine = 622;

DateTime Plus(const DateTime& t, int64_t seconds) {
    return DateTime::FromTotalSeconds(t.TotalSeconds() + seconds);
}

TwAny DateAny(const DateTime& t) {
    return TwAny(&t, TwDateTimeType::Instance());
}

// Expects the uid of the event, not of the alarm; callers cut off the part from the bar on with
// TwAlarmEventId first.
ZepString FormUrl(const ZepString& serverUid, const ZepString& calendarUid,
                  const ZepString& eventId) {
    TwUrlArgumentList arguments(ZepString(u".component:tw/formular"));
    arguments.SetValue(u"serveruid", serverUid);
    arguments.SetValue(u"calendaruid", calendarUid);
    arguments.SetValue(u"uid", eventId);
    arguments.SetValue(u"page", u"1");
    arguments.SetValue(u"type", u"event");
    ZepString url;
    arguments.GetUrl(url);
    return url;
}

// The loaded short event as the alarm actions read it.
class ShortEvent final : public TwAlarmEvent {
  public:
    // The record is held by reference, so the query that loaded it has to stay open for as long as
    // this object is used.
    ShortEvent(ZepString id, TwShortEventInfo& info) : id_(std::move(id)), info_(info) {}
    ZepString GetId() const override { return id_; }
    ZepString GetTitle() const override { return info_.Title; }
    ZepString GetDescription() const override { return info_.Description; }
    DateTime GetStartDate() const override { return info_.StartDate; }
    DateTime GetEndDate() const override { return info_.EndDate; }
    std::vector<TwAlarmReminder> GetReminders() const override {
        std::vector<TwAlarmReminder> out;
        for (size_t i = 0; i < info_.Reminders.GetLength(); ++i) {
            const auto& r = info_.Reminders.At<TwReminder>(i);
            // The type and action come from the calendar, so they pass the policy check here,
            // before an action can read them from this list.
            out.push_back(TwCheckedReminder(r.Type, r.Action));
        }
        return out;
    }
    std::vector<ZepString> GetParticipantNames() const override {
        std::vector<ZepString> out;
        for (size_t i = 0; i < info_.Participants.GetLength(); ++i)
            out.push_back(info_.Participants.At<TwParticipant>(i).Name);
        return out;
    }
    std::vector<TwAlarmLink> GetLinks() const override {
        std::vector<TwAlarmLink> out;
        for (size_t i = 0; i < info_.Links.GetLength(); ++i) {
            const auto& l = info_.Links.At<TwLink>(i);
            out.push_back({l.Name, l.URL});
        }
        return out;
    }
    TwObject* GetRecord() override { return &info_; }

  private:
    ZepString id_;
    TwShortEventInfo& info_;
};

// Builds the query without starting it. The callers set their listener first and call Refresh
// after that, so an answer that comes during the call is not missed.
ZepRef<TwLiveQuery> EventLookup(const ZepRef<XRemoteScheduleDataView>& view,
                                const ZepString& calendarUid, const ZepString& eventId,
                                uint16_t op) {
    auto query =
        ZepRef<TwLiveQuery>::Make(view, kEvents, calendarUid, TwShortEventInfo::StaticClass());
    query->AddCondition(u"Uid", op, TwAny(&eventId, TwUStringType::Instance()));
    return query;
}

// Takes the listener off before closing, so that Close cannot call back into an object that is
// being destroyed. Errors end here because destructors call this, and an exception leaving a
// destructor would end the program. The caller's reference is null afterwards, which makes a
// second call harmless.
void CloseQuietly(ZepRef<TwLiveQuery>& query) {
    if (!query)
        return;
    query->SetListener(nullptr);
    try {
        query->Close();
    } catch (const ZepException&) {
    }
    query = nullptr;
}

}  // namespace

// An alarm uid is the event uid, a bar and a reminder index. For "4711|" and an index this gives
// "4711"; a uid without a bar comes back whole.
ZepString TwAlarmEventId(const ZepString& alarmUid) {
    const int32_t bar = alarmUid.Find(u'|');
    return bar < 0 ? alarmUid : alarmUid.Substring(0, static_cast<size_t>(bar));
}

// The index is the numeric value of the character after the bar, not a written digit: a character
// with code 2 means index 2, while the digit "2" would give 50. Nothing after the bar means index
// 0. No bar, or more than one, gives -1.
int16_t TwAlarmReminderIndex(const ZepString& alarmUid) {
    const int32_t bar = alarmUid.Find(u'|');
    if (bar < 0 || alarmUid.Find(u'|', static_cast<size_t>(bar) + 1) >= 0)
        return -1;
    const ZepString rest = alarmUid.Substring(static_cast<size_t>(bar) + 1);
    return rest.IsEmpty() ? 0 : static_cast<int16_t>(rest[0]);
}

// One due alarm: loads its event, runs the actions once it has arrived, then is done.
class TwReminderScheduler::DueReminder final : private TwLiveQueryListener {
  public:
    // A snoozed entry passes -1 rather than the index in its uid, so the actions can tell it from
    // an alarm that fires for the first time.
    DueReminder(TwReminderScheduler& scheduler, const Pending& entry, ZepString formUrl)
        : scheduler_(scheduler),
          index_(entry.snoozed ? -1 : TwAlarmReminderIndex(entry.uid)),
          eventId_(TwAlarmEventId(entry.uid)),
          formUrl_(std::move(formUrl)) {
        query_ = EventLookup(scheduler.dataView_, scheduler.calendarUid_, eventId_,
                             kTwOpGreater | kTwOpEqual);
        query_->SetListener(this);
        try {
            query_->Refresh(false);
        } catch (const ZepException&) {
            // An event that cannot be read is given up: OnAlarm has already taken the alarm from
            // the queue and moved the mark past it.
            Finish();
        }
    }
    ~DueReminder() { CloseQuietly(query_); }
    bool IsDone() const { return done_; }

  private:
    void Notify(TwLiveQuery*, TwObject* object, uint16_t flag) override {
        if (done_)
            return;
        // The actions run for an inserted short event. Another notification that comes first, such
        // as the end of an answer without the event, finishes the reminder with nothing shown.
        auto* info = dynamic_cast<TwShortEventInfo*>(object);
        if (flag == kTwLiveInserted && info) {
            // The query may go while the actions run (a modal window pumps events).
            ZepRef<TwLiveQuery> keep = query_;
            done_ = true;
            ShortEvent event(eventId_, *info);
            // The window's modal loop may end the scheduler, and this with it.
            TwRef<TwAliveToken<TwReminderScheduler>> alive = scheduler_.alive_.Token();
            // A failing action must not take the scheduler's timer or job queue with it.
            try {
                scheduler_.actions_->Run(scheduler_, TwDueAlarm{index_, formUrl_}, event);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "reminder of %s failed: %s\n", eventId_.ToUtf8().c_str(),
                             e.what());
            }
            if (!alive->Get())
                return;
        }
        Finish();
    }
    // Detaches from the query but leaves it open, since this can run inside a notification of that
    // same query; the destructor closes it.
    void Finish() {
        done_ = true;
        if (query_)
            query_->SetListener(nullptr);
    }

    TwReminderScheduler& scheduler_;
    int16_t index_;
    ZepString eventId_;
    ZepString formUrl_;
    ZepRef<TwLiveQuery> query_;
    bool done_ = false;
};

// The alarms that fell due while no scheduler ran.
class TwReminderScheduler::MissedCheck final : private TwLiveQueryListener {
  public:
    // now_ is read once and serves as the end of the range and as the mark Report leaves, so the
    // two agree however long the answers take.
    MissedCheck(TwReminderScheduler& scheduler, const DateTime& since)
        : scheduler_(scheduler), now_(DateTime::Now()) {
        alarms_ = ZepRef<TwLiveQuery>::Make(scheduler.dataView_, kAlarms, scheduler.calendarUid_,
                                            TwShortReminderInfo::StaticClass());
        alarms_->AddCondition(u"AlarmDate", kOpAfter, DateAny(since));
        alarms_->AddCondition(u"AlarmDate", kOpBefore, DateAny(now_));
        alarms_->SetListener(this);
        try {
            alarms_->Refresh(false);
        } catch (const ZepException&) {
            End();
        }
    }
    ~MissedCheck() {
        CloseQuietly(alarms_);
        for (Lookup& l : lookups_)
            CloseQuietly(l.query);
    }
    bool IsDone() const { return done_; }

  private:
    struct Lookup {
        ZepString alarmUid;
        ZepRef<TwLiveQuery> query;
        // Also set when the lookup could not be started, so it means that no answer is awaited any
        // more.
        bool answered = false;
    };

    void Notify(TwLiveQuery* source, TwObject*, uint16_t flag) override {
        if (done_ || flag != kTwLiveAnswerComplete)
            return;
        if (source == alarms_.Get()) {
            // The query is live and may complete again, for example after a reconnect; the first
            // answer alone is used, or the lookups would be added twice.
            if (started_)
                return;
            started_ = true;
            if (alarms_->GetCount() == 0)
                return End();
            // The list is filled before the first lookup is refreshed. Otherwise an early answer
            // could find each lookup so far answered and report too soon, and a growing vector
            // would move entries that are in use.
            for (size_t i = 0; i < alarms_->GetCount(); ++i) {
                Lookup lookup;
                lookup.alarmUid = alarms_->GetUidAt(i);
                lookup.query = EventLookup(scheduler_.dataView_, scheduler_.calendarUid_,
                                           TwAlarmEventId(lookup.alarmUid), kTwOpEqual);
                lookups_.push_back(std::move(lookup));
            }
            for (Lookup& l : lookups_) {
                l.query->SetListener(this);
                try {
                    l.query->Refresh(false);
                } catch (const ZepException&) {
                    // Counts as answered because no answer will come; without this one failed
                    // lookup would hold back the report for good.
                    l.answered = true;
                }
            }
        } else {
            for (Lookup& l : lookups_)
                if (l.query.Get() == source)
                    l.answered = true;
        }
        // Reached after the loop above as well as on each answer, so the check still ends when
        // none of the lookups could be started.
        if (std::all_of(lookups_.begin(), lookups_.end(),
                        [](const Lookup& l) { return l.answered; }))
            Report();
    }

    void Report() {
        ZepString lines;
        // Runs backwards, so the lines appear in the reverse of the order in which the query holds
        // the alarms.
        for (size_t i = lookups_.size(); i-- > 0;) {
            Lookup& l = lookups_[i];
            auto* info = l.query && l.query->GetCount() > 0
                             ? dynamic_cast<TwShortEventInfo*>(l.query->GetObjectAt(0))
                             : nullptr;
            // The event may be gone or have fewer reminders by now. Index 2 needs at least three
            // reminders; such an alarm is skipped, as is one with index -1.
            const int16_t index = TwAlarmReminderIndex(l.alarmUid);
            if (!info || index < 0 || static_cast<size_t>(index) >= info->Reminders.GetLength())
                continue;
            const ZepString eventId = TwAlarmEventId(l.alarmUid);
            const auto& reminder = info->Reminders.At<TwReminder>(static_cast<size_t>(index));
            if (reminder.Type & kMailBit) {
                ShortEvent event(eventId, *info);
                scheduler_.actions_->SendMail(
                    TwDueAlarm{index,
                               FormUrl(scheduler_.serverUid_, scheduler_.calendarUid_, eventId)},
                    event);
            }
            // Window reminders are gathered into one text for a single box after the loop, while
            // mail goes out one by one above. A missed reminder with neither bit is passed over.
            if (reminder.Type & kWindowBit) {
                std::string line = TwModuleString(kMissedLine).ToUtf8();
                line = TwReplaceAll(line, "$(TITLE)", info->Title.ToUtf8());
                line = TwReplaceAll(line, "$(DESCR)", info->Description.ToUtf8());
                line = TwReplaceAll(line, "$(STARTDATE)", TwLocaleDateText(info->StartDate.date));
                line = TwReplaceAll(line, "$(STARTTIME)", TwLocaleTimeText(info->StartDate.time));
                // Each line begins with a break and the heading is followed by another, so a blank
                // line parts the heading from the list.
                lines = lines + ZepString(u"\n") + ZepString::FromUtf8(line);
            }
        }
        if (!lines.IsEmpty()) {
            TwRef<TwAliveToken<TwReminderScheduler>> alive = scheduler_.alive_.Token();
            scheduler_.actions_->ShowMissed(TwModuleString(kMissedHeading) + ZepString(u"\n") +
                                            lines);
            if (!alive->Get())
                return;  // the scheduler went while the box was open, and this check with it
        }
        for (Lookup& l : lookups_)
            CloseQuietly(l.query);
        // Notes the time the check began, not the time the box was closed: alarms that fell due
        // while it was open belong to the scheduler's own queue.
        TwNoteRemindersHandled(scheduler_.serverUid_, scheduler_.calendarUid_, now_);
        // The mark above lasts as long as the process; this time goes into the saved options.
        TwOptions::Get().ScheduleFinish.Set(&now_);
        TwOptions::Save();
        End();
    }

    // Can run inside a notification of alarms_, so it only detaches; the destructor closes the
    // query.
    void End() {
        done_ = true;
        if (alarms_)
            alarms_->SetListener(nullptr);
    }

    TwReminderScheduler& scheduler_;
    DateTime now_;
    ZepRef<TwLiveQuery> alarms_;
    std::vector<Lookup> lookups_;
    bool started_ = false;
    bool done_ = false;
};

TwReminderScheduler::TwReminderScheduler(ZepRef<XRemoteScheduleDataView> dataView,
                                         ZepString serverUid, ZepString calendarUid, DateTime since,
                                         std::shared_ptr<TwReminderActions> actions)
    : dataView_(std::move(dataView)),
      serverUid_(std::move(serverUid)),
      calendarUid_(std::move(calendarUid)),
      lastHandled_(DateTime::Now()),
      armedTime_(lastHandled_),
      actions_(std::move(actions)) {
    TwRegisterReminderSchedulerClasses();
    // What this process already handled for the calendar is never reported again.
    if (const DateTime* handled = TwRemindersHandledUpTo(serverUid_, calendarUid_);
        handled && handled->TotalSeconds() > since.TotalSeconds())
        since = *handled;
    // Looks back from now to since, while lastHandled_ starts at now and keeps the queue to later
    // alarms. With since at 08:00 and a mark at 09:30, the check begins at 09:30.
    missed_ = std::make_unique<MissedCheck>(*this, since);
    // Both handlers are in place before Refresh is called, because Refresh ends in Arm, which may
    // start the alarm timer.
    alarmTimer_.SetTimeoutHandler(
        CallbackLink::To<TwReminderScheduler, &TwReminderScheduler::OnAlarm>(this));
    refreshTimer_.SetTimeout(kRefreshMs);
    refreshTimer_.SetTimeoutHandler(
        CallbackLink::To<TwReminderScheduler, &TwReminderScheduler::OnRefresh>(this));
    refreshTimer_.Start();
    Refresh();
}

TwReminderScheduler::~TwReminderScheduler() {
    // The query goes first, so no notification can reach a half-destroyed scheduler. due_ and
    // missed_ are emptied here because their objects hold a reference to the scheduler and its
    // members must still exist when they go.
    CloseQuietly(alarmQuery_);
    due_.clear();
    missed_.reset();
    alarmTimer_.Stop();
    refreshTimer_.Stop();
}

long TwReminderScheduler::OnRefresh(void*) {
    // A repeating timer: every two hours for as long as the scheduler lives.
    refreshTimer_.Start();
    Refresh();
    return 0;
}

void TwReminderScheduler::Refresh() {
    // The timer rests while the query is replaced, and Arm at the end starts it again. pending_ is
    // not emptied: if the new query fails, the alarms already known still fire, and if it
    // succeeds, Insert drops those it reports a second time.
    alarmTimer_.Stop();
    CloseQuietly(alarmQuery_);
    std::erase_if(due_, [](const std::unique_ptr<DueReminder>& d) { return d->IsDone(); });
    if (missed_ && missed_->IsDone())
        missed_.reset();
    const DateTime now = DateTime::Now();
    // The window starts where handling stopped, not at now, so no renewal leaves a gap.
    const DateTime start = lastHandled_.TotalSeconds() < now.TotalSeconds() ? lastHandled_ : now;
    auto query = ZepRef<TwLiveQuery>::Make(dataView_, kAlarms, calendarUid_,
                                           TwShortReminderInfo::StaticClass());
    query->AddCondition(u"AlarmDate", kOpAfter, DateAny(start));
    query->AddCondition(u"AlarmDate", kOpBefore, DateAny(Plus(now, kWindowSeconds)));
    query->SetListener(this);
    // Has to be set before Refresh, since Notify ignores a source that is not alarmQuery_ and
    // would drop answers that come during the call.
    alarmQuery_ = query;
    try {
        query->Refresh(false);
    } catch (const ZepException&) {
        // The next refresh tries again.
    }
    Arm();
}

void TwReminderScheduler::Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) {
    if (source != alarmQuery_.Get())
        return;
    auto* info = dynamic_cast<TwShortReminderInfo*>(object);
    // The notification carries the record but not its uid, so the uid is looked up by the record's
    // place in the query.
    const int32_t at = info ? source->IndexOf(info) : -1;
    const ZepString uid = at >= 0 ? source->GetUidAt(static_cast<size_t>(at)) : ZepString();
    switch (flag) {
        case kTwLiveInserted:
            if (info)
                Insert(uid, info->AlarmDate);
            break;
        // A change comes in two steps: here the record still has its old date and its entry is
        // taken out, and at kTwLiveChanged it goes back in with the new one.
        case kTwLiveAboutToChange:
            if (info)
                Remove(uid, info->AlarmDate);
            break;
        case kTwLiveChanged:
            if (info)
                Insert(uid, info->AlarmDate);
            break;
        case kTwLiveAboutToRemove:
            if (info)
                Remove(uid, info->AlarmDate);
            break;
        case kTwLiveCleared:
            // The full answer follows (a reconnect or a new time zone): what is pending from
            // the query goes, snoozed windows stay.
            std::erase_if(pending_, [](const Pending& p) { return !p.snoozed; });
            alarmTimer_.Stop();
            Arm();
            break;
        default:
            break;
    }
}

// Drops an alarm at or before the last handled time: with 10:00:00 handled, 10:00:00 is refused
// and 10:00:01 is kept.
void TwReminderScheduler::Insert(const ZepString& uid, const DateTime& alarmDate) {
    if (lastHandled_.TotalSeconds() >= alarmDate.TotalSeconds())
        return;
    // A renewed query reports alarms that are still pending from the one before; without this test
    // they would fire twice. A snoozed entry with the same uid does not count as a duplicate.
    for (const Pending& p : pending_)
        if (!p.snoozed && p.uid == uid && p.alarmDate == alarmDate)
            return;
    pending_.push_back({uid, alarmDate, false});
    // An earlier alarm needs a new timer, a later one does not. With 10:30 armed, 10:15 arms
    // again, while 10:45 waits until Arm goes through the list after the next firing.
    if (!alarmTimer_.IsActive() || armedTime_.TotalSeconds() > alarmDate.TotalSeconds())
        Arm();
}

// Takes out at most one entry, the last with this uid, and leaves snoozed ones, which the user
// asked for apart from the query. The date does not select the entry; it tells whether the timer
// was set for it and must be set again.
void TwReminderScheduler::Remove(const ZepString& uid, const DateTime& alarmDate) {
    for (size_t i = pending_.size(); i-- > 0;) {
        if (pending_[i].uid == uid && !pending_[i].snoozed) {
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (alarmDate == armedTime_)
        Arm();
}

// Unlike Insert this accepts a time equal to the last handled one, and it does not look for
// duplicates. The entry is marked as snoozed, so changes in the query cannot take it out.
void TwReminderScheduler::AddSnooze(const ZepString& uid, const DateTime& time) {
    if (lastHandled_.TotalSeconds() > time.TotalSeconds())
        return;
    pending_.push_back({uid, time, true});
    if (!alarmTimer_.IsActive() || armedTime_.TotalSeconds() > time.TotalSeconds())
        Arm();
}

// Finds the earliest entry within the limit and sets the timer to it. At 09:00 with entries for
// 09:20 and 15:00 it picks 09:20 and waits 1200 seconds, set as 1200000 milliseconds. The limit
// also keeps the milliseconds well inside 32 bits: ten hours are 36000000.
void TwReminderScheduler::Arm() {
    const DateTime now = DateTime::Now();
    DateTime limit = Plus(now, kArmLimitSeconds);
    bool found = false;
    for (size_t i = pending_.size(); i-- > 0;) {
        if (pending_[i].alarmDate.TotalSeconds() < limit.TotalSeconds()) {
            limit = pending_[i].alarmDate;
            found = true;
        }
    }
    if (!found) {
        // Nothing within ten hours: look again then, so a later alarm is still armed.
        if (!pending_.empty()) {
            // Set to the limit although no alarm is due then, so that Insert and AddSnooze still
            // see that a nearer alarm has to be armed at once.
            armedTime_ = limit;
            alarmTimer_.SetTimeout(static_cast<uint32_t>(kArmLimitSeconds * 1000));
            alarmTimer_.Start();
            // Tells OnAlarm that this wake-up stands for no alarm.
            checkOnly_ = true;
        } else {
            alarmTimer_.Stop();
        }
        return;
    }
    checkOnly_ = false;
    armedTime_ = limit;
    // Negative for an alarm that is already past, for example after the computer slept; it then
    // fires at once.
    const int64_t delay = limit.TotalSeconds() - now.TotalSeconds();
    alarmTimer_.SetTimeout(delay >= 0 ? static_cast<uint32_t>(delay * 1000) : 0);
    alarmTimer_.Start();
}

long TwReminderScheduler::OnAlarm(void*) {
    // armedTime_ is just the ten-hour limit here. Taking it as handled would make Insert refuse
    // alarms that arrive later for a time before it.
    if (checkOnly_) {
        Arm();
        return 0;
    }
    // Moves to the armed time, not to the present. If the timer for 10:00 runs late at 10:07, an
    // alarm of 10:05 is still pending and unhandled, and the Arm below fires it without delay.
    lastHandled_ = armedTime_;
    TwNoteRemindersHandled(serverUid_, calendarUid_, lastHandled_);
    std::erase_if(due_, [](const std::unique_ptr<DueReminder>& d) { return d->IsDone(); });
    // Due entries are copied and taken out of pending_ before any action runs, because an action
    // may open a window that pumps events, and those can change the list.
    std::vector<Pending> fired;
    for (size_t i = pending_.size(); i-- > 0;) {
        // Equality is enough because Arm copied armedTime_ from one of these entries; others with
        // the same time fire along with it, snoozed or not.
        if (pending_[i].alarmDate == armedTime_) {
            fired.push_back(pending_[i]);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    TwRef<TwAliveToken<TwReminderScheduler>> alive = alive_.Token();
    for (const Pending& entry : fired) {
        due_.push_back(std::make_unique<DueReminder>(
            *this, entry, FormUrl(serverUid_, calendarUid_, TwAlarmEventId(entry.uid))));
        if (!alive->Get())
            return 0;
    }
    Arm();
    return 0;
}
