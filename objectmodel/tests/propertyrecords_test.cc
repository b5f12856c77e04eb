// The query and update records: their tables, defaults, cached indexes and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectmodel/recordregistration.h"
#include "objectmodel/tests/samplerecord.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// A record that registers a second Uid behind the inherited one, as templates do.
class Twice : public TwContainerObject {
    TW_RECORD_CLASS(Twice)
  public:
    // The base registration runs first, so the inherited Uid and LastModified take indexes 0 and 1
    // and the second Uid gets index 2. With the two calls swapped these indexes would shift, and
    // ResolvingAndResetting compares them by number.
    static void RegisterProperties(TwObjectClass& c) {
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"Uid", TW_OFFSET_OF(Twice, OwnUid), TwUStringType::Instance());
    }
    ZepString OwnUid;
};
TW_DEFINE_RECORD_CLASS(Twice, u"PropertyRecordsTestTwice", 0)

class PropertyRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
    }
    // The clock stands at a fixed time, so a record that takes the current time as its default can
    // be compared exactly. It is declared ahead of the ScopedClock that refers to it: members are
    // destroyed in reverse order, so the clock outlives its user.
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
};

// Gives one "name:type" text per property in index order, for TwContainerObject "Uid:UString" and
// then "LastModified:DateTime". Comparing such lists checks names, types, order and count in one
// step, and a failure prints readable entries.
std::vector<std::string> Table(const TwObjectClass* c) {
    std::vector<std::string> out;
    for (size_t i = 0; i < c->GetPropertyCount(); ++i) {
        const TwProperty& p = c->GetPropertyAt(i);
        out.push_back(p.name.ToUtf8() + ":" + p.type->GetName().ToUtf8());
    }
    return out;
}

TEST_F(PropertyRecordsTest, RegisteredWithTheirSequenceTypes) {
    // A name with the [] prefix asks for the sequence type of a record class; TwPropertySetQuery
    // and TwContainerObject are asked for by their plain class names.
    for (const char16_t* name :
         {u"[]TwPropertyName", u"[]TwPropertyValue", u"[]TwPropertyQuery", u"TwPropertySetQuery",
          u"[]TwPropertySetUpdate", u"[]TwPropertyInfo", u"TwContainerObject",
          u"[]TwStoredPropertyInfo"})
        EXPECT_NE(TwType::FindRegistered(name), nullptr) << ZepString(name).ToUtf8();
}

TEST_F(PropertyRecordsTest, TablesInStreamOrder) {
    struct Row {
        const TwObjectClass* c;
        const char* name;
        std::vector<std::string> table;
    };
    // The tables are spelled out in full because their order is the order of the stream: a
    // property that is moved, added or given another type has to show up here as a difference.
    const Row rows[] = {
        {TwPropertyName::StaticClass(), "TwPropertyName", {"PropertyName:UString"}},
        {TwPropertyValue::StaticClass(),
         "TwPropertyValue",
         {"PropertyName:UString", "Value:TwAny"}},
        {TwPropertyQuery::StaticClass(),
         "TwPropertyQuery",
         {"PropertyName:UString", "Operator:UINT16", "Value:TwAny"}},
        {TwPropertySetQuery::StaticClass(),
         "TwPropertySetQuery",
         {"Type:UINT16", "Query:[]TwPropertyQuery"}},
        {TwPropertySetUpdate::StaticClass(),
         "TwPropertySetUpdate",
         {"Uid:UString", "Values:[]TwPropertyValue", "Type:UINT16"}},
        {TwPropertyInfo::StaticClass(),
         "TwPropertyInfo",
         {"PropertyName:UString", "Type:UString", "Flags:UINT16", "Default:TwAny"}},
        {TwContainerObject::StaticClass(),
         "TwContainerObject",
         {"Uid:UString", "LastModified:DateTime"}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.c->GetName().ToUtf8(), r.name);
        // Pointers are compared, so the lookup by name has to give the very class object that
        // StaticClass gives, not just an equal one.
        EXPECT_EQ(TwType::FindByName(ZepString::FromUtf8(r.name)), r.c) << r.name;
        EXPECT_EQ(r.c->GetVersion(), 0u) << r.name;
        EXPECT_EQ(r.c->GetKeyProperty(), -1) << r.name;
        EXPECT_EQ(Table(r.c), r.table) << r.name;
    }
}

// The names of a built-in class are permanent texts, and so are the names of the values read
// from its records (copied into very many values, they move no count).
TEST_F(PropertyRecordsTest, BuiltInClassesNameTheirPropertiesWithPermanentTexts) {
    for (const TwObjectClass* c : {TwPropertyValue::StaticClass(),
                                   TwPropertySetUpdate::StaticClass(), Twice::StaticClass()}) {
        for (size_t i = 0; i < c->GetPropertyCount(); ++i)
            EXPECT_TRUE(c->GetPropertyAt(i).name.IsPermanent())
                << c->GetPropertyAt(i).name.ToUtf8();
    }
    Twice record;
    record.OwnUid = u"own";
    TwSequence values(TwPropertyValue::StaticClass());
    record.GetValues(values);
    // Without this check an empty result would let the loop below pass without having looked at a
    // single name.
    ASSERT_FALSE(values.IsEmpty());
    for (size_t i = 0; i < values.GetLength(); ++i)
        EXPECT_TRUE(values.At<TwPropertyValue>(i).PropertyName.IsPermanent()) << i;
    // The last entry is the one Twice adds itself. Its name equals that of entry 0, yet both stay
    // in the table under their own indexes.
    EXPECT_EQ(Table(Twice::StaticClass()).back(), "Uid:UString") << "the table as registered";
}

TEST_F(PropertyRecordsTest, DefaultsAndInPlaceConstruction) {
    TwPropertySetQuery q;
    EXPECT_EQ(q.Type, 2);
    EXPECT_TRUE(q.Query.IsEmpty());
    // The list knows its element type while still empty.
    EXPECT_EQ(q.Query.GetElementType(), TwPropertyQuery::StaticClass());

    // Raw bytes have no constructor or destructor of their own. The buffer therefore needs the
    // alignment of the class, and the object made in it has to be ended through DestroyInPlace, or
    // its members would not be released.
    alignas(TwPropertySetQuery) unsigned char memory[sizeof(TwPropertySetQuery)];
    using Ops = TwRemoteValueOps<TwPropertySetQuery>;
    EXPECT_EQ(Ops::SizeOf(), sizeof(TwPropertySetQuery));
    // A null source asks for a default record, hence the same Type and empty Query as in q above.
    // A source that is given, as for vm below, is copied.
    Ops::ConstructInPlace(memory, nullptr);
    auto* made = reinterpret_cast<TwPropertySetQuery*>(memory);
    EXPECT_EQ(made->Type, 2);
    EXPECT_TRUE(made->Query.IsEmpty());
    Ops::DestroyInPlace(memory);
    Ops::ConstructInPlace(nullptr, nullptr);  // nothing

    TwPropertyValue v;
    v.PropertyName = u"Title";
    // PropertyIndex is not a registered property but a cached index. Copying a record takes it
    // along, while streaming leaves it out, as UpdatesRoundTripThroughTheStream shows.
    v.PropertyIndex = 7;
    v.Value = TwAny(&v.PropertyName, TwUStringType::Instance());
    alignas(TwPropertyValue) unsigned char vm[sizeof(TwPropertyValue)];
    TwRemoteValueOps<TwPropertyValue>::ConstructInPlace(vm, &v);
    auto* copy = reinterpret_cast<TwPropertyValue*>(vm);
    EXPECT_EQ(copy->PropertyIndex, 7);
    EXPECT_EQ(copy->Value.GetValue(), v.Value.GetValue());  // the box is shared
    TwRemoteValueOps<TwPropertyValue>::DestroyInPlace(vm);
}

// A list of updates goes the last first with each update's values, however long: their
// boxes let go of, an update, a values list or an entry with an adapter told. Updates made
// for answers (an empty list of the element type of another) are as updates made by default.
TEST_F(PropertyRecordsTest, UpdatesGoWithTheirValues) {
    const int16_t seven = 7;
    // The entries added below share this one box, so its share count tells how many of them are
    // still alive.
    const TwAny shared(&seven, TwInt16Type::Instance());
    struct Adapter : TwObjectAdapter, TwSequenceAdapter {
        // Both kinds of notice go into one counter, because a single adapter is linked to entries,
        // updates and values lists alike and the total is compared at the end.
        void ObjectDestroyed() override { ++gone; }
        void SequenceDestroyed() override { ++gone; }
        int gone = 0;
    } adapter;
    const TwSequence like(TwPropertyValue::StaticClass());
    constexpr int kUpdates = 40;  // longer than the destruction looks ahead
    // Counts the links set below: 6 entries (i = 0, 7, 14, 21, 28, 35), 4 updates (3, 14, 25, 36)
    // and 3 values lists (5, 18, 31), 13 in total. Update 14 counts twice, once for itself and
    // once for its entry.
    int told = 0;
    {
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        for (int i = 0; i < kUpdates; ++i) {
            const ZepString uid = ZepString::FromUtf8("u" + std::to_string(i));
            TwPropertySetUpdate* u = nullptr;
            // Even updates are constructed in place from their arguments, odd ones are inserted as
            // defaults and filled in afterwards. The checks that follow hold both to the same
            // state.
            if (i % 2 == 0) {
                u = static_cast<TwPropertySetUpdate*>(updates.Emplace([&](void* place) {
                    new (place) TwPropertySetUpdate(uid, kTwUpdateInsert, like);
                }));
            } else {
                u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
                u->Type = kTwUpdateInsert;
                u->Uid = uid;
            }
            ASSERT_NE(u, nullptr);
            EXPECT_EQ(u->Values.GetElementType(), TwPropertyValue::StaticClass());
            EXPECT_TRUE(u->Values.IsEmpty());
            EXPECT_EQ(u->GetAdapterLink(), nullptr);
            for (int v = 0; v < 3; ++v)
                TwAddPropertyValue(u->Values, u"Title", shared);
            if (i % 7 == 0) {
                u->Values.At<TwPropertyValue>(1).SetAdapterLink(&adapter);
                ++told;
            }
            if (i % 11 == 3) {
                u->SetAdapterLink(&adapter);
                ++told;
            }
            if (i % 13 == 5) {
                u->Values.SetAdapterLink(&adapter);
                ++told;
            }
        }
        for (int i = 0; i < kUpdates; ++i) {
            const auto& u = updates.At<TwPropertySetUpdate>(static_cast<size_t>(i));
            EXPECT_EQ(u.Type, kTwUpdateInsert);
            EXPECT_EQ(u.Uid.ToUtf8(), "u" + std::to_string(i));
        }
        // One share belongs to the local variable and three to each of the 40 updates, which makes
        // 121. No notice may have come yet: growing the list must not look like destroying its
        // elements.
        EXPECT_EQ(shared.ShareCount(), 1u + 3u * kUpdates);
        EXPECT_EQ(adapter.gone, 0);
    }
    // Leaving the block destroyed the list, so the count falls from 121 back to the local share.
    EXPECT_EQ(shared.ShareCount(), 1u);
    EXPECT_EQ(adapter.gone, told);
}

TEST_F(PropertyRecordsTest, ResolvingAndResetting) {
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Uid", u"Missing", u"LastModified"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    // Reads the list anew at each call, so the same helper shows the state after each step.
    auto index = [&](size_t i) {
        return static_cast<TwPropertyName*>(names.Get(i))->PropertyIndex;
    };

    Twice::StaticClass()->ResolvePropertyNames(names);
    EXPECT_EQ(index(0), 2);  // the later registration of Uid
    EXPECT_EQ(index(1), -1);
    EXPECT_EQ(index(2), 1);
    Twice::StaticClass()->ResolvePropertyNames(names);
    EXPECT_EQ(index(0), 2);

    // Resolved elsewhere: not looked up again until reset.
    TwContainerObject::StaticClass()->ResolvePropertyNames(names);
    EXPECT_EQ(index(0), 2);
    // An index found in one class means nothing in another: the 2 kept from Twice lies past the
    // end of the two-entry table of TwContainerObject. A list has to be reset before it is
    // resolved against a different class.
    TwPropertyName::ResetIndexes(names);
    for (size_t i = 0; i < names.GetLength(); ++i)
        EXPECT_EQ(index(i), -1);
    TwContainerObject::StaticClass()->ResolvePropertyNames(names);
    EXPECT_EQ(index(0), 0);
    EXPECT_EQ(index(2), 1);

    EXPECT_TRUE(TwPropertyName::ListContains(names, u"Missing"));
    // Names are compared exactly, upper and lower case included.
    EXPECT_FALSE(TwPropertyName::ListContains(names, u"missing"));
    EXPECT_FALSE(TwPropertyName::ListContains(TwSequence(TwPropertyName::StaticClass()), u"Uid"));
}

TEST_F(PropertyRecordsTest, ContainerObjectsCopyTheirStoreMarks) {
    TwContainerObject o;
    EXPECT_EQ(o.LastModified, (DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}));
    EXPECT_EQ(o.RecordNumber, -1);
    o.RecordNumber = 12;
    o.Locked = true;
    o.Removed = true;
    TwContainerObject copy(o);
    EXPECT_EQ(copy.RecordNumber, 12);
    EXPECT_TRUE(copy.Locked);
    EXPECT_TRUE(copy.Removed);
    EXPECT_EQ(copy.GetAdapterLink(), nullptr);

    // The marks are neither compared nor streamed.
    TwContainerObject other(o);
    // Equality goes by the registered properties, Uid and LastModified, which the copy shares with
    // o. A record number of 3 against 12 therefore makes no difference.
    other.RecordNumber = 3;
    other.Removed = false;
    EXPECT_TRUE(other.Equals(o));
    MemoryStream out;
    o.WriteTo(out);
    MemoryStream in(out.Bytes());
    TwContainerObject back;
    ASSERT_TRUE(back.ReadFrom(in));
    // The stored 12 is not in the stream, so the record that was read keeps the default it was
    // constructed with.
    EXPECT_EQ(back.RecordNumber, -1);
    EXPECT_EQ(back.Uid, o.Uid);
}

TEST_F(PropertyRecordsTest, UpdatesRoundTripThroughTheStream) {
    TwPropertySetUpdate u;
    u.Uid = u"123/456/7";
    u.Type = kTwUpdateModify;
    int16_t priority = 3;
    TwAddPropertyValue(u.Values, u"Priority", TwAny(&priority, TwInt16Type::Instance()));
    ZepString title(u"Lunch");
    TwAddPropertyValue(u.Values, u"Title", TwAny(&title, TwUStringType::Instance()));
    TwAny bytes(&u, TwPropertySetUpdate::StaticClass());
    TwAny back;
    // The type is set before the bytes are read, since it decides how they are taken apart.
    back.SetTypeByName(u"TwPropertySetUpdate");
    ASSERT_TRUE(back.ReadBytes(bytes.WriteBytes()));
    const auto* got = back.As<TwPropertySetUpdate>(TwPropertySetUpdate::StaticClass());
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->Equals(u));
    // The cached index is not part of the stream, so a record that was read starts unresolved.
    EXPECT_EQ(static_cast<const TwPropertyValue*>(got->Values.Get(1))->PropertyIndex, -1);
}

}  // namespace
