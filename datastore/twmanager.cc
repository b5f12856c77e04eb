/*
 * Turns Uids, server URLs and cursor descriptors coming from callers into logged-in data views,
 * services and cursors on the calendars. A request is first matched against the entries in the
 * options; the matching entry leads to a calendar server, the server to a new data view, and the
 * view is wrapped in a TwService that makes the cursors. An unknown Uid or a view that can't be
 * had comes back as null, while a foreign descriptor raises AccessDeniedException. The manager
 * holds no data, so a change in the options shows in the next call. The command handler and the
 * single manager are process-wide.
 */
#include "datastore/twmanager.h"

#include "datastore/defaultuiconfig.h"
#include "datastore/twcalendarserver.h"
#include "datastore/twcursor.h"
#include "objectmodel/propertyset.h"
#include "options/cursordescriptors.h"
#include "options/options.h"
#include "remote/remoteexceptions.h"

namespace {

// Hands out a face together with a reference the receiver must release; QueryInterface returns
// bare pointers, so the count has to be raised here.
template <class Face>
ZepInterface* Acquired(Face* face) {
    face->Acquire();
    return face;
}

// The cursor descriptor behind a property set this component made; anything else, also a
// property set of another module or one over another record, is refused.
const TwCursorDescriptor& OwnDescriptor(const ZepRef<ZepPropertySetFace>& descriptor) {
    // A null descriptor needs no test of its own: dynamic_cast on a null pointer gives null, so it
    // ends in the same exception as a foreign set. The result is a reference to the object behind
    // the set, not a copy, so callers use it only while they hold the descriptor.
    auto* set = dynamic_cast<TwPropertySet*>(descriptor.Get());
    const auto* object = set ? dynamic_cast<const TwCursorDescriptor*>(set->GetObject()) : nullptr;
    if (!object)
        throw AccessDeniedException(u"not a cursor descriptor of the schedule");
    return *object;
}

// The service of the descriptor's entry, set to its time zone when it names one.
ZepRef<TwService> DescriptorService(const TwCursorDescriptor& descriptor) {
    ZepRef<TwService> service = TwMakeService(descriptor.ServerPathUid);
    // The zone is set on the service's view, before a cursor is made on it. As TwMakeService opens
    // a new view for each call, the zone of one descriptor doesn't reach the cursors of another.
    if (service && !descriptor.TimeZoneUid.IsEmpty())
        service->SetTimeZone(descriptor.TimeZoneUid);
    return service;
}

// Passes on the navigation face of a new cursor; a cursor that could not be made stays null, so
// callers see one kind of failure.
ZepRef<ZepInterface> Navigation(const ZepRef<TwCursor>& cursor) {
    if (!cursor)
        return nullptr;
    return ZepRef<ZepInterface>(static_cast<TwCursorNavigation*>(cursor.Get()));
}

// The server reference lives only until the view is returned; after that the caller has just the
// view. Both getDataView and TwMakeService come through here, so they open configured entries in
// the same way.
ZepRef<XRemoteScheduleDataView> LoggedInView(const TwCalendarServerPath& entry) {
    TwRef<TwCalendarServer> server = TwFindOrCreateCalendarServer(entry);
    return server->OpenLoggedInView();
}

}  // namespace

// The static_cast before each return picks the base whose face is handed out; with several bases
// in one object these pointers can differ, so the cast must match the id that was tested. Ids not
// listed here go to ZepObject.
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

// The entry is only borrowed from the options and is used up within the call; an unknown Uid gives
// null before a server is looked up.
ZepRef<XRemoteScheduleDataView> TwManager::getDataView(const ZepString& serverUid) {
    const TwCalendarServerPath* entry = TwOptions::Get().FindCalendarServer(serverUid);
    if (!entry)
        return nullptr;
    return LoggedInView(*entry);
}

// Opens a view under the caller's own login instead of the one in the options. The URL only
// selects a configured entry; login and password go into a temporary entry and then to the view.
ZepRef<ZepInterface> TwManager::OpenService(const ZepString& serverUrl, const ZepString& login,
                                            const ZepString& password) {
    // Only the calendars of configured entries: a caller may not make the desktop connect
    // wherever it names.
    const TwCalendarServerPath* configured = nullptr;
    const TwSequence& entries = TwOptions::Get().CalendarServers;
    // Runs from the last entry to the first and stops at the first hit, so the later entry wins
    // when two share a URL: with matches at 0 and 2 of three entries, entry 2 is taken. The test
    // decrements i before the body uses it, so an empty list ends at once and no index is out of
    // range.
    for (size_t i = entries.GetLength(); i-- > 0 && !configured;) {
        if (entries.At<TwCalendarServerPath>(i).ServerURL == serverUrl)
            configured = &entries.At<TwCalendarServerPath>(i);
    }
    if (!configured)
        return nullptr;
    // A temporary entry with the caller's account, never saved. The caller's login is always
    // checked: the desktop's own opening of its local file is not offered here.
    TwCalendarServerPath entry;
    // The Uid is that of the configured entry, while sharing is off and the port is the default,
    // whatever the configured entry says.
    entry.Uid = configured->Uid;
    entry.ShareCalendar = 0;
    entry.SharePort = TwCalendarServerPath::kDefaultSharePort;
    entry.ServerURL = serverUrl;
    entry.Login = login;
    entry.Password = password;
    ZepRef<XRemoteScheduleDataView> view;
    // A denial while opening or at the login becomes null, like an unknown URL; other exceptions
    // pass to the caller. The login must come before the service is made, since TwService expects
    // a logged-in view.
    try {
        view = TwFindOrCreateCalendarServer(entry)->OpenDataView();
        if (view)
            view->login(login, password);
    } catch (const AccessDeniedException&) {
        return nullptr;
    }
    if (!view)
        return nullptr;
    return ZepRef<ZepInterface>(static_cast<ZepObject*>(ZepRef<TwService>::Make(view).Get()));
}

// Goes in two steps, from the environment to the Uid of its calendar server and from there to the
// service; null when either step finds nothing.
ZepRef<ZepInterface> TwManager::OpenEnvironmentService(const ZepString& environmentUid) {
    const TwEnvironmentOptions* environment = TwOptions::Get().FindEnvironment(environmentUid);
    if (!environment)
        return nullptr;
    ZepRef<TwService> service = TwMakeService(environment->CalendarServerUid);
    return service ? ZepRef<ZepInterface>(static_cast<ZepObject*>(service.Get())) : nullptr;
}

// The service itself is released at once: the cursor keeps the data view.
ZepRef<ZepInterface> TwManager::OpenLiveCursor(const ZepRef<ZepPropertySetFace>& descriptor,
                                               const ZepRef<ZepInterface>& listener) {
    // The descriptor is checked before a service is made, so a refused one never causes a view to
    // be opened. OpenCursor and OpenAppendCursor keep the same order.
    const TwCursorDescriptor& d = OwnDescriptor(descriptor);
    ZepRef<TwService> service = DescriptorService(d);
    return service ? service->CreateLiveCursor(d.ContainerName, d.ContainerUid, d.Fields, d.Filter,
                                               d.Sorting, d.Grouping, listener)
                   : nullptr;
}

ZepRef<ZepInterface> TwManager::OpenCursor(const ZepRef<ZepPropertySetFace>& descriptor) {
    const TwCursorDescriptor& d = OwnDescriptor(descriptor);
    ZepRef<TwService> service = DescriptorService(d);
    return service ? service->CreateCursor(d.ContainerName, d.ContainerUid, d.Fields, d.Filter,
                                           d.Sorting, d.Grouping)
                   : nullptr;
}

// Only the container and the fields of the descriptor are passed on; its filter, sorting and
// grouping have no effect on an append cursor.
ZepRef<ZepInterface> TwManager::OpenAppendCursor(const ZepRef<ZepPropertySetFace>& descriptor) {
    const TwCursorDescriptor& d = OwnDescriptor(descriptor);
    ZepRef<TwService> service = DescriptorService(d);
    return service ? service->CreateAppendCursor(d.ContainerName, d.ContainerUid, d.Fields)
                   : nullptr;
}

// The adapter is made from the environment found in the options; an unknown Uid and an adapter
// that can't be made both give null.
ZepRef<ZepPropertySetFace> TwManager::GetConfiguration(const ZepString& environmentUid) {
    const TwEnvironmentOptions* environment = TwOptions::Get().FindEnvironment(environmentUid);
    if (!environment)
        return nullptr;
    ZepRef<TwPropertySet> set = TwMakeUIConfigurationAdapter(*environment);
    return set ? ZepRef<ZepPropertySetFace>(static_cast<ZepPropertySetFace*>(set.Get())) : nullptr;
}

ZepString TwManager::GetDefaultEnvironmentUid() {
    return TwOptions::Get().DefaultEnvironmentUid;
}

ZepSequence TwManager::GetEnvironmentUids() {
    const TwSequence& environments = TwOptions::Get().Environments;
    // The sequence is created at its full length and then filled by index, so the Uids keep the
    // order of the environments in the options.
    ZepSequence uids(ZepTypeInfo::ForString(), environments.GetLength());
    for (size_t i = 0; i < environments.GetLength(); ++i)
        uids.At<ZepString>(i) = environments.At<TwEnvironmentOptions>(i).Uid;
    return uids;
}

namespace {
// One handler for the process; setting another replaces it, and null turns Dispatch into a no-op.
TwManagerCommandHandler commandHandler = nullptr;
}  // namespace

void TwSetManagerCommandHandler(TwManagerCommandHandler handler) {
    commandHandler = handler;
}

void TwManager::Dispatch(const ZepString& url, const std::vector<DeskNamedValue>& arguments) {
    if (commandHandler)
        commandHandler(url, arguments);
}

ZepRef<ZepInterface> TwNewManager() {
    // The static reference is made on the first call and keeps the manager alive between callers,
    // so releasing the last outside reference doesn't destroy it.
    static ZepRef<TwManager> manager = ZepRef<TwManager>::Make();
    return ZepRef<ZepInterface>(static_cast<ZepObject*>(manager.Get()));
}

// Makes a new view and a new service on each call, nothing is reused. The view is moved into the
// service, which then holds this reference to it.
ZepRef<TwService> TwMakeService(const ZepString& serverUid) {
    const TwCalendarServerPath* entry = TwOptions::Get().FindCalendarServer(serverUid);
    if (!entry)
        return nullptr;
    ZepRef<XRemoteScheduleDataView> view = LoggedInView(*entry);
    return view ? ZepRef<TwService>::Make(std::move(view)) : nullptr;
}

ZepRef<ZepInterface> TwService::CreateLiveCursor(const ZepString& container,
                                                 const ZepString& calendarUid,
                                                 const TwSequence& fields, const TwSequence& filter,
                                                 const TwSequence& sorting,
                                                 const TwSequence& grouping,
                                                 const ZepRef<ZepInterface>& listener) {
    // The caller passes a general interface; the cursor is given its listener face, asked for by
    // the listener id.
    auto told = ZepQuery<TwCursorListener>(listener.Get(), TwGetCursorListenerId());
    return Navigation(
        TwCursor::MakeLive(view_, container, calendarUid, fields, filter, sorting, grouping, told));
}

ZepRef<ZepInterface> TwService::CreateCursor(const ZepString& container,
                                             const ZepString& calendarUid, const TwSequence& fields,
                                             const TwSequence& filter, const TwSequence& sorting,
                                             const TwSequence& grouping) {
    return Navigation(
        TwCursor::MakeSnapshot(view_, container, calendarUid, fields, filter, sorting, grouping));
}

ZepRef<ZepInterface> TwService::CreateAppendCursor(const ZepString& container,
                                                   const ZepString& calendarUid,
                                                   const TwSequence& fields) {
    return Navigation(TwCursor::MakeAppend(view_, container, calendarUid, fields));
}
