// The running calendar servers: one TwCalendarServer per configured calendar-server entry in
// use, each answering new data views on its calendar. The entry with an empty server URL is
// the local store: every data view is a new server-side data view on the one calendar
// database of the process (schedule.cal in the data folder), opened on the first request and
// kept until the module shuts down.
//
// Only the local store is served so far: remote entries, sharing, reminders and the login
// dialog come with the client connections.
//
//   TwRef<TwCalendarServer> local = TwGetLocalCalendarServer();
//   ZepRef<XRemoteScheduleDataView> view = local->OpenDataView();   // not logged in
#pragma once

#include "objectmodel/twref.h"
#include "options/calendarserverpath.h"
#include "remote/interfaces.h"

class TwCalendarDatabase;

class TwCalendarServer : public TwRefBase {
  public:
    explicit TwCalendarServer(const TwCalendarServerPath& entry);

    const TwCalendarServerPath& GetEntry() const { return entry_; }
    bool IsLocal() const { return entry_.ServerURL.IsEmpty(); }

    // A new data view on the entry's calendar, not logged in. Throws AccessDeniedException
    // when the entry's calendar cannot be reached (every remote entry, for now).
    ZepRef<XRemoteScheduleDataView> OpenDataView();
    // A new data view logged in with the entry's login and password; null when the login is
    // refused or the calendar cannot be reached.
    ZepRef<XRemoteScheduleDataView> OpenLoggedInView();

  protected:
    ~TwCalendarServer() override;

  private:
    TwCalendarServerPath entry_;
};

// The running server of the local entry (the options' entry with the empty Uid, or a default
// local entry when the options lack it).
TwRef<TwCalendarServer> TwGetLocalCalendarServer();
// The running server of an entry equal to `entry`, made when none runs.
TwRef<TwCalendarServer> TwFindOrCreateCalendarServer(const TwCalendarServerPath& entry);

// The shared local database, opened on the first call.
TwRef<TwCalendarDatabase> TwGetLocalCalendarDatabase();
// Full path of the local calendar file.
ZepString TwLocalCalendarPath();

// Brings the running servers in line with the options (module start).
void TwSyncCalendarServers();
// Releases every running server, the last first, and the shared local database (module
// shutdown).
void TwReleaseCalendarServers();
