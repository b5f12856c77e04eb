// TwAddressInfo: the last-synced image of one address book entry. Two halves: the handheld
// side (category, the five labelled phone slots, the phone shown in the list, the private
// flag) lives only here and in the handheld record; the PC side (Company .. Id) holds the
// address table's values, one per mapped field, with Id the row's unique id. CursorPos, the
// row's position in the table's row set, belongs to neither.
//
//   TwAddressInfo a;          // slots labelled work, home, fax, other, e-mail; none shown
//   a.LastName = u"Berg";
#pragma once

#include <cstdint>

#include "objectmodel/items/syncrecords.h"

// Phone labels of the handheld's slots.
inline constexpr uint16_t kPhoneWork = 0;
inline constexpr uint16_t kPhoneHome = 1;
inline constexpr uint16_t kPhoneFax = 2;
inline constexpr uint16_t kPhoneOther = 3;
inline constexpr uint16_t kPhoneEMail = 4;
inline constexpr uint16_t kPhoneMain = 5;
inline constexpr uint16_t kPhonePager = 6;
inline constexpr uint16_t kPhoneMobile = 7;

class TwAddressInfo : public TwSyncMetaInfo {
    TW_RECORD_CLASS(TwAddressInfo)
  public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kNoRow = 0xFFFFFFFF;
    static constexpr uint16_t kNoNumberShown = 0xFFFF;
    static constexpr int kSlots = 5;
    static void RegisterProperties(TwObjectClass& c);

    // Property indexes of the first handheld-side and the first PC-side property.
    static int32_t CategoryIdIndex();
    static int32_t CompanyIndex();

    // Phone slot 0..4 (Number1 .. Number5, NumberType1 .. NumberType5).
    ZepString& Number(int slot);
    uint16_t& NumberType(int slot);

    uint32_t CursorPos = kNoRow;
    uint16_t CategoryId = 0;
    uint16_t NumberShown = kNoNumberShown;
    uint16_t NumberType1 = 0, NumberType2 = 1, NumberType3 = 2, NumberType4 = 3, NumberType5 = 4;
    ZepString Number1, Number2, Number3, Number4, Number5;
    TwBool Private = 0;
    ZepString Company, FirstName, LastName, Title, Street, State, Country, Zip, City, PhonePriv,
        PhoneComp, PhoneOffice, Fax, Pager, PhoneCell, PhoneOther, EMail, Note, Altfield1,
        Altfield2, Altfield3, Altfield4, Id;
};
