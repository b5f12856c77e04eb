// TwAlarmDialog: the modal window of a due alarm, built from dialog 312 with the event's
// record as its data object, so its controls show the event's properties by name. It offers
// to open the event ("!Open") or to show it again after the minutes in "!ReminderDistance"
// (5 unless changed; "!Snooze"); the action that closed it is kept.
//
//   TwAlarmDialog dialog(context, event, formUrl, context.GetResources());
//   dialog.Execute();
//   if (dialog.GetClosingAction() == ZepString(u"!Open")) context.OpenInNewFrame(formUrl);
#pragma once

#include "dialogkit/keldialog.h"
#include "platform/obj/zepstring.h"

class ResourceManager;
class TwAlarmContext;
class TwAlarmEvent;

inline constexpr uint16_t kTwAlarmDialogResource = 312;
inline constexpr uint16_t kTwDefaultSnoozeMinutes = 5;

class TwAlarmDialog : public KelDialog {
  public:
    TwAlarmDialog(TwAlarmContext& context, TwAlarmEvent& event, ZepString formUrl,
                  ResourceManager& module);

    void LoadValues() override;
    void HandleAction(const ZepString& name) override;

    const ZepString& GetClosingAction() const { return closingAction_; }
    const ZepString& GetFormUrl() const { return formUrl_; }

  private:
    TwAlarmContext& context_;
    TwAlarmEvent& event_;
    ZepString formUrl_;
    ZepString closingAction_;
};
