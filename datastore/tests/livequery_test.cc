/*
 * Checks how a live query keeps a list of objects in step with a view. Refresh(false) registers
 * the query, and the view's batches come in through updateQuery; they are only queued there and
 * change the list when Pump runs the jobs. Refresh(true) and RefreshWhole instead fill the list
 * before they return and leave nothing registered. The shared log records what the listener hears,
 * by the flags 4 added, 8 and 16 before and after a change, 32 about to go, 64 cleared and 128 end
 * of answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "datastore/tests/livequerytestsupport.h"
#include "platform/zep/zepexception.h"

namespace {

using namespace livetest;
using Lines = std::vector<std::string>;

class LiveQueryBasics : public LiveQueryTest {
  protected:
    ZepRef<TwLiveQuery> Make() {
        auto q = ZepRef<TwLiveQuery>::Make(ZepRef<XRemoteScheduleDataView>(view.Get()),
                                           u"Client.Rights.Events", u"cal", TwEvent::StaticClass());
        q->SetListener(&log);
        return q;
    }
    void Fill() {
        view->items = {{"a", "Alpha", At(1998, 12, 1, 9), At(1998, 12, 1, 10)},
                       {"b", "Beta", At(1998, 12, 2, 9), At(1998, 12, 2, 10)}};
    }
    static std::string UidAt(const TwLiveQuery& q, size_t i) { return q.GetUidAt(i).ToUtf8(); }
};

TEST_F(LiveQueryBasics, FirstAnswerIsAppliedLaterByAJobInOrder) {
    Fill();
    auto q = Make();
    // An id of -1 means not registered; asking with false registers, so the id changes at once
    // while the objects come later.
    q->Refresh(false);
    EXPECT_NE(q->GetQueryId(), -1);
    EXPECT_TRUE(log.lines.empty()) << "nothing may be applied inside updateQuery";
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"4 a Alpha", "4 b Beta", "128"}));
    ASSERT_EQ(q->GetCount(), 2u);
    EXPECT_EQ(UidAt(*q, 0), "a");
    EXPECT_EQ(q->FindByUid(u"b"), q->GetObjectAt(1));
    q->Close();
}

TEST_F(LiveQueryBasics, ChangesKeepTheirPlaceAndRemovalsAreToldWhileStillListed) {
    Fill();
    auto q = Make();
    q->Refresh(false);
    Pump();
    log.Take();

    // Two batches before the loop turns: applied in arrival order, one job each.
    view->Modify("a", "Alpha 2");
    view->Insert({"c", "Gamma", At(1998, 12, 3), At(1998, 12, 3, 1)});
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    Pump();
    // 8 carries the old title and 16 the new, so the first is told before the object changes. The
    // change of a leaves it at index 0.
    EXPECT_EQ(log.Take(), (Lines{"8 a Alpha", "16 a Alpha 2", "4 c Gamma"}));
    EXPECT_EQ(UidAt(*q, 0), "a");

    // Looks the uid up from within the notification: the entry must still be in the list then, or
    // a listener could not learn its place.
    struct StillListed : TwLiveQueryListener {
        void Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) override {
            if (flag == kTwLiveAboutToRemove)
                found = source->FindByUid(u"b") == object;
        }
        bool found = false;
    } probe;
    q->SetListener(&probe);
    view->Remove("b");
    Pump();
    EXPECT_TRUE(probe.found);
    EXPECT_EQ(q->FindByUid(u"b"), nullptr);
    EXPECT_EQ(q->GetCount(), 2u);
    q->Close();
}

TEST_F(LiveQueryBasics, UidsAreFoundAfterARemovalMovesTheEntriesUp) {
    Fill();
    auto q = Make();
    q->Refresh(false);
    Pump();
    view->Insert({"c", "Gamma", At(1998, 12, 3), At(1998, 12, 3, 1)});
    Pump();
    log.Take();

    // Removing index 0 moves b from 1 to 0 and c from 2 to 1, and lookups by uid must follow. The
    // insert of b, a held uid, then counts as a change and keeps its place.
    view->Remove("a");
    view->Modify("c", "Gamma 2");
    view->Insert({"b", "Beta 2", At(1998, 12, 2, 9), At(1998, 12, 2, 10)});
    Pump();
    EXPECT_EQ(log.Take(),
              (Lines{"32 a Alpha", "8 c Gamma", "16 c Gamma 2", "8 b Beta", "16 b Beta 2"}));
    ASSERT_EQ(q->GetCount(), 2u);
    EXPECT_EQ(UidAt(*q, 0), "b");
    EXPECT_EQ(UidAt(*q, 1), "c");
    EXPECT_EQ(q->FindByUid(u"c"), q->GetObjectAt(1));
    EXPECT_EQ(q->FindByUid(u"a"), nullptr);

    // Once removed, a uid is new again: it is told as added and goes to the end.
    view->Insert({"a", "Alpha again", At(1998, 12, 1, 9), At(1998, 12, 1, 10)});
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"4 a Alpha again"}));
    EXPECT_EQ(q->FindByUid(u"a"), q->GetObjectAt(2));
    q->Close();
}

TEST_F(LiveQueryBasics, RefreshOfARegisteredQueryClearsAtOnceAndRegistersAgain) {
    Fill();
    auto q = Make();
    q->Refresh(false);
    Pump();
    log.Take();
    const int32_t first = q->GetQueryId();
    const ZepString beta0(u"Beta");

    // Adding a condition does not run the query again: by the checks below a single clear was told
    // and a single registration released, both from SetConditions.
    q->AddCondition(u"Title", kTwOpEqual, TwAny(&beta0, TwUStringType::Instance()));
    TwSequence filter(TwPropertyQuery::StaticClass());
    auto* c = static_cast<TwPropertyQuery*>(filter.InsertNew(0));
    c->PropertyName = u"Title";
    c->Operator = kTwOpEqual;
    const ZepString beta(u"Beta");
    c->Value = TwAny(&beta, TwUStringType::Instance());
    q->SetConditions(filter);  // registered: runs again
    EXPECT_EQ(log.Take(), (Lines{"64"})) << "the clear comes before the new answer";
    EXPECT_EQ(q->GetCount(), 0u);
    // The old registration is given back, leaving the new one alone; otherwise the view would go
    // on sending for both.
    EXPECT_EQ(view->released, (std::vector<int32_t>{first}));
    EXPECT_EQ(view->Registered(), 1u);
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"4 b Beta", "128"}));
    q->Close();
    EXPECT_EQ(view->Registered(), 0u);
}

TEST_F(LiveQueryBasics, BatchesOfAReleasedRegistrationAreDropped) {
    Fill();
    auto q = Make();
    // Registered twice before the loop turns: only the second answer counts.
    q->Refresh(false);
    q->Refresh(false);
    // The first answer stays in the queue, and its job drops it because its registration is gone.
    // Had it been applied, each uid would come up twice in the log.
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"64", "4 a Alpha", "4 b Beta", "128"}));
    EXPECT_EQ(q->GetCount(), 2u);

    // New conditions twice in a row.
    TwSequence filter(TwPropertyQuery::StaticClass());
    auto* c = static_cast<TwPropertyQuery*>(filter.InsertNew(0));
    c->PropertyName = u"Title";
    c->Operator = kTwOpEqual;
    const ZepString beta(u"Beta");
    c->Value = TwAny(&beta, TwUStringType::Instance());
    q->SetConditions(filter);
    q->SetConditions(filter);
    Pump();
    // Each call clears at once, though the list is already empty the second time; just the last
    // registration's answer follows.
    EXPECT_EQ(log.Take(), (Lines{"64", "64", "4 b Beta", "128"}));
    EXPECT_EQ(q->GetCount(), 1u);

    // A change queued just before the registration is released: the new answer holds it.
    q->SetConditions(TwSequence(TwPropertyQuery::StaticClass()));
    Pump();
    log.Take();
    view->Insert({"c", "Gamma", At(1998, 12, 3), At(1998, 12, 3, 1)});
    q->Refresh(false);
    Pump();
    // c comes once, within the new answer; the queued insert belonged to the released
    // registration.
    EXPECT_EQ(log.Take(), (Lines{"64", "4 a Alpha", "4 b Beta", "4 c Gamma", "128"}));
    EXPECT_EQ(q->GetCount(), 3u);
    q->Close();
}

TEST_F(LiveQueryBasics, NothingArrivesAfterCloseAndJobsOfAGoneQueryDoNothing) {
    Fill();
    auto q = Make();
    q->Refresh(false);
    q->Close();  // the answer is still queued
    Pump();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(q->GetCount(), 0u);

    auto other = Make();
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    FakeDataView::AppendUpdate(updates, kTwUpdateInsert, &view->items[0]);
    // Handed over directly, without registering, so the local reference is the last one when it is
    // cleared.
    other->updateQuery(updates);
    other = nullptr;  // destroyed with its job pending
    // The job outlives its query: it must neither keep it alive nor touch it when run.
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    Pump();
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LiveQueryBasics, UpdateListsAppliedAsTheyCome) {
    struct Row {
        const char* name;
        std::vector<std::pair<uint16_t, Item>> updates;
        Lines expected;
        size_t count;
        const char* lastOfA;  // the title FindByUid("a") gives, or null
    };
    const Item a1{"a", "first", {}, {}};
    const Item a2{"a", "second", {}, {}};
    const Item x{"x", "ghost", {}, {}};
    // In the first row the second insert finds uid a in the list, so it is told as 8 with `first`
    // and 16 with `second`, and the count stays 1.
    const std::vector<Row> rows = {
        {"an insert of a held uid is a change of its row",
         {{kTwUpdateInsert, a1}, {kTwUpdateInsert, a2}},
         {"4 a first", "8 a first", "16 a second"},
         1,
         "second"},
        {"remove and modify of an unknown uid do nothing",
         {{kTwUpdateInsert, a1}, {kTwUpdateRemove, x}, {kTwUpdateModify, x}},
         {"4 a first"},
         1,
         "first"},
        {"clear tells and empties",
         {{kTwUpdateInsert, a1}, {kTwUpdateClear, {}}, {kTwUpdateEndOfAnswer, {}}},
         {"4 a first", "64", "128"},
         0,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto q = Make();
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        // Clear and end of answer concern no item, so an empty uid stands for none and null is
        // passed.
        for (const auto& [kind, item] : row.updates)
            FakeDataView::AppendUpdate(updates, kind, item.uid.empty() ? nullptr : &item);
        q->updateQuery(updates);
        Pump();
        EXPECT_EQ(log.Take(), row.expected);
        EXPECT_EQ(q->GetCount(), row.count);
        TwObject* found = q->FindByUid(u"a");
        if (row.lastOfA) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(static_cast<TwEvent*>(found)->Title.ToUtf8(), row.lastOfA);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        q->Close();
    }
}

TEST_F(LiveQueryBasics, OneShotIsAppliedBeforeRefreshReturnsAndStaysUnregistered) {
    Fill();
    auto q = Make();
    q->Refresh(true);
    EXPECT_EQ(q->GetQueryId(), -1);
    EXPECT_EQ(view->created, 0);
    // No 128 here: when Refresh returns, the answer is complete, and `created` shows that no
    // registration was made for it.
    EXPECT_EQ(log.Take(), (Lines{"4 a Alpha", "4 b Beta"}));

    // Again: the old objects go, and the owner hears it before they do.
    q->Refresh(true);
    EXPECT_EQ(log.Take(), (Lines{"64", "4 a Alpha", "4 b Beta"}));
    EXPECT_EQ(q->GetCount(), 2u);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    q->Close();
}

// Taken whole, an answer is applied once its last batch came, however late and from whatever
// thread (the waiting thread lets go of the user-interface lock the deliverer takes): a clear
// starts it again and what follows its end is not wanted. One that stops coming
// is refused with nothing applied. The registration is released in both cases.
TEST_F(LiveQueryBasics, AnswerTakenWholeWaitsForItsLastBatch) {
    Fill();
    // Joins in the destructor, so the threads are finished even when the test leaves by an
    // exception; a std::thread destroyed while joinable ends the program.
    struct Senders {
        std::vector<std::thread> threads;
        ~Senders() {
            for (std::thread& t : threads)
                t.join();
        }
    } senders;
    view->deliver = [&](const ZepRef<XQueryListener>& listener, const TwSequence& answer) {
        senders.threads.emplace_back([listener, answer] {
            // For a and b the answer has three entries, so `inserts` is 2. They are sent as three
            // batches: a alone, then a clear with a and b, then the end followed by a change of b.
            const size_t inserts = answer.GetLength() - 1;  // the end entry last
            TwSequence stale(TwPropertySetUpdate::StaticClass());
            stale.InsertCopy(0, answer.Get(0));
            TwSequence again(TwPropertySetUpdate::StaticClass());
            FakeDataView::AppendUpdate(again, kTwUpdateClear, nullptr);
            for (size_t i = 0; i < inserts; ++i)
                again.InsertCopy(again.GetLength(), answer.Get(i));
            TwSequence end(TwPropertySetUpdate::StaticClass());
            FakeDataView::AppendUpdate(end, kTwUpdateEndOfAnswer, nullptr);
            const Item late{"b", "Late", At(1998, 12, 2, 9), At(1998, 12, 2, 10)};
            FakeDataView::AppendUpdate(end, kTwUpdateModify, &late);
            for (const TwSequence* batch : {&stale, &again, &end}) {
                // The pauses let RefreshWhole begin to wait between batches; they take about 60 ms
                // in all, far under its ten seconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                UiLockGuard served;  // as a connection serves its calls
                listener->updateQuery(*batch);
            }
        });
    };
    auto q = Make();
    {
        UiLockGuard held;  // let go of while waiting, or the batches could not come
        EXPECT_NO_THROW(q->RefreshWhole(std::chrono::seconds(10)));
    }
    // The clear wiped the early a, so it is told once; there is no 64 or 128, and `Late` came
    // after the end.
    EXPECT_EQ(log.Take(), (Lines{"4 a Alpha", "4 b Beta"}));
    EXPECT_EQ(q->GetQueryId(), -1);
    EXPECT_EQ(view->released.size(), 1u);
    EXPECT_EQ(view->Registered(), 0u);
    EXPECT_EQ(queue.GetPendingCount(), 0u);

    view->deliver = [](const ZepRef<XQueryListener>&, const TwSequence&) {};
    auto silent = Make();
    // Nothing is delivered, so the wait runs out after 50 ms. The released count of 2 below
    // includes the first query's.
    EXPECT_THROW(silent->RefreshWhole(std::chrono::milliseconds(50)), ZepSystemException);
    EXPECT_EQ(silent->GetCount(), 0u);
    EXPECT_EQ(view->released.size(), 2u);
    EXPECT_TRUE(log.Take().empty());
    q->Close();
    silent->Close();
}

TEST_F(LiveQueryBasics, ABuiltClassHoldsTheAskedPropertiesTheDescriptionsKnow) {
    // Adds a description to the view's list, from which the query takes the type and default of a
    // property it is asked for.
    auto describe = [&](const char16_t* name, const char16_t* type, uint16_t flags,
                        const TwAny& value) {
        auto* info = static_cast<TwPropertyInfo*>(view->infos.InsertNew(view->infos.GetLength()));
        info->PropertyName = name;
        info->Type = type;
        info->Flags = flags;
        info->Default = value;
    };
    const ZepString untitled(u"untitled");
    const ZepString older(u"older");
    const int16_t five = 5;
    describe(u"Title", u"UString", 0, TwAny(&older, TwUStringType::Instance()));
    describe(u"Title", u"UString", 0, TwAny(&untitled, TwUStringType::Instance()));  // wins
    describe(u"Priority", u"INT16", 1, TwAny(&five, TwInt16Type::Instance()));       // no default
    describe(u"Odd", u"NoSuchType", 0, TwAny());
    describe(u"Uid", u"UString", 0, TwAny());

    TwSequence names(TwPropertyName::StaticClass());
    // Six names give three properties, in the order asked: Odd has a type that is not known,
    // Missing has no description, and the second Title is a repeat.
    for (const char16_t* n : {u"Uid", u"Title", u"Priority", u"Odd", u"Missing", u"Title"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    TwPropertySetQuery query;
    query.Type = kTwQueryIncludeRemoved;
    auto q = ZepRef<TwLiveQuery>::Make(ZepRef<XRemoteScheduleDataView>(view.Get()),
                                       u"Client.Rights.Events", u"cal", query, names);
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    u->Type = kTwUpdateInsert;
    u->Uid = u"n";
    // Only Uid gets a value, so what Title and Priority hold afterwards comes from their
    // descriptions.
    TwAddPropertyValue(u->Values, u"Uid", TwAny(&u->Uid, TwUStringType::Instance()));
    q->updateQuery(updates);
    Pump();
    ASSERT_EQ(q->GetCount(), 1u);
    const TwObject* object = q->GetObjectAt(0);
    const TwObjectClass* c = object->GetClass();
    ASSERT_EQ(c->GetPropertyCount(), 3u);
    EXPECT_EQ(c->GetPropertyAt(0).name.ToUtf8(), "Uid");
    EXPECT_EQ(c->GetPropertyAt(1).name.ToUtf8(), "Title");
    EXPECT_EQ(c->GetPropertyAt(2).name.ToUtf8(), "Priority");
    TwAny title;
    object->GetProperty(u"Title", title);
    ASSERT_NE(title.As<ZepString>(TwUStringType::Instance()), nullptr);
    EXPECT_EQ(title.As<ZepString>(TwUStringType::Instance())->ToUtf8(), "untitled");
    TwAny priority;
    object->GetProperty(u"Priority", priority);
    ASSERT_NE(priority.As<int16_t>(TwInt16Type::Instance()), nullptr);
    // Priority's flag of 1 keeps its default from being used, so it reads 0 and not 5.
    EXPECT_EQ(*priority.As<int16_t>(TwInt16Type::Instance()), 0);
    EXPECT_EQ(q->FindByUid(u"n"), object);
    q->Close();
}

}  // namespace
