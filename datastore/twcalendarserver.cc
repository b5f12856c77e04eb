/*
 * Runs the calendar servers of the configured entries and keeps them in one process-wide list,
 * next to the shared local database. TwSyncCalendarServers walks the options, creates the servers
 * that are needed and restarts or stops those whose entry changed. Creation puts a server in the
 * list and then calls Start, which drops old state, publishes if the entry shares, and restarts
 * the reminders. The reminders go through Connect, which gets a view from OpenDataView, either
 * local or over the bridge, and logs it in.
 */
#include "datastore/twcalendarserver.h"

#include <cstdio>
#include <vector>

#include "datastore/calendardatabase.h"
#include "datastore/clientdataview.h"
#include "datastore/filelocations.h"
#include "datastore/logindialog.h"
#include "datastore/reminderscheduler.h"
#include "datastore/scheduledataview.h"
#include "datastore/sharesettings.h"
#include "datastore/twlocalstore.h"
#include "datastore/twmodule.h"
#include "options/options.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepexception.h"
#include "remote/remoteaccess.h"
#include "remote/remoteexceptions.h"

namespace {

constexpr const char* kSharedName = "quendral.schedule.DataView";

class DefaultCalendarLocator final : public TwDefaultCalendarLocator {
  public:
    ZepString GetDefaultCalendarPath() const override { return TwGetDefaultCalendarPath(); }
};

struct Servers {
    // In creation order; holds one reference of each server.
    std::vector<TwRef<TwCalendarServer>> running;
    TwRef<TwCalendarDatabase> localDatabase;
};

Servers& TheServers() {
    static Servers servers;
    return servers;
}

// The fields that need a full restart when they differ. Calendars are left out: a change there
// only needs new reminder schedulers, and the connection stays.
bool ConnectionChanged(const TwCalendarServerPath& a, const TwCalendarServerPath& b) {
    return a.ServerURL != b.ServerURL || a.Password != b.Password || a.Login != b.Login ||
           a.ShareCalendar != b.ShareCalendar || a.SharePort != b.SharePort;
}

bool HasAlarmCalendar(const TwCalendarServerPath& entry) {
    for (size_t i = 0; i < entry.Calendars.GetLength(); ++i) {
        if (entry.Calendars.At<TwCalendarOptions>(i).ShowAlarms)
            return true;
    }
    return false;
}

// The entry without Uid and calendars: what makes two entries reach the same server.
TwCalendarServerPath KeyOf(const TwCalendarServerPath& entry) {
    TwCalendarServerPath key = entry;
    key.Uid = ZepString();
    key.Calendars.Clear();
    return key;
}

void CopyEntry(TwCalendarServerPath& to, const TwCalendarServerPath& from) {
    TwCalendarServerPath::StaticClass()->Copy(&from, &to);
}

// The destructor stores the current time in ScheduleFinish, so schedulers made in the next run
// start from the moment the last server went away, not from the new program start. Without a
// stored value they start from now.
DateTime ReminderStart() {
    const TwOptions& options = TwOptions::Get();
    if (options.ScheduleFinish.HasValue())
        return *static_cast<const DateTime*>(options.ScheduleFinish.Get());
    return DateTime::Now();
}

}  // namespace

TwCalendarServer::TwCalendarServer(const TwCalendarServerPath& entry) : entry_(entry) {}

TwCalendarServer::~TwCalendarServer() {
    // Set first so that a CheckBridge call during the teardown returns at once. The schedulers
    // then go before the connection they were given, and the bridge goes last.
    closing_ = true;
    schedulers_.clear();
    connection_ = nullptr;
    const DateTime now = DateTime::Now();
    TwOptions::Get().ScheduleFinish.Set(&now);
    TwOptions::Save();
    StopPublishing();
    if (bridge_) {
        bridge_->Close();
        bridge_ = nullptr;
    }
}

void TwCalendarServer::Start() {
    wasConfigured_ = false;
    // current_ keeps the options' entry as it was at this start, for TwSyncCalendarServers to
    // compare with later. A server whose entry is not in the options, such as the default local
    // one, leaves wasConfigured_ false and so is not stopped for being absent.
    if (TwCalendarServerPath* configured = TwOptions::Get().FindCalendarServer(entry_.Uid)) {
        CopyEntry(current_, *configured);
        wasConfigured_ = true;
    }
    schedulers_.clear();
    connection_ = nullptr;
    if (bridge_) {
        bridge_->Close();
        bridge_ = nullptr;
    }
    StopPublishing();
    if (entry_.ShareCalendar)
        Publish();
    RestartReminders();
}

void TwCalendarServer::Publish() {
    shareError_.clear();
    if (!IsLocal()) {
        // Only the desktop's own calendar is offered to others.
        shareError_ = "only the local calendar can be shared";
        return;
    }
    const TwShareSettings settings = TwGetShareSettings();
    std::string error;
    registry_ = pobj::CreateObjectRegistry();
    // The factory captures nothing and looks up the local server when it runs, so it holds no
    // pointer to this object. A refused access becomes a null view instead of an exception.
    registry_->Register(kSharedName, TwPublishAs<XRemoteScheduleDataView>([]() {
                            try {
                                return TwGetLocalCalendarServer()->OpenDataView();
                            } catch (const AccessDeniedException&) {
                                return ZepRef<XRemoteScheduleDataView>();
                            }
                        }));
    acceptor_ = TwOpenShareAcceptor(settings, entry_.SharePort, registry_, error);
    if (!acceptor_) {
        shareError_ = error;
        std::fprintf(stderr, "sharing the calendar on port %u failed: %s\n",
                     static_cast<unsigned>(entry_.SharePort), error.c_str());
        registry_->Dispose();
        registry_ = nullptr;
    }
}

void TwCalendarServer::StopPublishing() {
    if (registry_) {
        pobj::RegistryDispose(*registry_);
        registry_ = nullptr;
    }
    if (acceptor_) {
        acceptor_->Close();
        acceptor_ = nullptr;
    }
}

uint16_t TwCalendarServer::GetPublishedPort() const {
    return acceptor_ ? acceptor_->Port() : 0;
}

void TwCalendarServer::RestartReminders() {
    schedulers_.clear();
    // Leaving here also skips Connect, so an entry without a watched calendar does not bring up
    // the login dialog through its reminders.
    if (!HasAlarmCalendar(entry_))
        return;
    try {
        const DateTime start = ReminderStart();
        ZepRef<LocalDataView> connection = Connect();
        if (!connection)
            return;
        // Runs from the last calendar to the first, so scheduler 0 belongs to the last watched
        // calendar. With calendars 0, 1 and 2, where 1 shows no alarms, the schedulers are for 2
        // and then 0.
        for (size_t i = entry_.Calendars.GetLength(); i-- > 0;) {
            const auto& calendar = entry_.Calendars.At<TwCalendarOptions>(i);
            if (!calendar.ShowAlarms)
                continue;
            schedulers_.push_back(std::make_unique<TwReminderScheduler>(
                ZepRef<XRemoteScheduleDataView>(static_cast<XScheduleDataView*>(connection.Get())),
                entry_.Uid, calendar.CalendarUid, start, TwModuleReminderActions()));
        }
    } catch (const AccessDeniedException&) {
        schedulers_.clear();
    }
}

ZepRef<LocalDataView> TwCalendarServer::Connect() {
    if (connection_)
        return connection_;
    // One round is one login attempt, and another follows only when TwAskForLogin returns true.
    // Each round opens a new view and reads entry_ again. connection_ is set before the login, so
    // a refusal must reset it; otherwise the early return above would hand out a connection that
    // is not logged in.
    for (bool retry = true; retry;) {
        retry = false;
        try {
            ZepRef<XRemoteScheduleDataView> view = OpenDataView();
            if (view) {
                connection_ = ZepRef<LocalDataView>::Make();
                connection_->Bind(view, this);
                if (IsLocal() && entry_.Login.IsEmpty()) {
                    // The desktop's own file: its owner, through the trusted path.
                    TwLoginLocalView(*view, entry_);
                    if (auto* local = dynamic_cast<ScheduleDataView*>(view.Get()))
                        connection_->AdoptLogin(local->GetUserUid());
                } else {
                    connection_->login(entry_.Login, entry_.Password);
                    // A login can come back without an exception and still leave the view logged
                    // out. Throwing here sends that case through the same question to the user as
                    // a refusal.
                    if (!connection_->IsLoggedIn())
                        throw AccessDeniedException(u"the calendar server cannot be reached");
                }
            }
        } catch (const AccessDeniedException&) {
            connection_ = nullptr;
            if (TwAskForLogin(entry_))
                retry = true;
        }
    }
    return connection_;
}

ZepRef<XRemoteScheduleDataView> TwCalendarServer::OpenDataView() {
    if (IsLocal())
        return TwNewLocalDataView(TwGetLocalCalendarDatabase());
    if (!bridge_) {
        std::string error;
        bridge_ = TwConnectShare(entry_.ServerURL.ToUtf8(), error);
    }
    ZepRef<XRemoteScheduleDataView> view;
    if (bridge_) {
        try {
            view = TwResolveRemote<XRemoteScheduleDataView>(*bridge_, kSharedName);
        } catch (const ZepSystemException&) {
            // A bridge that failed is dropped, so the next call connects anew instead of failing
            // on the dead one again.
            bridge_->Close();
            bridge_ = nullptr;
        }
    }
    if (!view)
        throw AccessDeniedException(u"the calendar server cannot be reached");
    return view;
}

void TwCalendarServer::CheckBridge() {
    if (closing_ || !bridge_)
        return;
    try {
        // The answer to this lookup is ignored; the call only has to reach the other side. The
        // bridge is kept if no system exception comes back and it does not report itself closed.
        bridge_->Resolve("bla", TwUikOf<XRemoteScheduleDataView>());
        if (!bridge_->IsClosed())
            return;
    } catch (const ZepSystemException&) {
    }
    bridge_->Close();
    bridge_ = nullptr;
}

ZepRef<XRemoteScheduleDataView> TwCalendarServer::CloneConnection() {
    ZepRef<LocalDataView> connection = Connect();
    return connection ? connection->clone() : nullptr;
}

ZepRef<XRemoteScheduleDataView> TwCalendarServer::OpenLoggedInView() {
    try {
        ZepRef<XRemoteScheduleDataView> view = OpenDataView();
        if (view && IsLocal())
            TwLoginLocalView(*view, entry_);
        else if (view)
            view->login(entry_.Login, entry_.Password);
        return view;
    } catch (const AccessDeniedException&) {
        return nullptr;
    } catch (const ZepSystemException&) {
        return nullptr;
    }
}

TwRef<TwCalendarServer> TwFindOrCreateCalendarServer(const TwCalendarServerPath& entry) {
    Servers& servers = TheServers();
    // The Uid is tried first, over the whole list, and only then the connection data. Two entries
    // with different Uids but the same URL, login, password and share settings therefore end up
    // with one server. Both searches begin at the newest server.
    for (auto it = servers.running.rbegin(); it != servers.running.rend(); ++it) {
        if ((*it)->GetEntry().Uid == entry.Uid)
            return *it;
    }
    const TwCalendarServerPath key = KeyOf(entry);
    for (auto it = servers.running.rbegin(); it != servers.running.rend(); ++it) {
        if (KeyOf((*it)->GetEntry()).Equals(key))
            return *it;
    }
    // The constructor starts the server, which may already look itself up (a published view,
    // the reminders): it joins the list first.
    servers.running.push_back(TwMakeRef<TwCalendarServer>(entry));
    servers.running.back()->Start();
    return servers.running.back();
}

TwRef<TwCalendarServer> TwFindCalendarServer(const ZepString& uid) {
    Servers& servers = TheServers();
    for (auto it = servers.running.rbegin(); it != servers.running.rend(); ++it) {
        if ((*it)->GetEntry().Uid == uid)
            return *it;
    }
    return nullptr;
}

TwRef<TwCalendarServer> TwGetLocalCalendarServer() {
    if (TwCalendarServerPath* entry = TwOptions::Get().FindCalendarServer(ZepString()))
        return TwFindOrCreateCalendarServer(*entry);
    return TwFindOrCreateCalendarServer(TwCalendarServerPath());
}

ZepString TwLocalCalendarPath() {
    return TwDataFilePath(u"schedule.cal");
}

TwRef<TwCalendarDatabase> TwGetLocalCalendarDatabase() {
    Servers& servers = TheServers();
    if (!servers.localDatabase) {
        servers.localDatabase = TwOpenCalendarDatabase(TwLocalCalendarPath(),
                                                       std::make_unique<DefaultCalendarLocator>());
    }
    return servers.localDatabase;
}

void TwSyncCalendarServers() {
    TwApplyHostShareRequest();
    TwSequence& entries = TwOptions::Get().CalendarServers;
    for (size_t i = entries.GetLength(); i-- > 0;) {
        const auto& entry = entries.At<TwCalendarServerPath>(i);
        // An entry that shares its calendar is published even without reminder calendars.
        if (HasAlarmCalendar(entry) || (entry.ShareCalendar && entry.ServerURL.IsEmpty()))
            TwFindOrCreateCalendarServer(entry);
    }
    Servers& servers = TheServers();
    // A copy, because TwStopCalendarServer erases from the real list during this loop. Its
    // references also keep each server alive until the loop is done with it.
    const std::vector<TwRef<TwCalendarServer>> running = servers.running;
    for (size_t i = running.size(); i-- > 0;) {
        TwRef<TwCalendarServer> server = running[i];
        TwCalendarServerPath* configured = TwOptions::Get().FindCalendarServer(server->entry_.Uid);
        if (!configured) {
            // Removed from the options: its connection, reminders and publication stop.
            if (server->wasConfigured_)
                TwStopCalendarServer(server->entry_.Uid);
            continue;
        }
        bool restarted = false;
        // Compared with current_, the options as of the last start, and not with entry_. A new
        // SharePort restarts everything, and Start then refreshes current_ so that the next pass
        // finds no difference. If only a calendar's ShowAlarms changed, the calendars are copied
        // and the reminders restarted on the existing connection.
        if (ConnectionChanged(server->current_, *configured)) {
            CopyEntry(server->entry_, *configured);
            server->Start();
            restarted = true;
        } else if (!server->entry_.Equals(*configured)) {
            server->entry_.Calendars = configured->Calendars;
            server->RestartReminders();
        }
        if (!restarted && server->connection_ &&
            server->connection_->GetTimeZone() != TwOptions::Get().TimeZoneUid)
            server->connection_->setTimeZone(TwOptions::Get().TimeZoneUid);
    }
}

void TwStopCalendarServer(const ZepString& uid) {
    Servers& servers = TheServers();
    // Going backwards keeps the remaining indexes valid after an erase. The server is shut down by
    // hand because another holder's reference may delay its destructor.
    for (size_t i = servers.running.size(); i-- > 0;) {
        TwRef<TwCalendarServer> server = servers.running[i];
        if (server->GetEntry().Uid != uid)
            continue;
        server->schedulers_.clear();
        server->connection_ = nullptr;
        server->StopPublishing();
        if (server->bridge_) {
            server->bridge_->Close();
            server->bridge_ = nullptr;
        }
        servers.running.erase(servers.running.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TwReleaseCalendarServers() {
    Servers& servers = TheServers();
    // Removed one at a time from the back, so servers go in reverse order of creation. The
    // database reference is dropped after them, since local views are made on it.
    while (!servers.running.empty())
        servers.running.pop_back();
    servers.localDatabase = nullptr;
}
