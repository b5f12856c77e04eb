// PilotConfigDialog: the service "quendral.schedule.pilotcfg". The conduit's configure command
// hands it the preferences as property values and the handheld's to-do categories; it shows
// the handheld synchronisation dialog on the desktop and, when the user confirms, hands every
// preference back.
//
//   ZepRef<XPilotConfigDialog> dialog = ZepRef<PilotConfigDialog>::Make(servers, views);
//   if (dialog->execute(values, categories)) ...   // values: all twelve preferences
#pragma once

#include <vector>

#include "dialogs/pilotmappingdialog.h"
#include "platform/zep/zepbridge.h"

class PilotConfigDialog final : public ZepImplementation<XPilotConfigDialog> {
  public:
    // The calendar-server entries and data views come from the options and the schedule
    // manager unless given.
    PilotConfigDialog();
    PilotConfigDialog(std::vector<TwPilotServerEntry> servers, TwPilotDataViewSource views);

    bool execute(TwSequence& values, const TwAny& handheldCategories) override;

  private:
    std::vector<TwPilotServerEntry> servers_;
    TwPilotDataViewSource views_;
    bool fromOptions_;
};
