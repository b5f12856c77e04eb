// The printouts of the calendar views: the week of a date as seven day columns with each
// day's events, spread over as many pages as the busiest day needs, under the template's
// title; and the print commands of the combined view (".zep:Print" through the print dialog,
// ".zep:PrintDefault" with the fitting template at once).
//
//   std::vector<TwPrintItem> items = TwReadWeekItems(ui, monday);
//   int pages = TwPrintWeek(printer, chosenTemplate, monday, items);
#pragma once

#include <vector>

#include "exchange/commands/exchangecommands.h"
#include "exchange/print/printtemplates.h"
#include "platform/base/datetime.h"
#include "platform/win/uiprinter.h"

struct TwPrintItem {
    DateTime start;
    DateTime end;
    ZepString title;
    bool dayEvent = false;
};

// The events of the seven days from `first` in the frame's configuration (its container,
// filter and time zone).
std::vector<TwPrintItem> TwReadWeekItems(const ZepRef<ZepPropertySetFace>& uiConfiguration,
                                         CalDate first);

// The number of pages printed, -1 when the printer could not be opened.
int TwPrintWeek(const UiPrinter& printer, const TwPrintTemplate& chosen, CalDate first,
                const std::vector<TwPrintItem>& items);

// ".zep:Print" and ".zep:PrintDefault" of a view showing `day`; true when handled. `printer`
// holds the output settings the dialog starts from.
bool TwPrintCommand(TwExchangeFrame& frame, const ZepString& url, TwPrintTemplateList& list,
                    const ZepString& view, CalDate day, const UiPrinter& printer);
