/*
 * Registers the properties of the cursor, column and configuration descriptors and gives their
 * sequences an element type. The records nest by value: a TwUIConfiguration contains two cursor
 * descriptors and a style descriptor, which in turn holds the column descriptors. Nothing here
 * reads schedule items; the code only describes and constructs the records.
 */
#include "options/cursordescriptors.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "options/browserconfig.h"

TW_DEFINE_RECORD_CLASS(TwCursorDescriptor, u"TwCursorDescriptor", 0)
TW_DEFINE_RECORD_CLASS(TwColumnDescriptor, u"TwColumnDescriptor", 0)
TW_DEFINE_RECORD_CLASS(TwTaskStyleDescriptor, u"TwTaskStyleDescriptor", 0)
TW_DEFINE_RECORD_CLASS(TwUIConfiguration, u"TwUIConfiguration", TwUIConfiguration::kVersion)

TwCursorDescriptor::TwCursorDescriptor()
    : Sorting(TwSortInfo::StaticClass()),
      Grouping(TwSortInfo::StaticClass()),
      Filter(TwPropertyQuery::StaticClass()),
      Fields(TwUStringType::Instance()) {}

// The element type is named twice, here for the sequence object and again in the property row
// through TwSequenceOf, and the two must agree. The same holds for the four sequences of
// TwCursorDescriptor.
TwTaskStyleDescriptor::TwTaskStyleDescriptor() : Columns(TwColumnDescriptor::StaticClass()) {}

void TwCursorDescriptor::RegisterProperties(TwObjectClass& c) {
    using R = TwCursorDescriptor;
    const TwPropertyRow rows[] = {
        {u"ServerPathUid", TW_OFFSET_OF(R, ServerPathUid), TwTypeOf<TwUStringType>},
        {u"ContainerName", TW_OFFSET_OF(R, ContainerName), TwTypeOf<TwUStringType>},
        {u"ContainerUid", TW_OFFSET_OF(R, ContainerUid), TwTypeOf<TwUStringType>},
        {u"TimeZoneUid", TW_OFFSET_OF(R, TimeZoneUid), TwTypeOf<TwUStringType>},
        {u"Sorting", TW_OFFSET_OF(R, Sorting), TwSequenceOf<TwSortInfo>},
        {u"Grouping", TW_OFFSET_OF(R, Grouping), TwSequenceOf<TwSortInfo>},
        {u"Filter", TW_OFFSET_OF(R, Filter), TwSequenceOf<TwPropertyQuery>},
        {u"Fields", TW_OFFSET_OF(R, Fields), TwSequenceOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwColumnDescriptor::RegisterProperties(TwObjectClass& c) {
    using R = TwColumnDescriptor;
    // Offsets tie each row to its member, so the rows need not follow declaration order, but the
    // value type must fit the member. Width is a uint32_t here and takes TwUInt32Type, unlike the
    // double of the same name in TwBrowserColumnConfig.
    const TwPropertyRow rows[] = {
        {u"Fixed", TW_OFFSET_OF(R, Fixed), TwTypeOf<TwBoolType>},
        {u"Width", TW_OFFSET_OF(R, Width), TwTypeOf<TwUInt32Type>},
        {u"PropertyName", TW_OFFSET_OF(R, PropertyName), TwTypeOf<TwUStringType>},
        {u"Header", TW_OFFSET_OF(R, Header), TwTypeOf<TwUStringType>},
        {u"ShowAsText", TW_OFFSET_OF(R, ShowAsText), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwTaskStyleDescriptor::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"Columns", TW_OFFSET_OF(TwTaskStyleDescriptor, Columns),
         TwSequenceOf<TwColumnDescriptor>},
    };
    TwAddPropertyRows(c, rows);
}

void TwUIConfiguration::RegisterProperties(TwObjectClass& c) {
    using R = TwUIConfiguration;
    // The first three rows use a record class itself as the value type, with the offset of a
    // member embedded in the configuration. Both cursor rows share one type and differ only in
    // name and offset.
    const TwPropertyRow rows[] = {
        {u"TaskCursorDescriptor", TW_OFFSET_OF(R, TaskCursorDescriptor),
         TwTypeOf<TwCursorDescriptor>},
        {u"EventCursorDescriptor", TW_OFFSET_OF(R, EventCursorDescriptor),
         TwTypeOf<TwCursorDescriptor>},
        {u"TaskStyleDescriptor", TW_OFFSET_OF(R, TaskStyleDescriptor),
         TwTypeOf<TwTaskStyleDescriptor>},
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"Uid", TW_OFFSET_OF(R, Uid), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}
