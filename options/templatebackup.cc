/*
 * Gives the four option sets of the backup their property rows, under the names and types that
 * TwRunningOptions uses for its working copies, though in another order: here each task or event
 * filter is followed directly by its style.
 */
#include "options/templatebackup.h"

#include "objectmodel/items/propertyrows.h"

TW_DEFINE_RECORD_CLASS(TwTemplateBackup, u"TwTemplateBackup", 0)

void TwTemplateBackup::RegisterProperties(TwObjectClass& c) {
    using R = TwTemplateBackup;
    const TwPropertyRow rows[] = {
        {u"TaskFilterOptions", TW_OFFSET_OF(R, TaskFilterOptions), TwTypeOf<TwTaskFilterOptions>},
        {u"TaskStyleOptions", TW_OFFSET_OF(R, TaskStyleOptions), TwTypeOf<TwTaskStyleOptions>},
        {u"EventFilterOptions", TW_OFFSET_OF(R, EventFilterOptions),
         TwTypeOf<TwEventFilterOptions>},
        {u"EventStyleOptions", TW_OFFSET_OF(R, EventStyleOptions), TwTypeOf<TwEventStyleOptions>},
    };
    TwAddPropertyRows(c, rows);
}
