/*
 * Publishes the stored layout of the two view state records: every row ties a property name to a
 * member's offset and type, and TwAddPropertyRows adds the rows to the class descriptor. Row order
 * becomes property index, so moving, inserting or renaming a row changes the file format. A member
 * without a row is not stored.
 */
#include "options/runningoptions.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwComboViewOptions, u"TwComboViewOptions", TwComboViewOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwRunningOptions, u"TwRunningOptions", TwRunningOptions::kVersion)

void TwComboViewOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwComboViewOptions;
    // The base class's RegisterProperties is deliberately not called: it would put Name, Uid and
    // Modifiable in front, turning five properties into eight and moving Visibility from index 0
    // to 3.
    const TwPropertyRow rows[] = {
        {u"Visibility", TW_OFFSET_OF(R, Visibility), TwTypeOf<TwUInt16Type>},
        {u"WhichEventView", TW_OFFSET_OF(R, WhichEventView), TwTypeOf<TwUInt16Type>},
        {u"CalendarWidth", TW_OFFSET_OF(R, CalendarWidth), TwTypeOf<TwUInt16Type>},
        {u"CalendarHeight", TW_OFFSET_OF(R, CalendarHeight), TwTypeOf<TwUInt16Type>},
        {u"AddressbookHeight", TW_OFFSET_OF(R, AddressbookHeight), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}

void TwRunningOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwRunningOptions;
    // The option sets are members by value, typed by their own classes, so a change to the table
    // of TwTaskStyleOptions, for example, also changes what a TwRunningOptions contains.
    const TwPropertyRow rows[] = {
        {u"TaskFilter", TW_OFFSET_OF(R, TaskFilter), TwTypeOf<TwUStringType>},
        {u"TaskFilterOptions", TW_OFFSET_OF(R, TaskFilterOptions), TwTypeOf<TwTaskFilterOptions>},
        {u"TaskStyle", TW_OFFSET_OF(R, TaskStyle), TwTypeOf<TwUStringType>},
        {u"TaskStyleOptions", TW_OFFSET_OF(R, TaskStyleOptions), TwTypeOf<TwTaskStyleOptions>},
        {u"EventFilter", TW_OFFSET_OF(R, EventFilter), TwTypeOf<TwUStringType>},
        {u"EventFilterOptions", TW_OFFSET_OF(R, EventFilterOptions),
         TwTypeOf<TwEventFilterOptions>},
        {u"EventStyle", TW_OFFSET_OF(R, EventStyle), TwTypeOf<TwUStringType>},
        {u"EventStyleOptions", TW_OFFSET_OF(R, EventStyleOptions), TwTypeOf<TwEventStyleOptions>},
        {u"CombinedViewOptions", TW_OFFSET_OF(R, CombinedViewOptions),
         TwTypeOf<TwComboViewOptions>},
        {u"SmallCalendarOptions", TW_OFFSET_OF(R, SmallCalendarOptions),
         TwTypeOf<TwSmallCalendarOptions>},
        {u"InspectorVisible", TW_OFFSET_OF(R, InspectorVisible), TwTypeOf<TwBoolType>},
        {u"InspectorDocked", TW_OFFSET_OF(R, InspectorDocked), TwTypeOf<TwBoolType>},
        {u"InspectorHeight", TW_OFFSET_OF(R, InspectorHeight), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}
