/*
 * Carries out one due alarm. TwRunAlarmActions picks the reminder the alarm points at and tests
 * its type bits one after another, so a reminder of type 6 plays a sound and sends a mail but
 * shows no window. The window is modal, so a mail waits until the user has closed it, while a
 * sound is started before it opens.
 */
#include "datastore/twalarmactions.h"

#include <memory>

#include "datastore/twalarmcontext.h"
#include "datastore/twalarmdialog.h"
#include "datastore/twalarmevent.h"
#include "datastore/twremindermail.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uisound.h"

namespace {

constexpr uint16_t kWindow = 1;
constexpr uint16_t kSound = 2;
constexpr uint16_t kMail = 4;

// The end handler of a playing alarm sound: the sound was released to the player and is
// taken back here to be freed.
long FreeSound(void*, void* sound) {
    std::unique_ptr<UiSound> finished(static_cast<UiSound*>(sound));
    return 0;
}

}  // namespace

void TwPlayAlarmSound(TwAlarmContext& context, const ZepString& file) {
    auto sound = std::make_unique<UiSound>();
    const std::string path =
        file.IsEmpty() ? (context.GetConfigDirectory() / "alarm.wav").string() : file.ToUtf8();
    if (!sound->Load(path)) {
        UiApplication::Instance().Beep();
        return;
    }
    // The handler has to be in place before Play starts, because after a successful start it alone
    // frees the sound. If Play fails, the unique_ptr still owns the sound and frees it on return.
    sound->SetEndHandler(CallbackLink{nullptr, &FreeSound});
    if (sound->Play())
        sound.release();  // FreeSound takes it back
}

void TwRunAlarmActions(TwAlarmContext& context, const TwDueAlarm& alarm, TwAlarmEvent& event) {
    const std::vector<TwAlarmReminder> reminders = event.GetReminders();
    TwAlarmReminder reminder;  // no index: a window
    if (alarm.reminderIndex >= 0) {
        if (static_cast<size_t>(alarm.reminderIndex) >= reminders.size())
            return;
        reminder = reminders[static_cast<size_t>(alarm.reminderIndex)];
    }
    if (reminder.type & kSound)
        TwPlayAlarmSound(context, reminder.action);
    if (reminder.type & kWindow) {
        TwAlarmDialog dialog(context, event, alarm.formUrl, context.GetResources());
        dialog.Execute();
        if (dialog.GetClosingAction() == ZepString(u"!Open"))
            context.OpenInNewFrame(alarm.formUrl);
    }
    if (reminder.type & kMail)
        TwSendReminderMail(context, event, alarm.formUrl, alarm.reminderIndex);
}
