// LocalDataView: the client data view. Views, forms, the reminder scheduler and the schedule
// manager hold one instead of a server-side data view; it forwards every call to the held
// data view (a local ScheduleDataView or a proxy of a remote one) and keeps the connection
// usable: when the transport breaks it gets a new data view from its calendar server, logs the
// same user in again, sets the time zone again, clears every live query of its clients and
// makes it anew, and retries the call.
//
// A call whose transport broke and whose reconnect is refused (at most one attempt per second
// in the whole process, never nested) or fails ends with its default result; an edit lost that
// way is counted as not saved (GetUnsavedChanges), so a frame can say so.
// ContainerNotExistsException is swallowed and recorded; AccessDeniedException passes.
//
//   auto view = ZepRef<LocalDataView>::Make();
//   view->Bind(server->OpenDataView(), server.Get());
//   view->login(u"anna", u"secret");      // the name and password are kept for reconnects
//   int32_t slot = view->createQuery(u"Client.Rights.Events", cal, query, names, listener);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datastore/livequery.h"
#include "objectmodel/alivetoken.h"
#include "objectmodel/propertyrecords.h"
#include "remote/interfaces.h"

class TwCalendarServer;
class TwResource;
class TwClientResource;
class TwService;

class LocalDataView final : public ZepObject,
                            public XScheduleDataView,
                            private TwLiveQueryListener {
  public:
    ZEP_OBJECT_FACES

    LocalDataView();
    ZepInterface* QueryInterface(uint32_t id) override;

    // Holds `view` and finds `server` (may be null) through its alive token for reconnects.
    void Bind(ZepRef<XRemoteScheduleDataView> view, TwCalendarServer* server);
    // A new data view from the server, the user logged in again and every registered query
    // cleared and made anew on it. False when refused by the throttle, nested, without server
    // or when the server gives no data view.
    bool Reconnect();
    // Marks the view logged in as `userUid`, whom the serving side has already logged in
    // through its own trusted path, and sets up the user's record.
    void AdoptLogin(const ZepString& userUid);

    // XRemoteScheduleDataView / XScheduleDataView.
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
    // Answers the slot of the registered query (reused after releaseQuery), not the server's id.
    int32_t createQuery(const ZepString& containerPath, const ZepString& calendarUid,
                        const TwPropertySetQuery& query, const TwSequence& propertyNames,
                        const ZepRef<XQueryListener>& listener) override;
    void releaseQuery(int32_t slot) override;
    TwSequence query(const ZepString& containerPath, const ZepString& calendarUid,
                     const TwPropertySetQuery& query, const TwSequence& propertyNames) override;
    void removeRecurrency(const ZepString& containerPath, const ZepString& calendarUid,
                          const ZepString& occurrenceUid, const ZepString& newUid) override;
    // A new client data view on the held view's clone (logged in by the serving side as the
    // same user), bound to the same server.
    ZepRef<XRemoteScheduleDataView> clone() override;
    void goOnline(const ZepRef<XSynchronizeCallback>&) override {}
    void goOffline() override {}
    // The held and the bound view are always the same: never online.
    bool isOnline() override { return held_.Get() != bound_.Get(); }

    // Program-side operations.
    DateTime GetCurrentDateTime() const;
    TwResource* GetUserResource() const { return userResource_; }
    TwSequence GetUserCategories() const;
    const ZepString& GetLoginName() const { return loginName_; }
    const ZepString& GetUserUid() const { return userUid_; }
    const ZepString& GetTimeZone() const { return timeZone_; }
    bool IsLoggedIn() const { return loggedIn_; }
    bool IsContainerMissing() const { return containerMissing_; }
    // Edits given up after a failed reconnect; they were not saved.
    uint32_t GetUnsavedChanges() const { return unsavedChanges_; }
    const ZepRef<XRemoteScheduleDataView>& GetHeldView() const { return held_; }
    TwCalendarServer* GetServer() const;

    // `names`: property names ended by a null entry; null for every property of the class.
    void UpdateObjectProperties(const ZepString& containerPath, const ZepString& calendarUid,
                                const ZepString& uid, const TwObject& object,
                                const char16_t* const* names = nullptr);
    void InsertObject(const ZepString& containerPath, const ZepString& calendarUid,
                      const TwObject& object, const char16_t* const* names = nullptr);
    void RemoveObject(const ZepString& containerPath, const ZepString& calendarUid,
                      const ZepString& uid);
    void SetCategories(const TwSequence& categories, const ZepString& userUid);
    void SetTimeModifiers(const TwSequence& modifiers, const ZepString& userUid);
    void SetDesignates(const TwSequence& designates, const ZepString& userUid);
    int32_t CountAdministrators();
    bool IsLoginUnique(const TwResource& resource);
    bool GetResource(const ZepString& uid, TwClientResource& out);
    ZepRef<TwService> CreateService();
    // ".component:tw/formular?serveruid=..&calendaruid=..&uid=..[&page=1][&type=event|task]".
    ZepString MakeFormURL(const ZepString& containerPath, const ZepString& itemUid,
                          const ZepString& calendarUid, bool withPage) const;

    // Process-wide reconnect state, for tests: forgets the last attempt.
    static void ResetReconnectThrottle();

  private:
    struct QueryRecord {
        ZepString containerPath;
        ZepString calendarUid;
        TwPropertySetQuery query;
        ZepRef<XQueryListener> listener;
        TwSequence propertyNames{TwPropertyName::StaticClass()};
        int32_t serverId = -1;
    };

    ~LocalDataView() override;

    // Runs `call` on the held view inside the retry loop; false when it gave up.
    template <class Call>
    bool Forward(Call&& call);
    void Modify(const ZepString& containerPath, const ZepString& calendarUid,
                const TwPropertySetUpdate& update);
    void SetUserValue(const ZepString& name, const TwAny& value, const ZepString& userUid);
    // The logged-in user's record: found once, then followed live.
    void SetUpUser(bool byUid);
    void CloseUserQuery();
    // A one-shot look-up of resources with `property` equal to `value`.
    ZepRef<TwLiveQuery> FindResources(const TwObjectClass* recordClass, const ZepString& property,
                                      const TwAny& value);
    void Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) override;

    ZepRef<XRemoteScheduleDataView> held_;
    ZepRef<XRemoteScheduleDataView> bound_;
    ZepRef<TwLiveQuery> userQuery_;
    TwResource* userResource_ = nullptr;
    ZepString loginName_;
    ZepString userUid_;
    ZepString password_;
    ZepString timeZone_;
    std::vector<std::unique_ptr<QueryRecord>> queries_;
    TwRef<TwAliveToken<TwCalendarServer>> server_;
    uint32_t unsavedChanges_ = 0;
    bool containerMissing_ = false;
    bool loggedIn_ = false;
    bool trusted_ = false;  // logged in by the serving side, without a password
};
