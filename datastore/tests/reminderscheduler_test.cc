// The reminder scheduler on the test clock over a real calendar: alarms fire at their times,
// together when they fall together, re-arm on earlier inserts and on removals, missed mail is
// sent at the start and missed sounds dropped, and a cleared query (a reconnect) fires nothing
// twice.
#include "datastore/reminderscheduler.h"

#include <gtest/gtest.h>

#include "datastore/filelocations.h"
#include "datastore/reminderhistory.h"
#include "datastore/tests/dataviewtestsupport.h"
#include "datastore/twalarmactions.h"
#include "datastore/twalarmevent.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/datetimetext.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/twduration.h"
#include "options/options.h"
#include "platform/net/tests/smtpsink.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"

#include <chrono>
#include <thread>

namespace {

using namespace viewtest;

class Recorder final : public TwReminderActions {
  public:
    void Run(TwReminderScheduler&, const TwDueAlarm& alarm, TwAlarmEvent& event) override {
        lines.push_back("run " + event.GetTitle().ToUtf8() + " " +
                        std::to_string(alarm.reminderIndex) + " " +
                        TwFormatDateTimeText(DateTime::Now()));
    }
    void SendMail(const TwDueAlarm& alarm, TwAlarmEvent& event) override {
        lines.push_back("mail " + event.GetTitle().ToUtf8() + " " +
                        std::to_string(alarm.reminderIndex));
    }
    void ShowMissed(const ZepString& text) override { lines.push_back("box " + text.ToUtf8()); }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

TwAny ReminderList(std::initializer_list<std::pair<uint16_t, int64_t>> reminders) {
    TwSequence list(TwReminder::StaticClass());
    for (auto [type, offset] : reminders) {
        TwReminder r;
        r.Type = type;
        r.Offset = TwDuration::FromSignedSeconds(offset);
        list.InsertCopy(list.GetLength(), &r);
    }
    return TwAny(&list, TwReminder::StaticClass()->GetSequenceType());
}

class SchedulerTest : public DataViewTest {
  protected:
    void SetUp() override {
        DataViewTest::SetUp();
        // The options are saved by the missed-reminders report: into the test's folder.
        TwSetConfigDir(ZepString::FromUtf8(dir_.string()));
        TwSetJobQueue(&queue);
        TwForgetRemindersHandled();
        TwOptions::Get().ScheduleFinish.Set(nullptr);
        view = View(u"anna");
    }
    void TearDown() override {
        scheduler.reset();
        Pump();
        TwSetJobQueue(nullptr);
        view = nullptr;
        TwSetConfigDir(ZepString());
        DataViewTest::TearDown();
    }
    static void Pump() {
        while (UiApplication::Instance().PumpUserEvents() > 0) {
        }
    }
    // Moves the clock on in steps of a second, running the timers and jobs as they fall due.
    void Run(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.Advance(1000);
            UiTimer::RunDueTimers();
            Pump();
        }
    }
    void Start(const DateTime& since) {
        scheduler = std::make_unique<TwReminderScheduler>(
            ZepRef<XRemoteScheduleDataView>(view.Get()), u"", u"anna", since, recorder);
        Pump();
    }
    // An event of anna's starting at hh:mm today with reminders {type, offset seconds}.
    void Insert(const char16_t* uid, int h, int m,
                std::initializer_list<std::pair<uint16_t, int64_t>> reminders) {
        view->updateContainer(
            u"Client.Rights.Events", u"anna",
            Updates(
                {Update(kTwUpdateInsert, uid,
                        {{u"Uid", Text(uid)},
                         {u"Title", Text(uid)},
                         {u"StartDate", Moment(DateTime{CalDate(2026, 6, 1), ClockTime(h, m)})},
                         {u"EndDate", Moment(DateTime{CalDate(2026, 6, 1), ClockTime(h + 1, m)})},
                         {u"Reminders", ReminderList(reminders)}})}));
        Pump();
    }
    void Remove(const char16_t* uid) {
        view->updateContainer(u"Client.Rights.Events", u"anna",
                              Updates({Update(kTwUpdateRemove, uid)}));
        Pump();
    }

    TwPostedJobQueue queue;
    ZepRef<ScheduleDataView> view;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<TwReminderScheduler> scheduler;
};

constexpr uint16_t kWindow = 1;
constexpr uint16_t kSound = 2;
constexpr uint16_t kMail = 4;

TEST_F(SchedulerTest, AlarmsFireAtTheirTimesAndTogether) {
    Insert(u"standup", 9, 10, {{kWindow, -5 * 60}});  // 09:05
    Insert(u"review", 9, 12, {{kWindow, -7 * 60}});   // 09:05 as well
    Insert(u"lunch", 9, 20, {{kSound, 0}});           // 09:20
    Start(DateTime::Now());
    ASSERT_TRUE(scheduler->IsArmed());
    EXPECT_EQ(scheduler->GetArmedTime(), (DateTime{CalDate(2026, 6, 1), ClockTime(9, 5)}));
    Run(4 * 60 + 59);
    EXPECT_TRUE(recorder->Take().empty());
    Run(1);
    std::vector<std::string> fired = recorder->Take();
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<std::string>{"run review 0 20260601T090500",
                                               "run standup 0 20260601T090500"}));
    Run(15 * 60);
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"run lunch 0 20260601T092000"}));
    EXPECT_FALSE(scheduler->IsArmed());
}

TEST_F(SchedulerTest, EarlierInsertRearmsRemovalRearmsOrStops) {
    Start(DateTime::Now());
    Insert(u"late", 10, 30, {{kWindow, 0}});
    EXPECT_EQ(scheduler->GetArmedTime(), (DateTime{CalDate(2026, 6, 1), ClockTime(10, 30)}));
    Insert(u"early", 9, 30, {{kWindow, 0}});
    EXPECT_EQ(scheduler->GetArmedTime(), (DateTime{CalDate(2026, 6, 1), ClockTime(9, 30)}));
    Insert(u"later", 10, 45, {{kWindow, 0}});  // leaves the timer
    EXPECT_EQ(scheduler->GetArmedTime(), (DateTime{CalDate(2026, 6, 1), ClockTime(9, 30)}));
    Remove(u"early");
    EXPECT_EQ(scheduler->GetArmedTime(), (DateTime{CalDate(2026, 6, 1), ClockTime(10, 30)}));
    Remove(u"late");
    Remove(u"later");
    EXPECT_FALSE(scheduler->IsArmed());
    Run(2 * 3600);
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(SchedulerTest, MissedMailIsSentAndMissedSoundDropped) {
    Insert(u"call", 8, 30, {{kMail, 0}, {kSound, 0}, {kWindow, -60}});  // 08:30, 08:30, 08:29
    Start(DateTime{CalDate(2026, 6, 1), ClockTime(8, 0)});
    const std::vector<std::string> lines = recorder->Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "mail call 0");
    EXPECT_EQ(lines[1].rfind("box ", 0), 0u);
    EXPECT_NE(lines[1].find("call"), std::string::npos);
    // The report moved the options' mark to now: a restart reports nothing again.
    ASSERT_TRUE(TwOptions::Get().ScheduleFinish.HasValue());
    scheduler.reset();
    Start(DateTime{CalDate(2026, 6, 1), ClockTime(8, 0)});
    EXPECT_TRUE(recorder->Take().empty());
}

// The renewal of the two-hour window starts where handling stopped: an alarm right at the
// renewal fires once, neither lost between two windows nor fired by both.
TEST_F(SchedulerTest, AnAlarmAtTheRenewalFiresOnce) {
    Insert(u"sync", 11, 0, {{kWindow, 0}});  // 11:00, when the window is renewed
    Start(DateTime::Now());
    Run(2 * 3600 + 5);
    const std::vector<std::string> fired = recorder->Take();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].rfind("run sync 0 20260601T1100", 0), 0u) << fired[0];
}

// What was handled is kept per server and calendar: a restart of the reminders sends nothing
// again even when the options' mark is older.
TEST_F(SchedulerTest, ARestartOfTheRemindersSendsNothingAgain) {
    Insert(u"call", 8, 30, {{kMail, 0}});
    Start(DateTime{CalDate(2026, 6, 1), ClockTime(8, 0)});
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"mail call 0"}));
    scheduler.reset();
    TwOptions::Get().ScheduleFinish.Set(nullptr);
    Start(DateTime{CalDate(2026, 6, 1), ClockTime(8, 0)});
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(SchedulerTest, NoAlarmBetweenSinceAndNowLeavesTheOptionsAlone) {
    Start(DateTime{CalDate(2026, 6, 1), ClockTime(8, 0)});
    EXPECT_TRUE(recorder->Take().empty());
    EXPECT_FALSE(TwOptions::Get().ScheduleFinish.HasValue());
}

TEST_F(SchedulerTest, AClearedQueryFiresNothingTwice) {
    Insert(u"standup", 9, 5, {{kWindow, 0}});
    Insert(u"retro", 9, 15, {{kWindow, 0}});
    Start(DateTime::Now());
    Run(5 * 60);
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"run standup 0 20260601T090500"}));
    // A new time zone makes the server clear every query and answer again, as a reconnect does.
    view->setTimeZone(u"utc");
    Pump();
    view->setTimeZone(u"cet");
    Pump();
    EXPECT_EQ(scheduler->GetPending().size(), 1u);
    Run(10 * 60);
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"run retro 0 20260601T091500"}));
}

TEST_F(SchedulerTest, AnAlarmFurtherThanTenHoursIsStillArmed) {
    Start(DateTime::Now());
    scheduler->AddSnooze(u"far", DateTime{CalDate(2026, 6, 1), ClockTime(21, 0)});  // 12 h on
    EXPECT_TRUE(scheduler->IsArmed());
    Run(12 * 3600 + 2);
    // A snoozed window has no reminder index: -1. Its event is gone, so nothing runs.
    EXPECT_TRUE(recorder->Take().empty());
    EXPECT_TRUE(scheduler->GetPending().empty());
}

// The module's own actions over a real calendar: the sound (the default one is missing here,
// so the warning beep), the alarm window and the mail to the user's own address.
TEST_F(SchedulerTest, ARealReminderPlaysShowsAndMails) {
    TwRegisterFactories();
    smtptest::SmtpSink sink;
    setenv("TIDE_MAIL_SMTP", sink.Url().c_str(), 1);
    setenv("TIDE_MAIL_FROM", "anna@example.org", 1);
    auto& script = UiApplication::Instance().Script();
    script.Enable(true);
    script.Reset();
    const uint32_t beeps = UiApplication::Instance().BeepCount();
    Insert(u"budget", 9, 10, {{kWindow | kSound | kMail, -5 * 60}});
    scheduler =
        std::make_unique<TwReminderScheduler>(ZepRef<XRemoteScheduleDataView>(view.Get()), u"",
                                              u"anna", DateTime::Now(), TwModuleReminderActions());
    Pump();
    Run(5 * 60);
    EXPECT_EQ(UiApplication::Instance().BeepCount(), beeps + 1);
    EXPECT_EQ(script.Shown().size(), 1u);
    std::vector<smtptest::ReceivedMail> mails;
    for (int i = 0; i < 3000 && mails.empty(); ++i) {
        mails = sink.Mails();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].commands.find("anna@example.org"), std::string::npos);
    EXPECT_NE(mails[0].data.find("budget"), std::string::npos);
    unsetenv("TIDE_MAIL_SMTP");
    unsetenv("TIDE_MAIL_FROM");
}

TEST(AlarmIds, EventPartAndReminderIndex) {
    const struct {
        std::u16string uid;
        std::u16string event;
        int16_t index;
    } rows[] = {
        {u"e1|", u"e1", 0},
        {std::u16string(u"e1|") + char16_t(3), u"e1", 3},
        {u"e1", u"e1", -1},
        {u"a|b|c", u"a", -1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TwAlarmEventId(ZepString(row.uid)), ZepString(row.event));
        EXPECT_EQ(TwAlarmReminderIndex(ZepString(row.uid)), row.index);
    }
}

}  // namespace
