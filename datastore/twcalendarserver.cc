#include "datastore/twcalendarserver.h"

#include <vector>

#include "datastore/calendardatabase.h"
#include "datastore/filelocations.h"
#include "datastore/twlocalstore.h"
#include "datastore/twmodule.h"
#include "options/options.h"
#include "remote/remoteexceptions.h"

namespace {

class DefaultCalendarLocator final : public TwDefaultCalendarLocator {
  public:
    ZepString GetDefaultCalendarPath() const override { return TwGetDefaultCalendarPath(); }
};

struct Servers {
    std::vector<TwRef<TwCalendarServer>> running;
    // The connections of the servers started by the options (their own logged-in views).
    std::vector<ZepRef<XRemoteScheduleDataView>> connections;
    TwRef<TwCalendarDatabase> localDatabase;
};

Servers& TheServers() {
    static Servers servers;
    return servers;
}

bool SameEntry(const TwCalendarServerPath& a, const TwCalendarServerPath& b) {
    return a.Uid == b.Uid && a.ServerURL == b.ServerURL && a.Login == b.Login &&
           a.Password == b.Password && a.ShareCalendar == b.ShareCalendar &&
           a.SharePort == b.SharePort;
}

bool HasAlarmCalendar(const TwCalendarServerPath& entry) {
    for (size_t i = 0; i < entry.Calendars.GetLength(); ++i) {
        if (entry.Calendars.At<TwCalendarOptions>(i).ShowAlarms)
            return true;
    }
    return false;
}

}  // namespace

TwCalendarServer::TwCalendarServer(const TwCalendarServerPath& entry) : entry_(entry) {}

TwCalendarServer::~TwCalendarServer() = default;

ZepRef<XRemoteScheduleDataView> TwCalendarServer::OpenDataView() {
    if (!IsLocal())
        throw AccessDeniedException(u"remote calendar servers cannot be reached yet");
    return TwNewLocalDataView(TwGetLocalCalendarDatabase());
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
    }
}

TwRef<TwCalendarServer> TwFindOrCreateCalendarServer(const TwCalendarServerPath& entry) {
    Servers& servers = TheServers();
    for (auto it = servers.running.rbegin(); it != servers.running.rend(); ++it) {
        if (SameEntry((*it)->GetEntry(), entry))
            return *it;
    }
    servers.running.push_back(TwMakeRef<TwCalendarServer>(entry));
    return servers.running.back();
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
    TwSequence& entries = TwOptions::Get().CalendarServers;
    for (size_t i = 0; i < entries.GetLength(); ++i) {
        const auto& entry = entries.At<TwCalendarServerPath>(i);
        // Remote entries, sharing and reminders are started by the client connections.
        if (!entry.ServerURL.IsEmpty() || !HasAlarmCalendar(entry))
            continue;
        TwRef<TwCalendarServer> server = TwFindOrCreateCalendarServer(entry);
        if (ZepRef<XRemoteScheduleDataView> view = server->OpenLoggedInView())
            TheServers().connections.push_back(std::move(view));
    }
}

void TwReleaseCalendarServers() {
    Servers& servers = TheServers();
    servers.connections.clear();
    while (!servers.running.empty())
        servers.running.pop_back();
    servers.localDatabase = nullptr;
}
