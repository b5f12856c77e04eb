/*
 * Defines the record classes of the filter option sets and the tables that bind each stored
 * property name to a member and its value type. Registration runs from the base class outwards, so
 * a task filter gets the rows of the named options, then the shared filter rows, then its own
 * Status. The query builder reads the same members later, so a changed row affects what is stored,
 * not how a query is built.
 */
#include "options/filteroptions.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwFilterOptions, u"TwFilterOptions", TwFilterOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwEventFilterOptions, u"TwEventFilterOptions",
                       TwEventFilterOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwTaskFilterOptions, u"TwTaskFilterOptions", TwTaskFilterOptions::kVersion)

void TwFilterOptions::RegisterProperties(TwObjectClass& c) {
    TwNamedOptions::RegisterProperties(c);
    using R = TwFilterOptions;
    // The rows made with TwOptionalOf can hold no value at all, which MakeQuery tests with
    // HasValue; a stored priority of 0 is therefore still a bound.
    const TwPropertyRow rows[] = {
        {u"Categories", TW_OFFSET_OF(R, Categories), TwTypeOf<TwUStringType>},
        {u"DefaultCategory", TW_OFFSET_OF(R, DefaultCategory), TwTypeOf<TwUStringType>},
        {u"Title", TW_OFFSET_OF(R, Title), TwTypeOf<TwUStringType>},
        {u"DateProperty", TW_OFFSET_OF(R, DateProperty), TwOptionalOf<TwUStringType>},
        {u"DateOperator", TW_OFFSET_OF(R, DateOperator), TwTypeOf<TwUInt16Type>},
        {u"Priority", TW_OFFSET_OF(R, Priority), TwOptionalOf<TwUInt16Type>},
        {u"MeParticipates", TW_OFFSET_OF(R, MeParticipates), TwTypeOf<TwBoolType>},
        {u"Conditions", TW_OFFSET_OF(R, Conditions), TwSequenceOf<TwPropertyQuery>},
    };
    TwAddPropertyRows(c, rows);
}

void TwTaskFilterOptions::RegisterProperties(TwObjectClass& c) {
    TwFilterOptions::RegisterProperties(c);
    const TwPropertyRow rows[] = {
        {u"Status", TW_OFFSET_OF(TwTaskFilterOptions, Status), TwOptionalOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}
