// The first fill of a new calendar file. A new file holds only the bootstrap resource (Uid
// "admin", calendardatabase.h), a super administrator in memory only. TwBootstrapCalendar
// imports the default calendar (defcal.txt) with that resource's rights through an internal
// writer that no client reaches, marks the file as filled so the import never runs twice, and
// removes the bootstrap resource once a user who can log in exists, so that nobody can ever
// log in as it. A missing default calendar is reported and leaves the file new.
//
//   ZepRef<ScheduleDataView> view = ScheduleDataView::Create(database);   // calls it
//   if (view->GetBootstrapResult() == TwBootstrapResult::kMissingDefault) ...
#pragma once

#include "datastore/scheduledataview.h"

class TwCalendarDatabase;

// The stream in the file's "data" storage whose presence says the file was filled.
inline constexpr const char* kTwBootstrapMarker = "Bootstrapped";

TwBootstrapResult TwBootstrapCalendar(TwCalendarDatabase& database);

// Whether a resource other than the bootstrap one, not removed, has a login.
bool TwHasLoginUser(TwCalendarDatabase& database);
