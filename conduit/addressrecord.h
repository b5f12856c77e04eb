// The address book's record (database AddressDB) and its conversions with the address image
// TwAddressInfo. Big-endian: the options word (the labels of the five phone fields in four
// bits each, then the phone shown in the list), the field set (bit i: field i present), a
// byte written 0, then the present fields in bit order, each zero-terminated: last name,
// first name, company, phone 1..5, address, city, state, zip code, country, title, custom
// 1..4, note.
//
// The handheld has five labelled phone fields, the address table eight fixed phone columns;
// the image keeps the handheld's arrangement (Number1..5, NumberType1..5, NumberShown) and
// PlacePhoneNumbers moves the PC numbers into it.
//
//   PackAddress(address, record);          // places the PC numbers first (changes the image)
//   UnpackAddress(record, address, false);
#pragma once

#include "conduit/addressinfo.h"
#include "conduit/recordbuffer.h"

// Places the numbers of one PC phone property (label `label`, several numbers separated by
// NUL characters) into the image's phone slots.
void PlacePhoneNumbers(TwAddressInfo& image, uint16_t label, const ZepString& text);

bool PackAddress(TwAddressInfo& image, RecordBuffer& record);
// False for a record that is not an address (short, unterminated texts).
bool UnpackAddress(const RecordBuffer& record, TwAddressInfo& image, bool isNew);

// The address book's carry-over before the engine compares: the fresh image takes RecId and
// the handheld-side properties (CategoryId .. Private) of the backup image, and the backup
// image takes the fresh image's CursorPos.
void CarryOverAddress(TwAddressInfo& backup, TwAddressInfo& fresh);
