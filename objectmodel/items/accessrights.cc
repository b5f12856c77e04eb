/*
 * Gives the rights and time span records their class descriptors and property tables, which tie
 * each property name to a member offset and a type descriptor. RegisterProperties runs when
 * StaticClass first makes the descriptor.
 */
#include "objectmodel/items/accessrights.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwAccessRights, u"TwAccessRights", 0)
TW_DEFINE_RECORD_CLASS(TwTimeModifier, u"TwTimeModifier", 0)

void TwAccessRights::RegisterProperties(TwObjectClass& c) {
    using R = TwAccessRights;
    // Row order sets the stream index: MayInvite is 0 and ResourceUid is 4, so a new row belongs
    // at the end.
    const TwPropertyRow rows[] = {
        {u"MayInvite", TW_OFFSET_OF(R, MayInvite), TwTypeOf<TwBoolType>},
        {u"ViewPrivate", TW_OFFSET_OF(R, ViewPrivate), TwTypeOf<TwUInt16Type>},
        {u"ViewConfidential", TW_OFFSET_OF(R, ViewConfidential), TwTypeOf<TwUInt16Type>},
        {u"ViewPublic", TW_OFFSET_OF(R, ViewPublic), TwTypeOf<TwUInt16Type>},
        {u"ResourceUid", TW_OFFSET_OF(R, ResourceUid), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwTimeModifier::RegisterProperties(TwObjectClass& c) {
    using R = TwTimeModifier;
    // StartTime and EndTime hold a time of day without a date; the day comes from WeekDay alone.
    const TwPropertyRow rows[] = {
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUInt16Type>},
        {u"WeekDay", TW_OFFSET_OF(R, WeekDay), TwTypeOf<TwUInt16Type>},
        {u"StartTime", TW_OFFSET_OF(R, StartTime), TwTypeOf<TwTimeType>},
        {u"EndTime", TW_OFFSET_OF(R, EndTime), TwTypeOf<TwTimeType>},
    };
    TwAddPropertyRows(c, rows);
}
