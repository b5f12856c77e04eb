// Live queries of the Rights and Client.Rights chains: first answers, the updates that follow
// changes, the clear and the answer again after a new zone, and the test of one object's
// values against a query.
#include "datastore/serverquery.h"

#include <gtest/gtest.h>

#include "datastore/tests/queriestestsupport.h"

namespace {

using namespace querytest;

// Calls TwMatchQuery directly with hand-made value lists, so no stored object or open query takes
// part. The values come from the list and not from the event, whose only varied state is its
// Removed flag.
TEST(MatchQueryTest, ValuesAgainstConditions) {
    RegisterAll();
    TwEvent event;
    event.GetClass();
    auto values = [](std::initializer_list<std::pair<const char16_t*, ZepString>> rows) {
        TwSequence list(TwPropertyValue::StaticClass());
        for (const auto& [name, text] : rows)
            TwAddPropertyValue(list, name, layertest::Text(text));
        // Values and conditions are both written by name, so each side is resolved against the
        // same class before the two are compared.
        TwEvent::StaticClass()->ResolvePropertyValues(list);
        return list;
    };
    auto conditions = [](std::initializer_list<Condition> rows, uint16_t type) {
        TwPropertySetQuery q = Query(rows, type);
        TwEvent::StaticClass()->ResolvePropertyNames(q.Query);
        return q;
    };
    const uint16_t all = kTwQueryAllConditions;
    // Any-mode has no bit of its own: it is the absence of kTwQueryAllConditions.
    const uint16_t any = 0;
    // Without conditions the modes differ: all-mode accepts every object, any-mode accepts none.
    // In all-mode a condition whose property is absent from the values does not count as failed,
    // so a list holding only Location passes a Title condition. A removed object is rejected even
    // when its title matches, unless kTwQueryIncludeRemoved is set.
    struct Row {
        const char* name;
        TwSequence values;
        TwPropertySetQuery query;
        bool removed;
        bool expected;
    } rows[] = {
        {"all-mode without conditions", values({{u"Title", u"x"}}), conditions({}, all), false,
         true},
        {"any-mode without conditions", values({{u"Title", u"x"}}), conditions({}, any), false,
         false},
        {"all-mode, both hold", values({{u"Title", u"team meeting"}, {u"Location", u"Room 1"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")},
                     {u"Location", kTwOpEqual, layertest::Text(u"Room 1")}},
                    all),
         false, true},
        {"all-mode, one fails", values({{u"Title", u"team meeting"}, {u"Location", u"Room 2"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")},
                     {u"Location", kTwOpEqual, layertest::Text(u"Room 1")}},
                    all),
         false, false},
        {"all-mode, the condition's property is not among the values",
         values({{u"Location", u"Room 2"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")}}, all), false, true},
        {"any-mode, one holds", values({{u"Title", u"lunch"}, {u"Location", u"Room 1"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")},
                     {u"Location", kTwOpEqual, layertest::Text(u"Room 1")}},
                    any),
         false, true},
        {"any-mode, none holds", values({{u"Title", u"lunch"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")}}, any), false, false},
        {"a removed object", values({{u"Title", u"meeting"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")}}, all), true, false},
        {"a removed object with mode bit 4", values({{u"Title", u"meeting"}}),
         conditions({{u"Title", kTwOpContains, layertest::Text(u"meet")}},
                    all | kTwQueryIncludeRemoved),
         true, true},
    };
    for (const Row& row : rows) {
        // One event serves all rows, so the flag has to be set anew each time or a row would
        // inherit it from the row before.
        event.Removed = row.removed;
        EXPECT_EQ(TwMatchQuery(&event, row.values, row.query.Query, row.query.Type), row.expected)
            << row.name;
    }
}

class ServerQueryTest : public QueriesTest {};

TEST_F(ServerQueryTest, TitleQueryFollowsInsertsChangesAndRemovals) {
    Store(u"a", u"meeting", At(1998, 12, 1, 9), At(1998, 12, 1, 10));
    Store(u"b", u"lunch", At(1998, 12, 1, 12), At(1998, 12, 1, 13));
    QueryLog& log = Open(u"Rights", Query({{u"Title", kTwOpContains, layertest::Text(u"meet")}}));
    // "2" reports an object entering the result and "4" ends the first answer. Object b is stored
    // too but gives no line, because "lunch" does not contain "meet".
    EXPECT_EQ(log.Take(), (Lines{"2 a", "4"}));
    EXPECT_EQ(log.calls, 1);

    TwContainer& rights = Layer(u"Rights");
    // The steps build on each other and must keep their order. The result set goes from {a} to {a,
    // c}, back to {a} when c's title changes, then to {a, d}, and ends as {d}.
    struct Step {
        const char* name;
        // Each change is a function so that its Stored lookup runs only when the step does. While
        // this array is being built, c and d do not exist yet.
        std::function<void()> change;
        Lines expected;
    } steps[] = {
        {"insert a match",
         [&] {
             InsertVia(rights, Values({{u"Uid", layertest::Text(u"c")},
                                       {u"OwnerUid", layertest::Text(u"ann")},
                                       {u"Title", layertest::Text(u"team meeting")}}));
         },
         {"2 c"}},
        {"insert no match",
         [&] {
             InsertVia(rights, Values({{u"Uid", layertest::Text(u"d")},
                                       {u"OwnerUid", layertest::Text(u"ann")},
                                       {u"Title", layertest::Text(u"party")}}));
         },
         {}},
        {"change another property of a member",
         [&] {
             // This query names no requested properties, so the line lists every changed one,
             // including OwnerVersion, which the update itself did not set.
             UpdateVia(rights, Stored(u"c"), Values({{u"Location", layertest::Text(u"R1")}}));
         },
         {"3 c Location OwnerVersion"}},
        {"change a member's title away from the match",
         [&] {
             // The object stays stored, but for the query losing the match is the same as a
             // removal, hence "1" and not "3".
             UpdateVia(rights, Stored(u"c"), Values({{u"Title", layertest::Text(u"party")}}));
         },
         {"1 c"}},
        {"change a non-member's title to a match",
         [&] {
             // The mirror case: d has existed since the second step, yet the query sees it for the
             // first time and reports an insert.
             UpdateVia(rights, Stored(u"d"), Values({{u"Title", layertest::Text(u"meets")}}));
         },
         {"2 d"}},
        {"change a non-member's other property",
         [&] {
             // The change carries no Title, and in all-mode a missing property does not fail a
             // condition. Silence is expected all the same: the changed values alone must not turn
             // b into a member.
             UpdateVia(rights, Stored(u"b"), Values({{u"Location", layertest::Text(u"R2")}}));
         },
         {}},
        {"remove a member", [&] { rights.Remove(u"a", Stored(u"a")); }, {"1 a"}},
        {"remove a non-member", [&] { rights.Remove(u"b", Stored(u"b")); }, {}},
    };
    for (Step& step : steps) {
        // The log is read right after the change without waiting, so notifications have to arrive
        // before the change returns. Take also empties the log, which keeps each step's lines
        // apart.
        step.change();
        EXPECT_EQ(log.Take(), step.expected) << step.name;
    }
}

TEST_F(ServerQueryTest, RequestedPropertiesLimitInsertsAndModifications) {
    Store(u"a", u"meeting", At(1998, 12, 1, 9), At(1998, 12, 1, 10));
    QueryLog& log = Open(u"Rights", Query({}), {u"Title"});
    ASSERT_EQ(log.Take(), (Lines{"2 a", "4"}));
    UpdateVia(Layer(u"Rights"), Stored(u"a"), Values({{u"Location", layertest::Text(u"R1")}}));
    EXPECT_EQ(log.Take(), Lines{}) << "no requested property changed";
    // Title is requested, so the change is reported, but the line names Title alone. OwnerVersion,
    // listed for the unrestricted query above, is left out here.
    UpdateVia(Layer(u"Rights"), Stored(u"a"), Values({{u"Title", layertest::Text(u"x")}}));
    EXPECT_EQ(log.Take(), (Lines{"3 a Title"}));
}

TEST_F(ServerQueryTest, RemovedObjectsTakePartOnlyWithModeBit4) {
    Store(u"a", u"one", At(1998, 12, 1, 9), At(1998, 12, 1, 10));
    Store(u"b", u"two", At(1998, 12, 1, 9), At(1998, 12, 1, 10));
    // Remove marks the object and keeps it stored, which is why the second row below can still
    // count two.
    Layer(u"Rights").Remove(u"b", Stored(u"b"));
    struct Row {
        uint16_t type;
        size_t count;
    } rows[] = {{kTwQueryAllConditions, 1}, {kTwQueryAllConditions | kTwQueryIncludeRemoved, 2}};
    for (const Row& row : rows)
        EXPECT_EQ(Ask(u"Rights", Query({}, row.type)).GetLength(), row.count) << row.type;
    EXPECT_EQ(Ask(u"Rights", Query({}, 0)).GetLength(), 0u) << "any-mode without conditions";
}

TEST_F(ServerQueryTest, AnyModeMemberStaysWhileNoConditionChanges) {
    Store(u"a", u"meeting", At(1998, 12, 1, 9), At(1998, 12, 1, 10),
          {{u"Location", layertest::Text(u"R1")}});
    // Type 0 selects any-mode. Priority is requested although no condition uses it, so that a
    // change unrelated to both conditions still produces a line.
    QueryLog& log = Open(u"Rights",
                         Query({{u"Title", kTwOpContains, layertest::Text(u"meet")},
                                {u"Location", kTwOpEqual, layertest::Text(u"R1")}},
                               0),
                         {u"Title", u"Location", u"Priority"});
    ASSERT_EQ(log.Take(), (Lines{"2 a", "4"}));
    TwContainer& rights = Layer(u"Rights");
    UpdateVia(rights, Stored(u"a"), Values({{u"Priority", UInt16(3)}}));
    EXPECT_EQ(log.Take(), (Lines{"3 a Priority"}));
    // Location stops matching and the update says nothing about Title, so a keeps its place only
    // through its stored title "meeting".
    UpdateVia(rights, Stored(u"a"), Values({{u"Location", layertest::Text(u"R2")}}));
    EXPECT_EQ(log.Take(), (Lines{"3 a Location"})) << "the title still holds";
    // With "lunch" and "R2" neither condition holds any more, and a leaves the result.
    UpdateVia(rights, Stored(u"a"), Values({{u"Title", layertest::Text(u"lunch")}}));
    EXPECT_EQ(log.Take(), (Lines{"1 a"}));
}

TEST_F(ServerQueryTest, ClientQueryAnswersAgainForANewZone) {
    Store(u"a", u"meeting", At(1998, 12, 1, 9), At(1998, 12, 1, 10));
    Store(u"b", u"lunch", At(1998, 12, 1, 12), At(1998, 12, 1, 13));
    QueryLog& client = Open(u"Client.Rights", Query({}), {u"StartDate"});
    QueryLog& rights = Open(u"Rights", Query({}), {u"StartDate"});
    std::vector<std::string> first = client.Take();
    // The order in which a and b arrive is not fixed, so the lines are sorted before comparing.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (Lines{"2 a", "2 b", "4"}));
    // Empties the log, so the last check sees only what the zone change might add.
    rights.Take();

    SetViewZone(east);
    // The four lines are the clear "5", one insert each for a and b, and the closing "4". ASSERT
    // stops the test here if lines are missing, since front and back need a non-empty list.
    ASSERT_EQ(client.lines.size(), 4u);
    EXPECT_EQ(client.lines.front(), "5");
    EXPECT_EQ(client.lines.back(), "4");
    EXPECT_EQ(DateOf(*client.ValuesOf("a"), u"StartDate"), Text(At(1998, 12, 1, 11)))
        << "9:00 in a zone one hour east of universal time is 11:00 three hours east";
    EXPECT_EQ(rights.Take(), Lines{}) << "the Rights chain does not follow the zone";
}

TEST_F(ServerQueryTest, QueriesOfTwoViewsSeeEachOthersChanges) {
    // A second chain list over the same database, standing for another view. The query is opened
    // through the fixture's chains while the insert goes through this one.
    TwChainList other(*db.Get(), u"ann", TwRecurringLayers());
    QueryLog& log = Open(u"Rights", Query({}));
    log.Take();
    InsertVia(*other.GetLayer(u"Rights.Events", u"ann"),
              Values({{u"Uid", layertest::Text(u"z")}, {u"Title", layertest::Text(u"x")}}));
    EXPECT_EQ(log.Take(), (Lines{"2 z"}));
}

TEST_F(ServerQueryTest, ChainsWithoutQueries) {
    ZepString chain;
    // Resolve hands back the chain name through its last argument, and the first call below uses
    // it. All three calls pass the same container, so the chain name alone decides whether a query
    // is created.
    TwRightsContainer& c = chains->Resolve(u"Client.Rights.Resources", u"", chain);
    EXPECT_EQ(TwCreateQuery(c, chain, Query({}), Names({})), nullptr)
        << "the query builder does not fall back to the Rights layer";
    EXPECT_NE(TwCreateQuery(c, u"Rights", Query({}), Names({})), nullptr);
    EXPECT_EQ(TwCreateQuery(c, u"Other", Query({}), Names({})), nullptr);
}

}  // namespace
