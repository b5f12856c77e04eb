// The server-side data views of the local store: new views bound to the shared database, all
// slowed by one login guard, and the desktop's own logged-in view.
#pragma once

#include "objectmodel/twref.h"
#include "remote/interfaces.h"

class TwCalendarDatabase;
class TwCalendarServerPath;

// A new view bound to `database`, not logged in. The first view of a new file fills it from
// defcal.txt; when that is missing or fails, a line on standard error says so.
ZepRef<XRemoteScheduleDataView> TwNewLocalDataView(const TwRef<TwCalendarDatabase>& database);

// Logs `view` in for the local entry: with the entry's login and password when it names a
// login; an entry without one opens as the file's first administrator who has a login (the
// desktop's own file, readable by its user only). Throws AccessDeniedException when refused.
void TwLoginLocalView(XRemoteScheduleDataView& view, const TwCalendarServerPath& entry);
