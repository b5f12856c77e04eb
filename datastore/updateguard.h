// Checks the data view makes on the serving side before a client's change reaches the layers,
// whatever the client asked: Uids that could be mistaken for an occurrence id or break a
// stored list, and the changes of users that only an administrator may make. A refused change
// is dropped silently, as the layers drop what the rights refuse.
//
//   if (!TwIsAcceptableNewUid(values)) continue;
//   if (!TwGuardResourceChange(database, user, kTwUpdateModify, resource, values)) continue;
#pragma once

#include <cstdint>

#include "objectmodel/twsequence.h"
#include "platform/obj/zepstring.h"

class TwCalendarDatabase;
class TwResource;

// No backslash (it separates the parts of an occurrence id), no "|" and no control character.
bool TwIsAcceptableUid(const ZepString& uid);
// Whether the Uid a new object's values (TwPropertyValue) carry, if any, is acceptable.
bool TwIsAcceptableNewUid(const TwSequence& values);

// Whether `resource` is an administrator (plain or super), not removed.
bool TwIsAdministratorResource(const TwResource* resource);

// Applies the rules for users to one change of the stored Resources by `userUid`: `type` a
// kTwUpdate kind, `target` the changed resource (null for an insert). Inserts, and changes of
// IsAdministrator, Login or another user's Password, need an administrator; nobody changes the
// own administrator flags; the last administrator keeps them and is not removed; a Login another
// user has is refused. False drops the whole change; entries may be taken out of `values`.
bool TwGuardResourceChange(TwCalendarDatabase& database, const ZepString& userUid, uint16_t type,
                           const TwResource* target, TwSequence& values);
