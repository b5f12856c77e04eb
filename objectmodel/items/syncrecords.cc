/*
 * Describes each synchronisation record to its class object: a table of rows gives name, member
 * offset and value type, and TwAddPropertyRows appends them behind whatever the class already has.
 * The position of a row becomes the property's index, so new rows belong at the end of a table. A
 * derived record first runs its base's registration on the same class object, which keeps the base
 * indexes unchanged.
 */
#include "objectmodel/items/syncrecords.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

// Version 0 is stamped into a stream as 0x80000000; the preferences' 1997052702 becomes
// 0xF7089B1E, the same number with the top bit set.
TW_DEFINE_RECORD_CLASS(TwSyncCategoryMapping, u"TwSyncCategoryMapping", 0)
TW_DEFINE_RECORD_CLASS(TwSyncHHCategory, u"TwSyncHHCategory", 0)
TW_DEFINE_RECORD_CLASS(TwSyncPilotInfo, u"TwSyncPilotInfo", 0)
TW_DEFINE_RECORD_CLASS(TwSyncMetaInfo, u"TwSyncMetaInfo", 0)
TW_DEFINE_RECORD_CLASS(TwSyncPrefs, u"TwSyncPrefs", TwSyncPrefs::kVersion)

void TwSyncCategoryMapping::RegisterProperties(TwObjectClass& c) {
    using R = TwSyncCategoryMapping;
    // Category is index 0 and Uid index 1, although the class declares the members the other way
    // round.
    const TwPropertyRow rows[] = {
        {u"Category", TW_OFFSET_OF(R, Category), TwTypeOf<TwUStringType>},
        {u"Uid", TW_OFFSET_OF(R, Uid), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}

void TwSyncHHCategory::RegisterProperties(TwObjectClass& c) {
    using R = TwSyncHHCategory;
    const TwPropertyRow rows[] = {
        {u"Category", TW_OFFSET_OF(R, Category), TwTypeOf<TwUStringType>},
        {u"Uid", TW_OFFSET_OF(R, Uid), TwTypeOf<TwUInt16Type>},
        {u"HHUid", TW_OFFSET_OF(R, HHUid), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}

void TwSyncPilotInfo::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"HHTodoCategories", TW_OFFSET_OF(TwSyncPilotInfo, HHTodoCategories),
         TwSequenceOf<TwSyncHHCategory>},
    };
    TwAddPropertyRows(c, rows);
}

void TwSyncMetaInfo::RegisterProperties(TwObjectClass& c) {
    using R = TwSyncMetaInfo;
    const TwPropertyRow rows[] = {
        {u"RecState", TW_OFFSET_OF(R, RecState), TwTypeOf<TwUInt16Type>},
        {u"RecId", TW_OFFSET_OF(R, RecId), TwTypeOf<TwUInt32Type>},
        {u"Uid", TW_OFFSET_OF(R, Uid), TwTypeOf<TwUStringType>},
        {u"Archived", TW_OFFSET_OF(R, Archived), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwSyncPrefs::RegisterProperties(TwObjectClass& c) {
    TwSyncMetaInfo::RegisterProperties(c);
    using R = TwSyncPrefs;
    const TwPropertyRow rows[] = {
        {u"SyncEvents", TW_OFFSET_OF(R, SyncEvents), TwTypeOf<TwBoolType>},
        {u"SyncTasks", TW_OFFSET_OF(R, SyncTasks), TwTypeOf<TwBoolType>},
        {u"SyncAddressBook", TW_OFFSET_OF(R, SyncAddressBook), TwTypeOf<TwBoolType>},
        {u"DontSyncPrivate", TW_OFFSET_OF(R, DontSyncPrivate), TwTypeOf<TwBoolType>},
        {u"ServerPathUid", TW_OFFSET_OF(R, ServerPathUid), TwTypeOf<TwUStringType>},
        {u"CalendarUid", TW_OFFSET_OF(R, CalendarUid), TwTypeOf<TwUStringType>},
        {u"SyncAction", TW_OFFSET_OF(R, SyncAction), TwTypeOf<TwUInt16Type>},
        {u"TodoCategoryMap", TW_OFFSET_OF(R, TodoCategoryMap), TwSequenceOf<TwSyncCategoryMapping>},
    };
    TwAddPropertyRows(c, rows);
}
