// Style option sets: how a view shows its items. A task style is the task list's browser
// configuration; an event style bundles the shared event-view settings and the date lists of
// the multi-day, single-month and multi-week displays. Both are named, template-able sets.
//
//   TwEventStyleOptions s;     // its month date lists start today
#pragma once

#include "options/browserconfig.h"
#include "options/namedoptions.h"
#include "options/viewoptions.h"

class TwTaskStyleOptions : public TwNamedOptions {
    TW_RECORD_CLASS(TwTaskStyleOptions)
  public:
    static constexpr uint32_t kVersion = 1;
    static void RegisterProperties(TwObjectClass& c);

    TwTaskBrowserConfig TaskBrowserConfig;
};

class TwEventStyleOptions : public TwNamedOptions {
    TW_RECORD_CLASS(TwEventStyleOptions)
  public:
    static constexpr uint32_t kVersion = 1998190602;
    static void RegisterProperties(TwObjectClass& c);

    TwEventViewOptions EventViewOptions;
    TwDayViewOptions DayViewOptionsMultiDay;
    TwMonthViewOptions MonthViewOptionsSingleMonth;
    TwMonthViewOptions MonthViewOptionsMultiWeek;
};
