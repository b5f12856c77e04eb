/*
 * Runs due alarms against a scripted alarm window, a beep counter and a mail sink, and checks
 * which of sound, window and mail happen and in which order. The window tests queue a handler
 * first and start the alarm afterwards, because the handler presses its button while the window is
 * still running. Results are read back from the sink, the counter and the context's lists of
 * opened forms and snoozes. The counter belongs to the application instance, so it is compared
 * with a value taken beforehand.
 */
#include "datastore/twalarmactions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "datastore/tests/alarmtestsupport.h"
#include "datastore/twalarmdialog.h"
#include "dialogkit/tests/testdialogcontrols.h"
#include "platform/base/clock.h"
#include "platform/net/tests/smtpsink.h"
#include "platform/win/tests/wavefile.h"
#include "platform/win/uiapplication.h"

namespace {

namespace fs = std::filesystem;
using alarmtest::Context;
using alarmtest::EventRecord;

// The number field of the test dialog: holds a UINT16 as the real numeric control does.
class Minutes : public dialogtest::Leaf<UiEdit, 443> {
  public:
    using Leaf::Leaf;
    void SetValue(KelValueAccess*, const TwAny& v) override { value = v; }
    void GetValue(TwAny& v, KelValueAccess*) override {
        // Narrow mode hands the stored value back unchanged. Wide mode answers a stored UINT16 as
        // an INT32 of the same number, so the dialog has to cope with both types. Anything other
        // than a UINT16 passes through as it is, even in wide mode.
        const uint16_t* minutes = value.As<uint16_t>(TwUInt16Type::Instance());
        if (!wide || !minutes) {
            v = value;
            return;
        }
        int32_t number = *minutes;
        v.SetValue(&number, TwInt32Type::Instance());
    }
    TwAny value;
    bool wide = false;  // answers an INT32, as a number field over a wider range does
};

const ZepString kFormUrl(u".component:tw/formular?calendaruid=C1&uid=E1&page=1&type=event");

class AlarmActions : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        dialogtest::RegisterCreators();
        KelCreatorRegistry::Register(443, &dialogtest::Make<Minutes>);
        script().Enable(true);
        script().Reset();
        ASSERT_NE(context.resources, nullptr);
        dir = fs::temp_directory_path() / ("tide_alarms_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // An alarm without a named sound looks for alarm.wav here. The fixture puts none in the
        // directory, so a test gets a beep unless it writes the file itself.
        context.configDirectory = dir;
        event.Title = u"Budget";
        MailSettings settings{"mail://root", "me@example.org", true, {sink.Url(), "", "", 10}};
        context.folders = std::make_unique<MailFolders>(settings);
    }
    void TearDown() override {
        script().Reset();
        KelCreatorRegistry::Clear();
        fs::remove_all(dir);
    }
    static UiTestScript& script() { return UiApplication::Instance().Script(); }
    static uint32_t Beeps() { return UiApplication::Instance().BeepCount(); }
    // Presses a button of the running alarm window.
    static void Press(UiDialog& running, const char16_t* name) {
        auto& dialog = dynamic_cast<TwAlarmDialog&>(running);
        auto* push =
            dynamic_cast<dialogtest::Push*>(dialog.GetControlList().FindByName(ZepString(name)));
        // A fatal assertion leaves only this helper. The calling handler goes on, with the button
        // not pressed.
        ASSERT_NE(push, nullptr) << "no button of that name";
        push->platform->Click();
    }

    // Declared before the context, so it is destroyed after the context and the mail folders that
    // were set up with its address.
    smtptest::SmtpSink sink;
    Context context{"alarmtest"};  // the window in the stand-in controls, the texts as in tw505
    EventRecord event;
    fs::path dir;
};

// The checks on the order sit inside the handler, the one moment when the sound has run and the
// mail has not. The flag proves that the handler was called, since its checks would otherwise be
// skipped silently. Cancelling the window does not hold back the mail: the sink has one
// afterwards.
TEST_F(AlarmActions, AllThreeRunInTheOrderSoundWindowMail) {
    event.reminders = {{7, u""}};  // alarm.wav is missing: the sound is a beep
    const uint32_t before = Beeps();
    bool shown = false;
    script().PushDialogHandler([&](UiDialog& running) {
        shown = true;
        EXPECT_EQ(Beeps(), before + 1) << "the sound came first";
        EXPECT_TRUE(sink.Mails().empty()) << "the mail waits for the window";
        auto& dialog = dynamic_cast<TwAlarmDialog&>(running);
        auto* title = dynamic_cast<dialogtest::Edit*>(
            dialog.GetControlList().FindByName(ZepString(u"Title")));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->platform->GetText(), ZepString(u"Budget")) << "bound by name";
        Press(running, u"!Cancel");
    });
    TwRunAlarmActions(context, TwDueAlarm{0, kFormUrl}, event);
    EXPECT_TRUE(shown);
    EXPECT_EQ(sink.Mails().size(), 1u);
    EXPECT_TRUE(context.opened.empty());
    EXPECT_TRUE(context.snoozes.empty());
}

TEST_F(AlarmActions, SnoozeAddsAWindowAlarmAfterTheDistanceAndOpenOpensTheForm) {
    // With the clock set to 15:25 the expected snooze times are exact: 15:30 for the default of 5
    // minutes, 15:55 for 30 and 15:45 for 20.
    ManualClock clock(DateTime{CalDate(2026, 12, 24), ClockTime(15, 25)});
    ScopedClock use(clock);
    struct Row {
        const char* name;
        const char16_t* button;
        int minutes;  // -1: leave the default
        bool wide;
        const char16_t* closing;
        bool snoozed;
    } rows[] = {{"snooze, default distance", u"!Snooze", -1, false, u"!Snooze", true},
                {"snooze, 30 minutes", u"!Snooze", 30, false, u"!Snooze", true},
                {"snooze, 20 minutes read as INT32", u"!Snooze", 20, true, u"!Snooze", true},
                {"open", u"!Open", -1, false, u"!Open", false},
                {"cancel", u"!Cancel", -1, false, u"!Cancel", false}};
    for (const Row& row : rows) {
        context.snoozes.clear();
        context.opened.clear();
        TwAlarmDialog dialog(context, event, kFormUrl, context.GetResources());
        script().PushDialogHandler([&](UiDialog& running) {
            auto* minutes = dynamic_cast<Minutes*>(
                dialog.GetControlList().FindByName(ZepString(u"!ReminderDistance")));
            ASSERT_NE(minutes, nullptr);
            const uint16_t* shown = minutes->value.As<uint16_t>(TwUInt16Type::Instance());
            ASSERT_NE(shown, nullptr) << row.name;
            EXPECT_EQ(*shown, 5) << row.name;
            minutes->wide = row.wide;
            if (row.minutes >= 0) {
                uint16_t changed = static_cast<uint16_t>(row.minutes);
                minutes->value.SetValue(&changed, TwUInt16Type::Instance());
            }
            Press(running, row.button);
        });
        // The string view makes this a comparison of characters. Comparing the two pointers would
        // depend on whether equal literals share storage.
        EXPECT_EQ(dialog.Execute(), row.button == std::u16string_view(u"!Cancel") ? 0 : 1)
            << row.name;
        EXPECT_EQ(dialog.GetClosingAction(), ZepString(row.closing)) << row.name;
        ASSERT_EQ(context.snoozes.size(), row.snoozed ? 1u : 0u) << row.name;
        if (row.snoozed) {
            int minutes = row.minutes < 0 ? 5 : row.minutes;
            EXPECT_EQ(context.snoozes[0].first, ZepString(u"E1")) << row.name;
            // The sum has no carry into the hour: 25 + 30 gives 55, and a new row can go up to 34
            // minutes before the minute passes 59.
            EXPECT_EQ(context.snoozes[0].second,
                      (DateTime{CalDate(2026, 12, 24), ClockTime(15, 25 + minutes)}))
                << row.name;
        }
    }
    // Through the actions, "!Open" opens the form in a new frame.
    event.reminders = {{1, u""}};
    script().PushDialogHandler([&](UiDialog& running) { Press(running, u"!Open"); });
    TwRunAlarmActions(context, TwDueAlarm{0, kFormUrl}, event);
    EXPECT_EQ(context.opened, (std::vector<ZepString>{kFormUrl}));
}

// The index in the due alarm picks an entry of the reminders. With -1 the reminder's sound and
// mail are left out and the window comes instead. With 1 nothing happens, because the only entry
// is at 0.
TEST_F(AlarmActions, TheReminderIndexDecidesWhatRuns) {
    event.reminders = {{6, u""}};  // sound and mail
    struct Row {
        const char* name;
        int16_t index;
        bool window;
        uint32_t beeps;
        size_t mails;
    } rows[] = {{"no index: only the window", -1, true, 0, 0},
                {"index past the reminders: nothing", 1, false, 0, 0},
                {"sound and mail, no window", 0, false, 1, 1}};
    // The sink is not emptied between the rows, so the expected number is a running total: 0, 0,
    // then 1.
    size_t mails = 0;
    for (const Row& row : rows) {
        script().Reset();
        const uint32_t before = Beeps();
        if (row.window)
            script().PushDialogHandler([&](UiDialog& running) { Press(running, u"!Cancel"); });
        TwRunAlarmActions(context, TwDueAlarm{row.index, kFormUrl}, event);
        EXPECT_EQ(script().Shown().size(), row.window ? 1u : 0u) << row.name;
        EXPECT_EQ(Beeps() - before, row.beeps) << row.name;
        mails += row.mails;
        EXPECT_EQ(sink.Mails().size(), mails) << row.name;
    }
}

// A beep is the sign of a sound that could not be loaded, so 0 beeps means the file was accepted.
// An empty action falls back to alarm.wav in the configuration directory. The broken file exists
// but cannot be read as a sound, a different case from the missing one.
TEST_F(AlarmActions, ASoundFileThatLoadsPlaysAndOneThatDoesNotBeeps) {
    const fs::path named = soundtest::WriteFile(dir / "bell.wav", soundtest::Wave(1, 8, 8000, 80));
    soundtest::WriteFile(dir / "alarm.wav", soundtest::Wave(1, 16, 8000, 80));
    soundtest::WriteFile(dir / "broken.wav", "RIFF....WAVEjunk");
    struct Row {
        const char* name;
        ZepString action;
        uint32_t beeps;
    } rows[] = {{"named file", ZepString::FromUtf8(named.string()), 0},
                {"default alarm.wav", ZepString(), 0},
                {"missing file", ZepString::FromUtf8((dir / "none.wav").string()), 1},
                {"unreadable file", ZepString::FromUtf8((dir / "broken.wav").string()), 1}};
    for (const Row& row : rows) {
        const uint32_t before = Beeps();
        TwPlayAlarmSound(context, row.action);
        EXPECT_EQ(Beeps() - before, row.beeps) << row.name;
    }
    // The played sounds free themselves once their end has been posted and run.
    for (int i = 0; i < 100; ++i) {
        // All 100 turns run, so the test spends at least a second here, and the sounds get their
        // time before TearDown deletes the directory.
        UiApplication::Instance().PumpUserEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace
