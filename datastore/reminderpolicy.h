// What a reminder of a calendar may make the desktop do. Its Action comes from the calendar,
// which other users may write: an e-mail reminder goes only to the user's own address (an
// empty Action) or to an address of the allow-list; a sound reminder plays only a regular file
// inside one of the sound folders (else the default sound).
//
// Settings (environment): TIDE_MAIL_ALLOW, addresses separated by ","; TIDE_SOUND_FOLDERS,
// folders separated by ":" (the configuration folder when unset).
//
//   TwAlarmReminder r = TwCheckedReminder(reminder.Type, reminder.Action);
#pragma once

#include <cstdint>

#include "datastore/twalarmevent.h"

TwAlarmReminder TwCheckedReminder(uint16_t type, const ZepString& action);
bool TwIsAllowedMailRecipient(const ZepString& address);
bool TwIsAllowedSoundFile(const ZepString& path);
