// The running calendar servers: one TwCalendarServer per configured calendar-server entry in
// use. It owns the entry's connection (a client data view, made lazily by Connect and logged
// in with the entry's account, asking the user through the login dialog when that is
// refused), one reminder scheduler per calendar watched for reminders, and, for the local
// entry with sharing on, the acceptor that publishes "quendral.schedule.DataView" on the share
// address (loopback unless configured otherwise) and the entry's SharePort.
//
// The entry with an empty server URL is the local store: every data view is a new server-side
// data view on the one calendar database of the process (schedule.cal in the data folder),
// opened on the first request and kept until the module shuts down. Any other entry is remote:
// the server connects to its URL (the bridge) and resolves the published name there.
//
// Servers live in one process-wide list that holds one reference of each; TwSyncCalendarServers
// keeps them in line with the options.
//
//   TwRef<TwCalendarServer> local = TwGetLocalCalendarServer();
//   ZepRef<LocalDataView> connection = local->Connect();   // null when the login was cancelled
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objectmodel/alivetoken.h"
#include "objectmodel/twref.h"
#include "options/calendarserverpath.h"
#include "remote/interfaces.h"

class LocalDataView;
class TwCalendarDatabase;
class TwReminderScheduler;
class ZepAcceptor;
class ZepBridge;
class ZepObjectRegistry;

class TwCalendarServer : public TwRefBase {
  public:
    // Copies the entry; TwFindOrCreateCalendarServer adds it to the server list and starts it
    // (a start may already look the server up).
    explicit TwCalendarServer(const TwCalendarServerPath& entry);

    const TwCalendarServerPath& GetEntry() const { return entry_; }
    bool IsLocal() const { return entry_.ServerURL.IsEmpty(); }
    const TwRef<TwAliveToken<TwCalendarServer>>& GetAliveToken() const { return alive_.Token(); }

    // Drops connection, bridge and publication, publishes again when the entry shares its
    // calendar, and restarts the reminders.
    void Start();
    void RestartReminders();

    // The entry's connection, made and logged in on the first call; null when the user
    // cancelled the login dialog.
    ZepRef<LocalDataView> Connect();
    // A new data view on the entry's calendar, not logged in. Throws AccessDeniedException
    // when a remote entry's calendar cannot be reached.
    ZepRef<XRemoteScheduleDataView> OpenDataView();
    // Probes the bridge and drops it when its transport has failed.
    void CheckBridge();
    // A new client data view logged in as the connection's user; null without connection.
    ZepRef<XRemoteScheduleDataView> CloneConnection();
    // A new data view logged in with the entry's login and password, never asking; null when
    // the login is refused or the calendar cannot be reached.
    ZepRef<XRemoteScheduleDataView> OpenLoggedInView();

    // Sharing: whether the calendar is published, the port it listens on, and why the last
    // publication failed (empty when it did not).
    bool IsPublished() const { return acceptor_ != nullptr; }
    uint16_t GetPublishedPort() const;
    const std::string& GetShareError() const { return shareError_; }

    size_t GetReminderSchedulerCount() const { return schedulers_.size(); }
    TwReminderScheduler* GetReminderScheduler(size_t index) const {
        return schedulers_[index].get();
    }

  protected:
    ~TwCalendarServer() override;

  private:
    friend void TwSyncCalendarServers();
    friend void TwStopCalendarServer(const ZepString& uid);
    void Publish();
    void StopPublishing();

    TwAliveAnchor<TwCalendarServer> alive_{this};
    ZepRef<LocalDataView> connection_;
    std::vector<std::unique_ptr<TwReminderScheduler>> schedulers_;
    TwCalendarServerPath entry_;
    TwCalendarServerPath current_;  // the options' entry as of the last Start
    bool closing_ = false;
    bool wasConfigured_ = false;  // the options held the entry at the last start
    std::shared_ptr<ZepBridge> bridge_;
    std::shared_ptr<ZepObjectRegistry> registry_;
    std::shared_ptr<ZepAcceptor> acceptor_;
    std::string shareError_;
};

// The running server of the local entry (the options' entry with the empty Uid, or a default
// local entry when the options lack it).
TwRef<TwCalendarServer> TwGetLocalCalendarServer();
// The server of the entry's Uid, else of an entry equal to it but for Uid and calendars, made
// when none runs (the list keeps a reference of it).
TwRef<TwCalendarServer> TwFindOrCreateCalendarServer(const TwCalendarServerPath& entry);
// The running server of an entry Uid; null when none runs.
TwRef<TwCalendarServer> TwFindCalendarServer(const ZepString& uid);

// The shared local database, opened on the first call.
TwRef<TwCalendarDatabase> TwGetLocalCalendarDatabase();
// Full path of the local calendar file.
ZepString TwLocalCalendarPath();

// Brings the running servers in line with the options (module start, option dialogs).
void TwSyncCalendarServers();
// Stops a server whose entry left the options: its connection, reminders and acceptor.
void TwStopCalendarServer(const ZepString& uid);
// Releases every running server, the last first, and the shared local database (module
// shutdown).
void TwReleaseCalendarServers();
