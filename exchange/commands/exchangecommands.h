// The import and export commands of a schedule window's top frame: ".zep:tw/ScheduleImport"
// (and ".zep:tw/ScheduleImportTasks") read a vCalendar or comma-separated file into the
// frame's events or tasks; ".zep:tw/ScheduleExport" (and ".zep:tw/ScheduleExportTasks") write
// the frame's events or tasks as vCalendar, with the options panel inside the save dialog;
// ".zep:tw/importHolidays" starts the holiday wizard. Items are written through the data view
// with the rights of the user logged in on it; what the calendar refuses is reported.
//
//   if (!TwExchangeDispatch(frame, url))
//       frame.PlainDispatch(url);
#pragma once

#include <memory>
#include <vector>

#include "exchange/vcalendar/vcobjects.h"
#include "platform/obj/zepobject.h"

class UiWindow;
class ZepPropertySetFace;

// What the commands need of the frame that runs them.
class TwExchangeFrame {
  public:
    virtual ~TwExchangeFrame() = default;
    // The parent of the commands' dialogs and message boxes; may be null.
    virtual UiWindow* GetWindow() = 0;
    // A new default UI configuration (a property set of a TwUIConfiguration).
    virtual ZepRef<ZepPropertySetFace> GetUIConfiguration() = 0;
    // The desktop frame's progress indicator; null for a frame without one.
    virtual std::unique_ptr<TwProgressIndicator> CreateStatusIndicator() = 0;
    virtual void LoadComponent(const ZepString& url, const ZepString& target) = 0;
    // The addresses an imported mail alarm may send to.
    virtual std::vector<ZepString> GetAllowedMailAddresses() { return {}; }
};

// True when the URL is one of the commands above (or ".zep:tw/showPropertyDialog", which
// does nothing here), false for every other URL.
bool TwExchangeDispatch(TwExchangeFrame& frame, const ZepString& url);

void TwScheduleImport(TwExchangeFrame& frame, bool tasksOnly);
void TwScheduleExport(TwExchangeFrame& frame, bool tasksOnly);
