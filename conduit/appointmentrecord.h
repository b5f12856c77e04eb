// The date book's appointment record (database DatebookDB, creator "date") and its two
// conversions with the appointment image TwEventInfo. Big-endian: start time, end time (each
// hour << 8 | minute, 0xFFFF untimed), packed date, a flags byte and a byte written 0, then,
// by flag, the alarm (0x40), the repeat block (0x20), the exceptions (0x08), the description
// (0x04, the title) and the note (0x10, the description).
//
//   RecordBuffer r(handle);
//   if (PackAppointment(event, r)) SYNC20::WriteRecord(r.Raw());
//   UnpackAppointment(r, event, /*isNew=*/false);   // false for a damaged record
#pragma once

#include "conduit/iteminfo.h"
#include "conduit/recordbuffer.h"

// False, with nothing usable in the record, when a date lies outside the handheld's years
// 1904 to 2031.
bool PackAppointment(TwEventInfo& image, RecordBuffer& record);
// False when the bytes do not form an appointment (short, unterminated texts, impossible
// dates or times); the image may then hold part of the record and must be dropped.
bool UnpackAppointment(const RecordBuffer& record, TwEventInfo& image, bool isNew);
