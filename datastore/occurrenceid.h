// Occurrence ids. On the "Recurring.Client.Rights" chain every occurrence of a recurring event
// is an object of its own, named by the event's Uid, a backslash, its start date as the packed
// date (yyyymmdd) and a backslash and its start time as the packed time (hhmmsscc), both
// unsigned decimal numbers, in the viewer's time zone. Event Uids hold no backslash.
//
//   ZepString id;
//   TwMakeOccurrenceId(id, u"4711", DateTime{CalDate(1998, 12, 5), ClockTime(9, 30)});
//   // id == u"4711\\19981205\\9300000"
//   ZepString uid;
//   DateTime start;
//   TwSplitOccurrenceId(id, uid, &start);       // true, uid == u"4711"
#pragma once

#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

void TwMakeOccurrenceId(ZepString& id, const ZepString& uid, const DateTime& start);

// True, with `uid` the first part and `start` (when given) the two numbers, when `id` has
// exactly three parts; otherwise `uid` becomes `id`, `start` stays as it is and the answer is
// false. A part that is no number reads as far as it has digits (none: 0).
bool TwSplitOccurrenceId(const ZepString& id, ZepString& uid, DateTime* start);

// The part of `id` before its first backslash: the Uid of the stored object an id names.
ZepString TwPlainUid(const ZepString& id);
// Whether TwPlainUid(id) equals `uid`, without making a text.
bool TwHasPlainUid(const ZepString& id, const ZepString& uid);
