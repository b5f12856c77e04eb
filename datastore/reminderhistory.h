// What the reminders of this process have handled: per calendar server and calendar, the time
// up to which every alarm was fired or reported. A restart of the reminders (a changed
// calendar list, a reconnect) starts after it, so nothing is fired or sent twice.
//
//   TwNoteRemindersHandled(serverUid, calendarUid, firedAt);
//   const DateTime* upTo = TwRemindersHandledUpTo(serverUid, calendarUid);   // null: nothing
#pragma once

#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

// Moves the mark forward; an earlier time leaves it.
void TwNoteRemindersHandled(const ZepString& serverUid, const ZepString& calendarUid,
                            const DateTime& upTo);
const DateTime* TwRemindersHandledUpTo(const ZepString& serverUid, const ZepString& calendarUid);
// Forgets every mark (tests, module shutdown).
void TwForgetRemindersHandled();
