// Container paths resolved to layer chains: which chain each base has, what a query on each
// chain reads, and that chains of different data views see each other's changes.
#include "datastore/rightscontainer.h"

#include <gtest/gtest.h>

#include "datastore/accesslayer.h"
#include "datastore/tests/layerstestsupport.h"
#include "remote/remoteexceptions.h"

namespace {

using namespace layertest;

// The last dot divides the path, and the parts around it may be empty. A path without a dot is all
// base with an empty chain, a leading dot gives that same empty chain, and a trailing dot leaves
// an empty base: "Rights." becomes "Rights" and "".
TEST(ContainerPathTest, SplitsAtTheLastDot) {
    struct Row {
        const char16_t* path;
        const char16_t* chain;
        const char16_t* base;
    } rows[] = {
        {u"Recurring.Client.Rights.Events", u"Recurring.Client.Rights", u"Events"},
        {u"Rights.Resources", u"Rights", u"Resources"},
        {u"Events", u"", u"Events"},
        {u"Rights.", u"Rights", u""},
        {u".Tasks", u"", u"Tasks"},
    };
    for (const Row& row : rows) {
        // Fresh strings for each row, so an output the split leaves unset cannot pass by still
        // holding the value of the row before.
        ZepString chain, base;
        TwSplitContainerPath(row.path, chain, base);
        EXPECT_EQ(chain, row.chain) << ZepString(row.path).ToUtf8();
        EXPECT_EQ(base, row.base) << ZepString(row.path).ToUtf8();
    }
}

// Gives the tests one chain list for the user "ann" on the test database. The list is built on a
// reference to the database, so it has to live strictly inside the base fixture's setup and
// teardown.
class ChainsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        AddUser(u"ann");
        chains = std::make_unique<TwChainList>(*db.Get(), u"ann");
    }
    void TearDown() override {
        // Goes before the base teardown, because the list still refers to the database.
        chains.reset();
        DatabaseTest::TearDown();
    }
    // The empty calendar Uid addresses bases that belong to no calendar, such as Resources and
    // TimeZones. Events asked for this way raise.
    TwContainer* Layer(const char16_t* path) { return chains->GetLayer(path, u""); }
    TwContainer* CalendarLayer(const char16_t* path) { return chains->GetLayer(path, u"ann"); }

    std::unique_ptr<TwChainList> chains;
};

TEST_F(ChainsTest, LayersOfEachBase) {
    struct Row {
        const char16_t* path;
        bool calendar;  // with the calendar Uid "ann"
        bool hasLayer;
    } rows[] = {
        {u"Rights.Events", true, true},
        {u"Client.Rights.Events", true, true},
        {u"Recurring.Client.Rights.Events", true, false},  // no recurring layer given
        {u"BusyDays.Client.Rights.Events", true, false},   // a query chain only
        {u"Reminders.Client.Rights.Events", true, false},
        {u"Rights.Tasks", true, true},
        {u"Client.Rights.Tasks", true, true},
        {u"Recurring.Client.Rights.Tasks", true, false},
        {u"Rights.Resources", false, true},
        {u"Client.Rights.Resources", false, true},
        {u"Rights.TimeZones", false, true},
        {u"Rights.Groups", false, false},
        {u"Rights.Templates", true, false},
        {u"Events", true, false},
        {u"Other.Events", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ZepString(row.path).ToUtf8());
        // A null layer is a regular answer here: the base is known but nothing stands at that
        // chain. An unknown base or calendar raises instead, which the next test covers.
        TwContainer* layer = row.calendar ? CalendarLayer(row.path) : Layer(row.path);
        EXPECT_EQ(layer != nullptr, row.hasLayer);
    }
    // Resources have a single layer that answers under both chains, so the same object comes back.
    // Events have separate server and client layers, so the two addresses differ.
    EXPECT_EQ(Layer(u"Client.Rights.Resources"), Layer(u"Rights.Resources"));
    EXPECT_NE(CalendarLayer(u"Client.Rights.Events"), CalendarLayer(u"Rights.Events"));
}

TEST_F(ChainsTest, UnknownCalendarsAndBasesRaise) {
    // The calendar must match the base in both directions: Events need an existing one, so
    // "nobody" and the empty Uid raise, while Resources take none, so even the valid "ann" raises.
    EXPECT_THROW(chains->GetLayer(u"Rights.Events", u"nobody"), ContainerNotExistsException);
    EXPECT_THROW(chains->GetLayer(u"Rights.Events", u""), ContainerNotExistsException);
    EXPECT_THROW(chains->GetLayer(u"Rights.Resources", u"ann"), ContainerNotExistsException);
    EXPECT_THROW(chains->GetLayer(u"Rights.Unknown", u"ann"), ContainerNotExistsException);
    EXPECT_THROW(chains->GetLayer(u"Rights.Attachments", u"ann"), ContainerNotExistsException);
}

TEST_F(ChainsTest, ChainsAreBuiltOncePerCalendarAndBase) {
    ZepString chain;
    TwRightsContainer& first = chains->Resolve(u"Rights.Events", u"ann", chain);
    EXPECT_EQ(chain, u"Rights");
    // The chain part of the path does not take part in the lookup. Only calendar and base select
    // the container, so the client path finds the one made for "Rights.Events" and merely reports
    // a different chain.
    EXPECT_EQ(&chains->Resolve(u"Client.Rights.Events", u"ann", chain), &first);
    EXPECT_EQ(chain, u"Client.Rights");
    chains->Resolve(u"Rights.Tasks", u"ann", chain);
    chains->Resolve(u"Rights.Resources", u"", chain);
    // Four calls give three containers: Events of ann, Tasks of ann, and Resources without a
    // calendar.
    EXPECT_EQ(chains->GetCount(), 3u);
}

TEST_F(ChainsTest, QueriesOfEachChain) {
    struct Row {
        const char16_t* path;
        bool calendar;
        // No value means that the chain offers no plan, which PlanQuery reports by an empty result
        // and not by an exception.
        std::optional<TwQueryKind> kind;
    } rows[] = {
        {u"Rights.Events", true, TwQueryKind::kServer},
        {u"Client.Rights.Events", true, TwQueryKind::kClientServer},
        {u"Recurring.Client.Rights.Events", true, TwQueryKind::kTimeRange},
        {u"BusyDays.Client.Rights.Events", true, TwQueryKind::kBusyDays},
        {u"Reminders.Client.Rights.Tasks", true, TwQueryKind::kReminders},
        {u"Rights.Resources", false, TwQueryKind::kServer},
        {u"Client.Rights.Resources", false, std::nullopt},  // no fallback for queries
        {u"BusyDays.Client.Rights.TimeZones", false, std::nullopt},
        {u"Other.Events", true, std::nullopt},
    };
    TwPropertySetQuery query;
    // The condition lives inside the query's own sequence. The pointer stays usable because
    // nothing is inserted or removed afterwards, and it serves below to check that planning worked
    // on a copy.
    auto* condition = static_cast<TwPropertyQuery*>(query.Query.InsertNew(0));
    condition->PropertyName = u"AccessMode";
    const TwSequence names = Names({u"Title", u"IsOwner"});
    for (const Row& row : rows) {
        SCOPED_TRACE(ZepString(row.path).ToUtf8());
        ZepString chain;
        TwRightsContainer& c = chains->Resolve(row.path, row.calendar ? u"ann" : u"", chain);
        std::optional<TwQueryPlan> plan = c.PlanQuery(chain, query, names);
        // Has to stop the test on a mismatch, since both optionals are dereferenced below.
        ASSERT_EQ(plan.has_value(), row.kind.has_value());
        if (!plan)
            continue;
        EXPECT_EQ(plan->kind, *row.kind);
        // Only the server kind runs on the "Rights" layer. Time range, busy days and reminders are
        // planned on the client layer, although their paths name longer chains.
        EXPECT_EQ(plan->layer,
                  c.GetLayer(*row.kind == TwQueryKind::kServer ? u"Rights" : u"Client.Rights"));
        EXPECT_EQ(plan->query.Query.At<TwPropertyQuery>(0).PropertyIndex, kTwAccessModeIndex);
        EXPECT_EQ(condition->PropertyIndex, -1) << "the caller's query is not touched";
        // Resources have no Title; busy days and reminders prepare only the conditions.
        const bool namesPrepared = row.calendar && *row.kind != TwQueryKind::kBusyDays &&
                                   *row.kind != TwQueryKind::kReminders;
        // Name 0 is Title. For "Rights.Events" it gets an index, for "Rights.Resources" it stays
        // at -1, and for "BusyDays.Client.Rights.Events" it stays at -1 even though events do have
        // a Title.
        EXPECT_EQ(plan->names.At<TwPropertyName>(0).PropertyIndex != -1, namesPrepared);
    }
}

TEST_F(ChainsTest, ViewsOnOneCalendarHaveOwnChainsAndSeeEachOthersChanges) {
    // A second list on the same database and calendar plays the part of another data view.
    TwChainList other(*db.Get(), u"ann");
    TwContainer* mine = CalendarLayer(u"Client.Rights.Events");
    TwContainer* theirs = other.GetLayer(u"Client.Rights.Events", u"ann");
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    Recorder recorder;
    // The listener sits on the other view's layer while all edits go through this one's, so
    // whatever it records has crossed between the two chains.
    theirs->AddListener(&recorder);
    TwObject* event = InsertVia(*mine, Values({{u"Uid", Text(u"e1")}, {u"Title", Text(u"A")}}));
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(UpdateVia(*mine, event, Values({{u"Title", Text(u"B")}})));
    ASSERT_TRUE(mine->Remove(u"e1", event));
    ASSERT_EQ(recorder.log.size(), 3u);
    EXPECT_EQ(recorder.log[0], "inserted e1");
    // Compares only the start of the entry, because more text may follow the Uid.
    EXPECT_EQ(recorder.log[1].rfind("changed e1", 0), 0u);
    EXPECT_EQ(recorder.log[2], "removed e1");
    // The recorder is declared after the other list and so is destroyed first. Without this the
    // layer would keep a pointer to a dead listener.
    theirs->RemoveListener(&recorder);
}

TEST_F(ChainsTest, AGivenRecurringLayerStandsOnTheClientLayer) {
    TwContainer* seenClient = nullptr;
    TwChainList withRecurring(*db.Get(), u"ann",
                              [&](TwContainer& client, TwStorageContainer&, const TwTimeZone*) {
                                  // Notes which client layer the factory is handed. The null
                                  // result stands for no recurring layer, and the chain must still
                                  // be usable afterwards.
                                  seenClient = &client;
                                  return std::unique_ptr<TwContainer>();
                              });
    // Asking for the server layer is enough to run the factory, so the chain is built whole and
    // not layer by layer on demand.
    withRecurring.GetLayer(u"Rights.Events", u"ann");
    EXPECT_EQ(seenClient, withRecurring.GetLayer(u"Client.Rights.Events", u"ann"));
    // Cleared so that a factory call for tasks would show as a non-null pointer.
    seenClient = nullptr;
    withRecurring.GetLayer(u"Rights.Tasks", u"ann");
    EXPECT_EQ(seenClient, nullptr) << "tasks do not recur";
}

}  // namespace
