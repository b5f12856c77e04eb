/*
 * Shows a due alarm and records which action the user chose. LoadValues fills the snooze field,
 * HandleAction reads it back and books the new alarm with the context, and the caller looks at the
 * closing action once Execute has returned. Opening the event is left to that caller.
 */
#include "datastore/twalarmdialog.h"

#include <algorithm>

#include "datastore/twalarmcontext.h"
#include "datastore/twalarmevent.h"
#include "dialogkit/kelcontrol.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/twany.h"
#include "platform/base/resourceid.h"
#include "platform/base/resourcemanager.h"

namespace {

constexpr char16_t kDistance[] = u"!ReminderDistance";
constexpr uint32_t kAlarmDialogStyle = 0x500;

}  // namespace

TwAlarmDialog::TwAlarmDialog(TwAlarmContext& context, TwAlarmEvent& event, ZepString formUrl,
                             ResourceManager& module)
    : KelDialog(nullptr, ResourceId(kTwAlarmDialogResource, kResourceTypeDialog, &module),
                event.GetRecord(), kAlarmDialogStyle),
      context_(context),
      event_(event),
      formUrl_(std::move(formUrl)) {}

void TwAlarmDialog::LoadValues() {
    if (KelControl* distance = GetControlList().FindByName(ZepString(kDistance))) {
        uint16_t minutes = kTwDefaultSnoozeMinutes;
        TwAny value;
        value.SetValue(&minutes, TwUInt16Type::Instance());
        distance->SetValue(this, value);
    }
    KelDialog::LoadValues();
}

void TwAlarmDialog::HandleAction(const ZepString& name) {
    closingAction_ = name;
    if (name == ZepString(u"!Snooze")) {
        // This default stands when the field is missing or its value is neither of the two types.
        // A 32-bit value is limited to the 16-bit range, so 70000 becomes 65535 and -3 becomes 0.
        uint16_t minutes = kTwDefaultSnoozeMinutes;
        if (KelControl* distance = GetControlList().FindByName(ZepString(kDistance))) {
            TwAny value;
            distance->GetValue(value, this);
            // The number field may answer a wider number than it was given.
            if (const uint16_t* read = value.As<uint16_t>(TwUInt16Type::Instance()))
                minutes = *read;
            else if (const int32_t* wide = value.As<int32_t>(TwInt32Type::Instance()))
                minutes = static_cast<uint16_t>(std::clamp<int32_t>(*wide, 0, 0xFFFF));
        }
        // The field holds minutes and the time is counted in seconds: 5 minutes add 300. Even
        // 65535 minutes give 3932100, well inside an int.
        DateTime now = DateTime::Now();
        context_.AddSnooze(event_.GetId(),
                           DateTime::FromTotalSeconds(now.TotalSeconds() + minutes * 60));
        EndDialog(1);
    } else if (name == ZepString(u"!Open")) {
        EndDialog(1);
    } else {
        KelDialog::HandleAction(name);
    }
}
