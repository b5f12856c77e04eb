// Busy days: one record per day of the period that holds an event or occurrence, its titles
// and ids, and the updates of a day when its events change.
#include "datastore/busydays.h"

#include <gtest/gtest.h>

#include "datastore/tests/queriestestsupport.h"
#include "objectmodel/items/accessrights.h"

namespace {

using namespace querytest;

class BusyDaysTest : public QueriesTest {
  public:
    // 1 to 9 December.
    QueryLog& OpenDays(std::initializer_list<const char16_t*> names = {}) {
        return Open(u"BusyDays.Client.Rights",
                    Query({{u"StartDate", kBefore, Moment(At(1998, 12, 10))},
                           {u"EndDate", kAfter, Moment(At(1998, 12, 1))}}),
                    names);
    }
    // "title/id,title/id" of a day's update.
    static std::string Day(const QueryLog& log, const char* day) {
        const TwSequence* values = log.ValuesOf(day);
        if (!values)
            return "<none>";
        const TwAny* titles = Find(*values, u"Titles");
        const TwAny* uids = Find(*values, u"Uids");
        if (!titles || !uids)
            return "<no lists>";
        const auto* t = static_cast<const TwSequence*>(titles->GetValue());
        const auto* u = static_cast<const TwSequence*>(uids->GetValue());
        std::string out;
        for (size_t i = 0; i < t->GetLength() && i < u->GetLength(); ++i)
            out +=
                (i ? "," : "") + t->At<ZepString>(i).ToUtf8() + "/" + u->At<ZepString>(i).ToUtf8();
        return out;
    }
};

TEST_F(BusyDaysTest, FirstAnswers) {
    struct Row {
        const char* name;
        std::function<void(BusyDaysTest&)> store;
        Lines expected;
        const char* day;
        std::string contents;
    } rows[] = {
        {"an event that ends at midnight leaves that day free",
         [](BusyDaysTest& t) { t.Store(u"a", u"A", At(1998, 12, 5, 10), At(1998, 12, 7)); },
         {"2 19981206", "2 19981205", "4"},
         "19981205",
         "A/a"},
        {"an event that begins before the period",
         [](BusyDaysTest& t) { t.Store(u"a", u"A", At(1998, 11, 20), At(1998, 12, 2, 9)); },
         {"2 19981202", "2 19981201", "4"},
         "19981202",
         "A/a"},
        {"two events on one day",
         [](BusyDaysTest& t) {
             t.Store(u"a", u"A", At(1998, 12, 3, 10), At(1998, 12, 3, 11));
             t.Store(u"b", u"B", At(1998, 12, 3, 12), At(1998, 12, 3, 13));
         },
         {"2 19981203", "4"},
         "19981203",
         ""},
        {"occurrences of a series",
         [](BusyDaysTest& t) {
             t.Store(u"s", u"S", At(1998, 12, 7, 10), At(1998, 12, 7, 11),
                     {{u"Recurrencies", Rules({Until(Daily(), CalDate(1998, 12, 8))})}});
         },
         {"2 19981208", "2 19981207", "4"},
         "19981207",
         "S/s\\19981207\\10000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.store(*this);
        QueryLog& log = OpenDays();
        if (!row.contents.empty()) {
            EXPECT_EQ(Day(log, row.day), row.contents);
        }
        EXPECT_EQ(log.Take(), row.expected);
    }
}

TEST_F(BusyDaysTest, TwoEventsOfADayInTheOrderMatched) {
    Store(u"a", u"A", At(1998, 12, 3, 10), At(1998, 12, 3, 11));
    Store(u"b", u"B", At(1998, 12, 3, 12), At(1998, 12, 3, 13));
    QueryLog& log = OpenDays();
    const std::string day = Day(log, "19981203");
    EXPECT_TRUE(day == "A/a,B/b" || day == "B/b,A/a") << day;
}

TEST_F(BusyDaysTest, ChangesOfTheEvents) {
    Store(u"a", u"A", At(1998, 12, 3, 10), At(1998, 12, 3, 11));
    Store(u"b", u"B", At(1998, 12, 4, 10), At(1998, 12, 5, 11));
    QueryLog& log = OpenDays({u"Uids"});
    log.Take();
    TwContainer& client = Layer(u"Client.Rights");
    struct Step {
        const char* name;
        std::function<void()> change;
        Lines expected;
    } steps[] = {
        {"an event added to a busy day",
         [&] {
             InsertVia(client, Values({{u"Uid", layertest::Text(u"c")},
                                       {u"Title", layertest::Text(u"C")},
                                       {u"StartDate", Moment(At(1998, 12, 3, 14))},
                                       {u"EndDate", Moment(At(1998, 12, 3, 15))}}));
         },
         {"2 19981203"}},
        {"one of two removed",
         [&] { client.Remove(u"c", Stored(u"c")); },
         {"3 19981203 Date Titles Uid Uids"}},
        {"the title of a two-day event",
         [&] {
             UpdateVia(client, Stored(u"b"), Values({{u"Title", layertest::Text(u"B2")}}));
         },
         {"1 19981205", "1 19981204", "2 19981204", "2 19981205"}},
        {"the only event of a day removed",
         [&] { client.Remove(u"a", Stored(u"a")); },
         {"1 19981203"}},
    };
    for (Step& step : steps) {
        step.change();
        EXPECT_EQ(log.Take(), step.expected) << step.name;
    }
}

TEST_F(BusyDaysTest, AViewerWhoSeesOnlyTimesGetsNoTitles) {
    AddUser(u"bob");
    TwAccessRights timesOnly;
    timesOnly.ViewPrivate = timesOnly.ViewConfidential = timesOnly.ViewPublic = 2;
    TwSequence rights =
        Values({{u"DefaultRights", TwAny(&timesOnly, TwAccessRights::StaticClass())}});
    db->GetResources().PrepareValues(rights);
    db->GetResources().Update(u"ann", db->GetResources().FindByUid(u"ann"), rights);
    Store(u"a", u"secret", At(1998, 12, 3, 10), At(1998, 12, 3, 11));
    chains = std::make_unique<TwChainList>(*db.Get(), u"bob", TwRecurringLayers());
    chains->SetTimeZone(cet);
    QueryLog& log = OpenDays();
    EXPECT_EQ(Day(log, "19981203"), "/a") << "the day is busy, the title stays hidden";
}

TEST_F(BusyDaysTest, TheDayTableCoversThePeriod) {
    ZepString chain;
    TwRightsContainer& c = chains->Resolve(u"BusyDays.Client.Rights.Events", u"ann", chain);
    TwPropertySetQuery q = Query({{u"StartDate", kBefore, Moment(At(1998, 12, 10))},
                                  {u"EndDate", kAfter, Moment(At(1998, 12, 1))}});
    std::optional<TwQueryPlan> plan = c.PlanQuery(chain, q, Names({}));
    ASSERT_TRUE(plan);
    TwBusyDaysLayer days(cet, db->GetTimeZones(), *plan->layer, plan->names, plan->query);
    EXPECT_EQ(days.GetFirstDay().Packed(), 19981201u);
    EXPECT_EQ(days.GetDayCount(), 10u);
    TwPropertySetQuery unbounded;
    TwBusyDaysLayer all(cet, db->GetTimeZones(), *plan->layer, plan->names, unbounded);
    EXPECT_EQ(all.GetDayCount(), 0xFFFFu) << "the table keeps the first 65,535 days";
}

}  // namespace
