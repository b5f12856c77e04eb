// The rights layer: what each kind of user sees of an item and its AccessMode, which changes
// get through, and the participant copies kept by jobs.
#include <gtest/gtest.h>

#include <utility>

#include "datastore/accesslayer.h"
#include "datastore/itemcast.h"
#include "datastore/itempropertyhook.h"
#include "datastore/tests/layerstestsupport.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "platform/win/uiapplication.h"

namespace {

using namespace layertest;

// The numbers grade what is shown per level, as the rows of WhatEachUserSeesOfAnItem bear out: 1
// shows everything, 2 an event's times but nothing of a task, 3 nothing. The user is left out for
// the default rights, which belong to no single user.
TwAccessRights Rights(uint16_t viewPrivate, uint16_t viewConfidential, uint16_t viewPublic,
                      const char16_t* user = u"") {
    TwAccessRights r;
    r.ViewPrivate = viewPrivate;
    r.ViewConfidential = viewConfidential;
    r.ViewPublic = viewPublic;
    r.ResourceUid = user;
    return r;
}

class RightsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Events still waiting from before are run here, while this test's queue is not yet
        // installed, so they cannot run in the middle of a later Pump.
        UiApplication::Instance().PumpUserEvents();
        TwSetJobQueue(&queue);
        TwSequence userRights(TwAccessRights::StaticClass());
        // cy's entry differs from the defaults in both directions, more for private and less for
        // public items. That shows a user's own entry replaces the defaults: a public event shows
        // cy just its times (2), though the default for public is 1.
        TwAccessRights cy = Rights(1, 1, 2, u"cy");
        userRights.InsertCopy(0, &cy);
        TwAccessRights defaults = Rights(2, 3, 1);
        TwSequence designates(TwUStringType::Instance());
        const ZepString dan(u"dan");
        designates.InsertCopy(0, &dan);
        AddUser(
            u"ann",
            {{u"DefaultRights", TwAny(&defaults, TwAccessRights::StaticClass())},
             {u"UserRights", TwAny(&userRights, userRights.GetElementType()->GetSequenceType())},
             {u"Designates", TwAny(&designates, designates.GetElementType()->GetSequenceType())}});
        // bob and carol have no entry with ann and so fall under her default rights. dan is just
        // as plain a user here; what he may do comes from ann's Designates list, not from his own
        // resource.
        for (const char16_t* uid : {u"bob", u"cy", u"dan", u"carol"})
            AddUser(uid);
        AddUser(u"sam", {{u"IsSuperAdministrator", Bool(true)}});
        AddUser(u"adm", {{u"IsAdministrator", Bool(true)}});
        AddUser(u"rita", {{u"MayRemoveForeignItems", Bool(true)}});
    }
    void TearDown() override {
        // The chains are built on the database and go first, while it and the job queue are still
        // there. The queue is a member of the fixture, so it has to be uninstalled before the
        // fixture is destroyed.
        chains_.clear();
        TwSetJobQueue(nullptr);
        DatabaseTest::TearDown();
    }

    // Jobs posted by a change run when a test calls this, so a test can look at the calendars both
    // before and after the copies are made.
    static size_t Pump() { return UiApplication::Instance().PumpUserEvents(); }

    // The user's chains (one data view per user).
    TwChainList& As(const char16_t* user) {
        // Chains are made on first use and then kept until TearDown. References returned by Layer
        // therefore stay good across later calls, and tests that take rights away keep working on
        // a view opened before.
        auto& slot = chains_[ZepString(user).ToUtf8()];
        if (!slot)
            slot = std::make_unique<TwChainList>(*db.Get(), user);
        return *slot;
    }
    TwContainer& Layer(const char16_t* user, const char16_t* path, const char16_t* calendar) {
        TwContainer* layer = As(user).GetLayer(path, calendar);
        // An ASSERT cannot be used in a function that returns a value, so this is an EXPECT. The
        // path and calendar must name a layer that exists, because the result is dereferenced
        // right after.
        EXPECT_NE(layer, nullptr);
        return *layer;
    }
    // An item stored straight into ann's calendar.
    TwObject* Store(const char16_t* base, const char16_t* uid, uint16_t level,
                    const char16_t* owner = u"ann") {
        // Going to the storage container passes by the rights layers, so a test can set up an item
        // of any level, even level 7. PrepareValues has to come before Insert, as it does before
        // each Update made on a storage container below.
        TwStorageContainer* stored = db->GetContainer(base, owner);
        TwSequence values = Values({{u"Uid", Text(uid)},
                                    {u"Title", Text(u"Secret plan")},
                                    {u"OwnerUid", Text(owner)},
                                    {u"AccessLevel", UInt16(level)}});
        stored->PrepareValues(values);
        return stored->Insert(values);
    }
    ZepString StoredTitle(const char16_t* base, const char16_t* calendar, const char16_t* uid) {
        auto* item =
            dynamic_cast<TwScheduleItem*>(db->GetContainer(base, calendar)->FindByUid(uid));
        return item ? item->Title : ZepString(u"<none>");
    }

    TwPostedJobQueue queue;
    std::map<std::string, std::unique_ptr<TwChainList>> chains_;
};

// The AccessMode itself is readable in all three cases, so kNothing still leaves one value shown.
// kTimes occurs for events; a task under the same right shows nothing.
enum Seen { kAll, kTimes, kNothing };

TEST_F(RightsTest, WhatEachUserSeesOfAnItem) {
    struct Row {
        const char16_t* user;
        const char16_t* base;
        uint16_t level;
        Seen seen;
        uint16_t mode;
    } rows[] = {
        {u"bob", u"Events", kTwAccessPrivate, kTimes, 0x0010},
        {u"bob", u"Tasks", kTwAccessPrivate, kNothing, 0x0010},
        {u"bob", u"Events", kTwAccessConfidential, kNothing, 0x0000},
        {u"bob", u"Events", kTwAccessPublic, kAll, 0x0030},
        {u"bob", u"Events", 7, kNothing, 0x0000},             // an unknown level shows nothing
        {u"cy", u"Events", kTwAccessPublic, kTimes, 0x0010},  // cy's own entry
        {u"cy", u"Events", kTwAccessPrivate, kAll, 0x0030},
        {u"adm", u"Events", kTwAccessPrivate, kTimes, 0x0010},    // no rights on items
        {u"dan", u"Events", kTwAccessPrivate, kAll, 0x0133},      // designate
        {u"sam", u"Tasks", kTwAccessConfidential, kAll, 0x0133},  // super administrator
        {u"ann", u"Tasks", kTwAccessConfidential, kAll, 0x0133},
    };
    // These are in alphabetical order, which is how Shown gives them, and not in the order in
    // which they are asked for below.
    const std::vector<std::string> times = {"AccessMode", "BusyType",     "DayEvent",
                                            "EndDate",    "Recurrencies", "StartDate"};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(ZepString(row.user).ToUtf8() + " " + ZepString(row.base).ToUtf8() + " " +
                     std::to_string(row.level));
        // Each row stores another item into the same calendar of ann, so each needs a Uid of its
        // own: i0 for the first row, i1 for the second and so on.
        const ZepString uid = ZepString::FromUtf8("i" + std::to_string(n++));
        TwObject* item = Store(row.base, uid.View().data(), row.level);
        ASSERT_NE(item, nullptr);
        const bool events = ZepString(row.base) == u"Events";
        TwContainer& rights = Layer(row.user, events ? u"Rights.Events" : u"Rights.Tasks", u"ann");
        TwSequence values =
            events ? Read(rights, item,
                          {u"Title", u"OwnerUid", u"BusyType", u"Recurrencies", u"StartDate",
                           u"EndDate", u"DayEvent", u"Location", u"IsOwner", u"AccessMode"})
                   : Read(rights, item, {u"Title", u"OwnerUid", u"TaskState", u"AccessMode"});
        EXPECT_EQ(UInt16Of(values, u"AccessMode"), row.mode);
        const std::vector<std::string> shown = Shown(values);
        switch (row.seen) {
            case kAll:
                EXPECT_EQ(TextOf(values, u"Title"), "Secret plan");
                // IsOwner is about the calendar, not the viewer: bob and dan also read true here,
                // because ann owns the item in ann's calendar. Tasks are not asked for it, hence
                // no value.
                EXPECT_EQ(BoolOf(values, u"IsOwner"),
                          events ? std::optional<bool>(true) : std::nullopt);
                break;
            case kTimes:
                EXPECT_EQ(shown, times);
                break;
            case kNothing:
                EXPECT_EQ(shown, std::vector<std::string>{"AccessMode"});
                break;
        }
        // Client.Rights shows no more than Rights.
        TwContainer& client =
            Layer(row.user, events ? u"Client.Rights.Events" : u"Client.Rights.Tasks", u"ann");
        // With kAll an event shows Title, Location and AccessMode, which makes 3, although Store
        // never sets a Location; a task shows 2, without a Location. With kTimes or kNothing just
        // AccessMode is left, since neither Title nor Location is among the times.
        EXPECT_EQ(Shown(Read(client, item, {u"Title", u"Location", u"AccessMode"})).size(),
                  row.seen == kAll ? 2u + (events ? 1u : 0u) : 1u);
    }
}

// What GetShown answers without the values is what a read of the same names shows, on every
// layer, for every kind of viewer, level and list of names.
TEST_F(RightsTest, GetShownAnswersAsTheReadDoes) {
    // The lists mix stored, computed and unknown names in several orders, and end with an empty
    // one. The order matters because GetShown answers by position in the list and not by name.
    const std::vector<std::vector<const char16_t*>> lists = {
        {u"StartDate", u"EndDate"},
        {u"Title", u"AccessMode"},
        {u"EndDate", u"Title", u"IsOwner", u"Participating", u"IsResponsible"},
        {u"CompletionPercentage", u"TaskState", u"Title", u"StartDate"},
        {u"NoSuchName", u"BusyType", u"Location", u"DayEvent"},
        {u"AccessMode"},
        {},
    };
    // Tasks with and without a completion date (their percentage and state are then computed).
    std::vector<std::pair<const char16_t*, TwObject*>> items;
    int n = 0;
    for (const char16_t* base : {u"Events", u"Tasks"}) {
        for (const uint16_t level :
             {kTwAccessPrivate, kTwAccessConfidential, kTwAccessPublic, uint16_t{7}}) {
            for (const bool completed : {false, true}) {
                // CompletionDate belongs to TwTask, and the cast below relies on this check. The
                // loops give 4 events and 8 tasks, one of each per level and a second task with
                // the date.
                if (completed && ZepString(base) == u"Events")
                    continue;
                const ZepString uid = ZepString::FromUtf8("s" + std::to_string(n++));
                TwObject* item = Store(base, uid.View().data(), level);
                ASSERT_NE(item, nullptr);
                if (completed) {
                    const CalDate day(1999, 3, 4);
                    static_cast<TwTask*>(item)->CompletionDate.Set(&day);
                }
                items.emplace_back(base, item);
            }
        }
    }
    for (const char16_t* user : {u"ann", u"bob", u"cy", u"adm", u"dan", u"sam"}) {
        for (const auto& [base, item] : items) {
            std::vector<std::pair<std::string, TwContainer*>> layers = {
                {"stored", db->GetContainer(base, u"ann")}};
            for (const char16_t* chain :
                 {u"Rights.", u"Client.Rights.", u"Recurring.Client.Rights."}) {
                const ZepString path = ZepString(chain) + base;
                // Unlike Layer, this takes a missing layer as normal and leaves it out, so the
                // chains need not all exist for both events and tasks. The stored container is in
                // the list too, as the case without any rights.
                if (TwContainer* layer = As(user).GetLayer(path, u"ann"))
                    layers.emplace_back(path.ToUtf8(), layer);
            }
            for (const auto& [path, layer] : layers) {
                for (const auto& list : lists) {
                    SCOPED_TRACE(ZepString(user).ToUtf8() + " " + path + " " +
                                 static_cast<TwContainerObject*>(item)->Uid.ToUtf8() + " " +
                                 std::to_string(list.size()) + " names");
                    TwSequence names(TwPropertyName::StaticClass());
                    for (const char16_t* name : list)
                        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))
                            ->PropertyName = name;
                    // A list is prepared on a layer before it is read through it. The same
                    // prepared list then goes to GetValues and GetShown, so both answer for the
                    // same names.
                    layer->Prepare(names);
                    TwSequence values(TwPropertyValue::StaticClass());
                    layer->GetValues(item, &names, values);
                    uint64_t read = 0;
                    for (size_t i = 0; i < list.size(); ++i) {
                        // A name counts as not shown both when it has no entry and when its entry
                        // is blank, since the rights layer may hide a value either way.
                        const TwAny* value = Find(values, list[i]);
                        if (value && value->GetValue())
                            read |= uint64_t{1} << i;
                    }
                    // Bit i stands for the name at index i. For bob and a private event on
                    // Rights.Events, the list Title, AccessMode gives 2: Title is hidden, so bit 0
                    // is clear, and AccessMode sets bit 1. With one 64-bit mask a list can have at
                    // most 64 names.
                    EXPECT_EQ(layer->GetShown(item, names), read);
                }
            }
        }
    }
}

// A read first reads `again` through `top` when set, once (a read below that comes back up,
// as a rule that reads another item would).
class ReadsBackOnce final : public PassThrough {
  public:
    using PassThrough::PassThrough;
    void GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) override {
        // The pointer is cleared before the call up, not after it. The read from above comes down
        // into this method again and would otherwise find top still set and go up without end.
        if (TwContainer* up = std::exchange(top, nullptr))
            up->GetValues(object, again, readBack);
        PassThrough::GetValues(object, names, out);
    }

    // Not owned, and spent by the first read, so a test sets it again before each read that should
    // come back. The list in again has to outlive that read.
    TwContainer* top = nullptr;
    const TwSequence* again = nullptr;
    TwSequence readBack{TwPropertyValue::StaticClass()};
};

// Sees everything, may do anything.
class OpenRules final : public TwAccessRules {
  public:
    // The same mode that ann, dan and sam get from the real rules. With nothing filtered or
    // refused, what the tests see is the handling of name lists in TwAccessLayer alone.
    uint16_t AccessMode(const TwObject*) override { return 0x0133; }
    void CheckChange(TwObject*, TwSequence&) override {}
    void FilterValues(const TwObject*, TwSequence&) override {}
    bool MayInsert() override { return true; }
    bool MayRemove(const TwObject*) override { return true; }
    void Changed(TwObject*, const TwSequence&, const TwSequence&) override {}
    void Inserted(TwObject*) override {}
    void Removed(TwObject*) override {}
};

// A read with AccessMode whose read below comes back up with other names gets its own names'
// values, as do the read that came back and the next reads of the first list, kept or not.
TEST_F(RightsTest, AReadThatComesBackUpKeepsEachListsNames) {
    TwObject* item = Store(u"Events", u"e1", kTwAccessPublic);
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    // A read goes from layer to below to stored, and below may send one back to layer before it
    // goes on. It is declared before layer, which refers to it, and so is destroyed after it.
    ReadsBackOnce below(*stored);
    TwAccessLayer layer(below, stored, std::make_unique<OpenRules>());
    TwSequence outer = Names({u"Title", u"AccessMode"});
    TwSequence inner = Names({u"OwnerUid", u"AccessLevel", u"AccessMode"});
    layer.Prepare(outer);
    // The list prepared last is not the one read first, so the layer cannot simply rely on the
    // names of its latest Prepare.
    layer.Prepare(inner);
    const std::vector<std::string> outerRead = {"AccessMode", "Title"};
    const std::vector<std::string> innerRead = {"AccessLevel", "AccessMode", "OwnerUid"};
    // The first read comes back with the other list; later ones, with the first list kept,
    // come back with their own and with the other again.
    const TwSequence* comesBack[] = {&inner, nullptr, &outer, &inner};
    for (const TwSequence* again : comesBack) {
        SCOPED_TRACE(again == &inner ? "back with the other list"
                     : again         ? "back with its own"
                                     : "straight");
        below.top = again ? &layer : nullptr;
        below.again = again;
        // Emptied each round, so that the names checked at the end come from this round's read.
        below.readBack.Clear();
        TwSequence values(TwPropertyValue::StaticClass());
        layer.GetValues(item, &outer, values);
        // Compared as a whole, this also fails when names of the other list leak in, such as
        // OwnerUid or AccessLevel, and not just when one of its own is missing.
        EXPECT_EQ(EntryNames(values), outerRead);
        EXPECT_EQ(TextOf(values, u"Title"), "Secret plan");
        EXPECT_EQ(UInt16Of(values, u"AccessMode"), 0x0133);
        if (again) {
            EXPECT_EQ(EntryNames(below.readBack), again == &inner ? innerRead : outerRead);
        }
    }
}

// TwItemCast answers as dynamic_cast does, for events and every other kind of object.
TEST_F(RightsTest, ItemCastsAreDynamicCasts) {
    TwObject* event = Store(u"Events", u"e1", kTwAccessPublic);
    TwObject* task = Store(u"Tasks", u"t1", kTwAccessPublic);
    TwObject* user = db->GetResources().FindByUid(u"bob");
    // The four cases differ: the event passes both casts, the task passes TwScheduleItem but not
    // TwEvent, the user's resource passes neither, and null has to stay null.
    for (TwObject* object : {event, task, user, static_cast<TwObject*>(nullptr)}) {
        EXPECT_EQ(TwItemCast<TwEvent>(object), dynamic_cast<TwEvent*>(object));
        EXPECT_EQ(TwItemCast<TwScheduleItem>(object), dynamic_cast<TwScheduleItem*>(object));
        const TwObject* constant = object;
        EXPECT_EQ(TwItemCast<TwScheduleItem>(constant),
                  dynamic_cast<const TwScheduleItem*>(constant));
    }
}

// Computed names draw on stored properties of the item. The layers may look at those, but must not
// leave them in the answer, where the caller would get entries it never asked for, even blank
// ones.
TEST_F(RightsTest, ComputedNamesAloneReadNothingElse) {
    TwObject* event = Store(u"Events", u"e1", kTwAccessPublic);
    TwObject* task = Store(u"Tasks", u"t1", kTwAccessPublic);
    struct Row {
        const char16_t* path;
        TwObject* item;
        std::vector<const char16_t*> names;
        std::vector<std::string> read;  // every entry, shown or blank
    } rows[] = {
        {u"Rights.Events", event, {u"AccessMode"}, {"AccessMode"}},
        {u"Client.Rights.Events", event, {u"AccessMode"}, {"AccessMode"}},
        {u"Client.Rights.Events", event, {u"IsOwner"}, {"IsOwner"}},
        {u"Client.Rights.Events", event, {u"IsOwner", u"AccessMode"}, {"AccessMode", "IsOwner"}},
        {u"Client.Rights.Tasks", task, {u"AccessMode"}, {"AccessMode"}},
        {u"Client.Rights.Events", event, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ZepString(row.path).ToUtf8() + " " + std::to_string(row.names.size()));
        TwContainer& layer = Layer(u"ann", row.path, u"ann");
        TwSequence names = Names(row.names);
        layer.Prepare(names);
        TwSequence values(TwPropertyValue::StaticClass());
        layer.GetValues(row.item, &names, values);
        EXPECT_EQ(EntryNames(values), row.read);
    }
    // No list at all is every stored property, and no computed one.
    EXPECT_EQ(Read(Layer(u"ann", u"Client.Rights.Events", u"ann"), event).GetLength(),
              TwEvent::StaticClass()->GetPropertyCount());
}

TEST_F(RightsTest, ChangesNotificationsAndQueriesShowNoMoreThanTheRights) {
    TwObject* item = Store(u"Events", u"e1", kTwAccessPublic);
    TwContainer& rights = Layer(u"bob", u"Rights.Events", u"ann");
    Recorder recorder;
    // The layer lives in chains_ until TearDown while the recorder is local, so it must be taken
    // off again before the test ends. The changes below are made on the stored container, and
    // bob's layer filters what it passes on.
    rights.AddListener(&recorder);
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");

    TwSequence change = Values({{u"Location", Text(u"Room 1")}});
    stored->PrepareValues(change);
    ASSERT_TRUE(stored->Update(u"e1", item, change));
    EXPECT_EQ(TextOf(recorder.lastChanged, u"Location"), "Room 1") << "public: seen";

    // Made private: everything is told again, blanked to the times, with the new AccessMode.
    TwSequence hide = Values({{u"AccessLevel", UInt16(kTwAccessPrivate)}});
    stored->PrepareValues(hide);
    ASSERT_TRUE(stored->Update(u"e1", item, hide));
    // The update names just AccessLevel, yet bob is told a new AccessMode and blank values too.
    // Without them, a view of his that already showed the title would go on showing it.
    EXPECT_EQ(UInt16Of(recorder.lastChanged, u"AccessMode"), 0x0010);
    EXPECT_EQ(Find(recorder.lastChanged, u"Title")->GetValue(), nullptr);
    EXPECT_NE(Find(recorder.lastChanged, u"StartDate")->GetValue(), nullptr);

    TwSequence retitle = Values({{u"Title", Text(u"Still secret")}});
    stored->PrepareValues(retitle);
    ASSERT_TRUE(stored->Update(u"e1", item, retitle));
    // The entry is there but has no value: bob learns that the title changed, not what it is now.
    EXPECT_EQ(Find(recorder.lastChanged, u"Title")->GetValue(), nullptr);
    rights.RemoveListener(&recorder);
}

// Keeps both sides of the last change it was told.
struct BothSides : TwLayerListener {
    void Changed(TwObject*, const TwSequence& oldValues, const TwSequence& changedValues) override {
        // Both sides are stored as sequences of the listener's own, because the test looks at them
        // after the Update that sent them has returned.
        old = oldValues;
        changed = changedValues;
    }
    void Inserted(TwObject*) override {}
    void Removed(TwObject*) override {}
    static std::vector<std::string> NamesOf(const TwSequence& values) {
        std::vector<std::string> names;
        for (size_t i = 0; i < values.GetLength(); ++i)
            names.push_back(values.At<TwPropertyValue>(i).PropertyName.ToUtf8());
        return names;
    }
    // Whether the two sides name the same properties in the same order.
    bool Paired() const { return !changed.IsEmpty() && NamesOf(old) == NamesOf(changed); }
    // Both start empty, and Paired is false while the changed side is empty. Two empty sides thus
    // do not count as a match when no notification came at all.
    TwSequence old{TwPropertyValue::StaticClass()};
    TwSequence changed{TwPropertyValue::StaticClass()};
};

TEST_F(RightsTest, BothSidesOfANotificationPairUpAndShowNoMoreThanTheRights) {
    TwObject* item = Store(u"Events", u"e1", kTwAccessPublic);
    TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
    TwContainer& bob = Layer(u"bob", u"Rights.Events", u"ann");
    BothSides told;
    bob.AddListener(&told);
    // The values are taken by value because PrepareValues needs a sequence it can work on, and the
    // callers pass temporaries. A failed ASSERT in here leaves just the lambda, and the test goes
    // on with its own checks.
    auto change = [&](TwSequence values) {
        stored->PrepareValues(values);
        ASSERT_TRUE(stored->Update(u"e1", item, values));
    };

    // Made private: every value is told again, each beside its old one.
    change(Values({{u"AccessLevel", UInt16(kTwAccessPrivate)}}));
    EXPECT_TRUE(told.Paired()) << ::testing::PrintToString(BothSides::NamesOf(told.old));
    // Each side carries the mode that held at its time: 0x0030 as for a public event and 0x0010 as
    // for a private one in the first test. By the time of the notification the item is already
    // private, so the old mode cannot come from its current level.
    EXPECT_EQ(UInt16Of(told.old, u"AccessMode"), 0x0030);
    EXPECT_EQ(UInt16Of(told.changed, u"AccessMode"), 0x0010);
    EXPECT_NE(Find(told.old, u"StartDate")->GetValue(), nullptr);

    // bob sees only the times now: the old title is as hidden as the new one.
    change(Values({{u"Title", Text(u"Still secret")}}));
    EXPECT_TRUE(told.Paired());
    // The old entry must exist even though it is blank. Leaving it out would hide the title as
    // well, but the two sides would no longer line up entry by entry.
    ASSERT_NE(Find(told.old, u"Title"), nullptr);
    EXPECT_EQ(Find(told.old, u"Title")->GetValue(), nullptr);
    EXPECT_EQ(Find(told.changed, u"Title")->GetValue(), nullptr);
    bob.RemoveListener(&told);

    // Computed values come on both sides, each from the item as it was then.
    TwContainer& ann = Layer(u"ann", u"Client.Rights.Events", u"ann");
    ann.AddListener(&told);
    // The change names Participants alone. Participating follows from it, and must be false on the
    // old side although the item already lists ann when the listener is called.
    change(Values({{u"Participants", ParticipantsValue(ParticipantList({{u"ann", 1}}))}}));
    EXPECT_TRUE(told.Paired()) << ::testing::PrintToString(BothSides::NamesOf(told.old));
    EXPECT_EQ(BoolOf(told.old, u"Participating"), false);
    EXPECT_EQ(BoolOf(told.changed, u"Participating"), true);
    ann.RemoveListener(&told);
}

// The item is public, so bob sees all of it. That shows that seeing everything gives no right to
// insert, change or remove.
TEST_F(RightsTest, OnlyFullRightsChangeInsertAndRemove) {
    TwObject* item = Store(u"Events", u"e1", kTwAccessPublic);
    TwContainer& bob = Layer(u"bob", u"Client.Rights.Events", u"ann");
    EXPECT_EQ(InsertVia(bob, Values({{u"Title", Text(u"Mine now")}})), nullptr);
    // The outcome is read from the stored title and not from the return value, so the test proves
    // that nothing reached the calendar.
    UpdateVia(bob, item, Values({{u"Title", Text(u"Changed")}}));
    EXPECT_EQ(StoredTitle(u"Events", u"ann", u"e1"), u"Secret plan");
    EXPECT_FALSE(bob.Remove(u"e1", item));
    EXPECT_FALSE(static_cast<TwContainerObject*>(item)->Removed);
    // An insert that names the item is a change of it, with the rights of a change.
    EXPECT_EQ(InsertVia(bob, Values({{u"Uid", Text(u"e1")}, {u"Title", Text(u"Changed")}})),
              nullptr);
    EXPECT_EQ(StoredTitle(u"Events", u"ann", u"e1"), u"Secret plan");

    TwContainer& dan = Layer(u"dan", u"Client.Rights.Events", u"ann");
    TwObject* made = InsertVia(dan, Values({{u"Title", Text(u"For ann")}}));
    ASSERT_NE(made, nullptr);
    // dan gave no owner. The new item belongs to the owner of the calendar it is put into, not to
    // the user who made it.
    EXPECT_EQ(static_cast<TwScheduleItem*>(made)->OwnerUid, u"ann");
    EXPECT_EQ(UInt16Of(Read(dan, made, {u"AccessMode"}), u"AccessMode"), 0x0133);
    EXPECT_TRUE(UpdateVia(dan, item, Values({{u"Title", Text(u"By dan")}})));
    EXPECT_EQ(StoredTitle(u"Events", u"ann", u"e1"), u"By dan");
    EXPECT_TRUE(dan.Remove(u"e1", item));
}

// Participant copies go both ways. A change made through the owner's view posts jobs, and Pump
// lets them put an item with the same Uid and the same OwnerUid into each other participant's
// calendar. A participant's answer in that copy travels back to the owner's item by a job as well.
// Between the change and Pump the two calendars disagree, and the tests check both moments.
class ParticipantCopiesTest : public RightsTest {
  protected:
    // ann's meeting with bob, made through ann's own view.
    TwObject* Meeting(const char16_t* uid = u"m1") {
        TwContainer& ann = Layer(u"ann", u"Client.Rights.Events", u"ann");
        return InsertVia(
            ann,
            Values({{u"Uid", Text(uid)},
                    {u"Title", Text(u"Meeting")},
                    {u"Participants", ParticipantsValue(ParticipantList(
                                          {{u"ann", kTwRoleOwner}, {u"bob", kTwRoleAttendee}}))}}));
    }
    // Gives null when the calendar has no such item. For ann it gives her original and no copy,
    // since all of them share one Uid across calendars.
    TwScheduleItem* Copy(const char16_t* calendar, const char16_t* uid = u"m1") {
        return dynamic_cast<TwScheduleItem*>(db->GetContainer(u"Events", calendar)->FindByUid(uid));
    }
    static uint16_t StateOf(const TwScheduleItem& item, const char16_t* uid) {
        for (size_t i = 0; i < item.Participants.GetLength(); ++i) {
            const auto& p = item.Participants.At<TwParticipant>(i);
            // A participant may come without a ResourceUid, so this is checked before the pointer
            // is used. A user who is not in the list gives 0.
            if (p.ResourceUid.HasValue() &&
                *static_cast<const ZepString*>(p.ResourceUid.Get()) == uid)
                return p.State;
        }
        return 0;
    }
    // bob answers in his copy, trying to change the title along.
    void BobAnswers(uint16_t state) {
        TwScheduleItem* copy = Copy(u"bob");
        ASSERT_NE(copy, nullptr);
        TwSequence list = copy->Participants;
        for (size_t i = 0; i < list.GetLength(); ++i) {
            auto& p = list.At<TwParticipant>(i);
            if (*static_cast<const ZepString*>(p.ResourceUid.Get()) == u"bob")
                p.State = state;
        }
        TwContainer& bob = Layer(u"bob", u"Client.Rights.Events", u"bob");
        // The update carries a part that bob may change, his own answer, and one that he may not,
        // the title. The result is therefore not checked here; the tests look at what each
        // calendar holds afterwards.
        UpdateVia(
            bob, copy,
            Values({{u"Title", Text(u"Cancelled")}, {u"Participants", ParticipantsValue(list)}}));
    }
};

TEST_F(ParticipantCopiesTest, ACopyFollowsTheOwnersItem) {
    TwObject* meeting = Meeting();
    ASSERT_NE(meeting, nullptr);
    EXPECT_EQ(Copy(u"bob"), nullptr) << "not before the jobs ran";
    Pump();
    // The jobs ran on one Pump. The copy keeps ann as its owner although it lies in bob's
    // calendar, which is how the rules tell it from an item of his own.
    ASSERT_NE(Copy(u"bob"), nullptr);
    EXPECT_EQ(Copy(u"bob")->Title, u"Meeting");
    EXPECT_EQ(Copy(u"bob")->OwnerUid, u"ann");
    EXPECT_EQ(Copy(u"ann", u"m1"), meeting);
    EXPECT_EQ(UInt16Of(Read(Layer(u"bob", u"Rights.Events", u"bob"), Copy(u"bob"), {u"AccessMode"}),
                       u"AccessMode"),
              0x0031)
        << "bob sees everything of his copy, may not change it, attends";

    TwContainer& ann = Layer(u"ann", u"Client.Rights.Events", u"ann");
    ASSERT_TRUE(UpdateVia(ann, meeting, Values({{u"Title", Text(u"Meeting moved")}})));
    Pump();
    EXPECT_EQ(Copy(u"bob")->Title, u"Meeting moved");

    // Writing the list without bob is what takes his copy away. The participants are replaced as a
    // whole, so whoever is missing from the new list is out.
    ASSERT_TRUE(UpdateVia(
        ann, meeting,
        Values({{u"Participants", ParticipantsValue(ParticipantList({{u"ann", kTwRoleOwner}}))}})));
    Pump();
    EXPECT_EQ(Copy(u"bob"), nullptr) << "removed for good";
    // Nothing is left waiting: making, changing and removing the copy did not set off further jobs
    // that would go on between the calendars.
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

TEST_F(ParticipantCopiesTest, RemovingTheItemRemovesTheCopies) {
    TwObject* meeting = Meeting();
    Pump();
    ASSERT_NE(Copy(u"bob"), nullptr);
    // No list of participants is written here. Removing the item itself has to reach the same
    // copies as dropping bob from the list does.
    ASSERT_TRUE(Layer(u"ann", u"Client.Rights.Events", u"ann").Remove(u"m1", meeting));
    Pump();
    EXPECT_EQ(Copy(u"bob"), nullptr);
}

TEST_F(ParticipantCopiesTest, AParticipantChangesOnlyTheOwnAnswer) {
    Meeting();
    Pump();
    // Remembered before the answer, because the answer must not raise it. An answer is dropped
    // once the owner has changed the item since, as the next test shows, so a version raised by
    // the answer itself would blur that.
    const uint32_t version = Copy(u"bob")->OwnerVersion;
    BobAnswers(kTwStateAccepted);
    EXPECT_EQ(Copy(u"bob")->Title, u"Meeting");
    EXPECT_EQ(Copy(u"bob")->OwnerVersion, version) << "an answer is no change of the owner";
    EXPECT_EQ(StateOf(*Copy(u"bob"), u"bob"), kTwStateAccepted);
    EXPECT_EQ(StateOf(*Copy(u"ann"), u"bob"), kTwStateNeedsAction) << "not before the job";
    // The first Pump carries the answer to ann's item. That is a change of her item in turn, so
    // the second Pump below gives any job it causes the chance to run, and bob's answer must
    // survive it.
    Pump();
    EXPECT_EQ(StateOf(*Copy(u"ann"), u"bob"), kTwStateAccepted);
    EXPECT_EQ(Copy(u"ann")->Title, u"Meeting");
    Pump();
    EXPECT_EQ(StateOf(*Copy(u"bob"), u"bob"), kTwStateAccepted) << "the copy agrees";
}

TEST_F(ParticipantCopiesTest, AnAnswerToAnItemChangedSinceIsDropped) {
    TwObject* meeting = Meeting();
    Pump();
    BobAnswers(kTwStateDeclined);
    // ann's change comes after bob's answer but before the job that carries it. When the job runs,
    // the answer refers to an older item than hers, so it does not count, and bob's copy is
    // brought up to the new title instead.
    ASSERT_TRUE(UpdateVia(Layer(u"ann", u"Client.Rights.Events", u"ann"), meeting,
                          Values({{u"Title", Text(u"Agenda")}})));
    Pump();
    EXPECT_EQ(StateOf(*Copy(u"ann"), u"bob"), kTwStateNeedsAction);
    EXPECT_EQ(Copy(u"bob")->Title, u"Agenda");
}

TEST_F(ParticipantCopiesTest, AnInsertNamingTheCopyIsAnAnswerOnly) {
    Meeting();
    Pump();
    TwContainer& bob = Layer(u"bob", u"Client.Rights.Events", u"bob");
    // The Uid is that of a live copy, so this insert is held to the rights of a change. If
    // OwnerUid got through, bob would turn ann's item into his own and could then change all of
    // it.
    InsertVia(bob, Values({{u"Uid", Text(u"m1")},
                           {u"Title", Text(u"Cancelled")},
                           {u"OwnerUid", Text(u"bob")}}));
    EXPECT_EQ(Copy(u"bob")->Title, u"Meeting");
    EXPECT_EQ(Copy(u"bob")->OwnerUid, u"ann");
}

// Unlike the copy that is there, a removed one named by an insert is no answer: the insert is
// checked as an insert, and what it makes is live.
TEST_F(ParticipantCopiesTest, AnInsertNamingARemovedItemIsAFreshInsert) {
    Meeting();
    Pump();
    // Removed on the storage container, so no rights are asked. The item stays in the calendar,
    // marked Removed, and can be found by its Uid, which is what the insert below runs into.
    ASSERT_TRUE(db->GetContainer(u"Events", u"bob")->Remove(u"m1", Copy(u"bob")));
    TwContainer& bob = Layer(u"bob", u"Client.Rights.Events", u"bob");
    Recorder heard;
    bob.AddListener(&heard);
    TwObject* made =
        InsertVia(bob, Values({{u"Uid", Text(u"m1")}, {u"Title", Text(u"Lunch of my own")}}));
    bob.RemoveListener(&heard);
    ASSERT_NE(made, nullptr);
    // The same object is used again, but nothing of its earlier life stays: it is live, has the
    // new title and belongs to bob instead of ann.
    EXPECT_EQ(made, Copy(u"bob"));
    EXPECT_FALSE(Copy(u"bob")->Removed);
    EXPECT_EQ(Copy(u"bob")->Title, u"Lunch of my own");
    EXPECT_EQ(Copy(u"bob")->OwnerUid, u"bob");
    // Exactly one entry: listeners hear of the revived item as an insert, with no change beside
    // it.
    EXPECT_EQ(heard.log, std::vector<std::string>{"inserted m1"});

    // Without the right to insert, a removed item stays removed.
    TwObject* item = Store(u"Events", u"e1", kTwAccessPublic);
    ASSERT_TRUE(db->GetContainer(u"Events", u"ann")->Remove(u"e1", item));
    TwContainer& bobOnAnn = Layer(u"bob", u"Client.Rights.Events", u"ann");
    EXPECT_EQ(InsertVia(bobOnAnn, Values({{u"Uid", Text(u"e1")}, {u"Title", Text(u"Back")}})),
              nullptr);
    EXPECT_TRUE(static_cast<TwContainerObject*>(item)->Removed);
    EXPECT_EQ(StoredTitle(u"Events", u"ann", u"e1"), u"Secret plan");
}

TEST_F(ParticipantCopiesTest, AnOwnerCannotOverwriteAnotherCalendarsItemThroughACopy) {
    // carol's item has the Uid that ann is about to use, but carol as its owner. Uids are looked
    // up per calendar, so ann's own insert still succeeds.
    TwObject* carols = Store(u"Events", u"shared", kTwAccessPublic, u"carol");
    ASSERT_NE(carols, nullptr);
    TwContainer& ann = Layer(u"ann", u"Client.Rights.Events", u"ann");
    TwObject* forged = InsertVia(
        ann,
        Values({{u"Uid", Text(u"shared")},
                {u"Title", Text(u"Overwritten")},
                {u"Participants", ParticipantsValue(ParticipantList(
                                      {{u"ann", kTwRoleOwner}, {u"carol", kTwRoleAttendee}}))}}));
    ASSERT_NE(forged, nullptr);
    Pump();
    // The job meets an item with the right Uid but another owner and leaves it as it is. A Uid
    // alone does not make an item a copy of ann's.
    EXPECT_EQ(StoredTitle(u"Events", u"carol", u"shared"), u"Secret plan");
    // Taking carol off the list removes a real copy, as it did with bob in
    // ACopyFollowsTheOwnersItem. This tries the same path on an item that never was one.
    ASSERT_TRUE(UpdateVia(
        ann, forged,
        Values({{u"Participants", ParticipantsValue(ParticipantList({{u"ann", kTwRoleOwner}}))}})));
    Pump();
    EXPECT_EQ(StoredTitle(u"Events", u"carol", u"shared"), u"Secret plan") << "not removed";
}

TEST_F(ParticipantCopiesTest, AMadeUpCopyWritesNothingIntoTheOwnersItem) {
    // ann's task without bob; bob makes a "copy" of it in which he is responsible.
    TwContainer& annTasks = Layer(u"ann", u"Client.Rights.Tasks", u"ann");
    ASSERT_NE(InsertVia(annTasks, Values({{u"Uid", Text(u"t1")}, {u"Title", Text(u"Report")}})),
              nullptr);
    TwContainer& bobTasks = Layer(u"bob", u"Client.Rights.Tasks", u"bob");
    TwObject* fake = InsertVia(
        bobTasks,
        Values({{u"Uid", Text(u"t1")},
                {u"OwnerUid", Text(u"ann")},
                {u"Participants", ParticipantsValue(ParticipantList({{u"bob", kTwRoleOwner}}))}}));
    // bob may keep such an item in his own calendar, even with ann named as owner. What matters is
    // that it gives him no way into hers.
    ASSERT_NE(fake, nullptr);
    const uint16_t done = 100;
    UpdateVia(bobTasks, fake,
              Values({{u"CompletionPercentage", TwAny(&done, TwUInt16Type::Instance())}}));
    Pump();
    auto* task = dynamic_cast<TwTask*>(db->GetContainer(u"Tasks", u"ann")->FindByUid(u"t1"));
    ASSERT_NE(task, nullptr);
    // ann's own task decides: it does not list bob, so his claim in the made-up copy to be
    // responsible carries no weight. The report is also not left waiting for another try, as the
    // empty queue shows.
    EXPECT_EQ(task->CompletionPercentage, 0);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

TEST_F(ParticipantCopiesTest, TheResponsibleParticipantReportsCompletion) {
    TwContainer& annTasks = Layer(u"ann", u"Client.Rights.Tasks", u"ann");
    // bob is the one participant, in the role of an owner, which makes him responsible for ann's
    // task. This time the role stands in ann's own item and his copy is made by the job, unlike
    // the made-up copy above.
    ASSERT_NE(InsertVia(annTasks, Values({{u"Uid", Text(u"t1")},
                                          {u"Title", Text(u"Report")},
                                          {u"Participants", ParticipantsValue(ParticipantList(
                                                                {{u"bob", kTwRoleOwner}}))}})),
              nullptr);
    Pump();
    auto* copy = dynamic_cast<TwTask*>(db->GetContainer(u"Tasks", u"bob")->FindByUid(u"t1"));
    ASSERT_NE(copy, nullptr);
    const uint16_t half = 50;
    UpdateVia(Layer(u"bob", u"Client.Rights.Tasks", u"bob"), copy,
              Values({{u"CompletionPercentage", TwAny(&half, TwUInt16Type::Instance())},
                      {u"Title", Text(u"Renamed")}}));
    // One update is split by property: the percentage is let through at once in bob's copy, while
    // the title in the same update is held back. ann's task gets the 50 after the next Pump.
    EXPECT_EQ(copy->CompletionPercentage, 50);
    EXPECT_EQ(copy->Title, u"Report");
    Pump();
    auto* task = dynamic_cast<TwTask*>(db->GetContainer(u"Tasks", u"ann")->FindByUid(u"t1"));
    EXPECT_EQ(task->CompletionPercentage, 50);
}

}  // namespace

namespace {

TEST_F(ParticipantCopiesTest, OwnCopiesAreRemovedOnlyWithTheRightToRemoveForeignItems) {
    TwContainer& ann = Layer(u"ann", u"Client.Rights.Events", u"ann");
    ASSERT_NE(
        InsertVia(ann, Values({{u"Uid", Text(u"m1")},
                               {u"Participants",
                                ParticipantsValue(ParticipantList({{u"ann", kTwRoleOwner},
                                                                   {u"bob", kTwRoleAttendee},
                                                                   {u"rita", kTwRoleOwner}}))}})),
        nullptr);
    Pump();
    TwContainer& bob = Layer(u"bob", u"Rights.Events", u"bob");
    TwContainer& rita = Layer(u"rita", u"Rights.Events", u"rita");
    // bob and rita both hold copies of ann's item. MayRemoveForeignItems on rita's resource is
    // what lets her remove hers; bob lacks it, so the two Remove calls below end differently.
    EXPECT_EQ(UInt16Of(Read(rita, Copy(u"rita"), {u"AccessMode"}), u"AccessMode"), 0x0132);
    EXPECT_FALSE(bob.Remove(u"m1", Copy(u"bob")));
    EXPECT_FALSE(Copy(u"bob")->Removed);
    EXPECT_TRUE(rita.Remove(u"m1", Copy(u"rita")));
    EXPECT_TRUE(Copy(u"rita")->Removed);
}

TEST_F(RightsTest, TakenRightsEndAtOnce) {
    TwContainer& dan = Layer(u"dan", u"Client.Rights.Events", u"ann");
    ASSERT_NE(InsertVia(dan, Values({{u"Title", Text(u"Before")}})), nullptr);
    TwStorageContainer& resources = db->GetResources();
    // A value with a type but no content empties the list of designates. The write goes to the
    // stored resource, past the rights, and dan's layer was opened before it.
    TwSequence noDesignates =
        Values({{u"Designates", TwAny(TwUStringType::Instance()->GetSequenceType())}});
    resources.PrepareValues(noDesignates);
    ASSERT_TRUE(resources.Update(u"ann", resources.FindByUid(u"ann"), noDesignates));
    // The same layer as for "Before", not a new one, so a right remembered from when the view was
    // opened would show up here as a successful insert.
    EXPECT_EQ(InsertVia(dan, Values({{u"Title", Text(u"After")}})), nullptr);

    TwContainer& sam = Layer(u"sam", u"Client.Rights.Events", u"ann");
    TwObject* item = InsertVia(sam, Values({{u"Title", Text(u"By sam")}}));
    ASSERT_NE(item, nullptr);
    TwSequence demote = Values({{u"IsSuperAdministrator", Bool(false)}});
    resources.PrepareValues(demote);
    ASSERT_TRUE(resources.Update(u"sam", resources.FindByUid(u"sam"), demote));
    EXPECT_EQ(InsertVia(sam, Values({{u"Title", Text(u"After")}})), nullptr);
    // That sam made the item himself does not help: without the role he has the rights that ann
    // gives him, and those do not include removing.
    EXPECT_FALSE(sam.Remove(static_cast<TwContainerObject*>(item)->Uid, item));
}

// Open views of an administrator whose resource is removed: no rights of an administrator
// remain, on users, time zones or items.
TEST_F(RightsTest, ARemovedAdministratorLosesTheRightsAtOnce) {
    TwStorageContainer& resources = db->GetResources();
    TwSequence zoneValues = Values({{u"Uid", Text(u"home")}});
    db->GetTimeZones().PrepareValues(zoneValues);
    TwObject* zone = db->GetTimeZones().Insert(zoneValues);
    ASSERT_NE(zone, nullptr);
    TwObject* item = Store(u"Events", u"e1", kTwAccessPrivate);

    TwContainer& admZones = Layer(u"adm", u"Rights.TimeZones", u"");
    TwContainer& admUsers = Layer(u"adm", u"Rights.Resources", u"");
    TwContainer& samEvents = Layer(u"sam", u"Client.Rights.Events", u"ann");
    // The modes are checked before the removal to show that both views really had the rights. adm
    // has them on time zones, though the first test gives adm none on items; sam has them on
    // items.
    ASSERT_EQ(UInt16Of(Read(admZones, zone, {u"AccessMode"}), u"AccessMode"), 0x0133);
    ASSERT_EQ(UInt16Of(Read(samEvents, item, {u"AccessMode"}), u"AccessMode"), 0x0133);

    for (const char16_t* uid : {u"adm", u"sam"})
        ASSERT_TRUE(resources.Remove(uid, resources.FindByUid(uid)));

    EXPECT_EQ(UInt16Of(Read(admZones, zone, {u"AccessMode"}), u"AccessMode"), 0x0030);
    EXPECT_EQ(InsertVia(admZones, Values({{u"Uid", Text(u"east")}})), nullptr);
    EXPECT_EQ(InsertVia(admUsers, Values({{u"Uid", Text(u"eve")}})), nullptr);
    // The removed administrator tries to hand the role on. The flag is read from bob's stored
    // resource, since the update reports no result that is checked here.
    UpdateVia(admUsers, resources.FindByUid(u"bob"), Values({{u"IsAdministrator", Bool(true)}}));
    EXPECT_FALSE(static_cast<TwResource*>(resources.FindByUid(u"bob"))->IsAdministrator);

    // e1 is private and sam has no entry of his own, so the default of 2 applies: the times and
    // mode 0x0010, the same as for bob in the first test.
    EXPECT_EQ(UInt16Of(Read(samEvents, item, {u"AccessMode"}), u"AccessMode"), 0x0010)
        << "what ann's default rights give anyone";
    EXPECT_EQ(InsertVia(samEvents, Values({{u"Title", Text(u"After")}})), nullptr);
    EXPECT_FALSE(samEvents.Remove(u"e1", item));
}

}  // namespace

namespace {

TEST_F(ParticipantCopiesTest, PendingCopiesKeepTheDatabaseUntilTheyAreDone) {
    ASSERT_NE(Meeting(), nullptr);
    // The copy for bob is still just a pending job here. The chains go before the database
    // pointer, and from then on no fixture member holds the database, so the job itself must keep
    // it alive until Pump.
    chains_.clear();
    db = nullptr;  // the last data view and the module let go
    Pump();
    // The copy is looked up in a reopened database, so it must have been written by the job and
    // not just have lived in the objects that were let go.
    Reopen();
    ASSERT_NE(Copy(u"bob"), nullptr);
    EXPECT_EQ(Copy(u"bob")->Title, u"Meeting");
}

}  // namespace
