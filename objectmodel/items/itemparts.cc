/*
 * Defines the descriptors and property tables of the small records that schedule items and events
 * hold as list elements. Each RegisterProperties hands its rows to TwAddPropertyRows when the
 * descriptor is first made. None of them adds base rows, so their indexes start at 0.
 */
#include "objectmodel/items/itemparts.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwPropertySetReference, u"TwPropertySetReference", 0)
TW_DEFINE_RECORD_CLASS(TwParticipant, u"TwParticipant", 0)
TW_DEFINE_RECORD_CLASS(TwAttachment, u"TwAttachment", 0)
TW_DEFINE_RECORD_CLASS(TwLink, u"TwLink", 1)
TW_DEFINE_RECORD_CLASS(TwReminder, u"TwReminder", TwReminder::kVersion)
TW_DEFINE_RECORD_CLASS(TwReference, u"TwReference", 1)

void TwPropertySetReference::RegisterProperties(TwObjectClass& c) {
    using R = TwPropertySetReference;
    // URL comes first here although Uid is the first member. Each offset is taken from its member
    // by name, so members can be rearranged without touching the stream, but rows can't.
    const TwPropertyRow rows[] = {
        {u"URL", TW_OFFSET_OF(R, URL), TwTypeOf<TwUStringType>},
        {u"Uid", TW_OFFSET_OF(R, Uid), TwTypeOf<TwUStringType>},
        {u"Container", TW_OFFSET_OF(R, Container), TwTypeOf<TwUStringType>},
        {u"UserUid", TW_OFFSET_OF(R, UserUid), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwParticipant::RegisterProperties(TwObjectClass& c) {
    using R = TwParticipant;
    // ResourceUid needs the optional descriptor because its member is a TwOptional; the plain
    // string descriptor would treat that memory as a ZepString.
    const TwPropertyRow rows[] = {
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUStringType>},
        {u"Address", TW_OFFSET_OF(R, Address), TwTypeOf<TwUStringType>},
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"Role", TW_OFFSET_OF(R, Role), TwTypeOf<TwUInt16Type>},
        {u"State", TW_OFFSET_OF(R, State), TwTypeOf<TwUInt16Type>},
        {u"ResourceUid", TW_OFFSET_OF(R, ResourceUid), TwOptionalOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
    // Must follow the rows: FindProperty can find Name only once it is in the table. This key
    // makes a participant list's key text the joined names.
    c.SetKeyProperty(c.FindProperty(u"Name"));
}

void TwAttachment::RegisterProperties(TwObjectClass& c) {
    using R = TwAttachment;
    const TwPropertyRow rows[] = {
        {u"MimeType", TW_OFFSET_OF(R, MimeType), TwTypeOf<TwUStringType>},
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"ContentUid", TW_OFFSET_OF(R, ContentUid), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwLink::RegisterProperties(TwObjectClass& c) {
    using R = TwLink;
    const TwPropertyRow rows[] = {
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"URL", TW_OFFSET_OF(R, URL), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwReminder::RegisterProperties(TwObjectClass& c) {
    using R = TwReminder;
    // A derived record appends its rows after these three, so Type, Offset and Action keep indexes
    // 0 to 2 there too.
    const TwPropertyRow rows[] = {
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUInt16Type>},
        {u"Offset", TW_OFFSET_OF(R, Offset), TwTypeOf<TwDurationType>},
        {u"Action", TW_OFFSET_OF(R, Action), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwReference::RegisterProperties(TwObjectClass& c) {
    using R = TwReference;
    // Name is index 1 here but 0 in TwLink, so streams of the two records don't match although
    // both hold a Name and a URL.
    const TwPropertyRow rows[] = {
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUStringType>},
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"URL", TW_OFFSET_OF(R, URL), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}
