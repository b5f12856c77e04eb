// The remote interfaces between two processes: this test and the test server program, over
// 127.0.0.1 with a port the server picked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepexception.h"
#include "remote/bridges.h"
#include "remote/remoteaccess.h"
#include "remote/remoteexceptions.h"
#include "remote/remoteregistration.h"
#include "remote/tests/serverprocess.h"

namespace {

TwAny Text(const char16_t* s) {
    ZepString text(s);
    return TwAny(&text, TwUStringType::Instance());
}

// Records every batch it receives; the first delivery can be held back.
class RecordingListener final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        std::unique_lock lock(mutex_);
        // While held, the delivering thread blocks here before recording anything, so an empty
        // batch list means that no delivery has got through.
        cv_.wait(lock, [&] { return !holding_; });
        batches_.push_back(updates);
        // The same condition variable serves Hold and Go as well as WaitFor, so all waiters are
        // woken and each checks its own predicate again.
        cv_.notify_all();
    }
    // Call this before the listener is handed to the server; otherwise the first batch may be
    // recorded before the hold takes effect.
    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void Go() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        cv_.notify_all();
    }
    // Waits at most ten seconds and answers false on a timeout. The count is a minimum, so a test
    // that needs an exact number checks it separately.
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10),
                            [&] { return batches_.size() >= count; });
    }
    std::vector<TwSequence> Batches() {
        // Returns a copy made under the lock, because a delivery on another thread may append
        // while the test is reading.
        std::lock_guard lock(mutex_);
        return batches_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool holding_ = false;
    std::vector<TwSequence> batches_;
};

// Keeps the arguments and the calling thread of the last call. There is no lock: the tests read
// the fields only after goOnline has returned, and the call-back is expected on that same thread.
class RecordingCallback final : public ZepImplementation<XSynchronizeCallback> {
  public:
    int16_t querySynchronizeConflict(const ZepString& a, const ZepString& b, const ZepString& c,
                                     int16_t code) override {
        seen = a + b + c;
        seenCode = code;
        caller = std::this_thread::get_id();
        return 2;
    }
    ZepString seen;
    int16_t seenCode = 0;
    std::thread::id caller;
};

// Reduces a batch to its identifiers in order, so a whole batch can be compared in one
// expectation.
std::vector<std::u16string> Uids(const TwSequence& updates) {
    std::vector<std::u16string> uids;
    for (size_t i = 0; i < updates.GetLength(); ++i)
        uids.emplace_back(updates.At<TwPropertySetUpdate>(i).Uid.View());
    return uids;
}

// One server process serves the whole suite, while each test gets its own connection and its own
// view. State kept by the server can therefore outlive a single test.
class RemoteProcessTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
        server_ = new ChildProcess({TIDE_REMOTE_TEST_SERVER});
        std::string line = server_->ReadLine();
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        url_ = "zep://127.0.0.1:" + line.substr(5);
    }
    static void TearDownTestSuite() {
        // The server must also end with exit code 0, so a crash that no single test noticed still
        // fails the suite.
        EXPECT_EQ(server_->Finish(), 0);
        delete server_;
    }
    void SetUp() override {
        // The second argument is the lock callback. These tests pass none; the lock test below
        // opens a bridge of its own with one.
        bridge_ = ZepBridge::Connect(url_, nullptr);
        ASSERT_TRUE(bridge_);
        view_ = Resolve<XScheduleDataView>("quendral.schedule.DataView");
        ASSERT_TRUE(view_);
    }
    void TearDown() override {
        // The view is dropped first, while the connection it belongs to is still open.
        view_ = nullptr;
        if (bridge_)
            bridge_->Close();
    }

    template <class I>
    ZepRef<I> Resolve(const char* name) {
        // Answers a null reference when the name is not published, so callers check the result
        // before using it.
        return TwResolveRemote<I>(*bridge_, name);
    }

    // The test server answers this container name with its number of live views, which lets a test
    // observe releases in the other process.
    int LiveViews() { return view_->getContainerAccessMode(u"liveObjects", u""); }

    // Static because the suite-level functions that create and delete the server are static; a
    // pointer lets the process start after registration.
    static ChildProcess* server_;
    static std::string url_;
    std::shared_ptr<ZepBridge> bridge_;
    ZepRef<XScheduleDataView> view_;
};

ChildProcess* RemoteProcessTest::server_ = nullptr;
std::string RemoteProcessTest::url_;

TEST_F(RemoteProcessTest, StringsRecordsAndDatesCrossBothWays) {
    // The name mixes ASCII, an accented letter and a Chinese character, so the text must survive
    // encodings of one, two and three bytes.
    view_->login(u"anna \u00e9\u4e2d", u"secret");
    // The failure has to arrive as its own exception type, rebuilt in this process from what the
    // server sent.
    EXPECT_THROW(view_->login(u"anna", u"wrong"), AccessDeniedException);

    TwSequence infos(TwPropertyInfo::StaticClass());
    view_->reflectType(u"Events", u"cal", infos);
    ASSERT_EQ(infos.GetLength(), 2u);
    const auto& title = infos.At<TwPropertyInfo>(0);
    EXPECT_EQ(title.PropertyName, ZepString(u"Title"));
    EXPECT_EQ(title.Type, ZepString(u"UString"));
    EXPECT_EQ(title.Flags, 3) << "Flags travel after Default";
    EXPECT_TRUE(title.Default.Equals(Text(u"untitled")));
    TwAny end;
    TwAnyFromDateTime(end, DateTime{CalDate(1999, 12, 31), ClockTime(23, 59)});
    EXPECT_TRUE(infos.At<TwPropertyInfo>(1).Default.Equals(end));
    EXPECT_THROW(view_->reflectType(u"Missing", u"cal", infos), ContainerNotExistsException);

    // The zone plus1 adds an hour on the way from it: 23:30 on 28 February 2001 becomes 00:30 on 1
    // March, past the end of a month in a year without a leap day. The opposite direction gives
    // 22:30 on the same day, and an unknown zone leaves the time unchanged.
    DateTime noon{CalDate(2001, 2, 28), ClockTime(23, 30)};
    EXPECT_EQ(view_->convertFromTimeZone(u"plus1", noon),
              (DateTime{CalDate(2001, 3, 1), ClockTime(0, 30)}));
    EXPECT_EQ(view_->convertToTimeZone(u"plus1", noon),
              (DateTime{CalDate(2001, 2, 28), ClockTime(22, 30)}));
    EXPECT_EQ(view_->convertToTimeZone(u"unknown", noon), noon);

    // The server decides by the names: "busy" and "Locked" are refused and the others granted, so
    // both boolean results cross the connection.
    EXPECT_TRUE(view_->tryToLock(u"Events", u"cal", u"free"));
    EXPECT_FALSE(view_->tryToLock(u"Events", u"cal", u"busy"));
    EXPECT_FALSE(view_->tryToLockContainer(u"Locked", u"cal"));
    EXPECT_TRUE(view_->tryToLockContainer(u"Events", u"cal"));
    view_->unlock(u"Events", u"cal", u"free");
    view_->unlockContainer(u"Events", u"cal");
    EXPECT_EQ(view_->getContainerAccessMode(u"Events", u"cal"), 1);
    EXPECT_THROW(view_->getContainerAccessMode(u"Missing", u"cal"), ContainerNotExistsException);
}

TEST_F(RemoteProcessTest, QueriesAndUpdatesKeepEveryMember) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    u->Uid = u"item/1";
    u->Type = kTwUpdateModify;
    TwAddPropertyValue(u->Values, u"Title", Text(u"Dentist"));
    TwAny when;
    TwAnyFromDateTime(when, DateTime{CalDate(2002, 5, 6), ClockTime(7, 8, 9, 10)});
    TwAddPropertyValue(u->Values, u"Start", when);
    // The second update has no values, to check that its Type is not lost when there is nothing
    // after it.
    auto* empty = static_cast<TwPropertySetUpdate*>(updates.InsertNew(1));
    empty->Uid = u"item/2";
    empty->Type = kTwUpdateRemove;
    view_->updateContainer(u"Events", u"cal", updates);

    // A condition whose value is a record held in a TwAny, with all operator bits set.
    TwPropertyInfo record;
    record.PropertyName = u"Inner";
    record.Flags = 9;
    record.Default = Text(u"deep");
    TwPropertySetQuery q;
    q.Type = kTwQueryAllConditions | kTwQueryIncludeRemoved;
    auto* c = static_cast<TwPropertyQuery*>(q.Query.InsertNew(0));
    c->PropertyName = u"Category";
    c->Operator = kTwOpContains | kTwOpRegex | kTwOpIgnoreCase | kTwOpNegate;
    c->Value = TwAny(&record, TwPropertyInfo::StaticClass());
    TwSequence names(TwPropertyName::StaticClass());
    static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = u"Title";

    TwSequence result = view_->query(u"Events", u"cal", q, names);
    // The answer echoes what the server received, packed into update records. Element 0 has the
    // condition's name as Uid and its operator as Type, element 1 the requested property name and
    // the query's own Type, and elements 2 and 3 are the updates sent before.
    ASSERT_EQ(result.GetLength(), 4u);
    const auto& echoed = result.At<TwPropertySetUpdate>(0);
    EXPECT_EQ(echoed.Uid, ZepString(u"Category"));
    EXPECT_EQ(echoed.Type, 0x7008) << "all 16 operator bits unchanged";
    ASSERT_EQ(echoed.Values.GetLength(), 1u);
    const TwAny& held = echoed.Values.At<TwPropertyValue>(0).Value;
    EXPECT_TRUE(held.Equals(c->Value))
        << "a record inside a TwAny: " << held.GetType()->GetName().ToUtf8();
    // The cached index is not transmitted, so the echoed value arrives unresolved.
    EXPECT_EQ(echoed.Values.At<TwPropertyValue>(0).PropertyIndex, -1);
    EXPECT_EQ(result.At<TwPropertySetUpdate>(1).Uid, ZepString(u"Title"));
    EXPECT_EQ(result.At<TwPropertySetUpdate>(1).Type, q.Type);
    EXPECT_TRUE(result.At<TwPropertySetUpdate>(2).Equals(updates.At<TwPropertySetUpdate>(0)));
    EXPECT_TRUE(result.At<TwPropertySetUpdate>(3).Equals(updates.At<TwPropertySetUpdate>(1)))
        << "an update without values keeps its Type";

    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Recurrencies", TwAny());
    view_->createFromTemplate(u"Events", u"cal", u"Events", u"cal", u"tmpl", values);
    // After the template call the server answers with a single update, whose Uid is the template's
    // name and whose values are those passed in.
    result = view_->query(u"Events", u"cal", TwPropertySetQuery(),
                          TwSequence(TwPropertyName::StaticClass()));
    ASSERT_EQ(result.GetLength(), 1u);
    EXPECT_EQ(result.At<TwPropertySetUpdate>(0).Uid, ZepString(u"tmpl"));
    ASSERT_EQ(result.At<TwPropertySetUpdate>(0).Values.GetLength(), 1u);
    EXPECT_FALSE(result.At<TwPropertySetUpdate>(0).Values.At<TwPropertyValue>(0).Value.HasValue())
        << "an empty TwAny arrives empty";
}

TEST_F(RemoteProcessTest, OtherFailuresArriveAsTheGenericErrorAndTheServerGoesOn) {
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto call : {+[](XScheduleDataView& v) { v.loginByUid(u"boom", u""); },
                      +[](XScheduleDataView& v) { v.removeRecurrency(u"E", u"c", u"o", u""); }}) {
        try {
            call(*view_);
            // Reached only when the call returns normally, which is a failure here as well.
            ADD_FAILURE() << "no exception";
        } catch (const AccessDeniedException&) {
            // The more specific handlers stand before the generic one, so an exception of either
            // kind is reported instead of being accepted as the expected error.
            ADD_FAILURE() << "not a program exception";
        } catch (const ZepSystemException&) {
            ADD_FAILURE() << "not a transport failure";
        } catch (const ZepRuntimeException&) {
        }
        // An ordinary call after each failure shows that the connection and the server survived
        // it.
        EXPECT_EQ(view_->getContainerAccessMode(u"Events", u""), 1);
    }
}

TEST_F(RemoteProcessTest, UpdateQueryIsOneWayAndKeepsItsOrder) {
    auto listener = ZepRef<RecordingListener>::Make();
    // Held before the query exists, so even the first delivery is caught.
    listener->Hold();
    EXPECT_EQ(view_->createQuery(u"Events", u"cal", TwPropertySetQuery(),
                                 TwSequence(TwPropertyName::StaticClass()),
                                 ZepRef<XQueryListener>(listener.Get())),
              7);
    // The listener is still held at its first batch: neither call waited for it.
    view_->updateContainer(u"flood", u"cal", TwSequence(TwPropertySetUpdate::StaticClass()));
    EXPECT_TRUE(listener->Batches().empty());
    listener->Go();
    // Four batches are due: the query's answer and three from the update of "flood". They must
    // arrive in the order they were sent, although the first one was blocked.
    ASSERT_TRUE(listener->WaitFor(4));
    auto batches = listener->Batches();
    ASSERT_EQ(batches.size(), 4u);
    ASSERT_GE(batches[0].GetLength(), 1u);
    // The answer may contain any number of records before its end marker, so only the last element
    // is checked.
    EXPECT_EQ(batches[0].At<TwPropertySetUpdate>(batches[0].GetLength() - 1).Type,
              kTwUpdateEndOfAnswer);
    EXPECT_EQ(Uids(batches[1]), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    EXPECT_TRUE(batches[2].IsEmpty()) << "an empty batch is delivered";
    EXPECT_EQ(Uids(batches[3]), (std::vector<std::u16string>{u"d", u"e"}));
    // Ends the query by the number that createQuery returned above.
    view_->releaseQuery(7);
}

TEST_F(RemoteProcessTest, CallBacksReachACallerBlockedInACall) {
    auto callback = ZepRef<RecordingCallback>::Make();
    EXPECT_FALSE(view_->isOnline());
    // The server calls back before it replies, so this thread must serve the incoming call while
    // it waits; otherwise both sides would wait for each other.
    view_->goOnline(ZepRef<XSynchronizeCallback>(callback.Get()));
    EXPECT_TRUE(view_->isOnline()) << "the server got the call-back's answer";
    EXPECT_EQ(callback->seen, ZepString(u"abc"));
    EXPECT_EQ(callback->seenCode, 7);
    EXPECT_EQ(callback->caller, std::this_thread::get_id())
        << "served by the thread that waited for the reply";
    view_->goOffline();
    EXPECT_FALSE(view_->isOnline());
}

// The host's lock as a test double: recursive, as the thread waiting in a call takes it again
// for the call-backs it serves.
std::recursive_mutex gHostLock;
// Atomic because threads other than the test's also take the lock for incoming calls.
std::atomic<int> gLockTaken{0};
// Operation 0 takes the lock, 1 releases it, and anything else is refused. The counter rises only
// once the lock is held, so it counts completed acquisitions.
bool HostLock(int32_t operation, void*, void*) {
    if (operation == 0) {
        gHostLock.lock();
        ++gLockTaken;
        return true;
    }
    if (operation == 1) {
        gHostLock.unlock();
        return true;
    }
    return false;
}

TEST_F(RemoteProcessTest, IncomingCallsRunUnderTheLockCallback) {
    // A bridge of its own, because the lock callback is given when connecting and the fixture's
    // bridge has none.
    auto bridge = ZepBridge::Connect(url_, HostLock);
    ASSERT_TRUE(bridge);
    auto view = TwResolveRemote<XScheduleDataView>(*bridge, "quendral.schedule.DataView");
    ASSERT_TRUE(view);
    auto callback = ZepRef<RecordingCallback>::Make();
    auto listener = ZepRef<RecordingListener>::Make();
    {
        // Like the host's user-interface thread: it holds the lock while it calls out.
        std::lock_guard hold(gHostLock);
        // Taken after the guard, which locks the mutex directly and does not count, so any rise
        // comes from the callback.
        const int before = gLockTaken;
        // Works only if the call-back is served on this thread, where the recursive mutex can be
        // taken again. Another thread would wait for the lock while this one waited for the reply.
        view->goOnline(ZepRef<XSynchronizeCallback>(callback.Get()));
        EXPECT_TRUE(view->isOnline());
        EXPECT_EQ(callback->caller, std::this_thread::get_id());
        EXPECT_GT(gLockTaken, before) << "the call-back ran under the lock";
        view->createQuery(u"Events", u"", TwPropertySetQuery(),
                          TwSequence(TwPropertyName::StaticClass()),
                          ZepRef<XQueryListener>(listener.Get()));
        // Gives the one-way call time to arrive, so that an empty list means it is being kept back
        // and not merely still on its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(listener->Batches().empty()) << "a one-way call waits for the lock";
    }
    // The guard's scope has ended, so the waiting delivery can now take the lock and reach the
    // listener.
    EXPECT_TRUE(listener->WaitFor(1));
    // TearDown handles only the fixture's members; this view and bridge are ended here, in the
    // same order.
    view = nullptr;
    bridge->Close();
}

TEST_F(RemoteProcessTest, ReferencesKeepTheirIdentity) {
    view_->loginByUid(u"anna", u"");
    ZepRef<XRemoteScheduleDataView> copy = view_->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getContainerAccessMode(u"Events", u""), 1);

    // The server's object handed back to the server arrives there as itself.
    ZepRef<XQueryListener> serverListener = ZepRef<XQueryListener>::Adopt(
        static_cast<XQueryListener*>(copy->QueryInterface(XQueryListener::InterfaceNumber())));
    ASSERT_TRUE(serverListener);
    // The server answers 1000 here, not the 7 a client's listener gets, which tells that it
    // recognised its own object.
    EXPECT_EQ(view_->createQuery(u"Events", u"", TwPropertySetQuery(),
                                 TwSequence(TwPropertyName::StaticClass()), serverListener),
              1000);
    serverListener->updateQuery(TwSequence(TwPropertySetUpdate::StaticClass()));
    // updateQuery is one-way and reports nothing back, so a call with a result follows to show
    // that the connection still answers.
    EXPECT_EQ(copy->getContainerAccessMode(u"Events", u""), 1);

    // A proxy given back to the runtime hands over the pair it came as.
    ZepInterfacePair pair;
    XRemoteScheduleDataViewToZep(copy, pair);
    // The object pointer must equal the one stored in the proxy; wrapping the proxy again would
    // yield another and send calls by a detour.
    EXPECT_EQ(pair.object,
              static_cast<ZepInterfacePair*>(copy->BridgeQuery(pobj::BridgeId))->object);
    // The conversion handed out a reference along with the pair, which is given back here.
    pair.vmt->release(pair.object);

    // After this login the server's clone answers null, which must arrive as a null reference and
    // not as a proxy for nothing.
    view_->loginByUid(u"nobody", u"");
    EXPECT_FALSE(view_->clone()) << "a null result stays null";

    auto manager = Resolve<XRemoteScheduleDataViewManager>("quendral.uvo.schedule.ScheduleManager");
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->getDataView(u"unknown"));
    ZepRef<XRemoteScheduleDataView> known = manager->getDataView(u"known");
    ASSERT_TRUE(known);
    EXPECT_TRUE(known->tryToLock(u"", u"", u"free"));
    EXPECT_FALSE(Resolve<XRemoteScheduleDataView>("bla")) << "an unpublished name";
}

TEST_F(RemoteProcessTest, InOutAndOutOnlyCalls) {
    auto dialog = Resolve<XPilotConfigDialog>("quendral.schedule.pilotcfg");
    ASSERT_TRUE(dialog);
    TwSequence settings(TwPropertyValue::StaticClass());
    TwAddPropertyValue(settings, u"Port", Text(u"COM1"));
    EXPECT_TRUE(dialog->execute(settings, Text(u"context")));
    // The in/out list must be replaced by what comes back. Adding the answer to the old content
    // would give three elements, with Port in it twice.
    ASSERT_EQ(settings.GetLength(), 2u);
    EXPECT_EQ(settings.At<TwPropertyValue>(0).PropertyName, ZepString(u"Port"));
    EXPECT_EQ(settings.At<TwPropertyValue>(1).PropertyName, ZepString(u"Confirmed"));
    // An empty context makes the dialog answer false, so both results of execute are seen.
    EXPECT_FALSE(dialog->execute(settings, TwAny()));

    auto fields = Resolve<XAddressBookFields>("quendral.schedule.addressbookfields");
    ASSERT_TRUE(fields);
    ZepString source;
    // The two sequences start without an element type; the call has to supply it together with the
    // content.
    ZepSequence names, columns;
    fields->getAddressBookInfo(source, names, columns);
    EXPECT_EQ(source, ZepString(u"Address Book"));
    ASSERT_EQ(names.Length(), 2u);
    ASSERT_EQ(columns.Length(), 2u);
    EXPECT_EQ(names.At<ZepString>(1), ZepString(u"E-mail"));
    EXPECT_EQ(columns.At<ZepString>(1), ZepString(u"EMAIL"));
}

TEST_F(RemoteProcessTest, KillingAClientReleasesEverythingExportedToIt) {
    // Measured rather than assumed, as the fixture's own view is among the live ones.
    const int before = LiveViews();
    {
        ChildProcess client({TIDE_REMOTE_TEST_SERVER, "--client", url_, "5"});
        // The client reports only once it is set up; counting earlier would race with its clones
        // being made.
        ASSERT_EQ(client.ReadLine(), "ready");
        EXPECT_EQ(LiveViews(), before + 6) << "its view and five clones";
        // Killed, the client cannot release anything itself, so the server has to do it when the
        // connection breaks.
        client.Kill();
    }
    // Starts at -1, which no count can equal, so the loop runs at least once. It polls every 10 ms
    // for up to 500 rounds, about five seconds, and stops as soon as the count is back.
    int now = -1;
    for (int i = 0; i < 500 && now != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = LiveViews();
    }
    EXPECT_EQ(now, before);
}

// Sends the bytes on a new connection; true when the server then closes it by itself.
bool ServerCloses(uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    // Bounds each recv to five seconds, so a server that keeps the connection open makes the
    // function answer false instead of hanging the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool closed = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        char buffer[256];
        ssize_t n;
        // Replies to the valid part, such as the resolve, are read and dropped. A result of 0
        // means the server ended the stream; a timeout or an error gives -1 and so false.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        }
        closed = n == 0;
    }
    close(fd);
    return closed;
}

// A call frame to object 1.
std::vector<uint8_t> CallFrame(uint8_t method, std::vector<uint8_t> payload) {
    // The header is 23 bytes: a four-byte length, the frame kind 1, and further on the object
    // number 1 and the method number.
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 1, 2, 0, 0, 0, 9,      0, 0,
                                  0, 0, 0, 0, 0, 1, 0, 0, 0, method, 0};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The length excludes its own four bytes: with a payload of 4, 27 bytes in all give 23. Only
    // the lowest byte is set, so the frame must stay below 256 bytes after the length.
    bytes[0] = static_cast<uint8_t>(bytes.size() - 4);
    return bytes;
}

// A resolve of the data view (it becomes object 1 of the connection), then `call`.
std::vector<uint8_t> AfterResolve(std::vector<uint8_t> call) {
    const std::string name = "quendral.schedule.DataView";
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 6, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), UIK_XRemoteScheduleDataView, UIK_XRemoteScheduleDataView + 16);
    bytes.insert(bytes.end(), {static_cast<uint8_t>(name.size()), 0, 0, 0});
    bytes.insert(bytes.end(), name.begin(), name.end());
    // Set before the call is appended, since the call is a frame with its own length. Here 17
    // header bytes, 16 of identifier, 4 of name length and 26 of name make 63, so the length is
    // 59.
    bytes[0] = static_cast<uint8_t>(bytes.size() - 4);
    bytes.insert(bytes.end(), call.begin(), call.end());
    return bytes;
}

TEST_F(RemoteProcessTest, BadFramesCloseOnlyTheirConnection) {
    // The port is whatever follows the last colon of the suite's address.
    const uint16_t port = static_cast<uint16_t>(std::stoi(url_.substr(url_.rfind(':') + 1)));
    // Lengths are stored low byte first, so {0, 0, 0, 2} announces 33554432 bytes. The last row is
    // complete by its length of 6 but ends before a resolve's remaining fields.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // login whose first string claims more bytes than the frame holds
        {"string past the end", AfterResolve(CallFrame(4, {0xff, 0xff, 0, 0}))},
        // updateContainer with a sequence count far beyond the bytes
        {"sequence count past the end",
         AfterResolve(CallFrame(15, {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x0f}))},
        // createQuery whose listener id claims to be one of the server's own, which it is not
        {"foreign object id",
         AfterResolve(CallFrame(17, {0, 0, 0, 0,  0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 77, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}))},
        {"unknown frame kind", {1, 0, 0, 0, 0x42}},
        {"frame longer than allowed", {0, 0, 0, 2}},
        {"resolve cut short", {6, 0, 0, 0, 6, 1, 0, 0, 0, 1}},
    };
    // Each row gets a new connection, while view_ uses the fixture's; its answer shows that only
    // the offending connection was closed.
    for (const auto& c : cases) {
        EXPECT_TRUE(ServerCloses(port, c.bytes)) << c.name;
        EXPECT_EQ(view_->getContainerAccessMode(u"Events", u""), 1) << "the server goes on";
    }
}

}  // namespace
