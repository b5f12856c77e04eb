// An in-test data view for live queries: a list of events, answered by createQuery at once
// through updateQuery (the matches as inserts, then the end of the answer), and changes sent
// to every registered query they concern. Logging listeners write "<flag> <Uid> <Title>".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datastore/livequery.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "platform/win/uiapplication.h"

namespace livetest {

// One stored event. Nothing keeps uids unique: Modify and Remove search by uid and treat each item
// that carries it, so duplicates change together.
struct Item {
    std::string uid;
    std::string title;
    DateTime start;
    DateTime end;
};

inline DateTime At(int y, int m, int d, int h = 0) {
    return DateTime{CalDate(y, m, d), ClockTime(h, 0)};
}

// The string arguments naming containers and users are ignored, so each query sees the same items.
// Listeners run inside Insert, Modify, Remove and, without deliver, createQuery. They must not add
// or remove items from there, since those loops walk the same vector.
class FakeDataView final : public ZepImplementation<XRemoteScheduleDataView> {
  public:
    void login(const ZepString&, const ZepString&) override {}
    void loginByUid(const ZepString&, const ZepString&) override {}
    void reflectType(const ZepString&, const ZepString&, TwSequence& out) override { out = infos; }
    void setTimeZone(const ZepString&) override {}
    // Both conversions return the time unchanged, so tests can compare times exactly as they
    // stored them.
    DateTime convertFromTimeZone(const ZepString&, const DateTime& t) override { return t; }
    DateTime convertToTimeZone(const ZepString&, const DateTime& t) override { return t; }
    bool tryToLock(const ZepString&, const ZepString&, const ZepString&) override { return true; }
    void unlock(const ZepString&, const ZepString&, const ZepString&) override {}
    bool tryToLockContainer(const ZepString&, const ZepString&) override { return true; }
    void unlockContainer(const ZepString&, const ZepString&) override {}
    uint16_t getContainerAccessMode(const ZepString&, const ZepString&) override { return 0x103; }
    void updateContainer(const ZepString&, const ZepString&, const TwSequence&) override {}
    void createFromTemplate(const ZepString&, const ZepString&, const ZepString&, const ZepString&,
                            const ZepString&, const TwSequence&) override {}
    void removeRecurrency(const ZepString&, const ZepString&, const ZepString&,
                          const ZepString&) override {}
    ZepRef<XRemoteScheduleDataView> clone() override { return nullptr; }

    int32_t createQuery(const ZepString&, const ZepString&, const TwPropertySetQuery& query,
                        const TwSequence&, const ZepRef<XQueryListener>& listener) override {
        // Ids count up from 1 and are not reused after a release. The registration is stored
        // before the answer goes out, so a change made while the answer is under way already
        // reaches this listener.
        const int32_t id = nextId_++;
        queries_[id] = {query, listener};
        ++created;
        // Two matching items give three updates: insert, insert, end. Without deliver, the
        // listener receives them before createQuery has returned the id to its caller.
        TwSequence answer = Answer(query);
        AppendUpdate(answer, kTwUpdateEndOfAnswer, nullptr);
        // The answer is local to this call, so a deliver that works later must take its own copy
        // before it returns.
        if (deliver)
            deliver(listener, answer);
        else
            listener->updateQuery(answer);
        return id;
    }
    void releaseQuery(int32_t id) override {
        // Logged even for an id that is unknown or already released, so a test can see a double
        // release; the erase then does nothing.
        released.push_back(id);
        queries_.erase(id);
    }
    TwSequence query(const ZepString&, const ZepString&, const TwPropertySetQuery& query,
                     const TwSequence&) override {
        // A one-time answer: no registration, no count in created, and no end mark after the
        // inserts.
        return Answer(query);
    }

    // Changes of the stored events, told to every registered query they concern.
    void Insert(const Item& item) {
        items.push_back(item);
        Send(item, kTwUpdateInsert);
    }
    void Modify(const std::string& uid, const std::string& title) {
        for (Item& item : items)
            if (item.uid == uid) {
                // The title changes before Send matches, so the new title decides who hears of it.
                // When A becomes B, a query for title A gets nothing and a query for B gets the
                // modify.
                item.title = title;
                Send(item, kTwUpdateModify);
            }
    }
    void Remove(const std::string& uid) {
        // Walks backwards because erasing shifts later items down: after removing index 1 of
        // three, the old index 2 sits at 1 and has already been checked.
        for (size_t i = items.size(); i-- > 0;)
            if (items[i].uid == uid) {
                // The copy is needed because erase destroys the element, while Send still has to
                // report its uid afterwards.
                const Item gone = items[i];
                items.erase(items.begin() + static_cast<ptrdiff_t>(i));
                Send(gone, kTwUpdateRemove);
            }
    }
    size_t Registered() const { return queries_.size(); }

    static void AppendUpdate(TwSequence& updates, uint16_t kind, const Item* item) {
        auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
        u->Type = kind;
        // The end mark has no item and carries its kind alone.
        if (!item)
            return;
        u->Uid = ZepString::FromUtf8(item->uid);
        // A removal names only the uid; its Values stay empty.
        if (kind == kTwUpdateRemove)
            return;
        const ZepString title = ZepString::FromUtf8(item->title);
        // These four values go into each insert and modify, whatever the sequence argument of
        // createQuery asked for.
        TwAddPropertyValue(u->Values, u"Uid", TwAny(&u->Uid, TwUStringType::Instance()));
        TwAddPropertyValue(u->Values, u"Title", TwAny(&title, TwUStringType::Instance()));
        TwAddPropertyValue(u->Values, u"StartDate",
                           TwAny(&item->start, TwDateTimeType::Instance()));
        TwAddPropertyValue(u->Values, u"EndDate", TwAny(&item->end, TwDateTimeType::Instance()));
    }

    std::vector<Item> items;
    // When set, hands over the first answer of a registration instead (as a remote view's
    // connection would, later and on another thread).
    std::function<void(const ZepRef<XQueryListener>&, const TwSequence&)> deliver;
    TwSequence infos{TwPropertyInfo::StaticClass()};  // what reflectType answers
    std::vector<int32_t> released;
    // Counts registrations through createQuery, including those released since.
    int created = 0;

  private:
    struct Registration {
        TwPropertySetQuery query;
        ZepRef<XQueryListener> listener;
    };

    // Only the conditions the live queries here send: Title equal, EndDate after, StartDate
    // before.
    static bool Matches(const TwPropertySetQuery& query, const Item& item) {
        // All conditions must hold, so a query without conditions matches each item. A condition
        // on another property, or a date condition whose value is no DateTime, is passed over.
        for (size_t i = 0; i < query.Query.GetLength(); ++i) {
            const auto& c = query.Query.At<TwPropertyQuery>(i);
            if (c.PropertyName == u"Title") {
                const auto* t = c.Value.As<ZepString>(TwUStringType::Instance());
                if (!t || t->ToUtf8() != item.title)
                    return false;
            } else if (const auto* t = c.Value.As<DateTime>(TwDateTimeType::Instance())) {
                // Both bounds are exclusive. For EndDate after 10:00 and StartDate before 12:00,
                // an event from 9:00 to 10:00 is out, as is one starting at 12:00, while 9:00 to
                // 11:00 is in.
                if (c.PropertyName == u"EndDate" && !(item.end > *t))
                    return false;
                if (c.PropertyName == u"StartDate" && !(item.start < *t))
                    return false;
            }
        }
        return true;
    }
    TwSequence Answer(const TwPropertySetQuery& query) const {
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        for (const Item& item : items)
            if (Matches(query, item))
                AppendUpdate(answer, kTwUpdateInsert, &item);
        return answer;
    }
    void Send(const Item& item, uint16_t kind) {
        for (auto& [id, r] : queries_) {
            // Removals skip the match, because a changed title may have taken the item out of a
            // query that was told of it earlier. A listener may thus hear of a uid it does not
            // know. It must not release its own query from updateQuery, as that would erase the
            // entry this loop stands on.
            if (!Matches(r.query, item) && kind != kTwUpdateRemove)
                continue;
            TwSequence updates(TwPropertySetUpdate::StaticClass());
            AppendUpdate(updates, kind, &item);
            r.listener->updateQuery(updates);
        }
    }

    std::map<int32_t, Registration> queries_;
    int32_t nextId_ = 1;
};

inline std::string Describe(TwObject* object) {
    // Without an object the log line is the flag alone. Any other object must be a TwEvent, as the
    // cast below is unchecked.
    if (!object)
        return "";
    auto* event = static_cast<TwEvent*>(object);
    return " " + event->Uid.ToUtf8() + " " + event->Title.ToUtf8();
}

class LogListener : public TwLiveQueryListener {
  public:
    void Notify(TwLiveQuery*, TwObject* object, uint16_t flag) override {
        lines.push_back(std::to_string(flag) + Describe(object));
    }
    // Swapping empties the log, so each call returns just the lines added since the one before.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
};

class LiveQueryTest : public testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        // The application object is shared by the whole process; this drains events an earlier
        // test left before the new queue is installed.
        Pump();
        TwSetJobQueue(&queue);
        view = ZepRef<FakeDataView>::Make();
    }
    void TearDown() override {
        // Posted events run while queue, view and log still exist. The queue must be detached
        // afterwards, since it dies with the fixture and the global pointer would dangle.
        Pump();
        TwSetJobQueue(nullptr);
    }
    static size_t Pump() { return UiApplication::Instance().PumpUserEvents(); }

    TwPostedJobQueue queue;
    ZepRef<FakeDataView> view;
    LogListener log;
};

}  // namespace livetest
