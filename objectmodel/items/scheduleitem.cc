/*
 * Puts the properties shared by events and other schedule items behind the container rows, and
 * supplies the helper with which derived classes list their property names. The base class itself
 * lists none; an override such as TwEvent's passes its own descriptor to
 * AppendSharedPropertyNames, which walks that whole table, inherited rows included.
 */
#include "objectmodel/items/scheduleitem.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwScheduleItem, u"TwScheduleItem", 1)

namespace {

// Records whose instances start with a TwPropertyName.
bool HoldsPropertyNames(const TwSequence& list) {
    // Descriptors are compared by address, so only these three exact classes pass; a record
    // derived from one of them does not.
    const TwType* t = list.GetElementType();
    return t == TwPropertyName::StaticClass() || t == TwPropertyValue::StaticClass() ||
           t == TwPropertyQuery::StaticClass();
}

}  // namespace

void TwScheduleItem::RegisterProperties(TwObjectClass& c) {
    TwContainerObject::RegisterProperties(c);
    using R = TwScheduleItem;
    // With the container rows at 0 and 1, these sixteen take indexes 2 to 17 and a derived class
    // goes on at 18. Categories is one split string value, unlike the lists around it, so it takes
    // a plain type getter.
    const TwPropertyRow rows[] = {
        {u"OwnerUid", TW_OFFSET_OF(R, OwnerUid), TwTypeOf<TwUStringType>},
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUStringType>},
        {u"TimeZoneUid", TW_OFFSET_OF(R, TimeZoneUid), TwTypeOf<TwUStringType>},
        {u"AccessLevel", TW_OFFSET_OF(R, AccessLevel), TwTypeOf<TwUInt16Type>},
        {u"State", TW_OFFSET_OF(R, State), TwTypeOf<TwUInt16Type>},
        {u"OwnerVersion", TW_OFFSET_OF(R, OwnerVersion), TwTypeOf<TwUInt32Type>},
        {u"Title", TW_OFFSET_OF(R, Title), TwTypeOf<TwUStringType>},
        {u"Description", TW_OFFSET_OF(R, Description), TwTypeOf<TwUStringType>},
        {u"Priority", TW_OFFSET_OF(R, Priority), TwTypeOf<TwUInt16Type>},
        {u"Archived", TW_OFFSET_OF(R, Archived), TwTypeOf<TwBoolType>},
        {u"Participants", TW_OFFSET_OF(R, Participants), TwSequenceOf<TwParticipant>},
        {u"Attachments", TW_OFFSET_OF(R, Attachments), TwSequenceOf<TwAttachment>},
        {u"Links", TW_OFFSET_OF(R, Links), TwSequenceOf<TwLink>},
        {u"RelatedObjects", TW_OFFSET_OF(R, RelatedObjects), TwSequenceOf<TwPropertySetReference>},
        {u"Categories", TW_OFFSET_OF(R, Categories), TwTypeOf<TwSplitUStringType>},
        {u"References", TW_OFFSET_OF(R, References), TwSequenceOf<TwReference>},
    };
    TwAddPropertyRows(c, rows);
}

void TwScheduleItem::ListPropertyNames(TwSequence&) const {}

void TwScheduleItem::AppendSharedPropertyNames(const TwObjectClass& cls, TwSequence& list) {
    // Guards the cast below: a new element of another class would be written as if it were a
    // TwPropertyName. Such a list is left unchanged.
    if (!HoldsPropertyNames(list))
        return;
    const ZepString reminders(u"Reminders");
    const ZepString lastModified(u"LastModified");
    // Runs from the last property to the first. For TwEvent that is Location (24), then DayEvent
    // (22), as Reminders (23) is skipped.
    for (size_t i = cls.GetPropertyCount(); i-- > 0;) {
        const TwProperty& p = cls.GetPropertyAt(i);
        if (p.name == reminders || p.name == lastModified)
            continue;
        // Appends at the end, so entries already in the list keep their places. If the list fills
        // up, the names added so far remain.
        auto* entry = static_cast<TwPropertyName*>(list.InsertNew(list.GetLength()));
        if (!entry)
            return;  // the list is full
        // Stores the property's index in the class table, not its position in the list; the two
        // differ because of the reverse order and the skipped names.
        entry->PropertyIndex = static_cast<int16_t>(p.index);
        entry->PropertyName = p.name;
    }
}
