// ScheduleDataView: the object behind every XRemoteScheduleDataView that reaches the local
// calendar database. One view serves one logged-in user: it resolves container paths to the
// layer chains built for that user (rightscontainer.h), applies updates, answers one-shot
// queries and keeps live queries that report every later change to their listener.
//
// Until a login succeeds the view refuses every method but the two logins with
// AccessDeniedException. The bootstrap resource of a new file is never reachable by a login:
// the first fill from defcal.txt runs through an internal writer (defaultcalendar.h). Code of
// this process that already knows its user (the client data view, the manager, clone) logs in
// with LoginTrusted, which no remote peer can reach.
//
//   ZepRef<ScheduleDataView> view = ScheduleDataView::Create(database, guard, u"127.0.0.1");
//   view->login(u"anna", u"secret");          // or view->LoginTrusted(uid) in process
//   int32_t id = view->createQuery(u"Rights.Events", calendarUid, query, names, listener);
#pragma once

#include <memory>
#include <vector>

#include "datastore/updatetaker.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/twref.h"
#include "platform/obj/zepobject.h"
#include "remote/interfaces.h"

class TwCalendarDatabase;
class TwChainList;
class TwContainer;
class TwContainerObject;
class TwObject;
class TwLoginGuard;
class TwServerQueryBase;
class TwTimeZone;
class TwRightsContainer;

// What binding a database found and did about a new calendar file.
enum class TwBootstrapResult {
    kNotNeeded,       // the calendar was filled before
    kImported,        // defcal.txt was imported and the bootstrap resource removed
    kMissingDefault,  // no defcal.txt: nothing imported, the file stays new
    kNoLoginUser,     // imported, but no user with a login: the bootstrap resource stays
    kFailed,          // the import stopped on an error; the file stays new
};

class ScheduleDataView final : public ZepObject,
                               public XRemoteScheduleDataView,
                               public TwUpdateTaker {
  public:
    ZEP_OBJECT_FACES

    // The name for the views this process makes for itself.
    static constexpr const char16_t* kLocalPeer = u"local";

    // A new view bound to `database` (BindDatabase). `guard` is shared by every view of the
    // database (null: the view keeps one of its own); `peer` names the client for the
    // slowing of failed logins.
    static ZepRef<ScheduleDataView> Create(TwRef<TwCalendarDatabase> database,
                                           std::shared_ptr<TwLoginGuard> guard = nullptr,
                                           ZepString peer = kLocalPeer);

    ScheduleDataView();

    // Takes a reference to `database` (releasing any earlier one and logging out) and fills a
    // new calendar file from its default-calendar locator, once.
    TwBootstrapResult BindDatabase(TwRef<TwCalendarDatabase> database);
    TwBootstrapResult GetBootstrapResult() const { return bootstrap_; }
    TwCalendarDatabase* GetDatabase() const { return database_.Get(); }
    const std::shared_ptr<TwLoginGuard>& GetLoginGuard() const { return guard_; }
    void SetPeer(ZepString peer) { peer_ = std::move(peer); }

    // In-process only: logs in the resource `userUid` without its password. Throws
    // AccessDeniedException for an unknown or removed resource and for the bootstrap one.
    void LoginTrusted(const ZepString& userUid);
    bool IsLoggedIn() const { return !user_.IsEmpty(); }
    const ZepString& GetUserUid() const { return user_; }

    // When the stored container of the path was loaded; now when there is none.
    DateTime GetContainerCreationTime(const ZepString& path, const ZepString& calendarUid);
    // In-process only: a batch over the stored container of the path, so that many updates
    // of one caller (an import) share one transaction and its listeners hear of them at its
    // end (TwStorageContainer::Batch). Null when there is no such container. The view must
    // outlive it.
    std::unique_ptr<TwStorageContainer::Batch> OpenBatch(const ZepString& path,
                                                         const ZepString& calendarUid);
    // In-process only (TwUpdateTaker): updateContainer taking the updates' values over.
    void UpdateContainerTaking(const ZepString& containerPath, const ZepString& calendarUid,
                               TwSequence& updates) override;

    ZepInterface* QueryInterface(uint32_t id) override;

    void login(const ZepString& userName, const ZepString& password) override;
    void loginByUid(const ZepString& userUid, const ZepString& password) override;
    void reflectType(const ZepString& containerPath, const ZepString& calendarUid,
                     TwSequence& propertyInfos) override;
    void setTimeZone(const ZepString& timeZoneUid) override;
    DateTime convertFromTimeZone(const ZepString& timeZoneUid, const DateTime& dateTime) override;
    DateTime convertToTimeZone(const ZepString& timeZoneUid, const DateTime& dateTime) override;
    bool tryToLock(const ZepString& containerPath, const ZepString& calendarUid,
                   const ZepString& itemUid) override;
    void unlock(const ZepString& containerPath, const ZepString& calendarUid,
                const ZepString& itemUid) override;
    bool tryToLockContainer(const ZepString& containerPath, const ZepString& calendarUid) override;
    void unlockContainer(const ZepString& containerPath, const ZepString& calendarUid) override;
    uint16_t getContainerAccessMode(const ZepString& containerPath,
                                    const ZepString& calendarUid) override;
    void updateContainer(const ZepString& containerPath, const ZepString& calendarUid,
                         const TwSequence& updates) override;
    void createFromTemplate(const ZepString& containerPath, const ZepString& calendarUid,
                            const ZepString& templateContainerPath,
                            const ZepString& templateCalendarUid, const ZepString& templateUid,
                            const TwSequence& values) override;
    int32_t createQuery(const ZepString& containerPath, const ZepString& calendarUid,
                        const TwPropertySetQuery& query, const TwSequence& propertyNames,
                        const ZepRef<XQueryListener>& listener) override;
    void releaseQuery(int32_t queryId) override;
    TwSequence query(const ZepString& containerPath, const ZepString& calendarUid,
                     const TwPropertySetQuery& query, const TwSequence& propertyNames) override;
    void removeRecurrency(const ZepString& containerPath, const ZepString& calendarUid,
                          const ZepString& occurrenceUid, const ZepString& newUid) override;
    ZepRef<XRemoteScheduleDataView> clone() override;

  private:
    struct LiveQuery;
    struct PreparedQuery;
    struct Lock {
        TwStorageContainer* container;
        ZepString uid;  // empty: the container lock
    };

    ~ScheduleDataView() override;

    void RequireLogin() const;
    // The body of updateContainer; the values of `taken` (the same updates) are taken over.
    void ApplyUpdates(const ZepString& containerPath, const ZepString& calendarUid,
                      const TwSequence& updates, TwSequence* taken);
    void LogIn(const ZepString& userUid);
    void Logout();
    bool IsAdministrator() const;
    // Whether the user sees every item of the calendar (no item is hidden from him).
    bool SeesEverything(const ZepString& calendarUid) const;
    TwChainList& Chains();
    TwStorageContainer* Stored(const ZepString& path, const ZepString& calendarUid);
    PreparedQuery MakeQuery(const ZepString& path, const ZepString& calendarUid,
                            const TwPropertySetQuery& query, const TwSequence& names);
    // ResetIndexes and the layer's PrepareValues of an update's values. An entry's index comes
    // from its name alone on a given layer, so values that name what the last prepared ones
    // named, in the same order (an import's rows), take their indexes.
    void PrepareValues(TwContainer& layer, TwSequence& values);
    // The serving side's own checks of one change; false drops it.
    bool Guard(TwStorageContainer& stored, uint16_t type, TwObject* object, TwSequence& values);
    void ReleaseLocks();

    TwRef<TwCalendarDatabase> database_;
    std::shared_ptr<TwLoginGuard> guard_;
    ZepString peer_ = kLocalPeer;
    std::unique_ptr<TwChainList> chains_;
    const TwTimeZone* viewZone_ = nullptr;
    std::vector<std::unique_ptr<LiveQuery>> liveQueries_;
    std::vector<Lock> locks_;
    struct PreparedNames {
        const TwContainer* layer = nullptr;  // of chains_: forgotten when they go
        std::vector<ZepString> names;
        std::vector<int16_t> indexes;
    };
    PreparedNames prepared_;
    ZepString user_;
    TwBootstrapResult bootstrap_ = TwBootstrapResult::kNotNeeded;
};
