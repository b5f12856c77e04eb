/*
 * Converts an address image to a handheld record and back, and keeps the phone numbers of both
 * sides in step. PackAddress first spreads the PC phone properties over the labelled slots, then
 * writes each non-empty field in bit order; UnpackAddress reads the fields in that order and fills
 * slots and PC properties from them. Field() ties bit numbers to members for both directions.
 * CarryOverAddress is separate from the record format and works on two images.
 */
#include "conduit/addressrecord.h"

#include <array>
#include <vector>

#include "conduit/conduitdatabase.h"
#include "conduit/dataconversions.h"
#include "conduit/recordbytes.h"
#include "platform/obj/textencoding.h"

namespace {

constexpr size_t kMaxField = 255;
constexpr int kFieldCount = 19;
// Bits 3 to 7 are the five phone slots.
constexpr int kFirstPhoneField = 3;

// The field of each bit.
ZepString& Field(TwAddressInfo& a, int bit) {
    // The default branch serves bits 3 to 7: bit 5 gives slot 2, which is Number3. Other values
    // are not allowed, since Number() takes only 0..4.
    switch (bit) {
        case 0:
            return a.LastName;
        case 1:
            return a.FirstName;
        case 2:
            return a.Company;
        case 8:
            return a.Street;
        case 9:
            return a.City;
        case 10:
            return a.State;
        case 11:
            return a.Zip;
        case 12:
            return a.Country;
        case 13:
            return a.Title;
        case 14:
            return a.Altfield1;
        case 15:
            return a.Altfield2;
        case 16:
            return a.Altfield3;
        case 17:
            return a.Altfield4;
        case 18:
            return a.Note;
        default:
            return a.Number(bit - kFirstPhoneField);
    }
}

// The PC property of each label and the longest text it takes from the handheld.
ZepString& PcPhone(TwAddressInfo& a, uint16_t label) {
    // The order follows the kPhone constants, so label 5, kPhoneMain, gives PhoneOffice. The label
    // must be at most kPhoneMobile; one read from a record can reach 15 and has to be tested
    // first.
    ZepString* phones[] = {&a.PhoneComp, &a.PhonePriv,   &a.Fax,   &a.PhoneOther,
                           &a.EMail,     &a.PhoneOffice, &a.Pager, &a.PhoneCell};
    return *phones[label];
}

size_t LongestPhone(uint16_t label) {
    return label == kPhoneEMail ? 50 : 25;
}

}  // namespace

// Works in two passes. Slots already carrying the label are refilled in order, and emptied when
// the numbers run out; numbers left over then go to empty slots, which take on the label. With
// numbers A and B, slot 1 labelled home and slot 3 empty, home puts A in slot 1 and B in slot 3.
// Once no slot is empty, the rest are not placed.
void PlacePhoneNumbers(TwAddressInfo& a, uint16_t label, const ZepString& text) {
    std::vector<ZepString> pieces;
    for (size_t i = 0; i < text.TokenCount(u'\0'); ++i)
        if (ZepString piece = text.Token(i, u'\0'); !piece.IsEmpty())
            pieces.push_back(piece);
    size_t next = 0;
    // Gives an empty string once the pieces are used up; the first pass relies on that to clear
    // slots, the second to stop.
    auto take = [&] { return next < pieces.size() ? pieces[next++] : ZepString(); };
    ZepString p = take();
    if (!text.IsEmpty() && a.NumberShown == TwAddressInfo::kNoNumberShown)
        a.NumberShown = label;
    for (int slot = 0; slot < TwAddressInfo::kSlots; ++slot) {
        if (a.NumberType(slot) != label)
            continue;
        a.Number(slot) = p;
        p = take();
    }
    for (int slot = 0; slot < TwAddressInfo::kSlots && !p.IsEmpty(); ++slot) {
        if (!a.Number(slot).IsEmpty())
            continue;
        a.Number(slot) = p;
        a.NumberType(slot) = label;
        p = take();
    }
}

bool PackAddress(TwAddressInfo& a, RecordBuffer& record) {
    // The order of these calls decides who gets a slot when there are more numbers than slots:
    // work and main come first, mobile last.
    PlacePhoneNumbers(a, kPhoneWork, a.PhoneComp);
    PlacePhoneNumbers(a, kPhoneMain, a.PhoneOffice);
    PlacePhoneNumbers(a, kPhoneHome, a.PhonePriv);
    PlacePhoneNumbers(a, kPhoneOther, a.PhoneOther);
    PlacePhoneNumbers(a, kPhoneFax, a.Fax);
    PlacePhoneNumbers(a, kPhoneEMail, a.EMail);
    PlacePhoneNumbers(a, kPhonePager, a.Pager);
    PlacePhoneNumbers(a, kPhoneMobile, a.PhoneCell);

    record.SetSize(0);
    record.SetCategory(a.CategoryId);
    record.SetRecordId(a.RecId);
    record.SetAttributes(a.Private ? kRecordPrivate : 0);
    // Slot labels fill bits 0 to 19, four bits each, and the shown phone bits 20 to 23. The
    // initial labels 0, 1, 2, 3, 4 give 0x43210.
    uint32_t options = 0;
    for (int slot = 0; slot < TwAddressInfo::kSlots; ++slot)
        options |= static_cast<uint32_t>(a.NumberType(slot) & 0x0F) << (4 * slot);
    options |= static_cast<uint32_t>(a.NumberShown & 0x0F) << 20;
    RecordWriter w(record.Block());
    w.Put32(options);
    w.Put32(0);  // the field set, written below
    w.Put8(0);
    uint32_t present = 0;
    for (int bit = 0; bit < kFieldCount; ++bit) {
        // An empty field sets no bit and writes no text, not even a terminator, because the reader
        // takes a text only for a set bit.
        const ZepString& value = Field(a, bit);
        if (value.IsEmpty())
            continue;
        present |= 1u << bit;
        w.PutText(ToHandheldLineEnds(value.ToNarrow(kTextEncodingWindows1252), kMaxField));
    }
    // Offset 4 is the field set, right after the four bytes of the options word.
    w.Patch32(4, present);
    if (!w.Ok())
        return false;
    record.SetSize(static_cast<uint32_t>(w.Size()));
    return true;
}

// Everything is read into local fields first, so a record that turns out to be short leaves the
// image unchanged.
bool UnpackAddress(const RecordBuffer& record, TwAddressInfo& a, bool) {
    RecordReader r(record.Data());
    const uint32_t options = r.Get32();
    const uint32_t present = r.Get32();
    r.Skip(1);
    std::array<ZepString, kFieldCount> fields;
    for (int bit = 0; bit < kFieldCount; ++bit)
        if (present & (1u << bit))
            fields[bit] = ZepString(ToPcLineEnds(r.GetText()), kTextEncodingWindows1252);
    if (!r.Ok())
        return false;

    a.CategoryId = record.Category();
    a.RecId = record.RecordId();
    a.Private = record.Has(kRecordPrivate);
    a.LastName = fields[0];
    a.FirstName = fields[1];
    a.Company = fields[2];
    // Cleared before the slots are read: a number deleted on the handheld disappears from the PC
    // side too, and the first slot with a label can be told from later ones.
    for (uint16_t label = 0; label <= kPhoneMobile; ++label)
        PcPhone(a, label) = ZepString();
    a.NumberShown = static_cast<uint16_t>((options >> 20) & 0x0F);
    for (int slot = 0; slot < TwAddressInfo::kSlots; ++slot) {
        const ZepString& number = fields[kFirstPhoneField + slot];
        const auto label = static_cast<uint16_t>((options >> (4 * slot)) & 0x0F);
        a.Number(slot) = number;
        a.NumberType(slot) = label;
        // Labels above kPhoneMobile have no PC property and stay in the slot only. A 30-character
        // fax number reaches the PC property as its first 25 characters, while the slot keeps it
        // whole.
        if (!number.IsEmpty() && label <= kPhoneMobile && PcPhone(a, label).IsEmpty())
            PcPhone(a, label) = number.Substring(0, LongestPhone(label));
    }
    // Bits 0 to 2 and the phones are already done above, so this starts at the street.
    for (int bit = 8; bit < kFieldCount; ++bit)
        Field(a, bit) = fields[bit];
    return true;
}

void CarryOverAddress(TwAddressInfo& backup, TwAddressInfo& fresh) {
    fresh.RecId = backup.RecId;
    // Starts just below Company and ends at CategoryId, so the range rests on the registration
    // order of TwAddressInfo.
    for (int32_t i = TwAddressInfo::CompanyIndex() - 1; i >= TwAddressInfo::CategoryIdIndex();
         --i) {
        TwAny value;
        backup.GetPropertyAt(i, value);
        fresh.SetPropertyAt(i, value);
    }
    backup.CursorPos = fresh.CursorPos;
}
