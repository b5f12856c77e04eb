// The view state of one environment: the chosen filter and style templates (by Uid) with the
// working copy of each (TwRunningOptions), the combined view's layout (TwComboViewOptions),
// its small calendar and the detail pane. Each choice and its working copy differ in name by
// the suffix "Options" (TaskFilter / TaskFilterOptions); the view option sets rely on that.
//
//   TwRunningOptions r;
//   r.CombinedViewOptions.Visibility = 5;   // task pane and small calendar, no event view
#pragma once

#include "options/filteroptions.h"
#include "options/styleoptions.h"
#include "options/viewoptions.h"

// TwComboViewOptions::Visibility bits.
inline constexpr uint16_t kTwComboTasks = 1;
inline constexpr uint16_t kTwComboEvents = 2;
inline constexpr uint16_t kTwComboCalendar = 4;

// Named in memory, but only the five layout values are properties: the file holds them alone,
// and a read leaves the named part at its construction values.
class TwComboViewOptions : public TwNamedOptions {
    TW_RECORD_CLASS(TwComboViewOptions)
  public:
    static constexpr uint32_t kVersion = 1998060701;
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Visibility = kTwComboTasks | kTwComboEvents | kTwComboCalendar;
    uint16_t WhichEventView = 0;  // 0 day, 1 week, 2 month, 3 multi-day, 4 multi-week
    uint16_t CalendarWidth = 0;   // 0: not measured yet
    uint16_t CalendarHeight = 0;
    uint16_t AddressbookHeight = 100;
};

class TwRunningOptions : public TwObject {
    TW_RECORD_CLASS(TwRunningOptions)
  public:
    static constexpr uint32_t kVersion = 1998190601;
    static void RegisterProperties(TwObjectClass& c);

    ZepString TaskFilter;  // Uid of the chosen template; empty for none
    TwTaskFilterOptions TaskFilterOptions;
    ZepString TaskStyle;
    TwTaskStyleOptions TaskStyleOptions;
    ZepString EventFilter;
    TwEventFilterOptions EventFilterOptions;
    ZepString EventStyle;
    TwEventStyleOptions EventStyleOptions;
    TwComboViewOptions CombinedViewOptions;
    TwSmallCalendarOptions SmallCalendarOptions;
    TwBool InspectorVisible = 0;
    TwBool InspectorDocked = 0;
    uint16_t InspectorHeight = 155;
};
