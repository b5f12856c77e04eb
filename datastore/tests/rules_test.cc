// The item, task, client, user and time-zone rules: owner versions, categories, computed
// properties, task completion, time-zone conversion, and who may see and change users and
// time zones (passwords included).
#include <gtest/gtest.h>

#include <string>

#include "datastore/accesslayer.h"
#include "datastore/clientrules.h"
#include "datastore/passwordhash.h"
#include "datastore/tests/layerstestsupport.h"
#include "platform/base/clock.h"

namespace {

using namespace layertest;

// Gives each test a database with three users: ann with a password and a name, bob with neither,
// and adm as administrator. Tests write either through a user's layer, where the rules apply, or
// straight into a stored container, where they do not, and then compare what a layer shows with
// what is stored.
class RulesTest : public DatabaseTest {
  protected:
    // The base class runs first, because AddUser needs the database it opens.
    void SetUp() override {
        DatabaseTest::SetUp();
        AddUser(u"ann", {{u"Password", Text(u"pw")}, {u"Name", Text(u"Ann")}});
        AddUser(u"bob");
        AddUser(u"adm", {{u"IsAdministrator", Bool(true)}});
    }
    // The chain lists are built on the database, so they go before the base class tears it down.
    void TearDown() override {
        chains_.clear();
        DatabaseTest::TearDown();
    }
    // Builds a user's chain list on first use and hands out the same one afterwards. Tests rely on
    // that: a time zone set through As(u"ann") also holds for the layers that Layer(u"ann", ...)
    // returns.
    TwChainList& As(const char16_t* user) {
        // The reference into the map lets the assignment below fill the entry that operator[] has
        // just made empty for a new user.
        auto& slot = chains_[ZepString(user).ToUtf8()];
        if (!slot)
            slot = std::make_unique<TwChainList>(*db.Get(), user);
        return *slot;
    }
    // The calendar stays empty for containers that belong to no calendar, such as Resources and
    // TimeZones.
    TwContainer& Layer(const char16_t* user, const char16_t* path, const char16_t* calendar = u"") {
        TwContainer* layer = As(user).GetLayer(path, calendar);
        EXPECT_NE(layer, nullptr);
        return *layer;
    }
    // Looks a user up in the stored container, past every layer, so a test sees what was really
    // written. An unknown uid gives null, which dynamic_cast passes on.
    TwResource* Resource(const char16_t* uid) {
        return dynamic_cast<TwResource*>(db->GetResources().FindByUid(uid));
    }

    // Keyed by the user's name in UTF-8. The unique_ptr keeps a list at its address while the map
    // grows, so references handed out earlier stay valid.
    std::map<std::string, std::unique_ptr<TwChainList>> chains_;
};

// The insert leaves the version at 0 and each update through the client layer adds one, however
// many values it carries.
TEST_F(RulesTest, SavingAnOwnedItemCountsItsOwnerVersion) {
    TwContainer& events = Layer(u"ann", u"Client.Rights.Events", u"ann");
    auto* event = static_cast<TwEvent*>(InsertVia(events, Values({{u"Title", Text(u"A")}})));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->OwnerVersion, 0u);
    ASSERT_TRUE(UpdateVia(events, event, Values({{u"Title", Text(u"B")}})));
    ASSERT_TRUE(UpdateVia(events, event, Values({{u"Title", Text(u"C")}})));
    EXPECT_EQ(event->OwnerVersion, 2u);
    // Computed values never reach the stored item.
    ASSERT_TRUE(
        UpdateVia(events, event, Values({{u"IsOwner", Bool(false)}, {u"Title", Text(u"D")}})));
    // The computed IsOwner is dropped from the update, while the Title beside it still arrives.
    EXPECT_EQ(event->Title, u"D");
    EXPECT_EQ(event->OwnerVersion, 3u);
}

// Saving an event adds its categories to the list of the calendar's owner. An event that drops a
// category later does not take it off that list.
TEST_F(RulesTest, CategoriesJoinTheCalendarOwnersList) {
    // The manual clock stands still until the test moves it, so LastModified changes at a known
    // point.
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
    TwContainer& events = Layer(u"ann", u"Client.Rights.Events", u"ann");
    Recorder resources;
    db->GetResources().AddListener(&resources);
    // Split at the commas this gives " Work ", "Travel", an empty piece and " Work". Blanks are
    // trimmed, the empty piece is skipped and the repeat is dropped, which leaves Work and Travel.
    const ZepString first(u" Work ,Travel,, Work");
    auto* event =
        InsertVia(events, Values({{u"Categories", TwAny(&first, TwSplitUStringType::Instance())}}));
    ASSERT_NE(event, nullptr);
    // Reads the list afresh from the stored user at each call, so the same lambda serves before
    // and after the update.
    auto categories = [&] {
        std::vector<std::string> out;
        const TwSequence& list = Resource(u"ann")->Categories;
        for (size_t i = 0; i < list.GetLength(); ++i)
            out.push_back(list.At<ZepString>(i).ToUtf8());
        return out;
    };
    EXPECT_EQ(categories(), (std::vector<std::string>{"Work", "Travel"}));
    // Forgets what the insert reported, so that the log checked below holds the update's
    // notifications alone.
    resources.log.clear();
    // Moves the time on, so that the update has a later LastModified to write.
    clock.Advance(1000);
    ASSERT_TRUE(UpdateVia(events, event, Values({{u"Categories", Text(u"Travel")}})));
    // Travel is already known and is not added again; Work stays although the event no longer
    // names it.
    EXPECT_EQ(categories(), (std::vector<std::string>{"Work", "Travel"}));
    EXPECT_EQ(resources.log, std::vector<std::string>{"changed ann LastModified"})
        << "updated all the same";
    // The recorder lives on this stack frame and has to leave the listeners before it goes.
    db->GetResources().RemoveListener(&resources);
}

// Participating, IsOwner and IsResponsible are worked out when an item is read. The table checks
// them by reading, the second half checks that notifications carry them too.
TEST_F(RulesTest, ComputedItemProperties) {
    TwContainer& annEvents = Layer(u"ann", u"Rights.Events", u"ann");
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    TwStorageContainer* bobStored = db->GetContainer(u"Events", u"bob");
    // One item and what the calendar's own user should read from it. The participants are pairs of
    // a uid and a role, and in these rows role 1 makes an item responsible while role 2 does not.
    // In bob's copy IsResponsible holds although bob himself has role 2, so the viewer's own role
    // does not decide it.
    struct Row {
        const char* name;
        TwStorageContainer* container;
        const char16_t* owner;
        std::vector<std::pair<const char16_t*, uint16_t>> participants;
        bool participating, isOwner, isResponsible;
    } rows[] = {
        {"own, responsible", stored, u"ann", {{u"bob", 2}, {u"ann", 1}}, true, true, true},
        {"own, attending", stored, u"ann", {{u"ann", 2}}, true, true, false},
        {"own, alone", stored, u"ann", {}, false, true, false},
        {"copy in bob's calendar",
         bobStored,
         u"ann",
         {{u"ann", 1}, {u"bob", 2}},
         true,
         false,
         true},
    };
    // Numbers the items c0 to c3 in table order. The notification part below picks c2, the row
    // without participants, so the order of the rows matters.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwSequence list(TwParticipant::StaticClass());
        for (const auto& [uid, role] : row.participants) {
            // ParticipantList makes a new sequence for each pair, so its single entry is copied to
            // the end of the list before that sequence goes. A row without participants leaves the
            // list empty.
            TwSequence one = ParticipantList({{uid, role}});
            list.InsertCopy(list.GetLength(), one.Get(0));
        }
        TwSequence values = Values({{u"Uid", Text(ZepString::FromUtf8("c" + std::to_string(n++)))},
                                    {u"OwnerUid", Text(row.owner)},
                                    {u"Participants", ParticipantsValue(list)}});
        // Writing straight to the stored container skips the client rules, so OwnerUid stays as
        // given. That is how an item of ann's comes to lie in bob's calendar.
        row.container->PrepareValues(values);
        TwObject* item = row.container->Insert(values);
        ASSERT_NE(item, nullptr);
        // Each item is read by the user in whose calendar it lies.
        TwContainer& layer =
            row.container == stored ? annEvents : Layer(u"bob", u"Rights.Events", u"bob");
        TwSequence read = Read(layer, item, {u"Participating", u"IsOwner", u"IsResponsible"});
        EXPECT_EQ(BoolOf(read, u"Participating"), row.participating);
        EXPECT_EQ(BoolOf(read, u"IsOwner"), row.isOwner);
        EXPECT_EQ(BoolOf(read, u"IsResponsible"), row.isResponsible);
        EXPECT_EQ(read.GetLength(), 3u) << "computed names alone read nothing else";
        // Asking for one computed property does not bring the others along.
        EXPECT_EQ(Find(Read(layer, item, {u"Title", u"IsOwner"}), u"Participating"), nullptr);
    }

    // Notifications carry what a change of Participants or OwnerUid changes.
    Recorder recorder;
    annEvents.AddListener(&recorder);
    // c2 has no participants yet, so adding ann with role 1 turns both Participating and
    // IsResponsible from false to true.
    TwObject* item = stored->FindByUid(u"c2");
    TwSequence change =
        Values({{u"Participants", ParticipantsValue(ParticipantList({{u"ann", 1}}))}});
    stored->PrepareValues(change);
    ASSERT_TRUE(stored->Update(u"c2", item, change));
    EXPECT_EQ(BoolOf(recorder.lastChanged, u"Participating"), true);
    EXPECT_EQ(BoolOf(recorder.lastChanged, u"IsResponsible"), true);
    // No value at all, rather than true: OwnerUid was not touched, so IsOwner is left out of the
    // notification.
    EXPECT_EQ(BoolOf(recorder.lastChanged, u"IsOwner"), std::nullopt);
    TwSequence owner = Values({{u"OwnerUid", Text(u"bob")}});
    stored->PrepareValues(owner);
    ASSERT_TRUE(stored->Update(u"c2", item, owner));
    // The item still lies in ann's calendar but now belongs to bob, so IsOwner turns false there.
    EXPECT_EQ(BoolOf(recorder.lastChanged, u"IsOwner"), false);
    annEvents.RemoveListener(&recorder);

    // Prepare finds the index of each computed name and leaves the names in the order the caller
    // gave.
    TwSequence names = Names({u"IsResponsible", u"Participating", u"IsOwner", u"AccessMode"});
    annEvents.Prepare(names);
    EXPECT_EQ(names.At<TwPropertyName>(0).PropertyIndex, kTwIsResponsibleIndex);
    EXPECT_EQ(names.At<TwPropertyName>(1).PropertyIndex, kTwParticipatingIndex);
    EXPECT_EQ(names.At<TwPropertyName>(2).PropertyIndex, kTwIsOwnerIndex);
    EXPECT_EQ(names.At<TwPropertyName>(3).PropertyIndex, kTwAccessModeIndex);
}

// A completion date makes a task read as 100 percent and completed, whatever its stored percentage
// and state say. The stored values are not rewritten.
TEST_F(RulesTest, ACompletedTaskReadsAsDone) {
    TwStorageContainer* stored = db->GetContainer(u"Tasks", u"ann");
    const uint16_t twenty = 20;
    TwSequence values = Values({{u"Uid", Text(u"t1")},
                                {u"OwnerUid", Text(u"ann")},
                                {u"CompletionPercentage", UInt16(twenty)},
                                {u"TaskState", UInt16(kTwTaskInProgress)}});
    stored->PrepareValues(values);
    auto* task = static_cast<TwTask*>(stored->Insert(values));
    ASSERT_NE(task, nullptr);
    TwContainer& tasks = Layer(u"ann", u"Rights.Tasks", u"ann");
    // Without a completion date the stored 20 percent and the state in progress come through
    // unchanged.
    TwSequence open = Read(tasks, task, {u"CompletionPercentage", u"TaskState"});
    EXPECT_EQ(UInt16Of(open, u"CompletionPercentage"), 20);
    EXPECT_EQ(UInt16Of(open, u"TaskState"), kTwTaskInProgress);

    Recorder recorder;
    tasks.AddListener(&recorder);
    const CalDate today(2000, 3, 15);
    // CompletionDate is an optional date, so the date is wrapped and the value below carries the
    // optional's type, not the plain date type.
    TwOptional date(TwDateType::Instance());
    date.Set(&today);
    TwSequence complete =
        Values({{u"CompletionDate", TwAny(&date, TwDateType::Instance()->GetOptionalType())}});
    stored->PrepareValues(complete);
    ASSERT_TRUE(stored->Update(u"t1", task, complete));
    // The update names CompletionDate alone, yet the notification carries both values that follow
    // from it.
    EXPECT_EQ(UInt16Of(recorder.lastChanged, u"CompletionPercentage"), 100);
    EXPECT_EQ(UInt16Of(recorder.lastChanged, u"TaskState"), kTwTaskCompleted);
    tasks.RemoveListener(&recorder);
    EXPECT_EQ(task->CompletionPercentage, 20) << "stored as it was";

    TwSequence named = Read(tasks, task, {u"CompletionPercentage", u"TaskState"});
    EXPECT_EQ(UInt16Of(named, u"CompletionPercentage"), 100);
    EXPECT_EQ(UInt16Of(named, u"TaskState"), kTwTaskCompleted);
    // Reading without a list of names takes another way than naming the two properties, and has to
    // give the same derived values.
    TwSequence all = Read(tasks, task);
    EXPECT_EQ(UInt16Of(all, u"CompletionPercentage"), 100);
    EXPECT_EQ(UInt16Of(all, u"TaskState"), kTwTaskCompleted);
}

// Dates are stored in the item's own zone, shown in the viewer's and converted back when written.
// The zones lie two hours apart: 10:00 at home is 12:00 in the east.
TEST_F(RulesTest, TimesAreShownAndChangedInTheViewersZone) {
    TwTimeZone* home = AddZone(u"home", 0);
    // The offset is given in seconds, here two hours ahead of universal time.
    TwTimeZone* east = AddZone(u"east", 2 * 3600);
    ASSERT_TRUE(home && east);
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    const DateTime ten{CalDate(2000, 3, 15), ClockTime(10, 0)};
    // One item names the zone home and the other names none. As home has offset 0, both stand for
    // 10:00 universal time and should read alike.
    for (const char16_t* uid : {u"zoned", u"plain"}) {
        TwSequence values =
            Values({{u"Uid", Text(uid)},
                    {u"OwnerUid", Text(u"ann")},
                    {u"TimeZoneUid", Text(ZepString(uid) == u"zoned" ? u"home" : u"")},
                    {u"StartDate", TwAny(&ten, TwDateTimeType::Instance())}});
        stored->PrepareValues(values);
        ASSERT_NE(stored->Insert(values), nullptr);
    }
    TwChainList& view = As(u"ann");
    TwContainer& events = Layer(u"ann", u"Client.Rights.Events", u"ann");
    // The zone is set after the layer was fetched and still takes effect, as both come from ann's
    // one chain list.
    view.SetTimeZone(east);
    // Gives the hour as ann sees it, or -1 if the value is not a date and time, which no
    // expectation below accepts.
    auto startOf = [&](const char16_t* uid) {
        TwSequence read = Read(events, stored->FindByUid(uid), {u"StartDate"});
        const auto* t = Find(read, u"StartDate")->As<DateTime>(TwDateTimeType::Instance());
        return t ? t->time.Hours() : -1;
    };
    EXPECT_EQ(startOf(u"zoned"), 12);
    EXPECT_EQ(startOf(u"plain"), 12) << "no zone: universal time";

    // 13:00 in the east is 11:00 at home, so 11 is stored and the item keeps its zone.
    const DateTime thirteen{CalDate(2000, 3, 15), ClockTime(13, 0)};
    auto* zoned = static_cast<TwEvent*>(stored->FindByUid(u"zoned"));
    ASSERT_TRUE(UpdateVia(events, zoned,
                          Values({{u"StartDate", TwAny(&thirteen, TwDateTimeType::Instance())}})));
    EXPECT_EQ(zoned->StartDate.time.Hours(), 11) << "an hour later in its own zone";
    EXPECT_EQ(zoned->TimeZoneUid, u"home");
    EXPECT_EQ(startOf(u"zoned"), 13);

    // The new item names no zone and gets the viewer's, so its 10:00 is stored without conversion.
    // The owner is filled in by the client layer as well.
    auto* made = static_cast<TwEvent*>(
        InsertVia(events, Values({{u"StartDate", TwAny(&ten, TwDateTimeType::Instance())}})));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TimeZoneUid, u"east") << "written in the viewer's zone";
    EXPECT_EQ(made->StartDate.time.Hours(), 10);
    EXPECT_EQ(made->OwnerUid, u"ann");
}

// Calls the client rules directly, without a chain, to see that converting a date gives the read
// its own value and does not write into one shared with a copy.
TEST_F(RulesTest, AReadDateIsShownInTheViewersZoneWhileItsCopiesKeepTheirValue) {
    ASSERT_TRUE(AddZone(u"home", 0));
    TwTimeZone* east = AddZone(u"east", 2 * 3600);
    ASSERT_TRUE(east);
    TwClientRules rules(db->GetTimeZones(), ZepString(u"ann"));
    rules.SetTimeZone(east);
    TwEvent item;
    item.TimeZoneUid = u"home";
    const DateTime ten{CalDate(2000, 3, 15), ClockTime(10, 0)};
    // The first pass is a read on its own; the second opens a run of reads, which EndReads closes
    // after the loop. Both must leave the copy at 10.
    for (const bool inRun : {false, true}) {
        if (inRun)
            rules.BeginReads();
        // The read's value and a copy kept elsewhere share one box.
        const TwAny kept(&ten, TwDateTimeType::Instance());
        TwSequence values = Values({{u"StartDate", kept}, {u"Title", Text(u"t")}});
        rules.AfterGetValues(&item, values, nullptr);
        const auto* shown = Find(values, u"StartDate")->As<DateTime>(TwDateTimeType::Instance());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->time.Hours(), 12) << inRun;
        EXPECT_EQ(kept.As<DateTime>(TwDateTimeType::Instance())->time.Hours(), 10) << inRun;
    }
    rules.EndReads();
}

// A layer's read into a list that already holds entries appends what the same read into an
// empty list gives, for every kind of list of names; the entries there pass no rule again (a
// date is not converted twice) and the values they share keep theirs.
TEST_F(RulesTest, AReadIntoAListWithEntriesAppendsWhatAReadAloneGives) {
    ASSERT_TRUE(AddZone(u"home", 0));
    TwTimeZone* east = AddZone(u"east", 2 * 3600);
    ASSERT_TRUE(east);
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    const DateTime ten{CalDate(2000, 3, 15), ClockTime(10, 0)};
    TwSequence made = Values({{u"Uid", Text(u"e")},
                              {u"OwnerUid", Text(u"ann")},
                              {u"Title", Text(u"t")},
                              {u"TimeZoneUid", Text(u"home")},
                              {u"StartDate", TwAny(&ten, TwDateTimeType::Instance())}});
    stored->PrepareValues(made);
    const TwObject* item = stored->Insert(made);
    ASSERT_NE(item, nullptr);
    As(u"ann").SetTimeZone(east);
    // Covers a stored with a computed name, computed names alone, a name that no class knows
    // between two stored ones, and an empty list.
    const std::vector<std::vector<const char16_t*>> lists = {
        {u"StartDate", u"AccessMode"},
        {u"AccessMode"},
        {u"Title", u"NoSuchName", u"StartDate"},
        {u"Participating"},
        {},
    };
    for (const char16_t* path : {u"Rights.Events", u"Client.Rights.Events"}) {
        TwContainer& layer = Layer(u"ann", path, u"ann");
        // Runs one row past the table. That last row passes no list at all, which is different
        // from passing an empty one.
        for (size_t row = 0; row <= lists.size(); ++row) {
            const bool all = row == lists.size();  // no list: every property
            SCOPED_TRACE(ZepString(path).ToUtf8() + " list " + std::to_string(row));
            // In the last row these names are not passed on; they are there so that Prepare has
            // something to work on.
            TwSequence names = Names(all ? lists.back() : lists[row]);
            layer.Prepare(names);
            TwSequence alone(TwPropertyValue::StaticClass());
            layer.GetValues(item, all ? nullptr : &names, alone);
            const TwAny kept(&ten, TwDateTimeType::Instance());
            // The two entries already there bear names that the read may bring too, so a rule that
            // searched the list from its start would hit them instead of the new ones.
            TwSequence out = Values({{u"StartDate", kept}, {u"Title", Text(u"before")}});
            layer.GetValues(item, all ? nullptr : &names, out);
            ASSERT_EQ(out.GetLength(), 2 + alone.GetLength());
            const auto& date = out.At<TwPropertyValue>(0).Value;
            // Still 10: a rule that ran over the old entry would have shown it as 12 in the east.
            EXPECT_EQ(date.As<DateTime>(TwDateTimeType::Instance())->time.Hours(), 10);
            EXPECT_EQ(kept.As<DateTime>(TwDateTimeType::Instance())->time.Hours(), 10);
            EXPECT_EQ(*out.At<TwPropertyValue>(1).Value.As<ZepString>(TwUStringType::Instance()),
                      u"before");
            // The new entries begin after the two old ones, so entry i of the read alone is
            // compared with entry 2 + i.
            for (size_t i = 0; i < alone.GetLength(); ++i) {
                const auto& a = alone.At<TwPropertyValue>(i);
                const auto& b = out.At<TwPropertyValue>(2 + i);
                EXPECT_EQ(a.PropertyName, b.PropertyName) << i;
                EXPECT_EQ(a.PropertyIndex, b.PropertyIndex) << i;
                EXPECT_TRUE(a.Value.Equals(b.Value)) << i;
            }
        }
    }
}

// A caller's list may name far more properties than a class has (a peer's query asking for
// names no class knows): a read reserves no more room than the class's values could take.
TEST_F(RulesTest, AReadReservesNoMoreRoomThanItsClassHas) {
    // Asks for 5,002 names of which two are known, and measures the room of the answer, not just
    // its length.
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    TwSequence made = Values({{u"Uid", Text(u"e")}, {u"OwnerUid", Text(u"ann")}});
    stored->PrepareValues(made);
    const TwObject* item = stored->Insert(made);
    ASSERT_NE(item, nullptr);
    TwSequence names = Names({u"Title", u"AccessMode"});
    for (int i = 0; i < 5000; ++i)
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName =
            ZepString::FromUtf8("NoSuchName" + std::to_string(i));
    for (const char16_t* path : {u"Rights.Events", u"Client.Rights.Events"}) {
        TwContainer& layer = Layer(u"ann", path, u"ann");
        // The same names are prepared again for the second layer, since a read goes by the
        // preparation of its own layer.
        layer.Prepare(names);
        TwSequence out(TwPropertyValue::StaticClass());
        layer.GetValues(item, &names, out);
        EXPECT_EQ(out.GetLength(), 2u) << ZepString(path).ToUtf8();
        // The bound follows the number of properties in the class, so it does not grow with the
        // caller's list.
        EXPECT_LE(out.GetRoom(), item->GetClass()->GetPropertyCount() + 1)
            << ZepString(path).ToUtf8();
    }
}

// No zone is set on ann's chain list, so dates pass through universal time: 10:00 in the east, two
// hours ahead, reads as 8:00.
TEST_F(RulesTest, WithoutAViewZoneDatesAreReadAndWrittenInUniversalTime) {
    ASSERT_NE(AddZone(u"east", 2 * 3600), nullptr);
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    const DateTime ten{CalDate(2000, 3, 15), ClockTime(10, 0)};
    TwSequence values = Values({{u"Uid", Text(u"zoned")},
                                {u"OwnerUid", Text(u"ann")},
                                {u"TimeZoneUid", Text(u"east")},
                                {u"StartDate", TwAny(&ten, TwDateTimeType::Instance())}});
    stored->PrepareValues(values);
    auto* zoned = static_cast<TwEvent*>(stored->Insert(values));
    ASSERT_NE(zoned, nullptr);
    TwContainer& events = Layer(u"ann", u"Client.Rights.Events", u"ann");

    // What is read and written back unchanged leaves the item where it was.
    TwSequence read = Read(events, zoned, {u"StartDate"});
    const auto* shown = Find(read, u"StartDate")->As<DateTime>(TwDateTimeType::Instance());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->time.Hours(), 8);
    // Writing 8:00 back adds the two hours again and ends at the stored 10:00, so a round trip
    // moves nothing.
    ASSERT_TRUE(UpdateVia(events, zoned, Values({{u"StartDate", *Find(read, u"StartDate")}})));
    EXPECT_EQ(zoned->StartDate, ten);
    EXPECT_EQ(zoned->TimeZoneUid, u"east");

    // 9:00 universal time is 11:00 in the item's zone.
    const DateTime nine{CalDate(2000, 3, 15), ClockTime(9, 0)};
    ASSERT_TRUE(UpdateVia(events, zoned,
                          Values({{u"StartDate", TwAny(&nine, TwDateTimeType::Instance())}})));
    EXPECT_EQ(zoned->StartDate.time.Hours(), 11) << "an hour later in its own zone";
}

// Compares three views of a user: by another user, by the user himself and by an administrator.
// The last two get the same access mode, and nobody gets the password.
TEST_F(RulesTest, WhatUsersSeeOfEachOther) {
    TwContainer& bobView = Layer(u"bob", u"Rights.Resources");
    TwSequence other = Read(bobView, Resource(u"ann"), {});
    TwSequence withMode =
        Read(bobView, Resource(u"ann"), {u"Login", u"Password", u"IsAdministrator", u"AccessMode"});
    EXPECT_EQ(UInt16Of(withMode, u"AccessMode"), 0x0030);
    EXPECT_EQ(TextOf(withMode, u"Password"), "********");
    // The property asked for still has its entry, but without a value, so bob cannot tell whether
    // ann is an administrator.
    EXPECT_EQ(Find(withMode, u"IsAdministrator")->GetValue(), nullptr);
    EXPECT_EQ(Shown(other),
              (std::vector<std::string>{"Login", "Name", "Password", "TimeModifiers", "Uid"}));
    EXPECT_EQ(TextOf(other, u"Name"), "Ann");

    TwSequence own =
        Read(bobView, Resource(u"bob"), {u"Password", u"IsAdministrator", u"AccessMode"});
    EXPECT_EQ(UInt16Of(own, u"AccessMode"), 0x0133);
    // An unset password reads as empty and not as the mask, so the reader can tell that none is
    // set.
    EXPECT_EQ(TextOf(own, u"Password"), "") << "no password set";
    EXPECT_NE(Find(own, u"IsAdministrator")->GetValue(), nullptr);
    TwSequence byAdmin =
        Read(Layer(u"adm", u"Rights.Resources"), Resource(u"ann"), {u"Password", u"AccessMode"});
    EXPECT_EQ(UInt16Of(byAdmin, u"AccessMode"), 0x0133);
    EXPECT_EQ(TextOf(byAdmin, u"Password"), "********") << "not even administrators see it";
}

// Values a user may not change are dropped one by one, and the rest of the same update is still
// stored.
TEST_F(RulesTest, UsersChangeOnlyTheirOwnResourceAndNeverTheirRank) {
    TwContainer& bob = Layer(u"bob", u"Client.Rights.Resources");
    UpdateVia(bob, Resource(u"bob"),
              Values({{u"IsAdministrator", Bool(true)},
                      {u"MayRemoveForeignItems", Bool(true)},
                      {u"Name", Text(u"Bob")}}));
    EXPECT_EQ(Resource(u"bob")->Name, u"Bob");
    EXPECT_EQ(Resource(u"bob")->IsAdministrator, 0);
    EXPECT_EQ(Resource(u"bob")->MayRemoveForeignItems, 0);
    // The Uid is dropped but the Login goes through at this layer. ScheduleDataView adds a
    // stricter rule of its own, where a user keeps his login.
    UpdateVia(bob, Resource(u"bob"), Values({{u"Uid", Text(u"gone")}, {u"Login", Text(u"bobby")}}));
    EXPECT_NE(Resource(u"bob"), nullptr) << "the Uid stays";
    EXPECT_EQ(Resource(u"bob")->Login, u"bobby");
    UpdateVia(bob, Resource(u"ann"), Values({{u"Name", Text(u"Nobody")}}));
    EXPECT_EQ(Resource(u"ann")->Name, u"Ann");
    EXPECT_EQ(InsertVia(bob, Values({{u"Uid", Text(u"eve")}})), nullptr);
    EXPECT_FALSE(bob.Remove(u"ann", Resource(u"ann")));

    TwContainer& adm = Layer(u"adm", u"Rights.Resources");
    ASSERT_NE(InsertVia(adm, Values({{u"Uid", Text(u"eve")}})), nullptr);
    // Made an administrator, bob has the rights at once.
    ASSERT_TRUE(UpdateVia(adm, Resource(u"bob"), Values({{u"IsAdministrator", Bool(true)}})));
    // This is the layer fetched while bob was an ordinary user, so rights are looked up at each
    // call and not kept from when the layer was made.
    UpdateVia(bob, Resource(u"ann"), Values({{u"Name", Text(u"Ann B.")}}));
    EXPECT_EQ(Resource(u"ann")->Name, u"Ann B.");
}

// The layer turns a plain password into its hash on the way in and shows the mask on the way out.
TEST_F(RulesTest, PasswordsAreStoredHashed) {
    TwContainer& bob = Layer(u"bob", u"Rights.Resources");
    ASSERT_TRUE(UpdateVia(bob, Resource(u"bob"), Values({{u"Password", Text(u"s3cret")}})));
    // Kept as a copy, to compare with what is stored after the mask has been sent back.
    const ZepString stored = Resource(u"bob")->Password;
    EXPECT_TRUE(TwIsPasswordHash(stored)) << stored.ToUtf8();
    EXPECT_TRUE(TwVerifyPassword(stored, u"s3cret"));
    EXPECT_FALSE(TwVerifyPassword(stored, u"s3cre"));
    EXPECT_EQ(TextOf(Read(bob, Resource(u"bob"), {u"Password"}), u"Password"), "********");
    // The mask sent back with the rest of a form leaves the password alone.
    UpdateVia(bob, Resource(u"bob"),
              Values({{u"Password", Text(kTwPasswordMask)}, {u"Name", Text(u"Bob")}}));
    EXPECT_EQ(Resource(u"bob")->Password, stored);
    EXPECT_EQ(Resource(u"bob")->Name, u"Bob");
    // A plain password of an older file still verifies.
    EXPECT_TRUE(TwVerifyPassword(Resource(u"ann")->Password, u"pw"));
    EXPECT_FALSE(TwVerifyPassword(Resource(u"ann")->Password, u"pW"));
}

// Everybody may read time zones, but bob's update, insert and removal leave them as they were,
// while the same three calls succeed for adm.
TEST_F(RulesTest, OnlyAdministratorsChangeTimeZones) {
    TwTimeZone* zone = AddZone(u"home", 0);
    TwContainer& bob = Layer(u"bob", u"Rights.TimeZones");
    EXPECT_EQ(UInt16Of(Read(bob, zone, {u"AccessMode"}), u"AccessMode"), 0x0030);
    UpdateVia(bob, zone, Values({{u"Description", Text(u"Mine")}}));
    EXPECT_TRUE(zone->Description.IsEmpty());
    EXPECT_EQ(InsertVia(bob, Values({{u"Uid", Text(u"east")}})), nullptr);
    EXPECT_FALSE(bob.Remove(u"home", zone));
    EXPECT_EQ(Shown(Read(bob, zone, {u"Description", u"Uid"})),
              (std::vector<std::string>{"Description", "Uid"}));

    TwContainer& adm = Layer(u"adm", u"Rights.TimeZones");
    EXPECT_EQ(UInt16Of(Read(adm, zone, {u"AccessMode"}), u"AccessMode"), 0x0133);
    ASSERT_TRUE(UpdateVia(adm, zone, Values({{u"Description", Text(u"Home")}})));
    EXPECT_EQ(zone->Description, u"Home");
    EXPECT_NE(InsertVia(adm, Values({{u"Uid", Text(u"east")}})), nullptr);
    EXPECT_TRUE(adm.Remove(u"home", zone));
}

}  // namespace
