/*
 * Gives named option sets their identity and their stored form: the constructor draws a fresh
 * unique Uid, and RegisterProperties supplies the base rows that derived filter classes register
 * ahead of their own.
 */
#include "options/namedoptions.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/uniqueid.h"

TW_DEFINE_RECORD_CLASS(TwNamedOptions, u"TwNamedOptions", TwNamedOptions::kVersion)

TwNamedOptions::TwNamedOptions() : Uid(TwMakeUniqueId()) {}

void TwNamedOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwNamedOptions;
    const TwPropertyRow rows[] = {
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"Uid", TW_OFFSET_OF(R, Uid), TwTypeOf<TwUStringType>},
        {u"Modifiable", TW_OFFSET_OF(R, Modifiable), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}
