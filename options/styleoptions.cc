/*
 * Publishes the stored layout of the two style sets, each the named part followed by the set's own
 * nested records. Row order is property index and thus part of the file format.
 */
#include "options/styleoptions.h"

#include "objectmodel/items/propertyrows.h"

TW_DEFINE_RECORD_CLASS(TwTaskStyleOptions, u"TwTaskStyleOptions", TwTaskStyleOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwEventStyleOptions, u"TwEventStyleOptions", TwEventStyleOptions::kVersion)

void TwTaskStyleOptions::RegisterProperties(TwObjectClass& c) {
    // Has to come first: Name, Uid and Modifiable take indexes 0 to 2, and TaskBrowserConfig
    // follows at 3.
    TwNamedOptions::RegisterProperties(c);
    const TwPropertyRow rows[] = {
        {u"TaskBrowserConfig", TW_OFFSET_OF(TwTaskStyleOptions, TaskBrowserConfig),
         TwTypeOf<TwTaskBrowserConfig>},
    };
    TwAddPropertyRows(c, rows);
}

void TwEventStyleOptions::RegisterProperties(TwObjectClass& c) {
    TwNamedOptions::RegisterProperties(c);
    using R = TwEventStyleOptions;
    // Indexes 3 to 6. The two month rows share one type and differ only in name and offset.
    const TwPropertyRow rows[] = {
        {u"EventViewOptions", TW_OFFSET_OF(R, EventViewOptions), TwTypeOf<TwEventViewOptions>},
        {u"DayViewOptionsMultiDay", TW_OFFSET_OF(R, DayViewOptionsMultiDay),
         TwTypeOf<TwDayViewOptions>},
        {u"MonthViewOptionsSingleMonth", TW_OFFSET_OF(R, MonthViewOptionsSingleMonth),
         TwTypeOf<TwMonthViewOptions>},
        {u"MonthViewOptionsMultiWeek", TW_OFFSET_OF(R, MonthViewOptionsMultiWeek),
         TwTypeOf<TwMonthViewOptions>},
    };
    TwAddPropertyRows(c, rows);
}
