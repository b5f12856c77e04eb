// Property-set adapters: one adapter per object, values and change events through the
// property-set and bulk faces, sorted descriptions, the list adapter of record sequences.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/propertysetlist.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/clock.h"

namespace {

class Guest : public TwObject {
    TW_RECORD_CLASS(Guest)
  public:
    // Guest is the nested record of these tests: Note holds it once directly as Host and any
    // number of times in Guests.
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Name", TW_OFFSET_OF(Guest, Name), TwUStringType::Instance());
    }
    ZepString Name;
};
TW_DEFINE_RECORD_CLASS(Guest, u"PropertySetTestGuest", 0)

class Note : public TwObject {
    TW_RECORD_CLASS(Note)
  public:
    // The order of these calls fixes the handles the tests compare: Title 0, Priority 1, Archived
    // 2, Due 3, Guests 4 and Host 5. A property put in between would shift those after it.
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Title", TW_OFFSET_OF(Note, Title), TwUStringType::Instance());
        c.AddProperty(u"Priority", TW_OFFSET_OF(Note, Priority), TwInt16Type::Instance());
        c.AddProperty(u"Archived", TW_OFFSET_OF(Note, Archived), TwBoolType::Instance());
        // The table entry and the member must agree on the type: Due is registered as the optional
        // form of a date, and the member below is a TwOptional made for that same date type.
        // Guests likewise pairs the sequence type of Guest with a sequence constructed for Guest.
        c.AddProperty(u"Due", TW_OFFSET_OF(Note, Due), TwDateType::Instance()->GetOptionalType());
        c.AddProperty(u"Guests", TW_OFFSET_OF(Note, Guests),
                      Guest::StaticClass()->GetSequenceType());
        c.AddProperty(u"Host", TW_OFFSET_OF(Note, Host), Guest::StaticClass());
    }
    ZepString Title;
    int16_t Priority = 0;
    TwBool Archived = 0;
    TwOptional Due{TwDateType::Instance()};
    TwSequence Guests{Guest::StaticClass()};
    Guest Host;
};
TW_DEFINE_RECORD_CLASS(Note, u"PropertySetTestNote", 0)

// Records every event it receives.
class Recorder : public ZepObject, public ZepPropertyChangeListener {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
    // The event is stored before the hook runs, so it is on record even when the hook lets go of
    // the adapter that sent it. The hook is tested first because calling an empty std::function
    // throws.
    void PropertyChange(const ZepPropertyChangeEvent& event) override {
        events.push_back(event);
        if (onEvent)
            onEvent();
    }
    std::vector<ZepPropertyChangeEvent> events;
    std::function<void()> onEvent;
};

ZepAny Int16(int16_t v) {
    return ZepAny(ZepTypeInfo::ForInt16(), &v);
}
// The platform boolean is handed over as one byte holding 0 or 1, so the bool is turned into a
// uint8_t before its address is taken.
ZepAny Bool(bool b) {
    const uint8_t v = b ? 1 : 0;
    return ZepAny(ZepTypeInfo::ForBoolean(), &v);
}

class PropertySetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
    }
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
    // The fixture holds its own reference to each recorder, so the events can still be read after
    // a listener was removed or the adapter is gone.
    ZepRef<Recorder> named = ZepRef<Recorder>::Make();
    ZepRef<Recorder> all = ZepRef<Recorder>::Make();
    ZepRef<Recorder> other = ZepRef<Recorder>::Make();
};

TEST_F(PropertySetTest, OneAdapterPerObjectUntilItsLastRelease) {
    Note note;
    // The false leaves the note with its owner; the adapter just refers to it. A local variable
    // such as this one must not be handed over with true.
    ZepRef<TwPropertySet> first = TwPropertySet::GetAdapter(&note, false);
    ZepRef<TwPropertySet> second = TwPropertySet::GetAdapter(&note, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->ReferenceCount(), 2u);
    // The platform form of the record is a reference to the same adapter.
    ZepAny platform;
    Note::StaticClass()->ToPlatformAny(platform, &note);
    EXPECT_EQ(&platform.Type(), &ZepPropertySetTypeInfo());
    EXPECT_EQ(ZepHeldInterface(platform), static_cast<ZepPropertySetFace*>(first.Get()));
    // The platform value holds a reference too, so it has to be cleared along with first and
    // second before the adapter can go.
    platform.Clear();
    first = nullptr;
    second = nullptr;
    // The last release takes the link out of the note. A link left behind would make the next
    // GetAdapter hand out a destroyed adapter.
    EXPECT_EQ(note.GetAdapterLink(), nullptr);
    ZepRef<TwPropertySet> fresh = TwPropertySet::GetAdapter(&note, false);
    EXPECT_EQ(fresh->ReferenceCount(), 1u);
    EXPECT_EQ(fresh->GetObject(), &note);
}

TEST_F(PropertySetTest, FacesByInterfaceIdAndReflection) {
    Note note;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    // The casts are needed because the faces are separate bases of the adapter and may lie at
    // different addresses. A query has to answer with the pointer of the face asked for.
    EXPECT_EQ(ZepQuery<ZepPropertySetFace>(set.Get(), kZepIdPropertySet).Get(),
              static_cast<ZepPropertySetFace*>(set.Get()));
    EXPECT_EQ(ZepQuery<ZepPropertySetInfoFace>(set.Get(), kZepIdPropertySetInfo).Get(),
              static_cast<ZepPropertySetInfoFace*>(set.Get()));
    EXPECT_EQ(ZepQuery<ZepBulkPropertySetFace>(set.Get(), kZepIdBulkPropertySet).Get(),
              static_cast<ZepBulkPropertySetFace*>(set.Get()));
    EXPECT_TRUE(ZepQuery<ZepInterface>(set.Get(), kZepIdObject));
    EXPECT_FALSE(ZepQuery<ZepInterface>(set.Get(), kZepIdIndexedList));
    EXPECT_EQ(set->GetPropertySetInfo().Get(), static_cast<ZepPropertySetInfoFace*>(set.Get()));
    EXPECT_EQ(set->ReferenceCount(), 1u);  // every answered face was released again

    pobj::ClassReflection reflection;
    ASSERT_TRUE(pobj::ReflectionFindClass(u"TwPropertySet", reflection));
    // The reflected list is compared as a whole, so it must name these three faces in this order
    // and no others.
    EXPECT_EQ(
        reflection.interfaces,
        (std::vector<uint32_t>{kZepIdPropertySet, kZepIdPropertySetInfo, kZepIdBulkPropertySet}));
}

TEST_F(PropertySetTest, SetPropertyValueReportsOnlyChanges) {
    Note note;
    note.Priority = 3;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    set->AddPropertyChangeListener(u"Priority", named.Get());
    // An empty name subscribes to changes of every property, a given name to that property alone.
    // The three recorders cover the general, the matching and the unrelated subscription.
    set->AddPropertyChangeListener(u"", all.Get());
    set->AddPropertyChangeListener(u"Title", other.Get());

    // Priority already is 3, so the setting goes through without an event.
    set->SetPropertyValue(u"Priority", Int16(3));
    EXPECT_TRUE(named->events.empty());
    EXPECT_TRUE(all->events.empty());

    set->SetPropertyValue(u"Priority", Int16(7));
    EXPECT_EQ(note.Priority, 7);
    ASSERT_EQ(named->events.size(), 1u);
    ASSERT_EQ(all->events.size(), 1u);
    EXPECT_TRUE(other->events.empty());
    const ZepPropertyChangeEvent& e = named->events[0];
    EXPECT_EQ(e.PropertyName, ZepString(u"Priority"));
    // The handle is the index in the registered table, where Priority comes second.
    EXPECT_EQ(e.PropertyHandle, 1);
    EXPECT_EQ(e.OldValue, Int16(3));
    EXPECT_EQ(e.NewValue, Int16(7));
    EXPECT_FALSE(e.Source);

    // After removal the listener hears nothing.
    set->RemovePropertyChangeListener(u"Priority", named.Get());
    // The change from 7 to 8 reaches the general listener as its second event, while the removed
    // one stays at one.
    set->SetPropertyValue(u"Priority", Int16(8));
    EXPECT_EQ(named->events.size(), 1u);
    EXPECT_EQ(all->events.size(), 2u);
}

TEST_F(PropertySetTest, IgnoredSettings) {
    Note note;
    // Values other than the defaults are set first, so that a refused setting which wrongly reset
    // the property would be noticed as well.
    note.Priority = 3;
    note.Host.Name = u"Ann";
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    set->AddPropertyChangeListener(u"", all.Get());
    set->SetPropertyValue(u"Nothing", Int16(1));                      // not a property
    set->SetPropertyValue(u"Priority", ZepAny(ZepString(u"x")));      // another type
    set->SetPropertyValue(u"Host", set->GetPropertyValue(u"Title"));  // records: not made
    EXPECT_EQ(note.Priority, 3);
    EXPECT_EQ(note.Host.Name, ZepString(u"Ann"));
    EXPECT_TRUE(all->events.empty());
    // Reading an unknown name gives an empty value and no failure, just as setting one is passed
    // over.
    EXPECT_FALSE(set->GetPropertyValue(u"Nothing").HasValue());
}

TEST_F(PropertySetTest, OptionalValuesThroughThePlatform) {
    Note note;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    EXPECT_FALSE(set->GetPropertyValue(u"Due").HasValue());  // absent
    const CalDate day(2001, 2, 3);
    // The platform side knows no optional type: a present date travels as a plain date, and an
    // absent one as an empty value, in both directions.
    set->SetPropertyValue(u"Due", ZepAny(ZepTypeInfo::ForDate(), &day));
    ASSERT_TRUE(note.Due.HasValue());
    EXPECT_EQ(*static_cast<const CalDate*>(note.Due.Get()), day);
    // For an optional property the empty value is a real setting and removes the date.
    set->SetPropertyValue(u"Due", ZepAny());
    EXPECT_FALSE(note.Due.HasValue());
}

TEST_F(PropertySetTest, SetPropertyValuesReportsEachChangeOnceAfterAll) {
    Note note;
    note.Title = u"a";
    note.Priority = 1;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    std::vector<std::string> seenTitles;
    // The hook looks at the note itself while the event is delivered, which shows how far the
    // changes had been applied at that moment.
    all->onEvent = [&] { seenTitles.push_back(note.Title.ToUtf8()); };
    set->AddPropertyChangeListener(u"", all.Get());

    // The answer has one entry per property in table order, so here the position of an entry
    // equals its handle and the test can change entries by index.
    ZepSequence values = set->GetPropertyValues();
    ASSERT_EQ(values.Length(), Note::StaticClass()->GetPropertyCount());
    for (size_t i = 0; i < values.Length(); ++i)
        EXPECT_EQ(values.At<ZepPropertyValue>(i).Handle, static_cast<int32_t>(i));
    EXPECT_EQ(values.At<ZepPropertyValue>(1).Value, Int16(1));
    values.At<ZepPropertyValue>(0).Value = ZepAny(ZepString(u"b"));  // Title: changed
    values.At<ZepPropertyValue>(1).Value = Int16(2);                 // Priority: changed
    values.At<ZepPropertyValue>(2).Value = Bool(false);              // Archived: unchanged
    // Drops Due, Guests and Host from the list. Properties that are not listed are left as they
    // are.
    values.Resize(3);
    set->SetPropertyValues(values);

    EXPECT_EQ(note.Title, ZepString(u"b"));
    EXPECT_EQ(note.Priority, 2);
    ASSERT_EQ(all->events.size(), 2u);
    // From the last property to the first, each with the whole change already applied.
    EXPECT_EQ(all->events[0].PropertyName, ZepString(u"Priority"));
    EXPECT_EQ(all->events[1].PropertyName, ZepString(u"Title"));
    // The old value has to be taken before the new one is written: when this event arrives, the
    // note already reads "b".
    EXPECT_EQ(all->events[1].OldValue, ZepAny(ZepString(u"a")));
    EXPECT_EQ(seenTitles, (std::vector<std::string>{"b", "b"}));

    // The same values again: nothing changes, nothing is reported.
    set->SetPropertyValues(values);
    EXPECT_EQ(all->events.size(), 2u);
}

TEST_F(PropertySetTest, DescriptionsSortedByNameWithHandlesAndAttributes) {
    Note note;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    ZepSequence props = set->GetProperties();
    struct Row {
        const char* name;
        int32_t handle;
        const ZepTypeInfo* type;
        uint16_t attributes;
    };
    // Sorting by name parts position from handle: Archived comes first with handle 2, Title last
    // with handle 0. The optional Due is described by its bare date type and differs from the
    // plain values in its attributes, 3 against 2. Guests and Host, which hold records, have 18.
    const Row expected[] = {
        {"Archived", 2, &ZepTypeInfo::ForBoolean(), 2}, {"Due", 3, &ZepTypeInfo::ForDate(), 3},
        {"Guests", 4, &ZepIndexedListTypeInfo(), 18},   {"Host", 5, &ZepPropertySetTypeInfo(), 18},
        {"Priority", 1, &ZepTypeInfo::ForInt16(), 2},   {"Title", 0, &ZepTypeInfo::ForString(), 2},
    };
    ASSERT_EQ(props.Length(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& p = props.At<ZepProperty>(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(p.Name.ToUtf8(), expected[i].name);
        EXPECT_EQ(p.Handle, expected[i].handle);
        EXPECT_EQ(p.Type, expected[i].type);
        EXPECT_EQ(p.Attributes, expected[i].attributes);
        // The lookup by name must give the same description as the sorted list, handle and
        // attributes included.
        EXPECT_EQ(set->GetPropertyByName(p.Name), p);
    }
    // An unknown name gives a default description, so callers have to compare with that to tell it
    // from a real one.
    EXPECT_EQ(set->GetPropertyByName(u"Nothing"), ZepProperty());

    ZepProperty a, b;
    a.Name = u"Archived";
    b.Name = u"Title";
    EXPECT_EQ(TwCompareProperty(&a, &b), -1);
    EXPECT_EQ(TwCompareProperty(&b, &a), 1);
    EXPECT_EQ(TwCompareProperty(&a, &a), 0);
}

TEST_F(PropertySetTest, ObjectGoneFirst) {
    // Declared outside the block so that the adapter outlives the note it describes.
    ZepRef<TwPropertySet> set;
    {
        Note note;
        note.Priority = 4;
        set = TwPropertySet::GetAdapter(&note, false);
        // The note goes while a group of changes is open. The matching EndChanges at the end then
        // has to work without an object.
        set->BeginChanges();
    }
    // The adapter learns that its object is destroyed and from then on answers with empty results:
    // no values, no descriptions, and settings without effect.
    EXPECT_EQ(set->GetObject(), nullptr);
    EXPECT_FALSE(set->GetPropertyValue(u"Priority").HasValue());
    set->SetPropertyValue(u"Priority", Int16(1));
    EXPECT_EQ(set->GetProperties().Length(), 0u);
    EXPECT_EQ(set->GetPropertyValues().Length(), 0u);
    EXPECT_EQ(set->GetPropertyByName(u"Priority"), ZepProperty());
    set->EndChanges();
}

TEST_F(PropertySetTest, OwnedObjectGoesWithTheAdapter) {
    const TwObjectClass* cls = Note::StaticClass();
    // The object comes from its class and not from the stack, because the adapter below takes it
    // over with true and destroys it. The test must not delete it as well.
    auto* note = static_cast<Note*>(cls->ToObject(cls->CreateValue()));
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(note, true);
    set->SetPropertyValue(u"Title", ZepAny(ZepString(u"kept by the adapter")));
    set = nullptr;  // the sanitizer reports a leak when the object stays
}

TEST_F(PropertySetTest, ListenerDroppingTheLastReference) {
    Note note;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    set->AddPropertyChangeListener(u"", all.Get());
    // The hook clears set while the call is still running, so the call needs a pointer that does
    // not depend on it. After the call raw may point to a destroyed adapter and must not be used.
    TwPropertySet* raw = set.Get();
    all->onEvent = [&] { set = nullptr; };
    // Priority goes from 0 to 9, which sends the event whose hook drops the last outside
    // reference. The adapter has to stay alive until the delivery is finished and go after that,
    // which the cleared link confirms.
    raw->SetPropertyValue(u"Priority", Int16(9));
    EXPECT_EQ(all->events.size(), 1u);
    EXPECT_EQ(note.GetAdapterLink(), nullptr);
}

TEST_F(PropertySetTest, ListFace) {
    Note note;
    for (const char16_t* name : {u"a", u"b", u"c"})
        static_cast<Guest*>(note.Guests.InsertNew(note.Guests.GetLength()))->Name = name;
    ZepRef<TwPropertySetList> list = TwPropertySetList::GetAdapter(&note.Guests);
    ASSERT_TRUE(list);
    EXPECT_EQ(TwPropertySetList::GetAdapter(&note.Guests), list);
    EXPECT_TRUE(ZepQuery<ZepIndexedListFace>(list.Get(), kZepIdIndexedList));
    EXPECT_TRUE(ZepQuery<ZepIndexedListFace>(list.Get(), kZepIdPropertySetList));
    EXPECT_FALSE(ZepQuery<ZepIndexedListFace>(list.Get(), kZepIdPropertySet));

    EXPECT_EQ(list->GetCount(), 3);
    // Valid positions are 0 to 2 here. The count itself and negative positions give an empty
    // reference.
    EXPECT_FALSE(list->GetPropertySet(3));
    EXPECT_FALSE(list->GetPropertySet(-1));
    EXPECT_FALSE(list->GetElement(3));
    ZepRef<ZepPropertySetFace> second = list->GetPropertySet(1);
    EXPECT_EQ(second->GetPropertyValue(u"Name"), ZepAny(ZepString(u"b")));
    // Both ways through the list and the direct GetAdapter on the element lead to one and the same
    // adapter, so a change made by one route is seen by the others.
    EXPECT_EQ(list->GetElement(1).Get(), static_cast<ZepInterface*>(second.Get()));
    EXPECT_EQ(static_cast<ZepPropertySetFace*>(
                  TwPropertySet::GetAdapter(&note.Guests.At<Guest>(1), false).Get()),
              second.Get());

    // Inserting accepts positions up to the count: with three elements 5 is refused, while 3
    // appends.
    EXPECT_FALSE(list->InsertElement(5));
    ZepRef<ZepPropertySetFace> added = list->InsertElement(3);
    ASSERT_TRUE(added);
    added->SetPropertyValue(u"Name", ZepAny(ZepString(u"d")));
    ASSERT_EQ(note.Guests.GetLength(), 4u);
    EXPECT_EQ(note.Guests.At<Guest>(3).Name, ZepString(u"d"));

    // Takes "b" out of a, b, c, d, so "c" moves down to position 1.
    list->RemoveElement(1);  // the element's adapter now answers as for a gone object
    EXPECT_FALSE(second->GetPropertyValue(u"Name").HasValue());
    // A position past the end is passed over, and the count stays at 3.
    list->RemoveElement(7);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(note.Guests.At<Guest>(1).Name, ZepString(u"c"));
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);

    pobj::ClassReflection reflection;
    EXPECT_TRUE(pobj::ReflectionFindClass(u"TwPropertySetList", reflection));
}

TEST_F(PropertySetTest, SequencesOfRecordsTravelAsTheirListAdapter) {
    Note note;
    note.Guests.InsertNew(0);
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&note, false);
    // The value is a live view and not a snapshot: an element inserted through it appears in the
    // note's own sequence.
    ZepAny guests = set->GetPropertyValue(u"Guests");
    ASSERT_EQ(&guests.Type(), &ZepIndexedListTypeInfo());
    // The type check above is what permits this cast. The pointer itself holds no reference, so
    // guests has to live as long as list is used.
    auto* list = static_cast<ZepIndexedListFace*>(ZepHeldInterface(guests));
    ASSERT_NE(list, nullptr);
    list->InsertElement(1)->SetPropertyValue(u"Name", ZepAny(ZepString(u"e")));
    EXPECT_EQ(note.Guests.GetLength(), 2u);
    EXPECT_EQ(note.Guests.At<Guest>(1).Name, ZepString(u"e"));
    // The same for a nested record.
    ZepAny host = set->GetPropertyValue(u"Host");
    static_cast<ZepPropertySetFace*>(ZepHeldInterface(host))
        ->SetPropertyValue(u"Name", ZepAny(ZepString(u"Bo")));
    EXPECT_EQ(note.Host.Name, ZepString(u"Bo"));
}

TEST_F(PropertySetTest, SequenceGoneFirst) {
    ZepRef<TwPropertySetList> list;
    {
        TwSequence guests(Guest::StaticClass());
        guests.InsertNew(0);
        list = TwPropertySetList::GetAdapter(&guests);
    }
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(list->GetPropertySet(0));
    // Position 0 would be valid in an empty list; it is refused because there is no sequence left
    // to insert into.
    EXPECT_FALSE(list->InsertElement(0));
    list->RemoveElement(0);
    list->RemoveAll();
    // The list hands out its elements as property sets, so a sequence of plain numbers gets no
    // adapter.
    TwSequence numbers(TwInt16Type::Instance());
    EXPECT_FALSE(TwPropertySetList::GetAdapter(&numbers));
}

}  // namespace
