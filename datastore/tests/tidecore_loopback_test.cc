// libtidecore.so in this process, reached only through its exports and, as every other
// process reaches it, through the host's remote service access over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datastore/tests/tidecorehost.h"
#include "datastore/twcursor.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "options/browserconfig.h"
#include "options/registration.h"
#include "platform/win/uiapplication.h"
#include "remote/remoteaccess.h"
#include "remote/remoteexceptions.h"
#include "remote/remoteregistration.h"

namespace {

// Acts as a peer process would: a connection opened before each test and closed after it reaches
// the host shared by the suite, and a manager resolved under a token-qualified name hands out data
// views. A view is logged in before the tests read or write through it. Small builders turn plain
// values into the property sequences that the calls take. Results come back as one-shot answers,
// as updates to a listener on another thread, or as cursor rows. Updates to the live cursor are
// awaited by pumping events on the test's own thread.
constexpr char kManager[] = "quendral.uvo.schedule.ScheduleManager";

// The address and the type object must describe the same kind of value: a ZepString goes with
// TwUStringType here, as the uint16_t access level below goes with TwUInt16Type.
TwAny Text(const ZepString& s) {
    return TwAny(&s, TwUStringType::Instance());
}

TwAny Moment(const DateTime& t) {
    TwAny v;
    TwAnyFromDateTime(v, t);
    return v;
}

// The updates of one live query, as they arrive (one-way, on the connection's thread).
class Recorder final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        // The test thread reads these lists while updates arrive. Both grow under one lock, so the
        // entries at one index in kinds_ and uids_ belong to the same update.
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < updates.GetLength(); ++i) {
            const auto& u = updates.At<TwPropertySetUpdate>(i);
            kinds_.push_back(u.Type);
            uids_.push_back(u.Uid.ToUtf8());
        }
        // The lock is still held here, so a waiting Kinds goes on after the whole sequence is
        // stored and may return more entries than it asked for.
        changed_.notify_all();
    }
    // The kinds received once there are `count`; fewer after 10 seconds.
    std::vector<uint16_t> Kinds(size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so updates that came earlier count. After
        // a timeout the shorter list is returned, and the caller has to notice the difference.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return kinds_.size() >= count; });
        return kinds_;
    }
    std::vector<std::string> Uids() {
        std::lock_guard lock(mutex_);
        return uids_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint16_t> kinds_;
    std::vector<std::string> uids_;
};

TwSequence Names(std::initializer_list<const char16_t*> names) {
    TwSequence list(TwPropertyName::StaticClass());
    for (const char16_t* n : names)
        static_cast<TwPropertyName*>(list.InsertNew(list.GetLength()))->PropertyName = n;
    return list;
}

// Builds a batch of one change. For an insert the tests leave `uid` empty and put the Uid among
// the values; a modification or removal names its record by `uid`.
TwSequence Update(uint16_t kind, const ZepString& uid, TwSequence values) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    u->Type = kind;
    u->Uid = uid;
    u->Values = std::move(values);
    return updates;
}

// A one-hour event whose owner is anna whatever view it is inserted through; the Uid, the title
// and the access level are what a test can vary.
TwSequence EventValues(const ZepString& uid, const ZepString& title, uint16_t access) {
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Uid", Text(uid));
    TwAddPropertyValue(values, u"Title", Text(title));
    TwAddPropertyValue(values, u"StartDate",
                       Moment(DateTime{CalDate(2026, 6, 2), ClockTime(9, 0)}));
    TwAddPropertyValue(values, u"EndDate", Moment(DateTime{CalDate(2026, 6, 2), ClockTime(10, 0)}));
    TwAddPropertyValue(values, u"OwnerUid", Text(u"anna"));
    TwAddPropertyValue(values, u"AccessLevel", TwAny(&access, TwUInt16Type::Instance()));
    return values;
}

// The Uids of an answer, sorted.
std::vector<std::string> Uids(const TwSequence& answer) {
    std::vector<std::string> uids;
    for (size_t i = 0; i < answer.GetLength(); ++i)
        uids.push_back(answer.At<TwPropertySetUpdate>(i).Uid.ToUtf8());
    // Sorting lets a test compare whole lists without depending on the order in which the store
    // answers.
    std::sort(uids.begin(), uids.end());
    return uids;
}

// One library start for the suite: the module takes the first host's service manager as its
// process-wide one for good. Each test works in a calendar of its own.
class TidecoreLoopback : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // These registrations serve the test's own copy of the types, which it needs to talk to
        // the library over the connection. They come before the host starts and before the first
        // call.
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
        TwRegisterOptionClasses();
        host_ = std::make_unique<TidecoreHost>(TIDE_DEFCAL_FIXTURE, "loopback");
    }
    // Destroying the host here ends the desktop and removes its folder while the process is still
    // whole, not during the destruction of statics.
    static void TearDownTestSuite() { host_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(host_->Started());
        bridge_ = ZepBridge::Connect(host_->Url(), nullptr);
        ASSERT_TRUE(bridge_);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there may be no bridge to
        // close.
        if (bridge_)
            bridge_->Close();
    }
    ZepRef<XRemoteScheduleDataViewManager> Manager(const std::string& token) {
        return TwResolveRemote<XRemoteScheduleDataViewManager>(
            *bridge_, DeskQualifiedServiceName(token, kManager));
    }

    static std::unique_ptr<TidecoreHost> host_;
    std::shared_ptr<ZepBridge> bridge_;
};

std::unique_ptr<TidecoreHost> TidecoreLoopback::host_;

TEST_F(TidecoreLoopback, WithoutTheTokenNothingIsPublished) {
    EXPECT_FALSE(TwResolveRemote<XRemoteScheduleDataViewManager>(*bridge_, kManager));
    EXPECT_FALSE(Manager(std::string(64, '0')));
    EXPECT_FALSE(Manager(""));
    EXPECT_FALSE(TwResolveRemote<XRemoteScheduleDataView>(*bridge_, "quendral.schedule.DataView"));
    // The right token resolves over the same connection, so the refusals above are due to the
    // names asked for and not to a dead host.
    EXPECT_TRUE(Manager(host_->Token()));
}

TEST_F(TidecoreLoopback, NewCalendarFromDefcalAndALiveQueryFollowsChanges) {
    ZepRef<XRemoteScheduleDataViewManager> manager = Manager(host_->Token());
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->getDataView(u"no such entry"));
    ZepRef<XRemoteScheduleDataView> view = manager->getDataView(u"");
    ASSERT_TRUE(view);
    ZepRef<XRemoteScheduleDataView> other = manager->getDataView(u"");
    ASSERT_TRUE(other);
    // Two calls give two separate views. The test of private records relies on this to have anna
    // and ben logged in side by side.
    EXPECT_FALSE(view == other);

    // A user of defcal.txt logs in; the bootstrap identity cannot.
    EXPECT_THROW(view->login(u"anna", u"wrong"), AccessDeniedException);
    EXPECT_THROW(view->login(u"admin", u""), AccessDeniedException);
    // The view that refused two logins accepts this one, so a failed login leaves it usable.
    view->login(u"anna", u"anna-secret");

    auto recorder = ZepRef<Recorder>::Make();
    const int32_t id = view->createQuery(u"Rights.Events", u"anna", TwPropertySetQuery(),
                                         Names({u"Title"}), ZepRef<XQueryListener>(recorder.Get()));
    ASSERT_GE(id, 0);
    // The first answer: the events stored now (defcal.txt's "welcome" among them), then its end.
    std::vector<uint16_t> first = recorder->Kinds(2);
    // The length of the first answer is not known, so the loop asks for one update more than it
    // has until the last is the end entry. With two inserts received, it asks for three.
    while (!first.empty() && first.back() != kTwUpdateEndOfAnswer)
        first = recorder->Kinds(first.size() + 1);
    ASSERT_FALSE(first.empty());
    // This count includes the end entry, so it is also the index of the first update caused by the
    // changes below.
    const size_t answered = first.size();
    std::vector<std::string> uids = recorder->Uids();
    EXPECT_NE(std::find(uids.begin(), uids.end(), "welcome"), uids.end());

    view->updateContainer(u"Rights.Events", u"anna",
                          Update(kTwUpdateInsert, u"", EventValues(u"lunch", u"Lunch", 2)));
    TwSequence title(TwPropertyValue::StaticClass());
    TwAddPropertyValue(title, u"Title", Text(u"Long lunch"));
    view->updateContainer(u"Rights.Events", u"anna", Update(kTwUpdateModify, u"lunch", title));
    view->updateContainer(
        u"Rights.Events", u"anna",
        Update(kTwUpdateRemove, u"lunch", TwSequence(TwPropertyValue::StaticClass())));
    std::vector<uint16_t> kinds = recorder->Kinds(answered + 3);
    // With two updates in the first answer, entries 2 to 4 are compared. The std::min keeps the
    // start of the range inside the list whatever its length.
    EXPECT_EQ(std::vector<uint16_t>(kinds.begin() + std::min(answered, kinds.size()), kinds.end()),
              (std::vector<uint16_t>{kTwUpdateInsert, kTwUpdateModify, kTwUpdateRemove}));
    // No further wait is needed: a Uid is stored under the same lock as its kind.
    uids = recorder->Uids();
    EXPECT_EQ(std::vector<std::string>(uids.begin() + std::min(answered, uids.size()), uids.end()),
              (std::vector<std::string>{"lunch", "lunch", "lunch"}));
    view->releaseQuery(id);
}

TEST_F(TidecoreLoopback, APeerLeavingOutTheAccessConditionGetsNoPrivateRecord) {
    ZepRef<XRemoteScheduleDataViewManager> manager = Manager(host_->Token());
    ASSERT_TRUE(manager);
    ZepRef<XRemoteScheduleDataView> anna = manager->getDataView(u"");
    ASSERT_TRUE(anna);
    anna->login(u"anna", u"anna-secret");
    anna->updateContainer(u"Rights.Events", u"anna",
                          Update(kTwUpdateInsert, u"", EventValues(u"secret", u"Doctor", 1)));
    std::vector<std::string> seen =
        Uids(anna->query(u"Rights.Events", u"anna", TwPropertySetQuery(), Names({})));
    // Anna finds the event herself, so its absence from ben's answers cannot come from a failed
    // insert.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "secret"), seen.end());

    ZepRef<XRemoteScheduleDataView> ben = manager->getDataView(u"");
    ASSERT_TRUE(ben);
    ben->login(u"ben", u"ben-secret");
    // No AccessMode condition in the query: the serving side still keeps the private event.
    for (const char16_t* path : {u"Rights.Events", u"Client.Rights.Events"}) {
        // The comparison is exact, so another event of anna's that ben may see would fail it too.
        // The live query test removes its "lunch" again.
        EXPECT_EQ(Uids(ben->query(path, u"anna", TwPropertySetQuery(), Names({u"Title"}))),
                  (std::vector<std::string>{"welcome"}))
            << ZepString(path).ToUtf8();
    }
}

TwSequence Strings(std::initializer_list<const char16_t*> texts) {
    TwSequence s(TwUStringType::Instance());
    for (const char16_t* t : texts) {
        const ZepString text(t);
        s.InsertCopy(s.GetLength(), &text);
    }
    return s;
}

TwSequence Keys(std::initializer_list<const char16_t*> fields) {
    TwSequence s(TwSortInfo::StaticClass());
    for (const char16_t* field : fields) {
        const TwSortInfo info(field, true);
        s.InsertCopy(s.GetLength(), &info);
    }
    return s;
}

// "<position> <Title>" of every row.
std::vector<std::string> Rows(TwCursor& cursor) {
    // Reading moves the cursor and leaves it on the last row. In the grouped cursors below,
    // position 0 marks a group row, which shows the title of its first record, and position 1 a
    // record in the group.
    std::vector<std::string> rows;
    for (uint16_t i = 0; i < cursor.GetRowCount(); ++i) {
        cursor.MoveTo(i);
        rows.push_back(std::to_string(cursor.GetPosition()) + " " +
                       cursor.GetPropertyText(u"Title").ToUtf8());
    }
    return rows;
}

TEST_F(TidecoreLoopback, CursorsOfAPeerOverItsRemoteView) {
    TwPostedJobQueue queue;
    // The queue is a local of this test, so it is set before the cursors are made and taken away
    // again after they are released.
    TwSetJobQueue(&queue);
    ZepRef<XRemoteScheduleDataView> view = Manager(host_->Token())->getDataView(u"");
    ASSERT_TRUE(view);
    view->login(u"ben", u"ben-secret");
    auto addTask = [&](const char16_t* uid, const char16_t* title, const char16_t* category) {
        TwSequence values(TwPropertyValue::StaticClass());
        TwAddPropertyValue(values, u"Uid", Text(uid));
        TwAddPropertyValue(values, u"Title", Text(title));
        TwAddPropertyValue(values, u"Categories", Text(category));
        view->updateContainer(u"Client.Rights.Tasks", u"ben", Update(kTwUpdateInsert, u"", values));
    };
    addTask(u"report", u"Write report", u"work");
    addTask(u"milk", u"Buy milk", u"home");
    addTask(u"trip", u"Plan trip", u"home");

    const TwSequence fields = Strings({u"Title", u"Categories"});
    const TwSequence filter(TwPropertyQuery::StaticClass());
    // Three tasks in two categories give five rows: "home" has its group row and two records,
    // "work" its group row and one.
    ZepRef<TwCursor> snapshot =
        TwCursor::MakeSnapshot(view, u"Client.Rights.Tasks", u"ben", fields, filter,
                               Keys({u"Title"}), Keys({u"Categories"}));
    ASSERT_TRUE(snapshot);
    const std::vector<std::string> rows = {"0 Buy milk", "1 Buy milk", "1 Plan trip",
                                           "0 Write report", "1 Write report"};
    EXPECT_EQ(Rows(*snapshot.Get()), rows);

    ZepRef<TwCursor> live = TwCursor::MakeLive(view, u"Client.Rights.Tasks", u"ben", fields, filter,
                                               Keys({u"Title"}), Keys({u"Categories"}), nullptr);
    ASSERT_TRUE(live);
    // Gives no result when the ten seconds run out, so the condition is checked again after each
    // call.
    auto pumpUntil = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            UiApplication::Instance().PumpUserEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    pumpUntil([&] { return live->GetRowCount() == 5; });
    EXPECT_EQ(live->GetRowCount(), 5);

    // The category "work" already has a group, so this task adds one row, from five to six.
    addTask(u"late", u"Late task", u"work");
    pumpUntil([&] { return live->GetRowCount() == 6; });
    EXPECT_EQ(live->GetRowCount(), 6) << "the live cursor follows";
    EXPECT_EQ(Rows(*snapshot.Get()), rows) << "the snapshot keeps its answer";

    ZepRef<TwCursor> append =
        TwCursor::MakeAppend(view, u"Client.Rights.Tasks", u"ben", Strings({u"Title"}));
    // The title is set on the new row before Commit sends the insert; the live cursor, not this
    // one, shows that it arrived.
    append->NewRow();
    append->SetPropertyValue(u"Title", ZepAny(ZepString(u"Call the plumber")));
    append->Commit();
    // Without a category it opens a group of its own: its group row and its own.
    auto listed = [&] {
        const std::vector<std::string> now = Rows(*live.Get());
        return std::find(now.begin(), now.end(), "1 Call the plumber") != now.end();
    };
    pumpUntil(listed);
    EXPECT_TRUE(listed()) << "the append cursor inserted";
    // Six rows before, plus the new group row and its record.
    EXPECT_EQ(live->GetRowCount(), 8);

    // The cursors go first, then the pump handles what is still waiting while the queue exists,
    // and last the pointer to the local queue is cleared.
    live = nullptr;
    snapshot = nullptr;
    append = nullptr;
    UiApplication::Instance().PumpUserEvents();
    TwSetJobQueue(nullptr);
}

}  // namespace
