/*
 * Stands between the client and a calendar server's data view, and keeps working when that view is
 * lost. Most calls go through Forward, which passes them to held_ and, after a system exception,
 * has Reconnect open a new view, log in again and repeat the open queries before the call is
 * retried. For this the view keeps the login, the time zone and a record of each query. Callers
 * know a query by its slot in queries_, which survives a reconnect, while the server's id may
 * change. A live query on the user's own resource keeps userResource_ current through Notify.
 */
#include "datastore/clientdataview.h"

#include "datastore/scheduledataview.h"
#include "datastore/twcalendarserver.h"
#include "datastore/twmanager.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/urlargumentlist.h"
#include "options/options.h"
#include "platform/base/clock.h"
#include "platform/zep/zepexception.h"
#include "remote/remoteexceptions.h"

namespace {

// Shared by every client data view of the process.
struct ReconnectState {
    // While this is set, a nested call that fails does not start a second reconnect.
    bool inProgress = false;
    // Tells "no attempt yet" from an attempt at tick 0; without it, a first reconnect within a
    // second of tick 0 would be refused.
    bool attempted = false;
    uint32_t lastAttempt = 0;
};

ReconnectState& Reconnects() {
    static ReconnectState state;
    return state;
}

constexpr uint32_t kReconnectSpacingMs = 1000;

const ZepString kResources = u"Rights.Resources";

// A null list means all properties; otherwise names must end with a null pointer. Each name is
// looked up in the object's own class, so the indexes fit the object that is read.
TwSequence ValuesOf(const TwObject& object, const char16_t* const* names) {
    TwSequence values(TwPropertyValue::StaticClass());
    if (!names) {
        object.GetValues(values);
        return values;
    }
    TwSequence wanted(TwPropertyName::StaticClass());
    for (const char16_t* const* n = names; *n; ++n) {
        TwPropertyName name;
        name.PropertyName = ZepString(*n);
        name.PropertyIndex =
            static_cast<int16_t>(object.GetClass()->FindProperty(name.PropertyName));
        wanted.InsertCopy(wanted.GetLength(), &name);
    }
    object.GetValues(values, &wanted);
    return values;
}

}  // namespace

LocalDataView::LocalDataView() = default;

LocalDataView::~LocalDataView() {
    // This view is the query's listener, so it has to be detached before its members are
    // destroyed.
    CloseUserQuery();
    // The server-side queries end with the held view; the kept credentials go with this view.
    queries_.clear();
    password_ = ZepString();
    loginName_ = ZepString();
}

ZepInterface* LocalDataView::QueryInterface(uint32_t id) {
    if (XScheduleDataView::Answers(id)) {
        // The reference is counted for the caller, who has to release it.
        Acquire();
        return static_cast<XScheduleDataView*>(this);
    }
    return ZepObject::QueryInterface(id);
}

// The server is held through its token instead of a plain pointer, so GetServer can give null once
// the server is gone. The view and the token are replaced together.
void LocalDataView::Bind(ZepRef<XRemoteScheduleDataView> view, TwCalendarServer* server) {
    held_ = std::move(view);
    bound_ = held_;
    server_ = server ? server->GetAliveToken() : nullptr;
}

TwCalendarServer* LocalDataView::GetServer() const {
    return server_ ? server_->Get() : nullptr;
}

// Runs the call until it succeeds or a reconnect fails or is refused. The return value tells the
// caller whether the call went through; results written by the lambda count only then. Exceptions
// not caught here reach the caller.
template <class Call>
bool LocalDataView::Forward(Call&& call) {
    for (;;) {
        // A reference of its own keeps the view alive during the call, even if held_ is replaced
        // meanwhile. Each round reads held_ again, so a retry reaches the new view.
        ZepRef<XRemoteScheduleDataView> held = held_;
        if (!held)
            return false;
        try {
            call(*held);
            return true;
        } catch (const ZepSystemException&) {
            if (!Reconnect())
                return false;
        } catch (const ContainerNotExistsException&) {
            // The server did answer, so a reconnect would not help. The flag lets the changing
            // methods tell this from a change that was lost.
            containerMissing_ = true;
            return false;
        }
    }
}

void LocalDataView::ResetReconnectThrottle() {
    Reconnects() = ReconnectState{};
}

bool LocalDataView::Reconnect() {
    ReconnectState& state = Reconnects();
    if (state.inProgress)
        return false;
    const uint32_t now = TickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it is 512. After an attempt at 5000, one at 5400 is refused and one at 6000 is
    // let through.
    if (state.attempted && now - state.lastAttempt < kReconnectSpacingMs)
        return false;
    // Noted before the attempt, so a failed one also holds back the next. This keeps Forward from
    // retrying in a tight loop when calls fail at once.
    state.lastAttempt = now;
    state.attempted = true;
    state.inProgress = true;
    // Clears the flag on each way out, exceptions included; otherwise no later reconnect could
    // start.
    struct Done {
        ~Done() { Reconnects().inProgress = false; }
    } done;

    TwCalendarServer* server = GetServer();
    if (!server)
        return false;
    server->CheckBridge();
    try {
        ZepRef<XRemoteScheduleDataView> view = server->OpenDataView();
        if (!view)
            return false;
        // Set before the login and the steps below, because SetUpUser builds its query on held_.
        held_ = view;
        bound_ = view;
        // A trusted login has no password to send again, so it works only when the new view is a
        // ScheduleDataView in this process.
        if (trusted_) {
            auto* local = dynamic_cast<ScheduleDataView*>(view.Get());
            if (!local)
                return false;
            local->LoginTrusted(userUid_);
        } else {
            view->loginByUid(userUid_, password_);
        }
        view->setTimeZone(timeZone_.IsEmpty() ? TwOptions::Get().TimeZoneUid : timeZone_);
        // The user's record is followed on the new view, not on the dead one.
        CloseUserQuery();
        // By Uid even if the user first logged in by name: SetUpUser has learned the Uid after
        // that login.
        SetUpUser(true);

        // Each listener is told to drop its rows before its query is made again, or the new answer
        // would be added to the old rows. The slot keeps its place and just gets the new server
        // id, so numbers held by callers stay valid.
        TwSequence clear(TwPropertySetUpdate::StaticClass());
        TwPropertySetUpdate entry;
        entry.Type = kTwUpdateClear;
        clear.InsertCopy(0, &entry);
        for (size_t i = queries_.size(); i-- > 0;) {
            QueryRecord* record = queries_[i].get();
            if (!record)
                continue;
            record->listener->updateQuery(clear);
            record->serverId =
                view->createQuery(record->containerPath, record->calendarUid, record->query,
                                  record->propertyNames, record->listener);
        }
        return true;
    } catch (const AccessDeniedException&) {
        return false;
    }
}

void LocalDataView::login(const ZepString& userName, const ZepString& password) {
    if (!loggedIn_) {
        loginName_ = userName;
        password_ = password;
    }
    // A reconnect inside Forward can overwrite loginName_ from the user's record; the copies make
    // the retry send the same name and password.
    const ZepString name = loginName_;
    const ZepString secret = password_;
    if (!Forward([&](XRemoteScheduleDataView& v) { v.login(name, secret); }))
        return;
    loggedIn_ = true;
    trusted_ = false;
    setTimeZone(TwOptions::Get().TimeZoneUid);
    // Finds the user's Uid by the login name. Reconnect needs it, since it logs in by Uid.
    SetUpUser(false);
}

void LocalDataView::loginByUid(const ZepString& userUid, const ZepString& password) {
    if (!loggedIn_)
        password_ = password;
    // Set before the call, because a reconnect during the call already logs in with it.
    userUid_ = userUid;
    const ZepString secret = password_;
    if (!Forward([&](XRemoteScheduleDataView& v) { v.loginByUid(userUid, secret); }))
        return;
    loggedIn_ = true;
    trusted_ = false;
    setTimeZone(TwOptions::Get().TimeZoneUid);
    SetUpUser(true);
}

// For a view that is logged in already: nothing is sent to log in, and trusted_ makes a later
// reconnect use LoginTrusted. A time zone chosen earlier is kept.
void LocalDataView::AdoptLogin(const ZepString& userUid) {
    userUid_ = userUid;
    loggedIn_ = true;
    trusted_ = true;
    setTimeZone(timeZone_.IsEmpty() ? TwOptions::Get().TimeZoneUid : timeZone_);
    SetUpUser(true);
}

// Asks once, without listener and without a reconnect. The caller reads the result and closes the
// query; null means that the connection failed and the query is already closed.
ZepRef<TwLiveQuery> LocalDataView::FindResources(const TwObjectClass* recordClass,
                                                 const ZepString& property, const TwAny& value) {
    auto query = ZepRef<TwLiveQuery>::Make(held_, kResources, ZepString(), recordClass);
    query->AddCondition(property, kTwOpEqual, value);
    try {
        query->Refresh(true);
    } catch (const ZepSystemException&) {
        query->Close();
        return nullptr;
    }
    return query;
}

void LocalDataView::SetUpUser(bool byUid) {
    CloseUserQuery();
    if (!held_)
        return;
    // The key is one of the two fields and the result is written to the other, so the key does not
    // change while the query uses it.
    const ZepString& key = byUid ? userUid_ : loginName_;
    TwAny value(&key, TwUStringType::Instance());
    auto query =
        ZepRef<TwLiveQuery>::Make(held_, kResources, ZepString(), TwResource::StaticClass());
    query->AddCondition(byUid ? ZepString(u"Uid") : ZepString(u"Login"), kTwOpEqual, value);
    try {
        // The first refresh runs without a listener and its result is read directly. Only the
        // second, with the listener set, lets Notify fill userResource_, which stays null until
        // then.
        query->Refresh(true);
        if (query->GetCount() > 0) {
            const auto* user = dynamic_cast<const TwResource*>(query->GetObjectAt(0));
            if (user && byUid)
                loginName_ = user->Login;
            else if (user)
                userUid_ = user->Uid;
        }
        query->SetListener(this);
        query->Refresh(false);
        userQuery_ = query;
    } catch (const ZepException&) {
        // The login stands even if the record cannot be followed; userQuery_ then stays null and
        // the categories are empty.
        query->Close();
    }
}

void LocalDataView::CloseUserQuery() {
    // The record belongs to the query, so the pointer goes first. The listener is then removed
    // before Close, so that closing cannot call Notify and set it again.
    userResource_ = nullptr;
    if (!userQuery_)
        return;
    ZepRef<TwLiveQuery> query = std::move(userQuery_);
    query->SetListener(nullptr);
    try {
        query->Close();
    } catch (const ZepException&) {
        // The server-side query ends with its connection.
    }
}

void LocalDataView::Notify(TwLiveQuery*, TwObject* object, uint16_t flag) {
    // The latest record reported becomes the user's. It is dropped before the query removes it or
    // when the query is cleared, so that userResource_ does not outlive its object.
    if (flag == kTwLiveInserted || flag == kTwLiveChanged) {
        if (auto* user = dynamic_cast<TwResource*>(object))
            userResource_ = user;
    } else if ((flag == kTwLiveAboutToRemove && object == userResource_) ||
               flag == kTwLiveCleared) {
        userResource_ = nullptr;
    }
}

void LocalDataView::reflectType(const ZepString& containerPath, const ZepString& calendarUid,
                                TwSequence& propertyInfos) {
    Forward([&](XRemoteScheduleDataView& v) {
        v.reflectType(containerPath, calendarUid, propertyInfos);
    });
}

void LocalDataView::setTimeZone(const ZepString& timeZoneUid) {
    // Kept before the call, so a reconnect during it sets the new zone, and kept even if the call
    // fails.
    timeZone_ = timeZoneUid;
    Forward([&](XRemoteScheduleDataView& v) { v.setTimeZone(timeZoneUid); });
}

DateTime LocalDataView::convertFromTimeZone(const ZepString& timeZoneUid,
                                            const DateTime& dateTime) {
    // Goes straight to the held view, without Forward; with no view the time comes back
    // unconverted.
    return held_ ? held_->convertFromTimeZone(timeZoneUid, dateTime) : dateTime;
}

DateTime LocalDataView::convertToTimeZone(const ZepString& timeZoneUid, const DateTime& dateTime) {
    return held_ ? held_->convertToTimeZone(timeZoneUid, dateTime) : dateTime;
}

bool LocalDataView::tryToLock(const ZepString& containerPath, const ZepString& calendarUid,
                              const ZepString& itemUid) {
    // Stays false when the call does not get through, so a lost connection looks to the caller
    // like a lock held elsewhere.
    bool locked = false;
    Forward([&](XRemoteScheduleDataView& v) {
        locked = v.tryToLock(containerPath, calendarUid, itemUid);
    });
    return locked;
}

void LocalDataView::unlock(const ZepString& containerPath, const ZepString& calendarUid,
                           const ZepString& itemUid) {
    Forward([&](XRemoteScheduleDataView& v) { v.unlock(containerPath, calendarUid, itemUid); });
}

bool LocalDataView::tryToLockContainer(const ZepString& containerPath,
                                       const ZepString& calendarUid) {
    bool locked = false;
    Forward([&](XRemoteScheduleDataView& v) {
        locked = v.tryToLockContainer(containerPath, calendarUid);
    });
    return locked;
}

void LocalDataView::unlockContainer(const ZepString& containerPath, const ZepString& calendarUid) {
    Forward([&](XRemoteScheduleDataView& v) { v.unlockContainer(containerPath, calendarUid); });
}

uint16_t LocalDataView::getContainerAccessMode(const ZepString& containerPath,
                                               const ZepString& calendarUid) {
    // If the call fails, the result is 0, a mode without any right.
    uint16_t mode = 0;
    Forward([&](XRemoteScheduleDataView& v) {
        mode = v.getContainerAccessMode(containerPath, calendarUid);
    });
    return mode;
}

void LocalDataView::updateContainer(const ZepString& containerPath, const ZepString& calendarUid,
                                    const TwSequence& updates) {
    // The change is not kept for later; a lost one only raises the count of unsaved changes. A
    // missing container is not counted.
    if (!Forward([&](XRemoteScheduleDataView& v) {
            v.updateContainer(containerPath, calendarUid, updates);
        }) &&
        !containerMissing_)
        ++unsavedChanges_;
}

void LocalDataView::createFromTemplate(const ZepString& containerPath, const ZepString& calendarUid,
                                       const ZepString& templateContainerPath,
                                       const ZepString& templateCalendarUid,
                                       const ZepString& templateUid, const TwSequence& values) {
    if (!Forward([&](XRemoteScheduleDataView& v) {
            v.createFromTemplate(containerPath, calendarUid, templateContainerPath,
                                 templateCalendarUid, templateUid, values);
        }) &&
        !containerMissing_)
        ++unsavedChanges_;
}

void LocalDataView::removeRecurrency(const ZepString& containerPath, const ZepString& calendarUid,
                                     const ZepString& occurrenceUid, const ZepString& newUid) {
    if (!Forward([&](XRemoteScheduleDataView& v) {
            v.removeRecurrency(containerPath, calendarUid, occurrenceUid, newUid);
        }) &&
        !containerMissing_)
        ++unsavedChanges_;
}

int32_t LocalDataView::createQuery(const ZepString& containerPath, const ZepString& calendarUid,
                                   const TwPropertySetQuery& query, const TwSequence& propertyNames,
                                   const ZepRef<XQueryListener>& listener) {
    int32_t serverId = -1;
    if (!Forward([&](XRemoteScheduleDataView& v) {
            serverId = v.createQuery(containerPath, calendarUid, query, propertyNames, listener);
        }))
        return -1;
    // Recorded only after the server accepted the query. Earlier, a reconnect inside Forward would
    // have created it too, and the retry a second time. The record holds what Reconnect needs to
    // ask again.
    auto record = std::make_unique<QueryRecord>();
    record->containerPath = containerPath;
    record->calendarUid = calendarUid;
    record->query.Type = query.Type;
    record->query.Query = query.Query;
    record->listener = listener;
    record->propertyNames = propertyNames;
    record->serverId = serverId;
    // The first free slot is reused: with slots 0 to 2 in use and 1 released, the next query gets
    // 1. The number returned is the slot, not the server's id.
    for (size_t i = 0; i < queries_.size(); ++i) {
        if (!queries_[i]) {
            queries_[i] = std::move(record);
            return static_cast<int32_t>(i);
        }
    }
    queries_.push_back(std::move(record));
    return static_cast<int32_t>(queries_.size() - 1);
}

void LocalDataView::releaseQuery(int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= queries_.size() || !queries_[slot])
        return;
    const int32_t serverId = queries_[slot]->serverId;
    Forward([&](XRemoteScheduleDataView& v) { v.releaseQuery(serverId); });
    // The slot is emptied, not erased, since erasing would shift the numbers of the queries behind
    // it. This happens even when the server could not be told.
    queries_[slot].reset();
}

TwSequence LocalDataView::query(const ZepString& containerPath, const ZepString& calendarUid,
                                const TwPropertySetQuery& query, const TwSequence& propertyNames) {
    TwSequence answer(TwPropertySetUpdate::StaticClass());
    Forward([&](XRemoteScheduleDataView& v) {
        answer = v.query(containerPath, calendarUid, query, propertyNames);
    });
    return answer;
}

ZepRef<XRemoteScheduleDataView> LocalDataView::clone() {
    if (!held_)
        return nullptr;
    // The serving side logs its clone in as the same user through its own trusted path; no
    // stored password is sent again.
    ZepRef<XRemoteScheduleDataView> copy = held_->clone();
    if (!copy)
        return nullptr;
    auto view = ZepRef<LocalDataView>::Make();
    // Has to come before setTimeZone and SetUpUser, which work on the held view. The open queries
    // are not copied, so the new view starts without any.
    view->Bind(copy, GetServer());
    view->loginName_ = loginName_;
    view->password_ = password_;  // only for its own reconnects
    view->timeZone_ = timeZone_;
    view->userUid_ = userUid_;
    view->loggedIn_ = true;
    view->trusted_ = trusted_;
    if (!timeZone_.IsEmpty())
        view->setTimeZone(timeZone_);
    view->SetUpUser(true);
    return ZepRef<XRemoteScheduleDataView>(static_cast<XScheduleDataView*>(view.Get()));
}

DateTime LocalDataView::GetCurrentDateTime() const {
    return DateTime::Now();
}

TwSequence LocalDataView::GetUserCategories() const {
    // Until Notify has delivered the user's record, the answer is an empty list of the right
    // element type.
    if (!userResource_)
        return TwSequence(TwUStringType::Instance());
    return userResource_->Categories;
}

// The single-object methods below all end here, so their failures are counted by updateContainer
// like those of larger updates.
void LocalDataView::Modify(const ZepString& containerPath, const ZepString& calendarUid,
                           const TwPropertySetUpdate& update) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    updates.InsertCopy(0, &update);
    updateContainer(containerPath, calendarUid, updates);
}

void LocalDataView::UpdateObjectProperties(const ZepString& containerPath,
                                           const ZepString& calendarUid, const ZepString& uid,
                                           const TwObject& object, const char16_t* const* names) {
    TwPropertySetUpdate update;
    update.Type = kTwUpdateModify;
    update.Uid = uid;
    update.Values = ValuesOf(object, names);
    Modify(containerPath, calendarUid, update);
}

// No Uid is set on the update itself; it can reach the server only as one of the object's values.
void LocalDataView::InsertObject(const ZepString& containerPath, const ZepString& calendarUid,
                                 const TwObject& object, const char16_t* const* names) {
    TwPropertySetUpdate update;
    update.Type = kTwUpdateInsert;
    update.Values = ValuesOf(object, names);
    Modify(containerPath, calendarUid, update);
}

void LocalDataView::RemoveObject(const ZepString& containerPath, const ZepString& calendarUid,
                                 const ZepString& uid) {
    TwPropertySetUpdate update;
    update.Type = kTwUpdateRemove;
    update.Uid = uid;
    Modify(containerPath, calendarUid, update);
}

void LocalDataView::SetUserValue(const ZepString& name, const TwAny& value,
                                 const ZepString& userUid) {
    TwPropertySetUpdate update;
    update.Type = kTwUpdateModify;
    update.Uid = userUid;
    TwAddPropertyValue(update.Values, name, value);
    // Resources are shared by all calendars, so the calendar Uid is empty and userUid picks the
    // record to change.
    Modify(kResources, ZepString(), update);
}

void LocalDataView::SetCategories(const TwSequence& categories, const ZepString& userUid) {
    // The sequence type is derived from the list's element type, so the value describes exactly
    // what the list holds.
    SetUserValue(u"Categories", TwAny(&categories, categories.GetElementType()->GetSequenceType()),
                 userUid);
}

void LocalDataView::SetTimeModifiers(const TwSequence& modifiers, const ZepString& userUid) {
    SetUserValue(u"TimeModifiers", TwAny(&modifiers, modifiers.GetElementType()->GetSequenceType()),
                 userUid);
}

void LocalDataView::SetDesignates(const TwSequence& designates, const ZepString& userUid) {
    SetUserValue(u"Designates", TwAny(&designates, designates.GetElementType()->GetSequenceType()),
                 userUid);
}

// Gives 0 when the question could not be asked, not only when there are no administrators.
int32_t LocalDataView::CountAdministrators() {
    const TwBool yes = 1;
    ZepRef<TwLiveQuery> found = FindResources(TwResource::StaticClass(), u"IsAdministrator",
                                              TwAny(&yes, TwBoolType::Instance()));
    if (!found)
        return 0;
    const auto count = static_cast<int32_t>(found->GetCount());
    found->Close();
    return count;
}

bool LocalDataView::IsLoginUnique(const TwResource& resource) {
    ZepRef<TwLiveQuery> found = FindResources(TwResource::StaticClass(), u"Login",
                                              TwAny(&resource.Login, TwUStringType::Instance()));
    if (!found)
        return true;
    bool unique = true;
    for (size_t i = 0; i < found->GetCount(); ++i) {
        // The resource's own stored record does not count, so saving it with an unchanged login
        // still passes. A hit with another Uid makes the login taken.
        if (found->GetUidAt(i) != resource.Uid)
            unique = false;
    }
    found->Close();
    return unique;
}

bool LocalDataView::GetResource(const ZepString& uid, TwClientResource& out) {
    ZepRef<TwLiveQuery> found = FindResources(TwClientResource::StaticClass(), u"Uid",
                                              TwAny(&uid, TwUStringType::Instance()));
    if (!found)
        return false;
    const auto* resource = found->GetCount() > 0
                               ? dynamic_cast<const TwClientResource*>(found->GetObjectAt(0))
                               : nullptr;
    // Copied before Close, because the object belongs to the query. Afterwards the pointer is only
    // compared with null, and out stays untouched when nothing was found.
    if (resource)
        resource->GetClass()->Copy(resource, &out);
    found->Close();
    return resource != nullptr;
}

ZepRef<TwService> LocalDataView::CreateService() {
    // The service gets this view and not held_, so its calls go through Forward and survive a lost
    // connection.
    return ZepRef<TwService>::Make(
        ZepRef<XRemoteScheduleDataView>(static_cast<XScheduleDataView*>(this)));
}

ZepString LocalDataView::MakeFormURL(const ZepString& containerPath, const ZepString& itemUid,
                                     const ZepString& calendarUid, bool withPage) const {
    TwUrlArgumentList arguments(ZepString(u".component:tw/formular"));
    if (TwCalendarServer* server = GetServer())
        arguments.SetValue(u"serveruid", server->GetEntry().Uid);
    arguments.SetValue(u"calendaruid", calendarUid);
    arguments.SetValue(u"uid", itemUid);
    if (withPage)
        arguments.SetValue(u"page", u"1");
    // A substring test, so "Rights.Events" gives the type event. "EventTemplates" and
    // "TaskTemplates" contain neither word and get no type argument.
    if (containerPath.Find(u"Events") >= 0)
        arguments.SetValue(u"type", u"event");
    else if (containerPath.Find(u"Tasks") >= 0)
        arguments.SetValue(u"type", u"task");
    ZepString url;
    arguments.GetUrl(url);
    return url;
}
