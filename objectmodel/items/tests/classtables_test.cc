// The class tables of the item records, written out independently of the code: name, Version
// and its stamp word, key property, and per property its index, name, type, flags and the
// value a new object holds. These tables are a file format; one row per class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectmodel/items/event.h"
#include "objectmodel/items/groupstemplates.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/items/task.h"
#include "objectmodel/items/tests/itemtestsetup.h"
#include "objectmodel/twduration.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// The moment the fixture's clock stands at. New objects take LastModified, and time modifiers
// their start and end times, from the clock, so a fixed moment makes these initial values
// predictable.
const DateTime kNow{CalDate(2000, 3, 15), ClockTime(9, 0)};

// Turns UTF-16 text into something gtest can print. Characters from 0x80 upwards become '?', so
// different names could look alike here; where it matters the tests also compare the ZepString or
// the type pointer.
std::string Narrow(const ZepString& s) {
    std::string out;
    for (char16_t c : s.View())
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Looks up simple names such as "UINT16" as well as composed ones such as "[]TwLink" and "?Date".
// The record types must be registered first. An unknown name is reported with its text, but the
// helper does not stop the test.
const TwType* TypeNamed(const char16_t* name) {
    const TwType* t = TwType::FindByName(ZepString(name));
    EXPECT_NE(t, nullptr) << Narrow(ZepString(name));
    return t;
}

// Expected initial values.
TwAny Of(const char16_t* type, uint32_t v) {
    const TwType* t = TypeNamed(type);
    TwAny a(t);
    // The store has to be exactly as wide as the type's value, so the type's size picks the
    // branch: U16(3) takes the two-byte one and U32(0) the last. Higher bits of v are dropped by
    // the casts.
    if (t->GetSize() == 1)
        *static_cast<uint8_t*>(a.MakeUnique()) = static_cast<uint8_t>(v);
    else if (t->GetSize() == 2)
        *static_cast<uint16_t*>(a.MakeUnique()) = static_cast<uint16_t>(v);
    else
        *static_cast<uint32_t*>(a.MakeUnique()) = v;
    return a;
}
// The wrappers below fix the type name together with the width of the argument, so a row cannot
// pair a UINT16 type with a 32-bit value.
TwAny Bool(bool v) {
    return Of(u"BOOL", v ? 1 : 0);
}
TwAny U16(uint16_t v) {
    return Of(u"UINT16", v);
}
TwAny U32(uint32_t v) {
    return Of(u"UINT32", v);
}
// The type matters as well as the text: Categories is a TwSplitUString, so its row asks for that
// type by name instead of taking the default.
TwAny Text(const char16_t* type = u"UString") {
    return TwAny(TypeNamed(type));  // the empty text
}
// An empty sequence or an absent optional.
TwAny Empty(const char16_t* type) {
    return TwAny(TypeNamed(type));
}
// Takes either the clock's moment, as for LastModified, or the zero date, as for an event's start
// and end.
TwAny At(const DateTime& v) {
    return TwAny(&v, TwDateTimeType::Instance());
}
TwAny Clock(const ClockTime& v) {
    return TwAny(&v, TwTimeType::Instance());
}
// The sign is held apart from the number of seconds, so a zero length still carries one: a new
// reminder's Offset is sign 1 with 0 seconds.
TwAny Duration(uint8_t sign, uint32_t seconds) {
    TwDuration d{sign, seconds};
    return TwAny(&d, TwDurationType::Instance());
}
// A record holding its class's own initial values (their rows are checked in its own case).
TwAny Record(const char16_t* type) {
    return TwAny(TypeNamed(type));
}

// One expected property. The index is written out and not derived from the row's position, so a
// property that moves in the code shows up as a mismatch. Names may repeat within a class:
// TwTemplate has "Uid" at 0 and again at 4.
struct PropertyRow {
    int32_t index;
    const char16_t* name;
    const char16_t* type;
    uint32_t flags;
    TwAny initial;
};

// Everything expected of one class. cls is the StaticClass function itself, called only when the
// test runs. A key of -1 means that the class has no key property; TwParticipant's 2 points at its
// Name. stampWord is spelled out beside version so that the test can check one against the other.
struct ClassCase {
    const char* label;
    const TwObjectClass* (*cls)();
    const char16_t* name;
    uint32_t version;
    uint32_t stampWord;
    int32_t key;
    std::vector<PropertyRow> rows;
};

// The two properties that open the table of each container object; the rows of a derived class
// therefore start at index 2.
std::vector<PropertyRow> ContainerRows() {
    return {{0, u"Uid", u"UString", 0, Text()}, {1, u"LastModified", u"DateTime", 0, At(kNow)}};
}

// The rows shared by schedule items, events and tasks, indexes 0 to 17. They follow registration
// order, which is not the order of the members in the class: OwnerVersion is declared first but
// has index 7.
std::vector<PropertyRow> ItemRows() {
    std::vector<PropertyRow> rows = ContainerRows();
    std::vector<PropertyRow> own = {
        {2, u"OwnerUid", u"UString", 0, Text()},
        {3, u"Type", u"UString", 0, Text()},
        {4, u"TimeZoneUid", u"UString", 0, Text()},
        {5, u"AccessLevel", u"UINT16", 0, U16(2)},
        {6, u"State", u"UINT16", 0, U16(1)},
        {7, u"OwnerVersion", u"UINT32", 0, U32(0)},
        {8, u"Title", u"UString", 0, Text()},
        {9, u"Description", u"UString", 0, Text()},
        {10, u"Priority", u"UINT16", 0, U16(1)},
        {11, u"Archived", u"BOOL", 0, Bool(false)},
        {12, u"Participants", u"[]TwParticipant", 0, Empty(u"[]TwParticipant")},
        {13, u"Attachments", u"[]TwAttachment", 0, Empty(u"[]TwAttachment")},
        {14, u"Links", u"[]TwLink", 0, Empty(u"[]TwLink")},
        {15, u"RelatedObjects", u"[]TwPropertySetReference", 0, Empty(u"[]TwPropertySetReference")},
        {16, u"Categories", u"TwSplitUString", 0, Text(u"TwSplitUString")},
        {17, u"References", u"[]TwReference", 0, Empty(u"[]TwReference")},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// Puts a derived class's rows behind its base's without renumbering them, so the own rows must
// already carry their final indexes: an event's begin at 18 because ItemRows ends at 17. Both
// vectors are taken by value, so the caller's stay as they are.
std::vector<PropertyRow> Join(std::vector<PropertyRow> base, std::vector<PropertyRow> own) {
    base.insert(base.end(), own.begin(), own.end());
    return base;
}

// Used for TwResource and as the base of TwClientResource, whose AccessMode follows at 14.
// Password is the only property in these tables with a flag set.
std::vector<PropertyRow> ResourceRows() {
    return Join(ContainerRows(),
                {
                    {2, u"Type", u"UString", 0, Text()},
                    {3, u"Name", u"UString", 0, Text()},
                    {4, u"Password", u"UString", 1, Text()},
                    {5, u"Login", u"UString", 0, Text()},
                    {6, u"DefaultRights", u"TwAccessRights", 0, Record(u"TwAccessRights")},
                    {7, u"UserRights", u"[]TwAccessRights", 0, Empty(u"[]TwAccessRights")},
                    {8, u"Categories", u"[]UString", 0, Empty(u"[]UString")},
                    {9, u"TimeModifiers", u"[]TwTimeModifier", 0, Empty(u"[]TwTimeModifier")},
                    {10, u"Designates", u"[]UString", 0, Empty(u"[]UString")},
                    {11, u"IsAdministrator", u"BOOL", 0, Bool(true)},
                    {12, u"IsSuperAdministrator", u"BOOL", 0, Bool(false)},
                    {13, u"MayRemoveForeignItems", u"BOOL", 0, Bool(true)},
                });
}

// Also the base part of TwSyncPrefs, whose own rows continue at index 4.
std::vector<PropertyRow> MetaInfoRows() {
    return {
        {0, u"RecState", u"UINT16", 0, U16(0)},
        {1, u"RecId", u"UINT32", 0, U32(0)},
        {2, u"Uid", u"UString", 0, Text()},
        {3, u"Archived", u"BOOL", 0, Bool(false)},
    };
}

// Builds all the tables. Each initial value looks up its type by name, so the item classes have to
// be registered before this is called.
std::vector<ClassCase> Cases() {
    // A default date with a default time is what a new event holds in StartDate and EndDate.
    // Unlike LastModified, these two do not follow the clock.
    CalDate zeroDate;
    const DateTime zero{zeroDate, ClockTime()};
    // The numbers after the class name are Version, stamp word and key index. For TwEvent,
    // 1998093001 is 0x77187AC9, and setting the top bit gives 0xF7187AC9. A class with Version 1
    // has 0x80000001.
    return {
        {"TwScheduleItem", TwScheduleItem::StaticClass, u"TwScheduleItem", 1, 0x80000001, -1,
         ItemRows()},
        {"TwEvent", TwEvent::StaticClass, u"TwEvent", 1998093001, 0xF7187AC9, -1,
         Join(ItemRows(),
              {
                  {18, u"BusyType", u"UINT16", 0, U16(3)},
                  {19, u"Recurrencies", u"[]TwRecurrency", 0, Empty(u"[]TwRecurrency")},
                  {20, u"StartDate", u"DateTime", 0, At(zero)},
                  {21, u"EndDate", u"DateTime", 0, At(zero)},
                  {22, u"DayEvent", u"BOOL", 0, Bool(false)},
                  {23, u"Reminders", u"[]TwReminder", 0, Empty(u"[]TwReminder")},
                  {24, u"Location", u"UString", 0, Text()},
              })},
        {"TwTask", TwTask::StaticClass, u"TwTask", 1998050402, 0xF717D462, -1,
         Join(ItemRows(),
              {
                  {18, u"TaskState", u"UINT16", 0, U16(1)},
                  {19, u"CompletionPercentage", u"UINT16", 0, U16(0)},
                  {20, u"StartDate", u"?Date", 0, Empty(u"?Date")},
                  {21, u"DueDate", u"?Date", 0, Empty(u"?Date")},
                  {22, u"CompletionDate", u"?Date", 0, Empty(u"?Date")},
                  {23, u"CloseDate", u"?Date", 0, Empty(u"?Date")},
              })},
        {"TwAccessRights",
         TwAccessRights::StaticClass,
         u"TwAccessRights",
         0,
         0x80000000,
         -1,
         {
             {0, u"MayInvite", u"BOOL", 0, Bool(true)},
             {1, u"ViewPrivate", u"UINT16", 0, U16(3)},
             {2, u"ViewConfidential", u"UINT16", 0, U16(2)},
             {3, u"ViewPublic", u"UINT16", 0, U16(1)},
             {4, u"ResourceUid", u"UString", 0, Text()},
         }},
        {"TwTimeModifier",
         TwTimeModifier::StaticClass,
         u"TwTimeModifier",
         0,
         0x80000000,
         -1,
         {
             {0, u"Type", u"UINT16", 0, U16(0)},
             {1, u"WeekDay", u"UINT16", 0, U16(1)},
             {2, u"StartTime", u"Time", 0, Clock(kNow.time)},
             {3, u"EndTime", u"Time", 0, Clock(kNow.time)},
         }},
        {"TwResource", TwResource::StaticClass, u"TwResource", 1998093001, 0xF7187AC9, -1,
         ResourceRows()},
        {"TwClientResource", TwClientResource::StaticClass, u"TwClientResource", 1, 0x80000001, -1,
         Join(ResourceRows(), {{14, u"AccessMode", u"UINT16", 0, U16(0)}})},
        {"TwPropertySetReference",
         TwPropertySetReference::StaticClass,
         u"TwPropertySetReference",
         0,
         0x80000000,
         -1,
         {
             {0, u"URL", u"UString", 0, Text()},
             {1, u"Uid", u"UString", 0, Text()},
             {2, u"Container", u"UString", 0, Text()},
             {3, u"UserUid", u"UString", 0, Text()},
         }},
        {"TwParticipant",
         TwParticipant::StaticClass,
         u"TwParticipant",
         0,
         0x80000000,
         2,
         {
             {0, u"Type", u"UString", 0, Text()},
             {1, u"Address", u"UString", 0, Text()},
             {2, u"Name", u"UString", 0, Text()},
             {3, u"Role", u"UINT16", 0, U16(1)},
             {4, u"State", u"UINT16", 0, U16(1)},
             {5, u"ResourceUid", u"?UString", 0, Empty(u"?UString")},
         }},
        {"TwAttachment",
         TwAttachment::StaticClass,
         u"TwAttachment",
         0,
         0x80000000,
         -1,
         {
             {0, u"MimeType", u"UString", 0, Text()},
             {1, u"Name", u"UString", 0, Text()},
             {2, u"ContentUid", u"UString", 0, Text()},
         }},
        {"TwLink",
         TwLink::StaticClass,
         u"TwLink",
         1,
         0x80000001,
         -1,
         {
             {0, u"Name", u"UString", 0, Text()},
             {1, u"URL", u"UString", 0, Text()},
         }},
        {"TwReminder",
         TwReminder::StaticClass,
         u"TwReminder",
         1998042101,
         0xF717B3F5,
         -1,
         {
             {0, u"Type", u"UINT16", 0, U16(1)},
             {1, u"Offset", u"TwDuration", 0, Duration(1, 0)},
             {2, u"Action", u"UString", 0, Text()},
         }},
        {"TwReference",
         TwReference::StaticClass,
         u"TwReference",
         1,
         0x80000001,
         -1,
         {
             {0, u"Type", u"UString", 0, Text()},
             {1, u"Name", u"UString", 0, Text()},
             {2, u"URL", u"UString", 0, Text()},
         }},
        {"TwGroup", TwGroup::StaticClass, u"TwGroup", 0, 0x80000000, -1,
         Join(ContainerRows(), {{2, u"Name", u"UString", 0, Text()}})},
        {"TwTemplate", TwTemplate::StaticClass, u"TwTemplate", 0, 0x80000000, -1,
         Join(ContainerRows(),
              {
                  {2, u"Name", u"UString", 0, Text()},
                  {3, u"ContainerType", u"UString", 0, Text()},
                  {4, u"Uid", u"UString", 0, Text()},
              })},
        {"TwSyncCategoryMapping",
         TwSyncCategoryMapping::StaticClass,
         u"TwSyncCategoryMapping",
         0,
         0x80000000,
         -1,
         {
             {0, u"Category", u"UString", 0, Text()},
             {1, u"Uid", u"UINT16", 0, U16(0)},
         }},
        {"TwSyncHHCategory",
         TwSyncHHCategory::StaticClass,
         u"TwSyncHHCategory",
         0,
         0x80000000,
         -1,
         {
             {0, u"Category", u"UString", 0, Text()},
             {1, u"Uid", u"UINT16", 0, U16(0)},
             {2, u"HHUid", u"UINT16", 0, U16(0)},
         }},
        {"TwSyncPilotInfo",
         TwSyncPilotInfo::StaticClass,
         u"TwSyncPilotInfo",
         0,
         0x80000000,
         -1,
         {{0, u"HHTodoCategories", u"[]TwSyncHHCategory", 0, Empty(u"[]TwSyncHHCategory")}}},
        {"TwSyncMetaInfo", TwSyncMetaInfo::StaticClass, u"TwSyncMetaInfo", 0, 0x80000000, -1,
         MetaInfoRows()},
        {"TwSyncPrefs", TwSyncPrefs::StaticClass, u"TwSyncPrefs", 1997052702, 0xF7089B1E, -1,
         Join(MetaInfoRows(),
              {
                  {4, u"SyncEvents", u"BOOL", 0, Bool(true)},
                  {5, u"SyncTasks", u"BOOL", 0, Bool(true)},
                  {6, u"SyncAddressBook", u"BOOL", 0, Bool(true)},
                  {7, u"DontSyncPrivate", u"BOOL", 0, Bool(false)},
                  {8, u"ServerPathUid", u"UString", 0, Text()},
                  {9, u"CalendarUid", u"UString", 0, Text()},
                  {10, u"SyncAction", u"UINT16", 0, U16(1)},
                  {11, u"TodoCategoryMap", u"[]TwSyncCategoryMapping", 0,
                   Empty(u"[]TwSyncCategoryMapping")},
              })},
    };
}

// The test parameters, kept as plain strings: gtest needs them to set up the instances, while
// Cases() works only after registration. A new class needs an entry here and one in Cases(), with
// the same spelling.
const char* const kLabels[] = {
    "TwScheduleItem",   "TwEvent",         "TwTask",           "TwAccessRights",
    "TwTimeModifier",   "TwResource",      "TwClientResource", "TwPropertySetReference",
    "TwParticipant",    "TwAttachment",    "TwLink",           "TwReminder",
    "TwReference",      "TwGroup",         "TwTemplate",       "TwSyncCategoryMapping",
    "TwSyncHHCategory", "TwSyncPilotInfo", "TwSyncMetaInfo",   "TwSyncPrefs",
};

// One instance per class, named by the class.
class ClassTableTest : public ::testing::TestWithParam<const char*> {
  protected:
    // Picks the table whose label is the test's parameter. The comparison goes through std::string
    // because both sides are char pointers, and comparing those would compare addresses. A failed
    // ASSERT in SetUp keeps the test body from running, so Case() never sees a null pointer there.
    void SetUp() override {
        itemtests::RegisterAll();
        for (ClassCase& c : all) {
            if (std::string(c.label) == GetParam())
                found = &c;
        }
        ASSERT_NE(found, nullptr) << "no table for " << GetParam();
    }
    // Usable only once SetUp has found the table.
    const ClassCase& Case() const { return *found; }

    // Member order matters. The clock is built before the scope that installs it and destroyed
    // after it, and both are in place before the tables are built and any object is created.
    ManualClock clock{kNow};
    ScopedClock use{clock};
    // Member initialisers run before SetUp, so the registration there would come too late for
    // Cases(); the comma expression registers first and then builds the tables.
    std::vector<ClassCase> all = (itemtests::RegisterAll(), Cases());
    // Points into all, which must not grow or shrink after SetUp.
    const ClassCase* found = nullptr;
};

// A new object of the class, destroyed at the end of the scope.
struct Fresh {
    // Creates the object through the class's own CreateValue, as generic code would, so the test
    // covers the registered constructor and not just the C++ one. The same class must destroy it
    // again, which is why cls is kept.
    explicit Fresh(const TwObjectClass* c) : cls(c), object(c->ToObject(c->CreateValue())) {}
    ~Fresh() { cls->DestroyValue(object); }
    // A copy would hold the same pointer, and the object would be destroyed twice.
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;
    const TwObjectClass* cls;
    TwObject* object;
};

// Compares the registered class with its table in both directions: the counts must agree and each
// row must match, so neither an extra nor a missing property passes.
TEST_P(ClassTableTest, NameVersionKeyAndProperties) {
    const ClassCase& c = Case();
    const TwObjectClass* cls = c.cls();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetName(), ZepString(c.name));
    EXPECT_EQ(TwType::FindRegistered(ZepString(c.name)), cls) << "registered under its name";
    EXPECT_EQ(cls->GetKind(), kTwKindRecordClass);
    EXPECT_EQ(cls->GetVersion(), c.version);
    // Checks the table against itself: the stamp word must be the Version with the top bit set.
    EXPECT_EQ(c.version | 0x80000000u, c.stampWord);
    EXPECT_EQ(cls->GetKeyProperty(), c.key);
    // Has to stop the test on a mismatch, since the loop below fetches properties by the indexes
    // in the rows.
    ASSERT_EQ(cls->GetPropertyCount(), c.rows.size());

    // Left untouched after creation, so what the loop reads are the initial values.
    Fresh fresh(cls);
    for (const PropertyRow& row : c.rows) {
        SCOPED_TRACE(Narrow(ZepString(row.name)));
        const TwProperty& p = cls->GetPropertyAt(static_cast<size_t>(row.index));
        EXPECT_EQ(p.index, row.index);
        EXPECT_EQ(p.name, ZepString(row.name));
        // Compared as narrow text first, so that a failure prints both type names in readable
        // form.
        EXPECT_EQ(Narrow(p.type->GetName()), Narrow(ZepString(row.type)));
        // Looking up the name must give the very same type object; types are compared by pointer,
        // not just by name.
        EXPECT_EQ(p.type, TwType::FindByName(ZepString(row.type)));
        EXPECT_EQ(p.flags, row.flags);

        TwAny initial;
        // Reads through the property table, so a wrong offset in a registration row shows up here
        // as a wrong value.
        fresh.object->GetPropertyAt(row.index, initial);
        EXPECT_TRUE(initial.Equals(row.initial)) << "initial value";
    }
    // Name lookups find the last property of a name.
    for (const PropertyRow& asked : c.rows) {
        // The expected answer is worked out from the rows. For TwTemplate, "Uid" stands at 0 and
        // 4, so both of those rows expect 4; for a name that occurs once it is the row's own
        // index.
        int32_t last = -1;
        for (const PropertyRow& row : c.rows) {
            if (ZepString(row.name) == ZepString(asked.name))
                last = row.index;
        }
        EXPECT_EQ(cls->FindProperty(ZepString(asked.name)), last);
    }
}

// Checks how a fully written object begins: the 32-bit stamp word, a 32-bit 1 and the 16-bit
// number of properties. The object holds only initial values, yet all its properties are counted;
// a new TwSyncPrefs gives 0xF7089B1E, 1 and 12.
TEST_P(ClassTableTest, FullFormOpensWithTheStampWordAndCountsEveryProperty) {
    const ClassCase& c = Case();
    Fresh fresh(c.cls());
    MemoryStream out;
    ASSERT_TRUE(fresh.object->WriteTo(out));
    MemoryStream in(out.Bytes());
    // The reads advance through the stream, so these three checks must stay in this order.
    EXPECT_EQ(in.ReadUInt32(), c.stampWord);
    EXPECT_EQ(in.ReadUInt32(), 1u);
    EXPECT_EQ(in.ReadUInt16(), c.rows.size());
}

INSTANTIATE_TEST_SUITE_P(Items, ClassTableTest, ::testing::ValuesIn(kLabels),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Names each instance after its class, as in
                             // Items/ClassTableTest.NameVersionKeyAndProperties/TwEvent. gtest
                             // accepts only letters, digits and underscores here and wants no name
                             // twice.
                             return std::string(info.param);
                         });

// For checks that concern the whole set of tables and should run once, not once per class.
class ClassTablesTest : public ::testing::Test {
  protected:
    void SetUp() override { itemtests::RegisterAll(); }
};

// SetUp above already fails for a label without a table; equal counts catch the reverse, a table
// that has no label and so would never be tested.
TEST_F(ClassTablesTest, EveryClassHasATable) {
    EXPECT_EQ(Cases().size(), std::size(kLabels));
}

// SetUp has registered once already, so this is at least the second time. If registration appended
// its rows again, the event's 25 properties would become 50. The name must also still lead to the
// same class object.
TEST_F(ClassTablesTest, RegistrationIsRepeatableAndKeepsTheTables) {
    const size_t before = TwEvent::StaticClass()->GetPropertyCount();
    itemtests::RegisterAll();
    EXPECT_EQ(TwEvent::StaticClass()->GetPropertyCount(), before);
    EXPECT_EQ(TwType::FindRegistered(u"TwEvent"), TwEvent::StaticClass());
}

}  // namespace
