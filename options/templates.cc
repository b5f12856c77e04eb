/*
 * Publishes the four template lists as sequence properties, each typed by the class of its
 * elements; that element class has to agree with the one the member is constructed with in the
 * header, and the row names are what lookups by list name depend on.
 */
#include "options/templates.h"

#include "objectmodel/items/propertyrows.h"

TW_DEFINE_RECORD_CLASS(TwTemplates, u"TwTemplates", 0)

void TwTemplates::RegisterProperties(TwObjectClass& c) {
    using R = TwTemplates;
    const TwPropertyRow rows[] = {
        {u"TaskFilterOptionsTemplates", TW_OFFSET_OF(R, TaskFilterOptionsTemplates),
         TwSequenceOf<TwTaskFilterOptions>},
        {u"EventFilterOptionsTemplates", TW_OFFSET_OF(R, EventFilterOptionsTemplates),
         TwSequenceOf<TwEventFilterOptions>},
        {u"TaskStyleOptionsTemplates", TW_OFFSET_OF(R, TaskStyleOptionsTemplates),
         TwSequenceOf<TwTaskStyleOptions>},
        {u"EventStyleOptionsTemplates", TW_OFFSET_OF(R, EventStyleOptionsTemplates),
         TwSequenceOf<TwEventStyleOptions>},
    };
    TwAddPropertyRows(c, rows);
}
