#include "datastore/twmanager.h"

#include "datastore/twcalendarserver.h"
#include "options/options.h"

namespace {

template <class Face>
ZepInterface* Acquired(Face* face) {
    face->Acquire();
    return face;
}

ZepRef<XRemoteScheduleDataView> LoggedInView(const TwCalendarServerPath& entry) {
    TwRef<TwCalendarServer> server = TwFindOrCreateCalendarServer(entry);
    return server->OpenLoggedInView();
}

}  // namespace

ZepInterface* TwManager::QueryInterface(uint32_t id) {
    if (XRemoteScheduleDataViewManager::Answers(id))
        return Acquired(static_cast<XRemoteScheduleDataViewManager*>(this));
    if (id == kZepIdScheduleService)
        return Acquired(static_cast<DeskScheduleService*>(this));
    if (id == kZepIdScheduleConfiguration)
        return Acquired(static_cast<DeskScheduleConfiguration*>(this));
    if (id == kZepIdDispatch)
        return Acquired(static_cast<DeskDispatch*>(this));
    return ZepObject::QueryInterface(id);
}

ZepRef<XRemoteScheduleDataView> TwManager::getDataView(const ZepString& serverUid) {
    const TwCalendarServerPath* entry = TwOptions::Get().FindCalendarServer(serverUid);
    if (!entry)
        return nullptr;
    return LoggedInView(*entry);
}

ZepRef<ZepInterface> TwManager::OpenService(const ZepString& serverUrl, const ZepString& login,
                                            const ZepString& password) {
    // A temporary entry, never saved.
    TwCalendarServerPath entry;
    entry.ShareCalendar = 0;
    entry.SharePort = TwCalendarServerPath::kDefaultSharePort;
    entry.ServerURL = serverUrl;
    entry.Login = login;
    entry.Password = password;
    ZepRef<XRemoteScheduleDataView> view = LoggedInView(entry);
    if (!view)
        return nullptr;
    return ZepRef<ZepInterface>(static_cast<ZepObject*>(ZepRef<TwService>::Make(view).Get()));
}

ZepRef<ZepInterface> TwManager::OpenEnvironmentService(const ZepString& environmentUid) {
    const TwEnvironmentOptions* environment = TwOptions::Get().FindEnvironment(environmentUid);
    if (!environment)
        return nullptr;
    ZepRef<TwService> service = TwMakeService(environment->CalendarServerUid);
    return service ? ZepRef<ZepInterface>(static_cast<ZepObject*>(service.Get())) : nullptr;
}

// Cursors come with the remote cursors of the data store.
ZepRef<ZepInterface> TwManager::OpenLiveCursor(const ZepRef<ZepPropertySetFace>&,
                                               const ZepRef<ZepInterface>&) {
    return nullptr;
}

ZepRef<ZepInterface> TwManager::OpenCursor(const ZepRef<ZepPropertySetFace>&) {
    return nullptr;
}

ZepRef<ZepInterface> TwManager::OpenAppendCursor(const ZepRef<ZepPropertySetFace>&) {
    return nullptr;
}

ZepRef<ZepPropertySetFace> TwManager::GetConfiguration(const ZepString&) {
    return nullptr;
}

ZepString TwManager::GetDefaultEnvironmentUid() {
    return TwOptions::Get().DefaultEnvironmentUid;
}

ZepSequence TwManager::GetEnvironmentUids() {
    const TwSequence& environments = TwOptions::Get().Environments;
    ZepSequence uids(ZepTypeInfo::ForString(), environments.GetLength());
    for (size_t i = 0; i < environments.GetLength(); ++i)
        uids.At<ZepString>(i) = environments.At<TwEnvironmentOptions>(i).Uid;
    return uids;
}

// The vCard commands need the vCard converter of the exchange formats; until it exists every
// command is ignored, as an unknown URL is.
void TwManager::Dispatch(const ZepString&, const std::vector<DeskNamedValue>&) {}

ZepRef<ZepInterface> TwNewManager() {
    static ZepRef<TwManager> manager = ZepRef<TwManager>::Make();
    return ZepRef<ZepInterface>(static_cast<ZepObject*>(manager.Get()));
}

ZepRef<TwService> TwMakeService(const ZepString& serverUid) {
    const TwCalendarServerPath* entry = TwOptions::Get().FindCalendarServer(serverUid);
    if (!entry)
        return nullptr;
    ZepRef<XRemoteScheduleDataView> view = LoggedInView(*entry);
    return view ? ZepRef<TwService>::Make(std::move(view)) : nullptr;
}
