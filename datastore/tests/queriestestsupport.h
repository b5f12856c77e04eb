// A calendar "ann" with two time zones, chains with the recurring layer, a recording query
// listener and helpers to store events and build queries, for the tests of the queries.
#pragma once

#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datastore/querybuilder.h"
#include "datastore/recurringlayer.h"
#include "datastore/tests/layerstestsupport.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "platform/obj/zepobject.h"

namespace querytest {

using namespace layertest;

// Gives tests short ways to write dates, property values, recurrence rules and queries, and a
// calendar on which to run them. A test stores events with Store, then opens a live query with
// Open or asks once with Ask. A live query reports to its QueryLog, first with its answer and
// later with changes, and the test compares the logged lines. SetUp and TearDown can also be
// called inside a test, which gives each row of a table a new calendar.
inline DateTime At(int y, int m, int d, int h = 0, int min = 0) {
    return DateTime{CalDate(y, m, d), ClockTime(h, min)};
}
inline TwAny Moment(const DateTime& t) {
    TwAny v;
    TwAnyFromDateTime(v, t);
    return v;
}
inline TwAny Day(CalDate d) {
    return TwAny(&d, TwDateType::Instance());
}
inline std::string Text(const DateTime& t) {
    return std::to_string(t.date.Packed()) + " " + std::to_string(t.time.Packed());
}
inline std::string DateOf(const TwSequence& values, const char16_t* name) {
    const TwAny* v = Find(values, name);
    const DateTime* t = v ? v->As<DateTime>(TwDateTimeType::Instance()) : nullptr;
    return t ? Text(*t) : "<none>";
}

inline TwRecurrency Daily(uint16_t frequency = 1) {
    TwRecurrency r;
    r.Type = kTwRecurDaily;
    r.Frequency = frequency;
    return r;
}
inline TwRecurrency Weekly(std::initializer_list<uint16_t> days) {
    TwRecurrency r;
    r.Type = kTwRecurWeekly;
    // Inserting at the current length appends, so the days keep the order in which they are
    // listed.
    for (uint16_t d : days)
        *static_cast<uint16_t*>(r.WeekDays.InsertNew(r.WeekDays.GetLength())) = d;
    return r;
}
// The rule is taken by value: the caller's own rule stays without the end date, and calls can be
// nested as in Until(Daily(), last).
inline TwRecurrency Until(TwRecurrency r, CalDate last) {
    r.EndDate.Set(&last);
    return r;
}
inline TwAny Rules(std::initializer_list<TwRecurrency> rules) {
    TwSequence list(TwEvent::RecurrencyClass());
    // The element class of the list and the sequence type given to TwAny both come from
    // RecurrencyClass and have to agree.
    for (const TwRecurrency& r : rules)
        list.InsertCopy(list.GetLength(), &r);
    return TwAny(&list, TwEvent::RecurrencyClass()->GetSequenceType());
}

// One condition (name, operator, value).
struct Condition {
    const char16_t* name;
    uint16_t op;
    TwAny value;
};
// The conditions keep their order and are joined as `type` says, all of them by default. An empty
// list gives a query without conditions.
inline TwPropertySetQuery Query(std::initializer_list<Condition> conditions,
                                uint16_t type = kTwQueryAllConditions) {
    TwPropertySetQuery q;
    q.Type = type;
    for (const Condition& c : conditions) {
        auto* entry = static_cast<TwPropertyQuery*>(q.Query.InsertNew(q.Query.GetLength()));
        entry->PropertyName = c.name;
        entry->Operator = c.op;
        entry->Value = c.value;
    }
    return q;
}
// Not greater or equal, that is, strictly less: with a bound of 11:00, 10:59 matches and 11:00
// does not.
inline constexpr uint16_t kBefore = kTwOpNegate | kTwOpGreaterOrEqual;
inline constexpr uint16_t kAfter = kTwOpGreater;

// Writes every update it receives as "<kind> <uid>" ("3 <uid> <names>" for modifications, the
// names sorted), and keeps the updates.
class QueryLog final : public ZepObject, public XQueryListener {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
    // The log keeps no reference to the query it listens to, so there is nothing to let go of
    // here.
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        // Counts calls, not updates: one call may bring several. Take does not reset it, so tests
        // compare the difference between two readings.
        ++calls;
        for (size_t i = 0; i < updates.GetLength(); ++i) {
            const auto& u = updates.At<TwPropertySetUpdate>(i);
            std::string line = std::to_string(u.Type);
            // An update without a uid leaves just its kind, such as the "4" that closes a first
            // answer.
            if (!u.Uid.IsEmpty())
                line += " " + u.Uid.ToUtf8();
            if (u.Type == kTwUpdateModify) {
                std::vector<std::string> names;
                for (size_t j = 0; j < u.Values.GetLength(); ++j)
                    names.push_back(u.Values.At<TwPropertyValue>(j).PropertyName.ToUtf8());
                // Sorted so that an expected line does not depend on the order in which the query
                // lists the changed values.
                std::sort(names.begin(), names.end());
                for (const std::string& n : names)
                    line += " " + n;
            }
            lines.push_back(line);
            all.push_back(u);
        }
    }
    // The lines since the last call, and forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        // Ends the life of pointers got from ValuesOf. A later update can do so too, when the
        // vector grows, so read them before the next step.
        all.clear();
        return out;
    }
    // The values of the last update of `uid`.
    const TwSequence* ValuesOf(const std::string& uid) const {
        // Searches from the newest update back. When one change removes and then inserts the same
        // uid, the values found are those of the insertion.
        for (auto u = all.rbegin(); u != all.rend(); ++u)
            if (u->Uid.ToUtf8() == uid)
                return &u->Values;
        return nullptr;
    }

    std::vector<std::string> lines;
    std::vector<TwPropertySetUpdate> all;
    int calls = 0;
};

using Lines = std::vector<std::string>;

class QueriesTest : public DatabaseTest {
  protected:
    // A still clock: LastModified stays the same across the steps of a test, so the changes a
    // query reports do not depend on whether a hundredth of a second passed between them.
    ManualClock clock{DateTime{CalDate(2026, 6, 1), ClockTime(9, 0)}};
    // Declared after `clock`, so it is destroyed first and never outlives the clock it refers to.
    ScopedClock useClock{clock};

    void SetUp() override {
        DatabaseTest::SetUp();
        AddUser(u"ann");
        // Offsets are in seconds east: 8:00 in "east" is 6:00 in "cet", the zone the chains start
        // with.
        cet = AddZone(u"cet", 3600);
        east = AddZone(u"east", 3 * 3600);
        chains = std::make_unique<TwChainList>(*db.Get(), u"ann", TwRecurringLayers());
        chains->SetTimeZone(cet);
        events = db->GetContainer(u"Events", u"ann");
        ASSERT_NE(events, nullptr);
    }

  public:
    // Public from here on, so that lambdas taking a fixture by reference can call Store. The
    // queries go first because they work on containers of the chains, and the chains go before the
    // database they were made from.
    void TearDown() override {
        queries.clear();
        chains.reset();
        DatabaseTest::TearDown();
    }

    // Stores an event of ann's in zone `zone` straight into the calendar; `more` on top.
    TwEvent* Store(const ZepString& uid, const ZepString& title, const DateTime& start,
                   const DateTime& end, std::initializer_list<NamedValue> more = {},
                   const ZepString& zone = u"cet") {
        TwSequence values = Values({{u"Uid", layertest::Text(uid)},
                                    {u"Title", layertest::Text(title)},
                                    {u"TimeZoneUid", layertest::Text(zone)},
                                    {u"OwnerUid", layertest::Text(u"ann")},
                                    {u"StartDate", Moment(start)},
                                    {u"EndDate", Moment(end)}});
        for (const NamedValue& e : more)
            TwAddPropertyValue(values, e.name, e.value);
        // The values are prepared by the same container before they are inserted; the `more`
        // values must be in the list by then.
        events->PrepareValues(values);
        return static_cast<TwEvent*>(events->Insert(values));
    }
    TwEvent* Stored(const ZepString& uid) const {
        return static_cast<TwEvent*>(events->FindByUid(uid));
    }
    TwContainer& Layer(const char16_t* chain) {
        // Callers leave out the last part of the name: "Client.Rights" asks for
        // "Client.Rights.Events".
        TwContainer* layer = chains->GetLayer(ZepString(chain) + u".Events", u"ann");
        EXPECT_NE(layer, nullptr);
        return *layer;
    }

    // Creates a live query on `chain`.Events with a fresh log and runs its first answer.
    QueryLog& Open(const char16_t* chain, const TwPropertySetQuery& query,
                   std::initializer_list<const char16_t*> names = {}) {
        ZepString chainName;
        // Fills chainName as well as returning the container. TwCreateQuery takes both, so this
        // call has to come first.
        TwRightsContainer& c = chains->Resolve(ZepString(chain) + u".Events", u"ann", chainName);
        std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chainName, query, Names(names));
        EXPECT_NE(q, nullptr);
        ZepRef<QueryLog> log = ZepRef<QueryLog>::Make();
        // Set before the query runs, so that the first answer reaches the log; `scratch` is thrown
        // away.
        q->SetListener(log);
        TwSequence scratch(TwPropertySetUpdate::StaticClass());
        q->RunQuery(scratch);
        // The fixture keeps the query alive so that it goes on reporting changes, and keeps the
        // log so that the returned reference stays valid.
        queries.push_back(std::move(q));
        logs.push_back(log);
        return *log.Get();
    }
    // A one-shot query: its answer, without a listener.
    TwSequence Ask(const char16_t* chain, const TwPropertySetQuery& query,
                   std::initializer_list<const char16_t*> names = {}) {
        ZepString chainName;
        TwRightsContainer& c = chains->Resolve(ZepString(chain) + u".Events", u"ann", chainName);
        std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chainName, query, Names(names));
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        // Without a query the answer stays empty, with no closing update either.
        if (q)
            q->RunQuery(answer);
        return answer;
    }
    void SetViewZone(const TwTimeZone* zone) {
        // The chains change first, so they already have the new zone when the queries are told,
        // the newest query first.
        chains->SetTimeZone(zone);
        for (auto it = queries.rbegin(); it != queries.rend(); ++it)
            (*it)->SetTimeZone(zone);
    }

    TwTimeZone* cet = nullptr;
    TwTimeZone* east = nullptr;
    TwStorageContainer* events = nullptr;
    std::unique_ptr<TwChainList> chains;
    std::vector<std::unique_ptr<TwServerQueryBase>> queries;
    // Not cleared by TearDown: a log lasts until the fixture is destroyed, longer than the query
    // that calls it.
    std::vector<ZepRef<QueryLog>> logs;
};

}  // namespace querytest
