// What the item records do beyond holding values: the property names that travel to a
// participant's copy, the view rights a resource grants, the weekdays of its time modifiers,
// the scrambled password, the restricted new user, the key text of participant lists, the
// template's two Uids and property-value lists applied to synchronisation preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objectmodel/items/event.h"
#include "objectmodel/items/groupstemplates.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/items/task.h"
#include "objectmodel/items/tests/itemtestsetup.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/streamkey.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// Shared by all the tests below: item classes registered, clock fixed and stream key reset.
class ItemBehaviourTest : public ::testing::Test {
  protected:
    void SetUp() override {
        itemtests::RegisterAll();
        // The stream key is shared state outside the fixture; resetting it keeps one test from
        // affecting the next.
        TwStreamKey::Reset();
    }
    // With a standing clock, objects created one after the other get the same LastModified, which
    // comparisons of whole objects rely on.
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
};

TwAny Text(const char16_t* s) {
    ZepString v(s);
    return TwAny(&v, TwUStringType::Instance());
}

// ---- ListPropertyNames ----

struct NamesCase {
    // The item is held by reference, so it has to outlive the table. expected counts only the
    // appended names; first and firstIndex describe the first of them.
    const char* label;
    const TwScheduleItem& item;
    const TwObjectClass* cls;
    size_t expected;
    const char16_t* first;
    int16_t firstIndex;
};

// The event has 25 properties and loses two, the task has 24 and loses one, so both end at 23.
TEST_F(ItemBehaviourTest, ListPropertyNamesNamesAllButRemindersAndLastModified) {
    const TwEvent event;
    const TwTask task;
    const TwScheduleItem item;
    const NamesCase cases[] = {
        {"event", event, TwEvent::StaticClass(), 23, u"Location", 24},
        // A task has no Reminders: only LastModified is left out of its 24 properties.
        {"task", task, TwTask::StaticClass(), 23, u"CloseDate", 23},
        {"item", item, TwScheduleItem::StaticClass(), 0, nullptr, -1},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.label);
        TwSequence list(TwPropertyName::StaticClass());
        // An entry that is already there, with an index no item property has, shows that names are
        // appended and existing entries stay untouched.
        auto* kept = static_cast<TwPropertyName*>(list.InsertNew(0));
        kept->PropertyName = u"Kept";
        kept->PropertyIndex = 99;

        c.item.ListPropertyNames(list);
        // Stops here on a wrong length, because the checks below read entries by position.
        ASSERT_EQ(list.GetLength(), 1 + c.expected);
        EXPECT_EQ(list.At<TwPropertyName>(0).PropertyName, ZepString(u"Kept"));
        EXPECT_EQ(list.At<TwPropertyName>(0).PropertyIndex, 99);
        if (c.expected == 0)
            continue;
        EXPECT_EQ(list.At<TwPropertyName>(1).PropertyName, ZepString(c.first));
        EXPECT_EQ(list.At<TwPropertyName>(1).PropertyIndex, c.firstIndex);
        // Position 0 is the kept entry, so the last appended name is at expected itself; it is
        // Uid, the property with index 0.
        EXPECT_EQ(list.At<TwPropertyName>(c.expected).PropertyName, ZepString(u"Uid"));
        EXPECT_EQ(list.At<TwPropertyName>(c.expected).PropertyIndex, 0);

        // Starts one above the first index so that the first comparison holds too. For the event
        // the indexes run 24, 22, 21 and so on down to 2 and 0, leaving out 23 (Reminders) and 1
        // (LastModified). Strictly falling indexes also rule out duplicates.
        int16_t previous = c.firstIndex + 1;
        for (size_t i = 1; i <= c.expected; ++i) {
            const auto& entry = list.At<TwPropertyName>(i);
            EXPECT_NE(entry.PropertyName, ZepString(u"Reminders"));
            EXPECT_NE(entry.PropertyName, ZepString(u"LastModified"));
            EXPECT_LT(entry.PropertyIndex, previous) << "the last property first";
            previous = entry.PropertyIndex;
            EXPECT_EQ(c.cls->GetPropertyAt(static_cast<size_t>(entry.PropertyIndex)).name,
                      entry.PropertyName)
                << "the cached index is the property's";
        }
    }
}

// The element type of the list decides: property values are accepted like plain names, while a
// list of numbers is left empty.
TEST_F(ItemBehaviourTest, ListPropertyNamesFillsPropertyValueListsToo) {
    TwEvent event;
    TwSequence values(TwPropertyValue::StaticClass());
    event.ListPropertyNames(values);
    EXPECT_EQ(values.GetLength(), 23u);
    TwSequence numbers(TwInt16Type::Instance());
    event.ListPropertyNames(numbers);
    EXPECT_EQ(numbers.GetLength(), 0u) << "not a list of names";
}

// ---- GetViewRights ----

TwAccessRights Rights(const char16_t* user, uint16_t pub, uint16_t conf, uint16_t priv) {
    // Mind the argument order, public, confidential, private; the class registers the three the
    // other way round.
    TwAccessRights r;
    r.ResourceUid = user;
    r.ViewPublic = pub;
    r.ViewConfidential = conf;
    r.ViewPrivate = priv;
    return r;
}

TEST_F(ItemBehaviourTest, GetViewRightsTakesTheLastEntryOfTheUserElseTheDefaults) {
    struct Case {
        const char* label;
        std::vector<TwAccessRights> entries;
        const char16_t* user;
        uint16_t pub, conf, priv;
    };
    // The expected 1, 2, 3 are the initial DefaultRights of a new resource. In the fourth case the
    // user has two entries, and the later one supplies all three values; nothing is merged from
    // the first.
    const Case cases[] = {
        {"no entries: defaults", {}, u"u1", 1, 2, 3},
        {"other users only: defaults", {Rights(u"u2", 3, 3, 3)}, u"u1", 1, 2, 3},
        {"own entry", {Rights(u"u1", 2, 3, 3)}, u"u1", 2, 3, 3},
        {"the later of two wins",
         {Rights(u"u1", 3, 3, 3), Rights(u"u2", 1, 1, 1), Rights(u"u1", 1, 1, 2)},
         u"u1",
         1,
         1,
         2},
        {"exact comparison", {Rights(u"U1", 3, 3, 3)}, u"u1", 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwResource r;
        for (const TwAccessRights& e : c.entries)
            r.UserRights.InsertCopy(r.UserRights.GetLength(), &e);
        // No case expects 0, so an output that was never written would be noticed.
        uint16_t pub = 0, conf = 0, priv = 0;
        r.GetViewRights(ZepString(c.user), pub, conf, priv);
        EXPECT_EQ(pub, c.pub);
        EXPECT_EQ(conf, c.conf);
        EXPECT_EQ(priv, c.priv);
    }
}

// The fallback reads the resource's current DefaultRights, not fixed numbers.
TEST_F(ItemBehaviourTest, GetViewRightsFollowsChangedDefaultRights) {
    TwResource r;
    r.DefaultRights.ViewPublic = 3;
    uint16_t pub = 0, conf = 0, priv = 0;
    r.GetViewRights(u"anyone", pub, conf, priv);
    EXPECT_EQ(pub, 3);
}

// ---- GetTimeModifierWeekDays ----

TEST_F(ItemBehaviourTest, TimeModifierWeekDaysAreDistinctDescendingAndOfTypeOne) {
    struct Modifier {
        uint16_t type, day;
    };
    struct Case {
        const char* label;
        std::vector<Modifier> modifiers;
        std::vector<uint16_t> days;
    };
    // Only modifiers of type 1 with a day from 1 to 7 count. In the fourth case days 0 and 8 drop
    // out and 7 remains; in the second the repeated 3 appears once, before the 1.
    const Case cases[] = {
        {"none", {}, {}},
        {"1, 3, 3", {{1, 1}, {1, 3}, {1, 3}}, {3, 1}},
        {"other types ignored", {{0, 2}, {2, 4}, {1, 5}}, {5}},
        {"out of range ignored", {{1, 0}, {1, 8}, {1, 7}}, {7}},
        {"every day",
         {{1, 2}, {1, 7}, {1, 1}, {1, 4}, {1, 3}, {1, 6}, {1, 5}},
         {7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwResource r;
        for (const Modifier& m : c.modifiers) {
            TwTimeModifier t;
            t.Type = m.type;
            t.WeekDay = m.day;
            r.TimeModifiers.InsertCopy(r.TimeModifiers.GetLength(), &t);
        }
        ZepSequence days = r.GetTimeModifierWeekDays();
        // Compares addresses: the sequence must use the shared UInt16 type object.
        EXPECT_EQ(&days.ElementType(), &ZepTypeInfo::ForUInt16());
        std::vector<uint16_t> got;
        for (size_t i = 0; i < days.Length(); ++i)
            got.push_back(days.At<uint16_t>(i));
        EXPECT_EQ(got, c.days);
        // The caller has to release the returned sequence; the days were copied to got beforehand
        // because it is empty afterwards.
        TwReleaseUInt16Sequence(days);
        EXPECT_EQ(days.Length(), 0u);
    }
}

// ---- Resources ----

TEST_F(ItemBehaviourTest, PasswordRoundTripsButNeverAppearsInTheBytes) {
    TwResource r;
    r.Login = u"ann";
    r.Password = u"Tr0ub4dor&3";
    // Both stream forms are tried, since each writes the password. The changes form is written
    // against a new resource and read back into one, so both sides start from the same base.
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "full" : "changes");
        MemoryStream out;
        ASSERT_TRUE(form == 0 ? r.WriteTo(out) : r.WriteChanges(TwResource(), out));
        const std::vector<uint8_t>& bytes = out.Bytes();
        const std::string plain = "Tr0ub4dor&3";
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end()), bytes.end());
        // Finding the login as single bytes also shows that the search for the password looks for
        // text in the form the stream uses.
        const std::string login = "ann";
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), login.begin(), login.end()), bytes.end())
            << "only the password is scrambled";
        MemoryStream in(bytes);
        TwResource back;
        ASSERT_TRUE(form == 0 ? back.ReadFrom(in) : back.ReadChanges(in));
        EXPECT_EQ(back.Password, r.Password);
        EXPECT_EQ(back.Login, r.Login);
    }
}

TEST_F(ItemBehaviourTest, NewResourceIsAnAdministratorButNewUserIsNot) {
    const TwResource plain;
    EXPECT_TRUE(plain.IsAdministrator);
    EXPECT_TRUE(plain.MayRemoveForeignItems);
    EXPECT_FALSE(plain.IsSuperAdministrator);
    EXPECT_TRUE(plain.DefaultRights.MayInvite);

    const TwResource user = TwResource::NewUser();
    EXPECT_FALSE(user.IsAdministrator);
    EXPECT_FALSE(user.MayRemoveForeignItems);
    EXPECT_FALSE(user.IsSuperAdministrator);
    // Everything else is the class default.
    TwResource expected;
    // Comparing with a default resource changed in just these two fields would reveal any other
    // difference in NewUser.
    expected.IsAdministrator = 0;
    expected.MayRemoveForeignItems = 0;
    EXPECT_TRUE(user.Equals(expected));
    EXPECT_EQ(user.RecordNumber, -1);
}

TEST_F(ItemBehaviourTest, ClientResourceStreamsItsAccessModeBehindTheResource) {
    TwClientResource r;
    r.Name = u"Room";
    // A value that needs both bytes: cut down to one it would come back as 3.
    r.AccessMode = 0x103;
    MemoryStream out;
    ASSERT_TRUE(r.WriteTo(out));
    MemoryStream in(out.Bytes());
    TwClientResource back;
    ASSERT_TRUE(back.ReadFrom(in));
    EXPECT_EQ(back.AccessMode, 0x103);
    EXPECT_EQ(back.Name, ZepString(u"Room"));
    EXPECT_TRUE(back.IsAdministrator);
}

// ---- Small records ----

TEST_F(ItemBehaviourTest, ParticipantListShowsTheNames) {
    // The key text of a list comes from its sequence type, which takes the key property of each
    // element. For participants that is Name, and the names are joined with a comma and a space.
    const auto* seq =
        static_cast<const TwSequenceType*>(TwParticipant::StaticClass()->GetSequenceType());
    TwSequence list(TwParticipant::StaticClass());
    EXPECT_TRUE(seq->GetKeyText(list).IsEmpty());
    TwParticipant p;
    p.Name = u"A";
    list.InsertCopy(0, &p);
    EXPECT_EQ(seq->GetKeyText(list), ZepString(u"A"));
    p.Name = u"B";
    list.InsertCopy(1, &p);
    EXPECT_EQ(seq->GetKeyText(list), ZepString(u"A, B"));

    TwSequence links(TwLink::StaticClass());
    TwLink l;
    l.Name = u"x";
    links.InsertCopy(0, &l);
    const auto* linkSeq =
        static_cast<const TwSequenceType*>(TwLink::StaticClass()->GetSequenceType());
    EXPECT_TRUE(linkSeq->GetKeyText(links).IsEmpty()) << "links have no key";
}

TEST_F(ItemBehaviourTest, TemplateUidByNameIsItsOwnAndTheKeyStays) {
    TwTemplate t;
    // Sets the container key directly through the member. By name, "Uid" reaches the template's
    // own property, because a name lookup finds the last property of that name.
    t.Uid = u"key/1";
    EXPECT_TRUE(t.SetProperty(u"Uid", Text(u"own/2")));
    EXPECT_EQ(t.TemplateUid, ZepString(u"own/2"));
    EXPECT_EQ(t.Uid, ZepString(u"key/1"));

    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Uid", Text(u"own/3"));
    // Ties the names in the list to this class's properties before the values are applied; here
    // too "Uid" must lead to index 4.
    TwTemplate::StaticClass()->ResolvePropertyValues(values);
    t.ApplyValues(values);
    EXPECT_EQ(t.TemplateUid, ZepString(u"own/3"));
    EXPECT_EQ(t.Uid, ZepString(u"key/1"));

    TwAny v;
    t.GetProperty(u"Uid", v);
    EXPECT_TRUE(v.Equals(Text(u"own/3")));
    // The container key is still reachable, but only by its index 0.
    t.GetPropertyAt(0, v);
    EXPECT_TRUE(v.Equals(Text(u"key/1")));
}

TEST_F(ItemBehaviourTest, SyncPrefsTakeOnlyTheNamedKnownValues) {
    TwSyncPrefs prefs;
    TwSequence values(TwPropertyValue::StaticClass());
    uint16_t action = kTwSyncDesktopOverwrites;
    TwAddPropertyValue(values, u"SyncAction", TwAny(&action, TwUInt16Type::Instance()));
    // A name the class does not have is skipped without disturbing the known value before it.
    TwAddPropertyValue(values, u"NoSuchProperty", Text(u"x"));
    TwSyncPrefs::StaticClass()->ResolvePropertyValues(values);
    // Receives the values that were actually taken, so the caller can tell which names were
    // skipped.
    TwSequence applied(TwPropertyValue::StaticClass());
    prefs.ApplyValues(values, &applied);
    EXPECT_EQ(prefs.SyncAction, kTwSyncDesktopOverwrites);
    ASSERT_EQ(applied.GetLength(), 1u);
    EXPECT_EQ(applied.At<TwPropertyValue>(0).PropertyName, ZepString(u"SyncAction"));

    TwSyncPrefs expected;
    expected.SyncAction = kTwSyncDesktopOverwrites;
    EXPECT_TRUE(prefs.Equals(expected)) << "nothing else changed";
}

}  // namespace
