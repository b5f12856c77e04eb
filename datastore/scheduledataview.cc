/*
 * Carries out a client's calls on the calendar database in the name of one logged-in user. A login
 * checks the password outside the guard's lock, then sets user_ and builds chains_; Chains() and
 * Stored() deny access until that has happened. Changes go from the path to its layer and pass
 * Guard before the layer sees them, while queries go through MakeQuery, which limits them to what
 * the user may see. Live queries read the chains and the chains read the database, so teardown
 * runs in that order. Locks are taken on stored containers and are remembered in locks_ until
 * released.
 */
#include "datastore/scheduledataview.h"

#include <algorithm>

#include "datastore/accesslayer.h"
#include "datastore/calendardatabase.h"
#include "datastore/defaultcalendar.h"
#include "datastore/loginguard.h"
#include "datastore/occurrenceid.h"
#include "datastore/passwordhash.h"
#include "datastore/querybuilder.h"
#include "datastore/recurringlayer.h"
#include "datastore/rightscontainer.h"
#include "datastore/updateguard.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/task.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/storagecontainer.h"
#include "remote/remoteexceptions.h"

namespace tw_dataview {

// What the answer filter of a query has to do for the view's user.
struct AnswerRules {
    // Not owned. FilterAnswer dereferences it for inserts and modifications, so it must be set
    // before any filtering; MakeQuery sets it for every query.
    TwStorageContainer* stored = nullptr;
    // Removed objects keep only Uid and LastModified.
    bool stripRemoved = false;
    // Objects the user may not see at all are left out (queries that do not require all
    // their conditions, where the view cannot add its own).
    TwAccessRules* hideUnseen = nullptr;
};

}  // namespace tw_dataview

namespace {

using tw_dataview::AnswerRules;

// When false, the answer can go out as it is: createQuery then skips the wrapping listener and
// query skips the pass over the answer.
bool Filters(const AnswerRules& rules) {
    return rules.stripRemoved || rules.hideUnseen;
}

// Applies `rules` to a list of TwPropertySetUpdate in place.
void FilterAnswer(const AnswerRules& rules, TwSequence& updates) {
    // Walks from the end so that removing entry i moves only entries already handled. The loop
    // over the values below does the same.
    for (size_t i = updates.GetLength(); i-- > 0;) {
        auto& update = updates.At<TwPropertySetUpdate>(i);
        if (update.Type != kTwUpdateInsert && update.Type != kTwUpdateModify)
            continue;
        // The update may name an occurrence, but access and removal are properties of the stored
        // object, so the lookup uses the plain uid. An update whose object is not found passes
        // unchanged.
        TwContainerObject* object = rules.stored->FindByUid(TwPlainUid(update.Uid));
        if (!object)
            continue;
        // Only live objects are judged by access here; a removed one goes on to the stripping
        // step, which cuts its values and keeps the update, so the client still learns of the
        // removal.
        if (rules.hideUnseen && !object->Removed &&
            (rules.hideUnseen->AccessMode(object) & (kTwAccessSeesTimes | kTwAccessSeesAll)) == 0) {
            updates.Remove(i);
            continue;
        }
        if (rules.stripRemoved && object->Removed) {
            for (size_t j = update.Values.GetLength(); j-- > 0;) {
                const ZepString& name = update.Values.At<TwPropertyValue>(j).PropertyName;
                if (name != u"Uid" && name != u"LastModified")
                    update.Values.Remove(j);
            }
        }
    }
}

// Stands between a query and the client's listener when the answer must be filtered.
class FilteringListener final : public ZepObject, public XQueryListener {
  public:
    ZEP_OBJECT_FACES
    FilteringListener(ZepRef<XQueryListener> target, AnswerRules rules)
        : target_(std::move(target)), rules_(rules) {}

    // The reference is acquired before the pointer is handed out, so the caller owns one and must
    // release it.
    ZepInterface* QueryInterface(uint32_t id) override {
        if (XQueryListener::Answers(id)) {
            Acquire();
            return static_cast<XQueryListener*>(this);
        }
        return ZepObject::QueryInterface(id);
    }
    void disposing(const ZepEventObject& source) override { target_->disposing(source); }
    // The incoming list is const and belongs to the query, so the filter works on a copy. When
    // nothing is left after filtering, the client's listener is not called at all.
    void updateQuery(const TwSequence& updates) override {
        TwSequence copy = updates;
        FilterAnswer(rules_, copy);
        if (copy.GetLength() > 0)
            target_->updateQuery(copy);
    }

  private:
    ZepRef<XQueryListener> target_;
    AnswerRules rules_;
};

// One text serves every refusal, so a client cannot tell from it whether the name, the password,
// the login guard or a missing login was the cause.
[[noreturn]] void Deny() {
    throw AccessDeniedException(u"Access denied");
}

// A hash to check a password against when the login names nobody, so the answer takes as
// long as for a real user.
// The resource `uid` when it is still live, not the bootstrap resource, and still holds the
// password value `stored`.
TwResource* StillTheUser(const TwStorageContainer& resources, const ZepString& uid,
                         const ZepString& stored) {
    // login passes an empty uid when the name matched nobody. Returning null here means that even
    // a password matching the decoy hash logs no one in.
    if (uid.IsEmpty() || uid == TwCalendarDatabase::kBootstrapUid)
        return nullptr;
    auto* user = dynamic_cast<TwResource*>(resources.FindByUid(uid));
    // Comparing with the value read before the check catches a password that was changed
    // meanwhile: the old password was verified, but it no longer counts.
    return user && !user->Removed && user->Password == stored ? user : nullptr;
}

// Hashed once, on the first call, and shared by all views afterwards.
const ZepString& DecoyHash() {
    static const ZepString hash = TwHashPassword(u"decoy password");
    return hash;
}

// Null when the uid names nothing or something other than a zone. The result belongs to the
// database, and callers treat null as "no conversion".
const TwTimeZone* FindZone(TwCalendarDatabase& database, const ZepString& uid) {
    return dynamic_cast<const TwTimeZone*>(database.GetTimeZones().FindByUid(uid));
}

// Having an AccessLevel property is what marks a class whose objects carry their own access
// limits. MakeQuery restricts queries on such classes only.
bool IsItemClass(const TwObjectClass* cls) {
    return cls && cls->FindProperty(u"AccessLevel") >= 0;
}

void AppendInfo(TwSequence& infos, const char16_t* name, const char16_t* type) {
    auto* info = static_cast<TwPropertyInfo*>(infos.InsertNew(infos.GetLength()));
    info->PropertyName = name;
    info->Type = type;
    info->Flags = 1;
}

}  // namespace

// An entry of liveQueries_, whose index is the id the client holds. A null entry is a released id
// that may be given out again.
struct ScheduleDataView::LiveQuery {
    std::unique_ptr<TwServerQueryBase> query;
};

// What MakeQuery hands back: the query, null when the chain names none, and the rules its answer
// must still pass. The caller applies the rules, through a listener or directly on the answer.
struct ScheduleDataView::PreparedQuery {
    std::unique_ptr<TwServerQueryBase> query;
    AnswerRules rules;
};

ZepRef<ScheduleDataView> ScheduleDataView::Create(TwRef<TwCalendarDatabase> database,
                                                  std::shared_ptr<TwLoginGuard> guard,
                                                  ZepString peer) {
    // The static initializer runs the registration once per process, however many views are
    // created.
    static const bool registered = [] {
        pobj::ReflectionRegisterClass(u"ScheduleDataView", {TwGetXRemoteScheduleDataViewUik()});
        return true;
    }();
    (void)registered;
    ZepRef<ScheduleDataView> view = ZepRef<ScheduleDataView>::Make();
    // Passing a guard lets several views count login attempts together; without one the view keeps
    // the guard its constructor made.
    if (guard)
        view->guard_ = std::move(guard);
    view->peer_ = std::move(peer);
    if (database)
        view->BindDatabase(std::move(database));
    return view;
}

ScheduleDataView::ScheduleDataView() : guard_(std::make_shared<TwLoginGuard>()) {}

// Both steps need the database alive: the chains refer to it and the locks point at its
// containers. They therefore run here, before any member is destroyed.
ScheduleDataView::~ScheduleDataView() {
    Logout();
    ReleaseLocks();
}

ZepInterface* ScheduleDataView::QueryInterface(uint32_t id) {
    if (XRemoteScheduleDataView::Answers(id)) {
        Acquire();
        return static_cast<XRemoteScheduleDataView*>(this);
    }
    return ZepObject::QueryInterface(id);
}

// The old database is let go only after the queries, chains and locks that point into it are gone.
// A null database is accepted and leaves a view on which every login is denied.
TwBootstrapResult ScheduleDataView::BindDatabase(TwRef<TwCalendarDatabase> database) {
    Logout();
    ReleaseLocks();
    database_ = std::move(database);
    bootstrap_ = database_ ? TwBootstrapCalendar(*database_.Get()) : TwBootstrapResult::kNotNeeded;
    return bootstrap_;
}

void ScheduleDataView::RequireLogin() const {
    if (user_.IsEmpty() || !database_)
        Deny();
}

// Forgets the user and everything built for them. locks_ is not touched: locks stay held until
// they are unlocked, another database is bound or the view is destroyed.
void ScheduleDataView::Logout() {
    // The queries listen to the chains' layers: they go first.
    liveQueries_.clear();
    // The cache recognises a layer by its address. Left in place, it could match a later layer
    // that happened to get the same address and hand out indexes resolved for the old one.
    prepared_ = PreparedNames();
    chains_.reset();
    user_ = ZepString();
}

// Checks nothing itself: callers must have verified the user and that a database is bound.
// `userUid` must not refer to user_, which Logout empties before it is read. A zone set before a
// renewed login carries over to the new chains.
void ScheduleDataView::LogIn(const ZepString& userUid) {
    Logout();
    user_ = userUid;
    chains_ = std::make_unique<TwChainList>(*database_.Get(), userUid, TwRecurringLayers());
    chains_->SetTimeZone(viewZone_);
}

bool ScheduleDataView::SeesEverything(const ZepString& calendarUid) const {
    // The calendar's owner, its designates and super administrators see every item whole.
    TwStorageContainer& resources = database_->GetResources();
    const auto* user = dynamic_cast<const TwResource*>(resources.FindByUid(user_));
    // A user deleted since logging in loses the full view at once, because the resource is looked
    // up afresh on each call.
    if (!user || user->Removed)
        return false;
    if (user->IsSuperAdministrator || user_ == calendarUid)
        return true;
    const auto* calendar = dynamic_cast<const TwResource*>(resources.FindByUid(calendarUid));
    for (size_t i = calendar ? calendar->Designates.GetLength() : 0; i-- > 0;)
        if (calendar->Designates.At<ZepString>(i) == user_)
            return true;
    return false;
}

// Decides in MakeQuery whether removed objects are answered whole or stripped.
bool ScheduleDataView::IsAdministrator() const {
    return TwIsAdministratorResource(
        dynamic_cast<const TwResource*>(database_->GetResources().FindByUid(user_)));
}

TwChainList& ScheduleDataView::Chains() {
    RequireLogin();
    return *chains_;
}

void ScheduleDataView::login(const ZepString& userName, const ZepString& password) {
    // A refusal by the guard comes before any hashing and is not recorded as another attempt.
    if (!database_ || !guard_->MayTry(peer_, userName))
        Deny();
    TwResource* found = nullptr;
    // Logins are matched by walking the resources, and the first live match wins. An empty name
    // matches nobody, and neither does the bootstrap resource.
    std::unique_ptr<TwContainerCursor> cursor = database_->GetResources().OpenCursor(nullptr);
    while (cursor && cursor->HasMore() && !found) {
        auto* user = dynamic_cast<TwResource*>(cursor->Next());
        if (user && !user->Removed && user->Uid != TwCalendarDatabase::kBootstrapUid &&
            !userName.IsEmpty() && user->Login == userName)
            found = user;
    }
    // The hash is checked for an unknown name too: the time taken tells nothing.
    const ZepString stored = found ? found->Password : DecoyHash();
    // Uid and password are copied because `found` may be changed by other calls while the lock is
    // released; after the check only these copies are relied on.
    const ZepString foundUid = found ? found->Uid : ZepString();
    bool verified = false;
    guard_->RunUnlocked([&] { verified = TwVerifyPassword(stored, password); });
    // Other calls may have run during the check: the user must still be the one checked.
    found = verified ? StillTheUser(database_->GetResources(), foundUid, stored) : nullptr;
    // The uid and password may be unchanged while the login name was edited during the check, so
    // the name is compared once more.
    if (found && found->Login != userName)
        found = nullptr;
    const bool ok = found != nullptr;
    guard_->Record(peer_, userName, ok);
    if (!ok)
        Deny();
    if (!found->Password.IsEmpty() && !TwIsPasswordHash(found->Password)) {
        // A value written before hashing: replaced on its first good login.
        ZepString hash = TwHashPassword(password);
        // If hashing gives nothing, the old value stays and the login still succeeds. The update
        // goes straight to the stored container, since the user's chains are built only by LogIn
        // below.
        if (!hash.IsEmpty()) {
            TwSequence values(TwPropertyValue::StaticClass());
            TwAddPropertyValue(values, u"Password", TwAny(&hash, TwUStringType::Instance()));
            database_->GetResources().PrepareValues(values);
            database_->GetResources().Update(found->Uid, found, values);
        }
    }
    LogIn(found->Uid);
}

// As login, but the user is found directly by uid, the guard counts attempts under the uid, and an
// unhashed password is left as it is.
void ScheduleDataView::loginByUid(const ZepString& userUid, const ZepString& password) {
    if (!database_ || !guard_->MayTry(peer_, userUid))
        Deny();
    auto* user = dynamic_cast<TwResource*>(database_->GetResources().FindByUid(userUid));
    // The bootstrap and removed resources are treated as unknown, so they take the decoy path
    // below instead of being refused early.
    if (user && (user->Removed || userUid == TwCalendarDatabase::kBootstrapUid))
        user = nullptr;
    const ZepString stored = user ? user->Password : DecoyHash();
    bool verified = false;
    guard_->RunUnlocked([&] { verified = TwVerifyPassword(stored, password); });
    const bool ok =
        user && verified && StillTheUser(database_->GetResources(), userUid, stored) != nullptr;
    guard_->Record(peer_, userUid, ok);
    if (!ok)
        Deny();
    LogIn(userUid);
}

// Takes no password and does not consult the guard: the caller must already know who the user is,
// as clone does for the view's own user.
void ScheduleDataView::LoginTrusted(const ZepString& userUid) {
    if (!database_)
        Deny();
    const auto* user =
        dynamic_cast<const TwResource*>(database_->GetResources().FindByUid(userUid));
    if (!user || user->Removed || userUid == TwCalendarDatabase::kBootstrapUid)
        Deny();
    LogIn(userUid);
}

// The container beneath all layers, null when there is none. The chain is dropped, so
// "Client.Rights.Events" and "Rights.Events" reach the same container, and a lock taken through
// one path can be released through the other.
TwStorageContainer* ScheduleDataView::Stored(const ZepString& path, const ZepString& calendarUid) {
    RequireLogin();
    ZepString chain, baseName;
    TwSplitContainerPath(path, chain, baseName);
    return database_->GetContainer(baseName, calendarUid);
}

DateTime ScheduleDataView::GetContainerCreationTime(const ZepString& path,
                                                    const ZepString& calendarUid) {
    TwStorageContainer* stored = Stored(path, calendarUid);
    if (!stored)
        return DateTime::Now();
    return DateTime{stored->GetCreatedDate(), stored->GetCreatedTime()};
}

std::unique_ptr<TwStorageContainer::Batch> ScheduleDataView::OpenBatch(
    const ZepString& path, const ZepString& calendarUid) {
    TwStorageContainer* stored = Stored(path, calendarUid);
    return stored ? std::make_unique<TwStorageContainer::Batch>(*stored) : nullptr;
}

void ScheduleDataView::reflectType(const ZepString& containerPath, const ZepString& calendarUid,
                                   TwSequence& propertyInfos) {
    TwStorageContainer* stored = Stored(containerPath, calendarUid);
    if (!stored)
        throw ContainerNotExistsException(containerPath);
    const TwObjectClass* cls = stored->GetObjectClass();
    cls->GetPropertyInfos(propertyInfos);
    // These names are computed by the rules layers and are not in the stored class, so they are
    // added by hand for a client to know it may ask for them.
    if (cls == TwEvent::StaticClass() || cls == TwTask::StaticClass()) {
        AppendInfo(propertyInfos, u"IsOwner", u"BOOL");
        AppendInfo(propertyInfos, u"IsResponsible", u"BOOL");
        AppendInfo(propertyInfos, u"Participating", u"BOOL");
    }
    AppendInfo(propertyInfos, u"AccessMode", u"UINT16");
}

void ScheduleDataView::setTimeZone(const ZepString& timeZoneUid) {
    RequireLogin();
    // An unknown uid gives a null zone, which switches the view's conversion off rather than
    // keeping the previous zone.
    viewZone_ = FindZone(*database_.Get(), timeZoneUid);
    chains_->SetTimeZone(viewZone_);
    // The chains have the new zone before any query is told. Released slots are null and are
    // skipped.
    for (auto it = liveQueries_.rbegin(); it != liveQueries_.rend(); ++it) {
        if (*it)
            (*it)->query->SetTimeZone(viewZone_);
    }
}

// Goes by way of UTC. With the given zone at UTC-5 and the view at UTC+1, 10:00 becomes 15:00 UTC
// and then 16:00. Without a view zone the result stays in UTC; an unknown given zone returns the
// time unchanged.
DateTime ScheduleDataView::convertFromTimeZone(const ZepString& timeZoneUid,
                                               const DateTime& dateTime) {
    RequireLogin();
    const TwTimeZone* zone = FindZone(*database_.Get(), timeZoneUid);
    DateTime t = dateTime;
    if (!zone)
        return t;
    zone->LocalToUtc(t);
    if (viewZone_)
        viewZone_->UtcToLocal(t);
    return t;
}

// The reverse of convertFromTimeZone: in the same zones 16:00 in the view becomes 15:00 UTC and
// then 10:00. Without a view zone the time given is taken as UTC.
DateTime ScheduleDataView::convertToTimeZone(const ZepString& timeZoneUid,
                                             const DateTime& dateTime) {
    RequireLogin();
    const TwTimeZone* zone = FindZone(*database_.Get(), timeZoneUid);
    DateTime t = dateTime;
    if (!zone)
        return t;
    if (viewZone_)
        viewZone_->LocalToUtc(t);
    zone->UtcToLocal(t);
    return t;
}

bool ScheduleDataView::tryToLock(const ZepString& containerPath, const ZepString& calendarUid,
                                 const ZepString& itemUid) {
    TwStorageContainer* stored = Stored(containerPath, calendarUid);
    TwContainerObject* object = stored ? stored->FindByUid(itemUid) : nullptr;
    if (!object || !stored->LockObject(*object))
        return false;
    // Recorded only once the lock is held, and by uid rather than by pointer, so the object is
    // looked up again at release.
    locks_.push_back({stored, itemUid});
    return true;
}

void ScheduleDataView::unlock(const ZepString& containerPath, const ZepString& calendarUid,
                              const ZepString& itemUid) {
    TwStorageContainer* stored = Stored(containerPath, calendarUid);
    // An empty uid in locks_ stands for a lock on the whole container. Without this test an empty
    // itemUid would match that entry and erase it while the container stayed locked.
    if (!stored || itemUid.IsEmpty())
        return;
    // Only the view that took a lock releases it.
    auto it = std::find_if(locks_.begin(), locks_.end(), [&](const Lock& l) {
        return l.container == stored && l.uid == itemUid;
    });
    if (it == locks_.end())
        return;
    // The object may be gone by now; the entry is dropped either way.
    if (TwContainerObject* object = stored->FindByUid(itemUid))
        stored->UnlockObject(*object);
    locks_.erase(it);
}

bool ScheduleDataView::tryToLockContainer(const ZepString& containerPath,
                                          const ZepString& calendarUid) {
    TwStorageContainer* stored = Stored(containerPath, calendarUid);
    if (!stored || !stored->LockContainer())
        return false;
    locks_.push_back({stored, ZepString()});
    return true;
}

void ScheduleDataView::unlockContainer(const ZepString& containerPath,
                                       const ZepString& calendarUid) {
    TwStorageContainer* stored = Stored(containerPath, calendarUid);
    // A null `stored` matches no entry, because locks are recorded only for containers that exist.
    auto it = std::find_if(locks_.begin(), locks_.end(),
                           [&](const Lock& l) { return l.container == stored && l.uid.IsEmpty(); });
    if (!stored || it == locks_.end())
        return;
    stored->UnlockContainer();
    locks_.erase(it);
}

// Releases in the reverse order of taking, telling container locks from object locks by the empty
// uid.
void ScheduleDataView::ReleaseLocks() {
    for (auto it = locks_.rbegin(); it != locks_.rend(); ++it) {
        if (it->uid.IsEmpty()) {
            it->container->UnlockContainer();
        } else if (TwContainerObject* object = it->container->FindByUid(it->uid)) {
            it->container->UnlockObject(*object);
        }
    }
    locks_.clear();
}

// Answers 1 when the user may insert into the container, 0 when not or when the base has no Rights
// layer. The chain named in the path makes no difference.
uint16_t ScheduleDataView::getContainerAccessMode(const ZepString& containerPath,
                                                  const ZepString& calendarUid) {
    ZepString chain;
    TwRightsContainer& c = Chains().Resolve(containerPath, calendarUid, chain);
    TwAccessLayer* access = c.GetAccessLayer();
    return access && access->GetRules().MayInsert() ? 1 : 0;
}

// The last check before a change reaches a layer. False makes the caller skip the change without
// an error. Each insert has its uid checked, and changes to resources also pass their own guard,
// which needs the acting user.
bool ScheduleDataView::Guard(TwStorageContainer& stored, uint16_t type, TwObject* object,
                             TwSequence& values) {
    if (type == kTwUpdateInsert && !TwIsAcceptableNewUid(values))
        return false;
    if (&stored == &database_->GetResources())
        return TwGuardResourceChange(*database_.Get(), user_, type,
                                     dynamic_cast<TwResource*>(object), values);
    return true;
}

void ScheduleDataView::updateContainer(const ZepString& containerPath, const ZepString& calendarUid,
                                       const TwSequence& updates) {
    ApplyUpdates(containerPath, calendarUid, updates, nullptr);
}

// Passes the same list twice, once to read and once to take from. Afterwards the caller's entries
// are still there, but their values have been moved out.
void ScheduleDataView::UpdateContainerTaking(const ZepString& containerPath,
                                             const ZepString& calendarUid, TwSequence& updates) {
    ApplyUpdates(containerPath, calendarUid, updates, &updates);
}

// Sets the property indexes of `values` for this layer, remembering the last list resolved. In a
// run of 500 updates naming the same properties in the same order, the layer is asked once and the
// other 499 copy its indexes. The element type must derive from TwPropertyName.
void ScheduleDataView::PrepareValues(TwContainer& layer, TwSequence& values) {
    const size_t n = values.GetLength();
    PreparedNames& last = prepared_;
    // The layer is part of the key, since the same name may have another index elsewhere. Order
    // matters too: the same names rearranged count as a new list.
    bool same = last.layer == &layer && last.names.size() == n;
    for (size_t i = 0; i < n && same; ++i)
        same = static_cast<const TwPropertyName*>(values.Get(i))->PropertyName == last.names[i];
    if (same) {
        for (size_t i = 0; i < n; ++i)
            static_cast<TwPropertyName*>(values.Get(i))->PropertyIndex = last.indexes[i];
        return;
    }
    // Indexes that came with the list are cleared so that the layer resolves by name. On the quick
    // path above they are simply overwritten.
    TwPropertyName::ResetIndexes(values);
    layer.PrepareValues(values);
    last.layer = &layer;
    last.names.resize(n);
    last.indexes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const auto* entry = static_cast<const TwPropertyName*>(values.Get(i));
        last.names[i] = entry->PropertyName;
        last.indexes[i] = entry->PropertyIndex;
    }
}

// `taken`, when given, must be the same list as `updates`; its values are then moved rather than
// copied. A chain that names no layer changes nothing, while a missing container makes Resolve
// throw.
void ScheduleDataView::ApplyUpdates(const ZepString& containerPath, const ZepString& calendarUid,
                                    const TwSequence& updates, TwSequence* taken) {
    ZepString chain;
    TwRightsContainer& c = Chains().Resolve(containerPath, calendarUid, chain);
    TwContainer* layer = c.GetLayer(chain);
    if (!layer)
        return;
    TwStorageContainer& stored = c.GetStored();
    for (size_t i = 0; i < updates.GetLength(); ++i) {
        const auto& update = updates.At<TwPropertySetUpdate>(i);
        TwSequence values(update.Values.GetElementType());
        if (taken)
            values.Take(taken->At<TwPropertySetUpdate>(i).Values);
        else
            values.Assign(update.Values);
        PrepareValues(*layer, values);
        TwContainerObject* object = nullptr;
        if (update.Type == kTwUpdateRemove || update.Type == kTwUpdateModify) {
            // An occurrence id leads to its stored event for the lookup and the guard, while the
            // layer below receives update.Uid whole. A missing or already removed object skips
            // just this update, and the rest still run.
            object = stored.FindByUid(TwPlainUid(update.Uid));
            if (!object || object->Removed)
                continue;
        }
        if (!Guard(stored, update.Type, object, values))
            continue;
        switch (update.Type) {
            case kTwUpdateRemove:
                layer->Remove(update.Uid, object);
                break;
            case kTwUpdateInsert:
                layer->Insert(values);
                break;
            case kTwUpdateModify:
                layer->Update(update.Uid, object, values);
                break;
            default:
                break;
        }
    }
}

// Works in two steps: insert a copy of what the user can read of the template, then update that
// copy with `values`. Reading through query keeps the template under the same access limits as any
// other query.
void ScheduleDataView::createFromTemplate(const ZepString& containerPath,
                                          const ZepString& calendarUid,
                                          const ZepString& templateContainerPath,
                                          const ZepString& templateCalendarUid,
                                          const ZepString& templateUid, const TwSequence& values) {
    TwPropertySetQuery q;
    // With all conditions required, MakeQuery can add its access condition to the uid condition,
    // so a template the user may not see gives an empty answer.
    q.Type = kTwQueryAllConditions | kTwQueryIncludeRemoved;
    auto* condition = static_cast<TwPropertyQuery*>(q.Query.InsertNew(0));
    condition->PropertyName = u"Uid";
    condition->Operator = kTwOpEqual;
    condition->Value = TwAny(&templateUid, TwUStringType::Instance());
    TwSequence answer = query(templateContainerPath, templateCalendarUid, q,
                              TwSequence(TwPropertyName::StaticClass()));
    if (answer.GetLength() == 0 || answer.At<TwPropertySetUpdate>(0).Type != kTwUpdateInsert)
        return;
    TwSequence t = answer.At<TwPropertySetUpdate>(0).Values;

    ZepString chain;
    TwRightsContainer& c = Chains().Resolve(containerPath, calendarUid, chain);
    TwContainer* layer = c.GetLayer(chain);
    if (!layer)
        return;

    TwSequence given = values;
    ZepString newUid;
    // The uid has to be in place when the copy is inserted, so it is taken out of the later update
    // and kept in newUid.
    for (size_t i = given.GetLength(); i-- > 0;) {
        const auto& entry = given.At<TwPropertyValue>(i);
        if (entry.PropertyName == u"Uid") {
            if (const auto* text = entry.Value.As<ZepString>(TwUStringType::Instance()))
                newUid = *text;
            given.Remove(i);
            break;
        }
    }
    // True means no new uid is waiting to be placed. With template uid "A" and new uid "B", the
    // entry becomes "B"; with no new uid it is removed, so the copy never claims "A".
    bool uidUsed = newUid.IsEmpty();
    for (size_t i = t.GetLength(); i-- > 0;) {
        auto& entry = t.At<TwPropertyValue>(i);
        // The template's owner is not carried over; the insert proceeds without an OwnerUid from
        // the template.
        if (entry.PropertyName == u"OwnerUid") {
            t.Remove(i);
        } else if (entry.PropertyName == u"Uid") {
            if (!uidUsed) {
                entry.Value = TwAny(&newUid, TwUStringType::Instance());
                uidUsed = true;
            } else {
                t.Remove(i);
            }
        }
    }
    if (!uidUsed)
        TwAddPropertyValue(t, u"Uid", TwAny(&newUid, TwUStringType::Instance()));
    // The values were read through the template's container, which may be of another kind, so
    // their indexes are resolved anew for the target layer.
    TwPropertyName::ResetIndexes(t);
    layer->PrepareValues(t);
    if (!Guard(c.GetStored(), kTwUpdateInsert, nullptr, t))
        return;
    TwObject* made = layer->Insert(t);
    auto* object = dynamic_cast<TwContainerObject*>(made);
    if (!object)
        return;
    TwPropertyName::ResetIndexes(given);
    layer->PrepareValues(given);
    // By now the copy exists: if this is refused, it stays as a plain copy of the template.
    if (!Guard(c.GetStored(), kTwUpdateModify, object, given))
        return;
    // A copy, so that the id passed to Update is not a reference into the very object being
    // changed.
    const ZepString uid = object->Uid;
    layer->Update(uid, object, given);
}

// Resolves the path, adds the limits for this user and builds the query without running it. The
// query reads the chain's layers, so it must be destroyed before the chains are.
ScheduleDataView::PreparedQuery ScheduleDataView::MakeQuery(const ZepString& path,
                                                            const ZepString& calendarUid,
                                                            const TwPropertySetQuery& query,
                                                            const TwSequence& names) {
    ZepString chain;
    TwRightsContainer& c = Chains().Resolve(path, calendarUid, chain);
    PreparedQuery prepared;
    TwPropertySetQuery q = query;
    TwAccessLayer* access = c.GetAccessLayer();
    if (access && IsItemClass(c.GetStored().GetObjectClass()) && !SeesEverything(calendarUid)) {
        // Another condition narrows the answer only when all must hold. Where any one is enough,
        // "A or visible" would widen it to every visible object, so the filter removes unseen
        // objects afterwards instead.
        if (q.Type & kTwQueryAllConditions) {
            // What the user may not see at all is never answered, whether or not the client
            // asked for that condition.
            auto* seen = static_cast<TwPropertyQuery*>(q.Query.InsertNew(q.Query.GetLength()));
            seen->PropertyName = u"AccessMode";
            seen->Operator = kTwOpGreaterOrEqual;
            const uint16_t bit = kTwAccessSeesTimes;
            seen->Value = TwAny(&bit, TwUInt16Type::Instance());
        } else {
            prepared.rules.hideUnseen = &access->GetRules();
        }
    }
    if ((q.Type & kTwQueryIncludeRemoved) && !IsAdministrator())
        prepared.rules.stripRemoved = true;
    prepared.rules.stored = &c.GetStored();
    // Both lists come from the client or were just extended, so their indexes are cleared and the
    // query resolves the names itself.
    TwPropertyName::ResetIndexes(q.Query);
    TwSequence n = names;
    TwPropertyName::ResetIndexes(n);
    prepared.query = TwCreateQuery(c, chain, q, n);
    return prepared;
}

// Returns the id for releaseQuery, or -1 when the chain names no query. The client's listener is
// wrapped only if the answer needs filtering.
int32_t ScheduleDataView::createQuery(const ZepString& containerPath, const ZepString& calendarUid,
                                      const TwPropertySetQuery& query,
                                      const TwSequence& propertyNames,
                                      const ZepRef<XQueryListener>& listener) {
    PreparedQuery prepared = MakeQuery(containerPath, calendarUid, query, propertyNames);
    if (!prepared.query)
        return -1;
    ZepRef<XQueryListener> target = listener;
    if (target && Filters(prepared.rules))
        target = ZepRef<XQueryListener>(new FilteringListener(listener, prepared.rules));
    prepared.query->SetListener(target);
    // The lowest free slot is used first: with ids 0, 1 and 2 in use, releasing 1 makes the next
    // query 1 again.
    auto slot = std::find(liveQueries_.begin(), liveQueries_.end(), nullptr);
    const size_t index = static_cast<size_t>(slot - liveQueries_.begin());
    if (index > static_cast<size_t>(INT32_MAX))
        return -1;
    auto live = std::make_unique<LiveQuery>();
    live->query = std::move(prepared.query);
    // Stays valid after `live` is moved, because moving the pointer does not move the query.
    TwServerQueryBase& q = *live->query;
    if (slot == liveQueries_.end())
        liveQueries_.push_back(std::move(live));
    else
        *slot = std::move(live);
    // The caller gets only the id, so what RunQuery puts in this list is dropped. It runs last,
    // when the listener is set and the query has its slot.
    TwSequence scratch(TwPropertySetUpdate::StaticClass());
    q.RunQuery(scratch);
    return static_cast<int32_t>(index);
}

void ScheduleDataView::releaseQuery(int32_t queryId) {
    RequireLogin();
    // The slot is emptied, not erased, so the ids of the other queries do not shift. An unknown id
    // is ignored.
    if (queryId >= 0 && static_cast<size_t>(queryId) < liveQueries_.size())
        liveQueries_[static_cast<size_t>(queryId)].reset();
}

TwSequence ScheduleDataView::query(const ZepString& containerPath, const ZepString& calendarUid,
                                   const TwPropertySetQuery& query,
                                   const TwSequence& propertyNames) {
    TwSequence answer(TwPropertySetUpdate::StaticClass());
    PreparedQuery prepared = MakeQuery(containerPath, calendarUid, query, propertyNames);
    if (!prepared.query)
        return answer;
    prepared.query->RunQuery(answer);
    // A one-shot answer is one sequence, whose count is 16-bit on the wire: one that does not
    // fit is refused whole rather than cut. The text reaches the client with the runtime error.
    if (prepared.query->AnswerCut())
        throw ZepRuntimeException(
            u"The answer holds more than 65,535 entries: narrow the query or use a live query");
    // Filtering comes after the size check, so an answer that was cut is refused even if the
    // filter would have made it small enough.
    if (Filters(prepared.rules))
        FilterAnswer(prepared.rules, answer);
    return answer;
}

// Turns one occurrence of a series into an event of its own. For a weekly series and its second
// date, a separate event is made from that occurrence and the date is added to the series'
// exceptions. The copy comes first, while the occurrence can still be queried.
void ScheduleDataView::removeRecurrency(const ZepString& containerPath,
                                        const ZepString& calendarUid,
                                        const ZepString& occurrenceUid, const ZepString& newUid) {
    RequireLogin();
    TwSequence values(TwPropertyValue::StaticClass());
    // An empty list of recurrences replaces the one copied from the series, so the new event does
    // not repeat.
    TwSequence none(TwEvent::RecurrencyClass());
    TwAddPropertyValue(values, u"Recurrencies",
                       TwAny(&none, TwEvent::RecurrencyClass()->GetSequenceType()));
    if (!newUid.IsEmpty())
        TwAddPropertyValue(values, u"Uid", TwAny(&newUid, TwUStringType::Instance()));
    createFromTemplate(containerPath, calendarUid, containerPath, calendarUid, occurrenceUid,
                       values);

    TwPropertySetQuery q;
    q.Type = kTwQueryAllConditions;
    auto* condition = static_cast<TwPropertyQuery*>(q.Query.InsertNew(0));
    condition->PropertyName = u"Uid";
    condition->Operator = kTwOpEqual;
    condition->Value = TwAny(&occurrenceUid, TwUStringType::Instance());
    TwSequence names(TwPropertyName::StaticClass());
    static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = u"Recurrencies";
    TwSequence answer = query(containerPath, calendarUid, q, names);
    if (answer.GetLength() == 0)
        return;
    const TwSequence& found = answer.At<TwPropertySetUpdate>(0).Values;
    const TwSequence* rules = nullptr;
    for (size_t i = found.GetLength(); i-- > 0 && !rules;) {
        const auto& entry = found.At<TwPropertyValue>(i);
        if (entry.PropertyName == u"Recurrencies")
            rules = entry.Value.As<TwSequence>(TwEvent::RecurrencyClass()->GetSequenceType());
    }
    if (!rules)
        return;
    // `rules` points into the answer, which is only read; the exceptions are added to this copy,
    // and the copy is sent back as the new value.
    TwSequence copy = *rules;
    ZepString plain;
    DateTime start = DateTime::Now();
    TwSplitOccurrenceId(occurrenceUid, plain, &start);
    // Each rule of the series gets the exception, as another rule could otherwise still produce
    // that day. Only the date is stored, not the time.
    for (size_t i = 0; i < copy.GetLength(); ++i)
        copy.At<TwRecurrency>(i).Exceptions.InsertCopy(
            copy.At<TwRecurrency>(i).Exceptions.GetLength(), &start.date);

    TwSequence updates(TwPropertySetUpdate::StaticClass());
    auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    // The series is addressed through the occurrence id; ApplyUpdates finds the stored event from
    // it.
    update->Uid = occurrenceUid;
    update->Type = kTwUpdateModify;
    TwAddPropertyValue(update->Values, u"Recurrencies",
                       TwAny(&copy, TwEvent::RecurrencyClass()->GetSequenceType()));
    updateContainer(containerPath, calendarUid, updates);
}

// The new view shares the database, login guard and peer, and has the same user and zone. It
// starts with chains of its own and with no live queries or locks. Null when the user has been
// removed since logging in.
ZepRef<XRemoteScheduleDataView> ScheduleDataView::clone() {
    RequireLogin();
    const auto* user = dynamic_cast<const TwResource*>(database_->GetResources().FindByUid(user_));
    if (!user || user->Removed)
        return nullptr;
    ZepRef<ScheduleDataView> copy = Create(database_, guard_, peer_);
    copy->LoginTrusted(user_);
    if (viewZone_)
        copy->setTimeZone(viewZone_->Uid);
    return ZepRef<XRemoteScheduleDataView>(copy.Get());
}
