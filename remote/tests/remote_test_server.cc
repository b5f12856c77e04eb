// The peer of the two-process tests. Without arguments it publishes a test data view as
// "quendral.schedule.DataView" (and a manager, a configuration dialog and address fields under
// their names) on 127.0.0.1 with a free port, prints "port N" and serves until its standard
// input closes. With "--client URL COUNT" it connects there, resolves the data view, holds
// COUNT clones of it, prints "ready" and waits to be killed.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "platform/zep/zepconnection.h"
#include "remote/bridges.h"
#include "remote/remoteaccess.h"
#include "remote/remoteexceptions.h"
#include "remote/remoteregistration.h"

namespace {

// Serves a scriptable data view and three smaller objects over a bridge, or acts as a client that
// holds clones of such a view. Behaviour is steered by argument values: particular paths, uids and
// passwords select a refusal, an exception, a null result or a burst of updates. Entries stored
// through updateContainer or createFromTemplate come back through query and through the first
// answer of createQuery, whose listener is remembered for later bursts. This counter is shared by
// the views of the process, rising in their constructor and falling in their destructor, so a
// client can ask how many are alive.
std::atomic<int> gLiveViews{0};

// Appends in the order given, one entry per uid and all of the same kind. An empty list still
// yields a sequence typed for TwPropertySetUpdate, which is how the empty batch is made.
TwSequence MakeUpdates(std::initializer_list<const char16_t*> uids, uint16_t kind) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    for (const char16_t* uid : uids) {
        auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
        u->Uid = uid;
        u->Type = kind;
    }
    return updates;
}

// Implements the listener interface as well as the view, so one object can be passed to
// createQuery as a listener and be recognised there.
class TestDataView final : public ZepImplementation<XScheduleDataView, XQueryListener> {
  public:
    explicit TestDataView(ZepString user = {}) : user_(std::move(user)) { ++gLiveViews; }
    ~TestDataView() override { --gLiveViews; }

    // The user changes only once the password is accepted, so a refused login leaves the former
    // one. The name matters later: clone() hands it on and returns null for "nobody".
    void login(const ZepString& userName, const ZepString& password) override {
        if (password != ZepString(u"secret"))
            throw AccessDeniedException(u"login refused");
        user_ = userName;
    }
    // "boom" raises a plain std::runtime_error, in contrast to the AccessDeniedException of login,
    // so a client can observe both kinds of failure.
    void loginByUid(const ZepString& userUid, const ZepString&) override {
        if (userUid == ZepString(u"boom"))
            throw std::runtime_error("implementation failed");
        user_ = userUid;
    }
    // Inserts at positions 0 and 1, ahead of whatever the caller's sequence already held. The two
    // entries carry defaults of different types, a text and a date-time.
    void reflectType(const ZepString& containerPath, const ZepString&,
                     TwSequence& propertyInfos) override {
        if (containerPath == ZepString(u"Missing"))
            throw ContainerNotExistsException();
        auto* title = static_cast<TwPropertyInfo*>(propertyInfos.InsertNew(0));
        title->PropertyName = u"Title";
        title->Type = u"UString";
        title->Flags = 3;
        ZepString untitled(u"untitled");
        title->Default = TwAny(&untitled, TwUStringType::Instance());
        auto* start = static_cast<TwPropertyInfo*>(propertyInfos.InsertNew(1));
        start->PropertyName = u"Start";
        start->Type = u"DateTime";
        TwAnyFromDateTime(start->Default, DateTime{CalDate(1999, 12, 31), ClockTime(23, 59)});
    }
    void setTimeZone(const ZepString& timeZoneUid) override { zone_ = timeZoneUid; }
    // For "plus1" an hour is added, so 1999-12-31 23:59 becomes 2000-01-01 00:59; other zones
    // return the input. convertToTimeZone subtracts the same 3600 seconds, so the pair
    // round-trips.
    DateTime convertFromTimeZone(const ZepString& zone, const DateTime& d) override {
        return zone == ZepString(u"plus1") ? DateTime::FromTotalSeconds(d.TotalSeconds() + 3600)
                                           : d;
    }
    DateTime convertToTimeZone(const ZepString& zone, const DateTime& d) override {
        return zone == ZepString(u"plus1") ? DateTime::FromTotalSeconds(d.TotalSeconds() - 3600)
                                           : d;
    }
    // Refuses unless the item is "free", whereas tryToLockContainer grants unless the path is
    // "Locked". No lock state is kept, so repeated calls give the same answer.
    bool tryToLock(const ZepString&, const ZepString&, const ZepString& itemUid) override {
        return itemUid == ZepString(u"free");
    }
    void unlock(const ZepString&, const ZepString&, const ZepString&) override {}
    bool tryToLockContainer(const ZepString& path, const ZepString&) override {
        return path != ZepString(u"Locked");
    }
    void unlockContainer(const ZepString&, const ZepString&) override {}
    uint16_t getContainerAccessMode(const ZepString& path, const ZepString&) override {
        // The path "liveObjects" turns this call into a probe of the counter, letting a client
        // check that views it released, or held when it died, are gone. The cast keeps the low 16
        // bits.
        if (path == ZepString(u"liveObjects"))
            return static_cast<uint16_t>(gLiveViews.load());
        if (path == ZepString(u"Missing"))
            throw ContainerNotExistsException();
        return 1;
    }
    void updateContainer(const ZepString& path, const ZepString&,
                         const TwSequence& updates) override {
        if (path == ZepString(u"flood")) {
            // Three one-way batches, one of them empty; the caller does not wait for them.
            ZepRef<XQueryListener> listener = Listener();
            // The reference was fetched under the mutex, but the calls below run without it, so a
            // listener that calls back into this view does not block on it. The local reference
            // also keeps the listener alive if releaseQuery runs meanwhile.
            if (listener) {
                listener->updateQuery(MakeUpdates({u"a", u"b", u"c"}, kTwUpdateInsert));
                listener->updateQuery(MakeUpdates({}, kTwUpdateInsert));
                listener->updateQuery(MakeUpdates({u"d", u"e"}, kTwUpdateModify));
            }
            return;
        }
        std::lock_guard lock(mutex_);
        // Replaces the earlier entries rather than merging with them. The "flood" path returns
        // before this, so its updates are not stored.
        stored_ = updates;
    }
    // Leaves exactly one stored entry, an insert with the template's uid and the given values; the
    // other uids are ignored.
    void createFromTemplate(const ZepString&, const ZepString&, const ZepString&, const ZepString&,
                            const ZepString& templateUid, const TwSequence& values) override {
        std::lock_guard lock(mutex_);
        stored_ = MakeUpdates({templateUid.View().data()}, kTwUpdateInsert);
        stored_.At<TwPropertySetUpdate>(0).Values = values;
    }
    // The result tells which branch ran: -1 for no listener, 1000 for one of this process's own
    // views, 7 for an accepted query. In the first two cases the remembered listener stays as it
    // was and no answer is sent.
    int32_t createQuery(const ZepString& path, const ZepString&, const TwPropertySetQuery&,
                        const TwSequence&, const ZepRef<XQueryListener>& listener) override {
        if (path == ZepString(u"Missing"))
            throw ContainerNotExistsException();
        if (!listener)
            return -1;
        // A listener handed back from the client that is one of ours arrives as ourselves.
        if (dynamic_cast<TestDataView*>(listener.Get()))
            return 1000;
        {
            std::lock_guard lock(mutex_);
            listener_ = listener;
        }
        // The first answer: the stored entries as inserts, then the end marker.
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        {
            // The lock covers only taking the entries. It must be released before updateQuery
            // below, because the mutex is not recursive and the listener may call back into this
            // view.
            std::lock_guard lock(mutex_);
            answer = stored_;
        }
        for (size_t i = 0; i < answer.GetLength(); ++i)
            answer.At<TwPropertySetUpdate>(i).Type = kTwUpdateInsert;
        // Appended after the loop so that its kind is not overwritten with insert. Two stored
        // entries give an answer of three, and an empty store gives the marker alone.
        static_cast<TwPropertySetUpdate*>(answer.InsertNew(answer.GetLength()))->Type =
            kTwUpdateEndOfAnswer;
        listener->updateQuery(answer);
        return 7;
    }
    // The id is ignored because one listener at most is remembered; a later "flood" then sends
    // nothing.
    void releaseQuery(int32_t) override {
        std::lock_guard lock(mutex_);
        listener_ = nullptr;
    }
    // Two conditions, one asked name and three stored entries give six results, in that order.
    TwSequence query(const ZepString&, const ZepString&, const TwPropertySetQuery& q,
                     const TwSequence& names) override {
        // Echoes the query: one entry per condition (Uid = its name, Type = its operator,
        // one value = its condition), then one per asked name, then the stored entries.
        TwSequence result(TwPropertySetUpdate::StaticClass());
        for (size_t i = 0; i < q.Query.GetLength(); ++i) {
            const auto& c = q.Query.At<TwPropertyQuery>(i);
            auto* u = static_cast<TwPropertySetUpdate*>(result.InsertNew(result.GetLength()));
            u->Uid = c.PropertyName;
            u->Type = c.Operator;
            TwAddPropertyValue(u->Values, c.PropertyName, c.Value);
        }
        for (size_t i = 0; i < names.GetLength(); ++i) {
            auto* u = static_cast<TwPropertySetUpdate*>(result.InsertNew(result.GetLength()));
            u->Uid = names.At<TwPropertyName>(i).PropertyName;
            // Carries the query's own type back, which is visible only when at least one name is
            // asked for.
            u->Type = q.Type;
        }
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < stored_.GetLength(); ++i)
            result.InsertCopy(result.GetLength(), stored_.Get(i));
        return result;
    }
    void removeRecurrency(const ZepString&, const ZepString&, const ZepString&,
                          const ZepString& newUid) override {
        if (newUid.IsEmpty())
            throw std::logic_error("no new uid");
    }
    // The new view takes over the user but starts with no stored entries, no listener and offline.
    ZepRef<XRemoteScheduleDataView> clone() override {
        if (user_ == ZepString(u"nobody"))
            return nullptr;
        return ZepRef<TestDataView>::Make(user_);
    }
    void goOnline(const ZepRef<XSynchronizeCallback>& callback) override {
        // A synchronous call-back into the caller, which is blocked in this call.
        online_ = callback && callback->querySynchronizeConflict(u"a", u"b", u"c", 7) == 2;
    }
    void goOffline() override { online_ = false; }
    bool isOnline() override { return online_; }

    void disposing(const ZepEventObject&) override {}
    // A one-way call that fails: nobody hears of it, and nothing of it may stay behind.
    void updateQuery(const TwSequence& updates) override {
        if (updates.IsEmpty())
            throw AccessDeniedException(u"nobody listens");
    }

  private:
    // Returns a counted reference copied under the lock, so callers can use the listener after the
    // lock is gone.
    ZepRef<XQueryListener> Listener() {
        std::lock_guard lock(mutex_);
        return listener_;
    }

    // Guards stored_ and listener_; take it for every access to them, but not across a call to a
    // listener.
    std::mutex mutex_;
    ZepString user_;
    ZepString zone_;
    bool online_ = false;
    TwSequence stored_{TwPropertySetUpdate::StaticClass()};
    ZepRef<XQueryListener> listener_;
};

class TestManager final : public ZepImplementation<XRemoteScheduleDataViewManager> {
  public:
    // Makes a new view on each call, with the uid as its user, and it counts as live like the
    // others. Other uids give null, not an exception.
    ZepRef<XRemoteScheduleDataView> getDataView(const ZepString& serverUid) override {
        if (serverUid != ZepString(u"known"))
            return nullptr;
        return ZepRef<TestDataView>::Make(serverUid);
    }
};

class TestDialog final : public ZepImplementation<XPilotConfigDialog> {
  public:
    // Appends to the caller's settings whatever the context is, while the result reports only
    // whether the context held a value. Both directions of the call can thus be checked
    // separately.
    bool execute(TwSequence& settings, const TwAny& context) override {
        TwBool confirmed = 1;
        TwAddPropertyValue(settings, u"Confirmed", TwAny(&confirmed, TwBoolType::Instance()));
        return context.HasValue();
    }
};

class TestFields final : public ZepImplementation<XAddressBookFields> {
  public:
    // The two lists are parallel: position 0 pairs "Name" with "NAME", position 1 "E-mail" with
    // "EMAIL". Whatever the caller passed in is replaced.
    void getAddressBookInfo(ZepString& dataSource, ZepSequence& fieldNames,
                            ZepSequence& columnNames) override {
        dataSource = u"Address Book";
        fieldNames = ZepSequence(ZepTypeInfo::ForString(), 2);
        fieldNames.At<ZepString>(0) = u"Name";
        fieldNames.At<ZepString>(1) = u"E-mail";
        columnNames = ZepSequence(ZepTypeInfo::ForString(), 2);
        columnNames.At<ZepString>(0) = u"NAME";
        columnNames.At<ZepString>(1) = u"EMAIL";
    }
};

// The registry is filled before the acceptor opens, so a client that connects at once finds the
// names. Each run of a factory makes a new object.
int Serve() {
    auto registry = std::make_shared<ZepObjectRegistry>();
    registry->Register("quendral.schedule.DataView", TwPublishAs<XRemoteScheduleDataView>([] {
                           return ZepRef<XRemoteScheduleDataView>(ZepRef<TestDataView>::Make());
                       }));
    registry->Register(
        "quendral.uvo.schedule.ScheduleManager", TwPublishAs<XRemoteScheduleDataViewManager>([] {
            return ZepRef<XRemoteScheduleDataViewManager>(ZepRef<TestManager>::Make());
        }));
    registry->Register("quendral.schedule.pilotcfg", TwPublishAs<XPilotConfigDialog>([] {
                           return ZepRef<XPilotConfigDialog>(ZepRef<TestDialog>::Make());
                       }));
    registry->Register("quendral.schedule.addressbookfields", TwPublishAs<XAddressBookFields>([] {
                           return ZepRef<XAddressBookFields>(ZepRef<TestFields>::Make());
                       }));
    auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", registry, nullptr);
    if (!acceptor)
        return 1;
    std::printf("port %u\n", acceptor->Port());
    // Standard output is fully buffered when it is a pipe. Without the flush the parent would wait
    // for the port while this process blocks in the read below.
    std::fflush(stdout);
    char buffer[64];
    // Input is discarded; only its end (0) or an error (-1) leaves the loop.
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    acceptor->Close();
    return 0;
}

// Returns only when connecting or resolving fails. Otherwise the view and its clones stay
// referenced until the process dies, so none of them is released in an orderly way.
int HoldClones(const char* url, int count) {
    auto bridge = ZepBridge::Connect(url, nullptr);
    if (!bridge)
        return 1;
    ZepRef<XRemoteScheduleDataView> view =
        TwResolveRemote<XRemoteScheduleDataView>(*bridge, "quendral.schedule.DataView");
    if (!view)
        return 1;
    std::vector<ZepRef<XRemoteScheduleDataView>> clones;
    for (int i = 0; i < count; ++i)
        clones.push_back(view->clone());
    std::printf("ready\n");
    std::fflush(stdout);
    // pause() returns after a handled signal, hence the loop.
    for (;;)
        pause();
}

}  // namespace

int main(int argc, char** argv) {
    // Both registrations come before either mode, since the client and the server alike pass these
    // types over the bridge.
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    // The count of 4 includes the program name; any other command line serves. A COUNT that is not
    // a number becomes 0, which holds no clones but still prints "ready".
    if (argc == 4 && std::string(argv[1]) == "--client")
        return HoldClones(argv[2], std::atoi(argv[3]));
    return Serve();
}
