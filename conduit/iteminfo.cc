/*
 * Describes the images of events and tasks to the type system as tables of property name, member
 * offset and type. Each class registers its base's properties before its own rows, so the order
 * runs from the sync fields through the shared item fields to the special ones. The backup files
 * depend on that order.
 */
#include "conduit/iteminfo.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"

TW_DEFINE_RECORD_CLASS(TwScheduleItemInfo, u"TwScheduleItemInfo", 0)
TW_DEFINE_RECORD_CLASS(TwEventInfo, u"TwEventInfo", TwEventInfo::kVersion)
TW_DEFINE_RECORD_CLASS(TwTaskInfo, u"TwTaskInfo", 0)

void TwScheduleItemInfo::RegisterProperties(TwObjectClass& c) {
    TwSyncMetaInfo::RegisterProperties(c);
    using R = TwScheduleItemInfo;
    // An offset carries no type of its own, so the type in each row has to match the member's
    // declaration; a changed member needs its row changed with it.
    const TwPropertyRow rows[] = {
        {u"Title", TW_OFFSET_OF(R, Title), TwTypeOf<TwUStringType>},
        {u"Description", TW_OFFSET_OF(R, Description), TwTypeOf<TwUStringType>},
        {u"AccessLevel", TW_OFFSET_OF(R, AccessLevel), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}

// EndDate copies StartDate instead of reading the clock again, so a new event has length zero.
// This relies on StartDate being declared first, as members are initialised in declaration order.
TwEventInfo::TwEventInfo() : StartDate(DateTime::Now()), EndDate(StartDate) {}

void TwEventInfo::RegisterProperties(TwObjectClass& c) {
    TwScheduleItemInfo::RegisterProperties(c);
    using R = TwEventInfo;
    const TwPropertyRow rows[] = {
        {u"StartDate", TW_OFFSET_OF(R, StartDate), TwTypeOf<TwDateTimeType>},
        {u"EndDate", TW_OFFSET_OF(R, EndDate), TwTypeOf<TwDateTimeType>},
        {u"DayEvent", TW_OFFSET_OF(R, DayEvent), TwTypeOf<TwBoolType>},
        {u"BusyType", TW_OFFSET_OF(R, BusyType), TwTypeOf<TwUInt16Type>},
        {u"Reminders", TW_OFFSET_OF(R, Reminders), TwSequenceOf<TwReminder>},
        {u"Recurrencies", TW_OFFSET_OF(R, Recurrencies), TwSequenceOf<TwRecurrency>},
    };
    TwAddPropertyRows(c, rows);
}

void TwTaskInfo::RegisterProperties(TwObjectClass& c) {
    TwScheduleItemInfo::RegisterProperties(c);
    using R = TwTaskInfo;
    // Both dates are optional, so a missing date differs from every real one; the wrapped type is
    // the one the members are constructed with.
    const TwPropertyRow rows[] = {
        {u"DueDate", TW_OFFSET_OF(R, DueDate), TwOptionalOf<TwDateType>},
        {u"CompletionDate", TW_OFFSET_OF(R, CompletionDate), TwOptionalOf<TwDateType>},
        {u"Priority", TW_OFFSET_OF(R, Priority), TwTypeOf<TwUInt16Type>},
        {u"CategoryId", TW_OFFSET_OF(R, CategoryId), TwTypeOf<TwUInt16Type>},
        {u"Categories", TW_OFFSET_OF(R, Categories), TwTypeOf<TwSplitUStringType>},
    };
    TwAddPropertyRows(c, rows);
}
