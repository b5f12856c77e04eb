// The server-side data view of the local store: a new view bound to `database`, not logged in.
#pragma once

#include "objectmodel/twref.h"
#include "remote/interfaces.h"

class TwCalendarDatabase;

ZepRef<XRemoteScheduleDataView> TwNewLocalDataView(const TwRef<TwCalendarDatabase>& database);
