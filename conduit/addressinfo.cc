/*
 * Describes the address image to the object model, property by property with name, offset and
 * type, and gives access to its phone slots by number. The order of registration is part of the
 * contract: other code walks index ranges that begin at CategoryId or Company. The two index
 * functions find those starting points by name.
 */
#include "conduit/addressinfo.h"

#include <cassert>

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwAddressInfo, u"TwAddressInfo", TwAddressInfo::kVersion)

void TwAddressInfo::RegisterProperties(TwObjectClass& c) {
    // The base class goes first, so its properties come before those of the address.
    TwSyncMetaInfo::RegisterProperties(c);
    using R = TwAddressInfo;
    const auto text = TwTypeOf<TwUStringType>;
    const auto u16 = TwTypeOf<TwUInt16Type>;
    // CategoryId up to Private is the range CarryOverAddress copies from the backup image; Company
    // up to the end is the range AddressDatabase maps to columns. A new property must go into the
    // range it belongs to, and one after Company must be text, because rows are loaded and stored
    // as strings. CursorPos stands before both ranges and so is in neither.
    const TwPropertyRow rows[] = {
        {u"CursorPos", TW_OFFSET_OF(R, CursorPos), TwTypeOf<TwUInt32Type>},
        {u"CategoryId", TW_OFFSET_OF(R, CategoryId), u16},
        {u"NumberShown", TW_OFFSET_OF(R, NumberShown), u16},
        {u"NumberType1", TW_OFFSET_OF(R, NumberType1), u16},
        {u"NumberType2", TW_OFFSET_OF(R, NumberType2), u16},
        {u"NumberType3", TW_OFFSET_OF(R, NumberType3), u16},
        {u"NumberType4", TW_OFFSET_OF(R, NumberType4), u16},
        {u"NumberType5", TW_OFFSET_OF(R, NumberType5), u16},
        {u"Number1", TW_OFFSET_OF(R, Number1), text},
        {u"Number2", TW_OFFSET_OF(R, Number2), text},
        {u"Number3", TW_OFFSET_OF(R, Number3), text},
        {u"Number4", TW_OFFSET_OF(R, Number4), text},
        {u"Number5", TW_OFFSET_OF(R, Number5), text},
        {u"Private", TW_OFFSET_OF(R, Private), TwTypeOf<TwBoolType>},
        {u"Company", TW_OFFSET_OF(R, Company), text},
        {u"FirstName", TW_OFFSET_OF(R, FirstName), text},
        {u"LastName", TW_OFFSET_OF(R, LastName), text},
        {u"Title", TW_OFFSET_OF(R, Title), text},
        {u"Street", TW_OFFSET_OF(R, Street), text},
        {u"State", TW_OFFSET_OF(R, State), text},
        {u"Country", TW_OFFSET_OF(R, Country), text},
        {u"Zip", TW_OFFSET_OF(R, Zip), text},
        {u"City", TW_OFFSET_OF(R, City), text},
        {u"PhonePriv", TW_OFFSET_OF(R, PhonePriv), text},
        {u"PhoneComp", TW_OFFSET_OF(R, PhoneComp), text},
        {u"PhoneOffice", TW_OFFSET_OF(R, PhoneOffice), text},
        {u"Fax", TW_OFFSET_OF(R, Fax), text},
        {u"Pager", TW_OFFSET_OF(R, Pager), text},
        {u"PhoneCell", TW_OFFSET_OF(R, PhoneCell), text},
        {u"PhoneOther", TW_OFFSET_OF(R, PhoneOther), text},
        {u"EMail", TW_OFFSET_OF(R, EMail), text},
        {u"Note", TW_OFFSET_OF(R, Note), text},
        {u"Altfield1", TW_OFFSET_OF(R, Altfield1), text},
        {u"Altfield2", TW_OFFSET_OF(R, Altfield2), text},
        {u"Altfield3", TW_OFFSET_OF(R, Altfield3), text},
        {u"Altfield4", TW_OFFSET_OF(R, Altfield4), text},
        {u"Id", TW_OFFSET_OF(R, Id), text},
    };
    TwAddPropertyRows(c, rows);
}

// Looked up by name once and then kept, so moving rows in the list above needs no change here.
int32_t TwAddressInfo::CategoryIdIndex() {
    static const int32_t index = StaticClass()->FindProperty(u"CategoryId");
    return index;
}

int32_t TwAddressInfo::CompanyIndex() {
    static const int32_t index = StaticClass()->FindProperty(u"Company");
    return index;
}

// Slot 0 is Number1 and slot 4 is Number5. The caller has to keep to that range, as the assert
// disappears in builds with NDEBUG. The reference points into the image, so assigning to it
// changes the property.
ZepString& TwAddressInfo::Number(int slot) {
    assert(slot >= 0 && slot < kSlots && "a phone slot is 0..4");
    ZepString* numbers[kSlots] = {&Number1, &Number2, &Number3, &Number4, &Number5};
    return *numbers[slot];
}

// Uses the same order as Number(), so one slot value gives a number and its label.
uint16_t& TwAddressInfo::NumberType(int slot) {
    assert(slot >= 0 && slot < kSlots && "a phone slot is 0..4");
    uint16_t* types[kSlots] = {&NumberType1, &NumberType2, &NumberType3, &NumberType4,
                               &NumberType5};
    return *types[slot];
}
