// The client data view: forwarding with the registered queries in slots, the swallowed
// missing-container failure, the kept first login, never online, the clone logged in by the
// serving side, the form URL; and over a real connection to an in-process acceptor: a broken
// transport reconnects once per second at most, clears every registered query and makes it
// anew; an edit lost on the way is counted as not saved; a view whose server is gone never
// reconnects.
#include "datastore/clientdataview.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "datastore/filelocations.h"
#include "datastore/tidecoreregistrar.h"
#include "datastore/twcalendarserver.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/stringtypes.h"
#include "options/options.h"
#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepexception.h"
#include "remote/remoteaccess.h"
#include "remote/remoteexceptions.h"
#include "remote/tests/loopbackport.h"

namespace {

// One log for all fake views, so calls on a clone or on a view made by the acceptor land in the
// same list. It outlives the single test, which is why the fixture clears it in SetUp.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// A server-side view that notes its calls; the password "secret" is the right one.
class FakeView final : public ZepImplementation<XRemoteScheduleDataView> {
  public:
    void login(const ZepString& name, const ZepString& password) override {
        // Noted before the password is compared, so a refused login appears in the log too.
        Calls().push_back("login " + name.ToUtf8() + " " + password.ToUtf8());
        if (password != ZepString(u"secret"))
            throw AccessDeniedException(u"refused");
    }
    void loginByUid(const ZepString& uid, const ZepString& password) override {
        Calls().push_back("loginByUid " + uid.ToUtf8() + " " + password.ToUtf8());
    }
    void reflectType(const ZepString&, const ZepString&, TwSequence&) override {}
    void setTimeZone(const ZepString& zone) override { Calls().push_back("zone " + zone.ToUtf8()); }
    DateTime convertFromTimeZone(const ZepString&, const DateTime& t) override { return t; }
    DateTime convertToTimeZone(const ZepString&, const DateTime& t) override { return t; }
    bool tryToLock(const ZepString&, const ZepString&, const ZepString&) override { return true; }
    void unlock(const ZepString&, const ZepString&, const ZepString&) override {}
    bool tryToLockContainer(const ZepString&, const ZepString&) override { return true; }
    void unlockContainer(const ZepString&, const ZepString&) override {}
    uint16_t getContainerAccessMode(const ZepString&, const ZepString&) override {
        // Simulates a lost transport on one reading call and, below, on one editing call. The
        // client view treats the two differently: only the lost edit is counted.
        if (broken)
            throw ZepSystemException(u"connection lost");
        // Any value but 0 would do, because 0 is what the client view returns when the call could
        // not be made.
        return 0x103;
    }
    void updateContainer(const ZepString&, const ZepString&, const TwSequence&) override {
        if (broken)
            throw ZepSystemException(u"connection lost");
        Calls().push_back("update");
    }
    void createFromTemplate(const ZepString&, const ZepString&, const ZepString&, const ZepString&,
                            const ZepString&, const TwSequence&) override {}
    int32_t createQuery(const ZepString& path, const ZepString&, const TwPropertySetQuery&,
                        const TwSequence&, const ZepRef<XQueryListener>& listener) override {
        // Thrown before the call is noted and before an id is used up, so a missing container
        // leaves neither a log entry nor a gap in the ids.
        if (path == ZepString(u"Missing"))
            throw ContainerNotExistsException(u"no container");
        Calls().push_back("createQuery " + path.ToUtf8());
        TwSequence end(TwPropertySetUpdate::StaticClass());
        auto* u = static_cast<TwPropertySetUpdate*>(end.InsertNew(0));
        u->Type = kTwUpdateEndOfAnswer;
        // The answer is a single end marker, delivered before the id is returned. A listener can
        // therefore hear of a query whose number its caller does not know yet.
        listener->updateQuery(end);
        // Ids start at 100 so that they cannot be confused with the client view's slots, which
        // start at 0.
        return nextId++;
    }
    void releaseQuery(int32_t id) override {
        Calls().push_back("releaseQuery " + std::to_string(id));
    }
    TwSequence query(const ZepString& path, const ZepString&, const TwPropertySetQuery&,
                     const TwSequence&) override {
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        // Only the resources container has content: one inserted row whose Uid and Login are both
        // "anna". Other paths give an empty answer, which is still a valid sequence of updates.
        if (path == ZepString(u"Rights.Resources")) {
            auto* u = static_cast<TwPropertySetUpdate*>(answer.InsertNew(0));
            u->Type = kTwUpdateInsert;
            u->Uid = u"anna";
            const ZepString login(u"anna");
            TwAddPropertyValue(u->Values, u"Uid", TwAny(&u->Uid, TwUStringType::Instance()));
            TwAddPropertyValue(u->Values, u"Login", TwAny(&login, TwUStringType::Instance()));
        }
        return answer;
    }
    void removeRecurrency(const ZepString&, const ZepString&, const ZepString&,
                          const ZepString&) override {}
    ZepRef<XRemoteScheduleDataView> clone() override {
        Calls().push_back("clone");
        // The clone is a fresh fake with its own flag and id counter. The temporary reference
        // lasts until the end of the expression, so the object is alive while the returned
        // reference is built from its raw pointer.
        return ZepRef<XRemoteScheduleDataView>(ZepRef<FakeView>::Make().Get());
    }

    bool broken = false;
    int32_t nextId = 100;
};

// Notes the kinds of every batch it receives.
class KindLog final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        // Over a real connection batches can arrive on another thread while the test is reading,
        // so both sides take the lock.
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < updates.GetLength(); ++i)
            kinds.push_back(updates.At<TwPropertySetUpdate>(i).Type);
    }
    std::vector<uint16_t> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        // Hands out the kinds and leaves the list empty, so each call returns only what came since
        // the one before.
        return std::exchange(kinds, {});
    }
    std::mutex mutex;
    std::vector<uint16_t> kinds;
};

// Prepares the process-wide state the client view relies on: registered types, job queue,
// configuration and data directories, and a clock set by hand. Since this state is global,
// TearDown has to release or detach what the fixture owns.
class ClientDataViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        TwSetJobQueue(&queue);
        // Process id and test name keep runs in parallel from sharing a directory.
        dir = std::filesystem::temp_directory_path() /
              ("clientview-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        TwSetConfigDir(ZepString::FromUtf8(dir.string()));
        TwSetDataDir(ZepString::FromUtf8(dir.string()));
        Calls().clear();
        // The time of the last reconnect is shared by all views. The clock starts at the same
        // value in every test, so a time left by an earlier test would look like a reconnect
        // within the current second and suppress the first attempt.
        LocalDataView::ResetReconnectThrottle();
    }
    void TearDown() override {
        // Servers go first, while the job queue is still set and the directory still exists.
        TwReleaseCalendarServers();
        // Repeats until a pass handles nothing, because a handled event may post further ones.
        while (UiApplication::Instance().PumpUserEvents() > 0) {
        }
        // The queue is a member and dies with the fixture, so the global pointer to it must not
        // remain.
        TwSetJobQueue(nullptr);
        std::filesystem::remove_all(dir);
    }
    ZepRef<LocalDataView> Bound(const ZepRef<FakeView>& fake) {
        auto view = ZepRef<LocalDataView>::Make();
        // Bound without a calendar server, so such a view has nothing to reconnect through and a
        // failed call goes straight to its default result.
        view->Bind(ZepRef<XRemoteScheduleDataView>(fake.Get()), nullptr);
        return view;
    }
    static TwSequence NoNames() { return TwSequence(TwPropertyName::StaticClass()); }

    // Time moves only when a test advances it, which makes the one-second limit exact. The clock
    // is declared before the object that installs it and is therefore destroyed after it.
    ManualClock clock{DateTime{CalDate(2026, 6, 1), ClockTime(9, 0)}, 50'000};
    ScopedClock useClock{clock};
    TwPostedJobQueue queue;
    std::filesystem::path dir;
};

TEST_F(ClientDataViewTest, QueriesLiveInSlotsThatAreReused) {
    auto fake = ZepRef<FakeView>::Make();
    ZepRef<LocalDataView> view = Bound(fake);
    auto log = ZepRef<KindLog>::Make();
    const ZepRef<XQueryListener> listener(log.Get());
    // The caller gets a slot number, not the id of the serving side: A takes slot 0 for id 100,
    // and B slot 1 for id 101.
    EXPECT_EQ(view->createQuery(u"A", u"", TwPropertySetQuery(), NoNames(), listener), 0);
    EXPECT_EQ(view->createQuery(u"B", u"", TwPropertySetQuery(), NoNames(), listener), 1);
    view->releaseQuery(0);
    view->releaseQuery(0);  // no record there any more: ignored
    // The lowest free slot is used again, so C gets 0 although its remote id is 102. A number is
    // thus valid only until its release.
    EXPECT_EQ(view->createQuery(u"C", u"", TwPropertySetQuery(), NoNames(), listener), 0);
    // Two releases were asked for but only one was forwarded, translated from slot 0 to id 100.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"createQuery A", "createQuery B",
                                                 "releaseQuery 100", "createQuery C"}));
    // A missing container: -1, the flag, and no record.
    EXPECT_EQ(view->createQuery(u"Missing", u"", TwPropertySetQuery(), NoNames(), listener), -1);
    EXPECT_TRUE(view->IsContainerMissing());
    // Slots 0 and 1 are held by C and B. Getting 2 shows that the failed query occupied none.
    EXPECT_EQ(view->createQuery(u"D", u"", TwPropertySetQuery(), NoNames(), listener), 2);
}

TEST_F(ClientDataViewTest, TheFirstLoginIsKeptAndTheViewIsNeverOnline) {
    auto fake = ZepRef<FakeView>::Make();
    ZepRef<LocalDataView> view = Bound(fake);
    view->login(u"anna", u"secret");
    EXPECT_TRUE(view->IsLoggedIn());
    EXPECT_EQ(view->GetUserUid(), ZepString(u"anna"));
    // The view is logged in already, so this call neither replaces the user nor reaches the fake,
    // as the count of 0 below confirms.
    view->login(u"ben", u"other");
    EXPECT_EQ(Calls().front(), "login anna secret");
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "login anna secret"), Calls().end());
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "login ben other"), 0);
    EXPECT_FALSE(view->isOnline());
    // Both calls are accepted without an exception and leave the state as it was, even with a null
    // argument.
    view->goOnline(nullptr);
    view->goOffline();
    EXPECT_FALSE(view->isOnline());
}

TEST_F(ClientDataViewTest, CloneIsLoggedInByTheServingSideNotByThePassword) {
    auto fake = ZepRef<FakeView>::Make();
    ZepRef<LocalDataView> view = Bound(fake);
    view->login(u"anna", u"secret");
    // Drops the login just made, so the search below sees only what clone itself causes.
    Calls().clear();
    ZepRef<XRemoteScheduleDataView> copy = view->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(Calls().front(), "clone");
    // Looks for the word anywhere in the entry, which covers loginByUid as well as login.
    for (const std::string& call : Calls())
        EXPECT_EQ(call.find("login"), std::string::npos) << call;
    // The interface is taken up to XScheduleDataView and from there to the concrete class. The
    // result is null if the clone were a bare remote view and not another client view.
    auto* client = dynamic_cast<LocalDataView*>(static_cast<XScheduleDataView*>(copy.Get()));
    ASSERT_NE(client, nullptr);
    // The user comes along with the copy although no login call was made on it.
    EXPECT_EQ(client->GetUserUid(), ZepString(u"anna"));
}

TEST_F(ClientDataViewTest, WithoutServerABrokenTransportGivesTheDefaultAndCountsTheEdit) {
    auto fake = ZepRef<FakeView>::Make();
    ZepRef<LocalDataView> view = Bound(fake);
    fake->broken = true;
    // The failure does not reach the caller: a read gives 0, which here means no answer, and does
    // not count as an unsaved change.
    EXPECT_EQ(view->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0);
    EXPECT_EQ(view->GetUnsavedChanges(), 0u);
    // An edit has no result that could show the loss, so the counter is the only trace of it. Even
    // an empty set of updates counts as one.
    view->updateContainer(u"Client.Rights.Events", u"anna",
                          TwSequence(TwPropertySetUpdate::StaticClass()));
    EXPECT_EQ(view->GetUnsavedChanges(), 1u);
}

// The type follows from the base at the end of the path, whatever chain precedes it: Tasks gives
// "task", Events gives "event", and Resources add no type at all. The page parameter appears only
// when asked for and stands before the type.
TEST_F(ClientDataViewTest, FormUrls) {
    ZepRef<LocalDataView> view = Bound(ZepRef<FakeView>::Make());
    const struct {
        const char16_t* container;
        bool page;
        const char16_t* url;
    } rows[] = {
        {u"Client.Rights.Tasks", false, u".component:tw/formular?calendaruid=cal&uid=i1&type=task"},
        {u"Recurring.Client.Rights.Events", true,
         u".component:tw/formular?calendaruid=cal&uid=i1&page=1&type=event"},
        {u"Rights.Resources", false, u".component:tw/formular?calendaruid=cal&uid=i1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(view->MakeFormURL(row.container, u"i1", u"cal", row.page).ToUtf8(),
                  ZepString(row.url).ToUtf8());
}

// A remote entry on an acceptor of this process that answers new fake views.
class ReconnectTest : public ClientDataViewTest {
  protected:
    void SetUp() override {
        ClientDataViewTest::SetUp();
        // The port is chosen once per test and kept, because the server entry stores it in its URL
        // and a reopened acceptor must be found at the same address.
        port = FreeLoopbackPort();
        Open();
        TwCalendarServerPath entry;
        entry.Uid = u"remote";
        entry.ServerURL = ZepString::FromUtf8("zep://127.0.0.1:" + std::to_string(port));
        entry.Login = u"anna";
        entry.Password = u"secret";
        server = TwFindOrCreateCalendarServer(entry);
    }
    void TearDown() override {
        // The fixture's reference is dropped before the base teardown releases the servers.
        server = nullptr;
        // May be null if a test ended between Break and Open.
        if (acceptor)
            acceptor->Close();
        ClientDataViewTest::TearDown();
    }
    void Open() {
        registry = std::make_shared<ZepObjectRegistry>();
        registry->Register(
            "quendral.schedule.DataView", TwPublishAs<XRemoteScheduleDataView>([this] {
                // Counts the views handed out. A test compares it before and after a call to see
                // whether the client really connected again.
                ++served;
                return ZepRef<XRemoteScheduleDataView>(ZepRef<FakeView>::Make().Get());
            }));
        acceptor = ZepAcceptor::Open("zep://127.0.0.1:" + std::to_string(port), registry, nullptr);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(acceptor);
    }
    void Break() {
        // Closing cuts the connection under the client view, which is not told in advance and
        // finds out on its next call.
        acceptor->Close();
        acceptor = nullptr;
    }
    // Waits for the one-way batches of the fake views.
    std::vector<uint16_t> Kinds(KindLog& log, size_t count) {
        std::vector<uint16_t> kinds;
        // Waits up to 500 times 10 ms, about five seconds. On a timeout the shorter list is
        // returned, so the comparison fails instead of hanging. The list can be longer than count,
        // since whatever has arrived is taken whole.
        for (int i = 0; i < 500 && kinds.size() < count; ++i) {
            for (uint16_t k : log.Take())
                kinds.push_back(k);
            if (kinds.size() < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return kinds;
    }

    uint16_t port = 0;
    int served = 0;
    std::shared_ptr<ZepObjectRegistry> registry;
    std::shared_ptr<ZepAcceptor> acceptor;
    TwRef<TwCalendarServer> server;
};

TEST_F(ReconnectTest, ClearsAndRemakesEveryQueryOncePerSecondAtMost) {
    ZepRef<LocalDataView> view = server->Connect();
    ASSERT_TRUE(view);
    auto log = ZepRef<KindLog>::Make();
    auto gone = ZepRef<KindLog>::Make();
    EXPECT_EQ(view->createQuery(u"Client.Rights.Events", u"anna", TwPropertySetQuery(), NoNames(),
                                ZepRef<XQueryListener>(log.Get())),
              0);
    EXPECT_EQ(view->createQuery(u"Client.Rights.Tasks", u"anna", TwPropertySetQuery(), NoNames(),
                                ZepRef<XQueryListener>(gone.Get())),
              1);
    EXPECT_EQ(Kinds(*log, 1), (std::vector<uint16_t>{kTwUpdateEndOfAnswer}));
    view->releaseQuery(1);
    // Waits for the answer to the first creation. If it arrived later, it would look as if the
    // released query had been made again.
    Kinds(*gone, 1);

    Break();
    // A new acceptor listens at the old address, but the view still holds the dead connection.
    Open();
    const int before = served;
    // One call does it all: it fails on the old connection, reconnects, makes the registered
    // queries anew and is then repeated, so the caller sees 0x103 and no sign of the break.
    EXPECT_EQ(view->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0x103);
    EXPECT_EQ(served, before + 1);
    // The clear comes first so that the listener drops its old rows before the new answer fills it
    // again.
    EXPECT_EQ(Kinds(*log, 2), (std::vector<uint16_t>{kTwUpdateClear, kTwUpdateEndOfAnswer}));
    EXPECT_TRUE(gone->Take().empty()) << "a released query is not made again";

    // A second failure within the second: the default result, no attempt.
    Break();
    Open();
    // The clock has not moved since the last reconnect, so the reachable acceptor is not even
    // tried.
    EXPECT_EQ(view->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0);
    view->updateContainer(u"Client.Rights.Events", u"anna",
                          TwSequence(TwPropertySetUpdate::StaticClass()));
    EXPECT_EQ(view->GetUnsavedChanges(), 1u);
    // Neither the read nor the edit led to a new view.
    EXPECT_EQ(served, before + 1);
    // Exactly 1000 ms is enough to allow the next attempt.
    clock.Advance(1000);
    EXPECT_EQ(view->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0x103);
    EXPECT_EQ(served, before + 2);
}

TEST_F(ReconnectTest, AViewWhoseServerIsGoneNeverReconnects) {
    ZepRef<LocalDataView> view = server->Connect();
    ASSERT_TRUE(view);
    // Both references have to go, the fixture's own and the one in the server list. The view does
    // not keep its server alive, so GetServer then gives null.
    server = nullptr;
    TwReleaseCalendarServers();
    EXPECT_EQ(view->GetServer(), nullptr);
    Break();
    // The acceptor is reachable and no reconnect has been made in this test, so only the missing
    // server can explain the default result.
    Open();
    const int before = served;
    EXPECT_EQ(view->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0);
    EXPECT_EQ(served, before);
}

}  // namespace
