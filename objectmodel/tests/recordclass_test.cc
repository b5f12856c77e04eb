// Record classes and objects: property tables, access by name and index, value lists, copies
// and generic classes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "objectmodel/tests/samplerecord.h"
#include "objectmodel/twgenericclass.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// The name B stands in the table twice, at index 1 over the member B with default 2 and at index 4
// over B2 with default 5. The defaults differ so that a test can tell which of the two entries an
// access by name reached.
class Abc : public TwObject {
    TW_RECORD_CLASS(Abc)
  public:
    // The order of these calls fixes the indexes: A is 0, the first B 1, C 2, D 3 and the second B
    // 4. The tests below spell these numbers out, so a property put in between shifts their
    // expectations.
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"A", TW_OFFSET_OF(Abc, A), TwInt32Type::Instance());
        c.AddProperty(u"B", TW_OFFSET_OF(Abc, B), TwInt16Type::Instance());
        c.AddProperty(u"C", TW_OFFSET_OF(Abc, C), TwUStringType::Instance());
        c.AddProperty(u"D", TW_OFFSET_OF(Abc, D), TwDateType::Instance()->GetOptionalType());
        c.AddProperty(u"B", TW_OFFSET_OF(Abc, B2), TwInt16Type::Instance());  // a later B wins
    }
    int32_t A = 1;
    int16_t B = 2;
    ZepString C = u"c";
    // The optional is built over the same element type whose optional type the table names for D,
    // so the two have to be changed together.
    TwOptional D{TwDateType::Instance()};
    int16_t B2 = 5;
};
TW_DEFINE_RECORD_CLASS(Abc, u"Abc", 0)

class RecordClassTest : public ::testing::Test {
  protected:
    // Runs after the fixture's members are built and before the test body, so the base types are
    // registered by the time a test asks for a record class.
    void SetUp() override { TwRegisterBaseTypes(); }
    // Declared before the scoped clock that refers to it, so it is built first and destroyed last.
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
};

// Taking the value by copy gives a literal an address to pass on. That parameter is gone when the
// caller reads the result, so this relies on TwAny keeping a copy. Nothing here checks that T is
// the C++ type that the given type describes, which is why callers write Any<int32_t> or
// Any<int16_t> in full.
template <class T>
TwAny Any(T value, TwType* type) {
    return TwAny(&value, type);
}

// The cast is unchecked: the sequence has to hold TwPropertyName or TwPropertyValue entries, whose
// names are both read through the same member. The order of the list is kept, because the tests
// compare it.
std::vector<ZepString> Names(const TwSequence& values) {
    std::vector<ZepString> out;
    for (size_t i = 0; i < values.GetLength(); ++i)
        out.push_back(static_cast<const TwPropertyName*>(values.Get(i))->PropertyName);
    return out;
}

TEST_F(RecordClassTest, TableOrderAndLookup) {
    const TwObjectClass* c = Abc::StaticClass();
    ASSERT_EQ(c->GetPropertyCount(), 5u);
    EXPECT_EQ(c->GetKind(), kTwKindRecordClass);
    EXPECT_EQ(TwType::FindByName(u"Abc"), c);
    // Each entry carries its own place in the table, which is also the index that the value lists
    // report.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(c->GetPropertyAt(i).index, i);
    EXPECT_EQ(c->FindProperty(u"A"), 0);
    EXPECT_EQ(c->FindProperty(u"B"), 4);  // searched from the last entry
    // Names are matched with their case, and a miss is answered with -1, which is no valid index.
    EXPECT_EQ(c->FindProperty(u"b"), -1);
    EXPECT_EQ(Abc::StaticClass(), c);  // filled once

    Abc abc;
    TwSequence values(TwPropertyValue::StaticClass());
    // The list runs from index 4 down to 0, giving B, D, C, B, A. The B at index 1 is listed too,
    // although a lookup by name never reaches it.
    abc.GetValues(values);
    EXPECT_EQ(Names(values), (std::vector<ZepString>{u"B", u"D", u"C", u"B", u"A"}));
    // Two entries are named B, so only the index tells that the first one stands for B2.
    EXPECT_EQ(static_cast<const TwPropertyValue*>(values.Get(0))->PropertyIndex, 4);
}

// The packed form of a record's values is the same list, each value a copy of its own.
TEST_F(RecordClassTest, PackedValuesAreTheValues) {
    auto abc = std::make_unique<Abc>();
    abc->C = u"a text";
    const CalDate day(2001, 2, 3);
    // D gets a value so that the comparison also covers an optional that is not empty.
    abc->D.Set(&day);
    TwSequence plain(TwPropertyValue::StaticClass());
    abc->GetValues(plain);
    // The packed read fills a list of its own, so both forms of the same record can be compared
    // entry by entry.
    TwSequence packed(TwPropertyValue::StaticClass());
    abc->GetValuesPacked(packed);
    ASSERT_EQ(packed.GetLength(), plain.GetLength());
    for (size_t i = 0; i < plain.GetLength(); ++i) {
        const auto& a = plain.At<TwPropertyValue>(i);
        const auto& b = packed.At<TwPropertyValue>(i);
        EXPECT_EQ(a.PropertyName, b.PropertyName);
        EXPECT_EQ(a.PropertyIndex, b.PropertyIndex);
        EXPECT_TRUE(a.Value.Equals(b.Value)) << i;
    }
    abc.reset();  // the values are copies
    // The list is in reverse order, so position 2 of five is property index 4 - 2 = 2, the text C.
    // It is read after the record is gone.
    auto& text = packed.At<TwPropertyValue>(2).Value;
    EXPECT_EQ(*text.As<ZepString>(TwUStringType::Instance()), u"a text");
    *static_cast<ZepString*>(text.MakeUnique()) = u"changed";
    // Position 3 is the B at index 1, the direct neighbour of the text just changed. Values that
    // are packed together must still not be affected by a write to one of them.
    EXPECT_TRUE(packed.At<TwPropertyValue>(3).Value.Equals(plain.At<TwPropertyValue>(3).Value));
}

TEST_F(RecordClassTest, GetAndSetByNameConvertOnlyWhatTheTypeConverts) {
    Abc abc;
    // One attempt to set a property, with the answer expected from SetProperty; the name only
    // labels a failure.
    struct Row {
        const char* name;
        const char16_t* property;
        TwAny value;
        bool set;
    };
    CalDate day(2001, 2, 3);
    // The rows run in turn against one record, so the checks after the loop see the sum of them:
    // the accepted rows must have left their values, and the refused ones nothing.
    const Row rows[] = {
        {"same type", u"A", Any<int32_t>(7, TwInt32Type::Instance()), true},
        {"INT32 into INT16 is not converted", u"B", Any<int32_t>(3, TwInt32Type::Instance()),
         false},
        {"element into optional", u"D", TwAny(&day, TwDateType::Instance()), true},
        {"unknown name", u"Nope", Any<int32_t>(1, TwInt32Type::Instance()), false},
        {"empty into text", u"C", TwAny(), false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(abc.SetProperty(r.property, r.value), r.set) << r.name;
    EXPECT_EQ(abc.A, 7);
    // The name B leads to index 4, so B2 is the member that the refused INT32 would have reached.
    // It keeps its default 5.
    EXPECT_EQ(abc.B2, 5);
    // The row passed a plain date, not an optional one; the property takes the element and then
    // counts as having a value.
    ASSERT_TRUE(abc.D.HasValue());
    EXPECT_EQ(*static_cast<const CalDate*>(abc.D.Get()), day);

    TwAny out;
    abc.GetProperty(u"C", out);
    ASSERT_NE(out.As<ZepString>(TwUStringType::Instance()), nullptr);
    EXPECT_EQ(*out.As<ZepString>(TwUStringType::Instance()), ZepString(u"c"));
    // A value is put in first so that a failed read can be seen to leave its output alone. Both
    // the unknown name and the index -1 must keep the 9, so callers cannot take an unchanged
    // output as a sign of success.
    TwAny untouched = Any<int32_t>(9, TwInt32Type::Instance());
    abc.GetProperty(u"Nope", untouched);
    abc.GetPropertyAt(-1, untouched);
    EXPECT_EQ(*untouched.As<int32_t>(TwInt32Type::Instance()), 9);
    EXPECT_EQ(abc.GetPropertyAddress(u"Nope"), nullptr);
    EXPECT_EQ(abc.GetPropertyAddress(u"A"), &abc.A);
    // C exists but holds text and not an object, so asking for it as an object gives null, the
    // same answer as for a missing address.
    EXPECT_EQ(abc.GetObjectProperty(u"C"), nullptr);
}

// The list is applied from its last entry to its first. A goes from 1 to 8, Nope is unknown, the
// INT32 for B is refused, C goes from "c" to "new" and then back to "c". That makes three changes,
// A, C and C, and the two skipped entries appear in neither result list.
TEST_F(RecordClassTest, ApplyValuesReportsOnlyRealChanges) {
    Abc abc;
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"C", TwAny(&abc.C, TwUStringType::Instance()));  // equal by then
    ZepString text(u"new");
    TwAddPropertyValue(values, u"C", TwAny(&text, TwUStringType::Instance()));
    TwAddPropertyValue(values, u"B", Any<int32_t>(3, TwInt32Type::Instance()));  // no conversion
    TwAddPropertyValue(values, u"Nope", Any<int32_t>(3, TwInt32Type::Instance()));
    TwAddPropertyValue(values, u"A", Any<int32_t>(8, TwInt32Type::Instance()));
    // Entries are added by name only; this step finds their indexes in the class's table before
    // the list is applied.
    Abc::StaticClass()->ResolvePropertyValues(values);

    TwSequence applied(TwPropertyValue::StaticClass());
    TwSequence previous(TwPropertyValue::StaticClass());
    abc.ApplyValues(values, &applied, &previous);
    EXPECT_EQ(abc.A, 8);
    EXPECT_EQ(abc.C, ZepString(u"c"));  // the earlier entry ("c") is applied last
    EXPECT_EQ(Names(applied), (std::vector<ZepString>{u"A", u"C", u"C"}));
    EXPECT_EQ(Names(previous), (std::vector<ZepString>{u"A", u"C", u"C"}));
    // The previous list runs in the order of application, so its first entry is A with the value
    // it had before, the default 1.
    const auto* old = static_cast<const TwPropertyValue*>(previous.Get(0));
    EXPECT_EQ(*old->Value.As<int32_t>(TwInt32Type::Instance()), 1);
}

TEST_F(RecordClassTest, ApplyValuesWithAnEqualValueChangesNothing) {
    Abc abc;
    TwSequence values(TwPropertyValue::StaticClass());
    // The default of A is already 1, so the entry is valid and of the right type but makes no
    // difference. Neither list may record it.
    TwAddPropertyValue(values, u"A", Any<int32_t>(1, TwInt32Type::Instance()));
    Abc::StaticClass()->ResolvePropertyValues(values);
    TwSequence applied(TwPropertyValue::StaticClass());
    TwSequence previous(TwPropertyValue::StaticClass());
    abc.ApplyValues(values, &applied, &previous);
    EXPECT_TRUE(applied.IsEmpty());
    EXPECT_TRUE(previous.IsEmpty());
}

// The listed names are answered from last to first, as a full read is, and the name without a
// property is left out. A, Missing, C therefore gives C, A, and the result can be shorter than the
// list of names.
TEST_F(RecordClassTest, GetValuesWithANameList) {
    Abc abc;
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"A", u"Missing", u"C"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    // The read takes the properties from the indexes stored in the name entries, so they are
    // resolved against the same class first.
    Abc::StaticClass()->ResolvePropertyNames(names);
    TwSequence values(TwPropertyValue::StaticClass());
    abc.GetValues(values, &names);
    EXPECT_EQ(Names(values), (std::vector<ZepString>{u"C", u"A"}));
}

// A listed read, its values' boxes made together, answers as a read of each property on its
// own, for every kind of property, for lists of one, of a block's worth and of more, with
// repeated names; each value is a copy of its own that outlives the record.
TEST_F(RecordClassTest, ListedValuesAreEachPropertysValue) {
    const TwObjectClass* c = sample::SampleRecord::StaticClass();
    // The lengths lie on both sides of 16, and 33 is two full sixteens and one more, so that
    // partly filled, exactly full and several blocks all occur.
    for (size_t length : {1, 2, 15, 16, 17, 33}) {
        TwSequence names(TwPropertyName::StaticClass());
        for (size_t i = 0; i < length; ++i) {
            auto* name = static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()));
            // The remainder starts again at the first property when the length exceeds the
            // property count, which is how repeated names get into the list.
            name->PropertyName = c->GetPropertyAt(i % c->GetPropertyCount()).name;
        }
        c->ResolvePropertyNames(names);
        auto record = std::make_unique<sample::SampleRecord>();
        sample::Fill(*record);
        TwSequence values(TwPropertyValue::StaticClass());
        record->GetValues(values, &names);
        ASSERT_EQ(values.GetLength(), length);
        std::vector<TwAny> expected;
        // Built from the last name to the first, so that expected[i] lines up with entry i of the
        // list. The test in the loop head compares before it decrements, so the unsigned counter
        // ends cleanly after index 0.
        for (size_t i = length; i-- > 0;) {
            TwAny value;
            record->GetPropertyAt(names.At<TwPropertyName>(i).PropertyIndex, value);
            expected.push_back(std::move(value));
        }
        // The record goes before anything is compared, so a value that still pointed into it could
        // not pass unnoticed as a copy.
        record.reset();
        for (size_t i = 0; i < length; ++i) {
            const auto& entry = values.At<TwPropertyValue>(i);
            // For length 15, entry 0 belongs to name 14 and entry 14 to name 0.
            EXPECT_EQ(entry.PropertyIndex, names.At<TwPropertyName>(length - 1 - i).PropertyIndex);
            EXPECT_TRUE(entry.Value.Equals(expected[i])) << length << " " << i;
            // A count of 1 means that no other TwAny shares this value, not even the one of a
            // repeated name.
            EXPECT_EQ(entry.Value.ShareCount(), 1u);
        }
    }
}

// A read of every property, plain or packed, appends after the entries already there what a
// read of each property on its own gives, the last first, for records of fewer properties
// than a block of boxes, of a block's worth and of more; each value is a copy of its own that
// outlives the record. A listed read of no name, or of names the class lacks, adds nothing.
TEST_F(RecordClassTest, ReadsOfEveryPropertyAnswerAsEachPropertyAlone) {
    // The counts surround 32, and 65 is two blocks of 32 and one more.
    for (const size_t count : {1, 31, 32, 33, 65}) {
        SCOPED_TRACE(std::to_string(count) + " properties");
        TwGenericObjectClass c;
        // Numbers and texts in turns.
        const TwType* const types[] = {TwInt32Type::Instance(), TwUStringType::Instance()};
        // Property i is named P followed by i; even ones are numbers and odd ones texts. A value
        // taken from a neighbouring property therefore differs in type as well as in content.
        for (size_t i = 0; i < count; ++i)
            ASSERT_GE(c.AddProperty(ZepString::FromUtf8("P" + std::to_string(i)), types[i % 2]), 0);
        // The class makes the value and has to destroy it again; the object is a view of that same
        // memory and is not destroyed separately.
        void* memory = c.CreateValue();
        TwObject* o = c.ToObject(memory);
        for (size_t i = 0; i < count; ++i) {
            const ZepString t = ZepString::FromUtf8("t" + std::to_string(i));
            ASSERT_TRUE(o->SetPropertyAt(
                static_cast<int32_t>(i),
                i % 2 == 1 ? TwAny(&t, TwUStringType::Instance())
                           : Any<int32_t>(static_cast<int32_t>(i), TwInt32Type::Instance())));
        }
        // Kept in property order, while the lists come in reverse, so the comparison below has to
        // turn the index round.
        std::vector<TwAny> alone(count);
        for (size_t i = 0; i < count; ++i)
            o->GetPropertyAt(static_cast<int32_t>(i), alone[i]);
        // Each read is kept with the number of entries that stood in its list beforehand. All four
        // combinations are collected first because they are checked only after the object is
        // destroyed.
        std::vector<std::pair<size_t, TwSequence>> reads;
        for (const bool packed : {false, true}) {
            for (const size_t before : {0, 1}) {
                TwSequence values(TwPropertyValue::StaticClass());
                if (before == 1)
                    TwAddPropertyValue(values, u"Kept", Any<int32_t>(-1, TwInt32Type::Instance()));
                if (packed)
                    o->GetValuesPacked(values);
                else
                    o->GetValues(values);
                reads.emplace_back(before, std::move(values));
            }
        }
        // An empty list of names is not the same as no list: it asks for nothing, while a call
        // without names reads every property.
        TwSequence none(TwPropertyName::StaticClass());
        TwSequence unknown(TwPropertyName::StaticClass());
        static_cast<TwPropertyName*>(unknown.InsertNew(0))->PropertyName = u"Missing";
        c.ResolvePropertyNames(unknown);
        for (const TwSequence* names : {&none, &unknown}) {
            TwSequence values(TwPropertyValue::StaticClass());
            TwAddPropertyValue(values, u"Kept", Any<int32_t>(-1, TwInt32Type::Instance()));
            o->GetValues(values, names);
            // Only the entry put in beforehand is left, so the read neither added to the list nor
            // cleared it.
            EXPECT_EQ(values.GetLength(), 1u);
        }
        c.DestroyValue(memory);  // the values are copies
        for (const auto& [before, values] : reads) {
            ASSERT_EQ(values.GetLength(), before + count);
            if (before == 1) {
                EXPECT_EQ(values.At<TwPropertyValue>(0).PropertyName, u"Kept");
            }
            for (size_t i = 0; i < count; ++i) {
                // With 31 properties, entry 0 after the kept ones is property 30 and entry 30 is
                // property 0.
                const size_t property = count - 1 - i;
                const auto& entry = values.At<TwPropertyValue>(before + i);
                EXPECT_EQ(entry.PropertyName, c.GetPropertyAt(property).name) << i;
                EXPECT_EQ(entry.PropertyIndex, static_cast<int16_t>(property)) << i;
                EXPECT_TRUE(entry.Value.Equals(alone[property])) << i;
                EXPECT_EQ(entry.Value.ShareCount(), 1u) << i;
            }
        }
    }
}

// Values are assigned directly only between records of one class. A refusal leaves the target as
// it was, here with A at 1, and comparing across classes answers false.
TEST_F(RecordClassTest, AssignPropertiesRefusesAnotherClass) {
    sample::SampleRecord big;
    sample::Fill(big);
    Abc abc;
    EXPECT_FALSE(abc.AssignProperties(big));
    EXPECT_EQ(abc.A, 1);
    sample::SampleRecord copy;
    EXPECT_TRUE(copy.AssignProperties(big));
    EXPECT_TRUE(copy.Equals(big));
    EXPECT_FALSE(copy.Equals(abc));
}

TEST_F(RecordClassTest, CloneCopiesEverythingButTheAdapter) {
    struct Adapter : TwObjectAdapter {
        void ObjectDestroyed() override { ++gone; }
        int gone = 0;
    } adapter;
    sample::SampleRecord r;
    sample::Fill(r);
    // Fill leaves these two members alone, so they are set by hand to show that a clone carries
    // them over as well.
    r.RecordNumber = 17;
    r.Removed = true;
    r.SetAdapterLink(&adapter);
    TwObject* clone = r.Clone();
    auto* copy = static_cast<sample::SampleRecord*>(clone);
    EXPECT_TRUE(copy->Equals(r));
    EXPECT_EQ(copy->RecordNumber, 17);
    EXPECT_TRUE(copy->Removed);
    EXPECT_EQ(copy->GetAdapterLink(), nullptr);
    // The clone is destroyed through its own class. It has no adapter, so the original's adapter
    // must not be told, and its count stays at 0.
    clone->GetClass()->DestroyValue(clone);
    EXPECT_EQ(adapter.gone, 0);
    // Taken off before the record ends, so the record's destruction makes no call to the adapter.
    r.SetAdapterLink(nullptr);
}

// Objects keep only their adapter's place in a table shared by the process: each object is
// told apart, a replaced adapter is the one told, a detached one is never told, and places
// freed on one thread serve objects on others.
TEST_F(RecordClassTest, AdaptersAreKeptApartAcrossObjectsAndThreads) {
    struct Adapter : TwObjectAdapter {
        void ObjectDestroyed() override { ++gone; }
        int gone = 0;
    };
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector is never resized, so no lock is needed.
    // The threads only count, and the expectation is checked once on the main thread.
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&faults, t] {
            for (int round = 0; round < kRounds; ++round) {
                // The adapters are declared outside the inner block and the records inside it, so
                // each adapter is still alive when a record's destruction tells it.
                Adapter first, second, third;
                {
                    Abc a, b, c;
                    a.SetAdapterLink(&first);
                    b.SetAdapterLink(&second);
                    c.SetAdapterLink(&third);
                    c.SetAdapterLink(nullptr);  // detached: never told
                    b.SetAdapterLink(&third);   // replaced: only the new one is told
                    Abc copy(a);                // a copy has none
                    copy = b;                   // nor takes one by assignment
                    if (a.GetAdapterLink() != &first || b.GetAdapterLink() != &third ||
                        c.GetAdapterLink() != nullptr || c.HasAdapterLink() ||
                        copy.GetAdapterLink() != nullptr)
                        ++faults[t];
                }
                // The destruction of a tells first and that of b tells third, once each. The
                // adapter second was replaced and c was detached, so a count of 2 for third would
                // mean that c still held its link.
                if (first.gone != 1 || second.gone != 0 || third.gone != 1)
                    ++faults[t];
            }
        });
    }
    // Joining comes first because the counts may be read only when no thread can still write them.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
}

// Both lists start with the last property. The first info therefore describes the B at index 4,
// with the default 5 of B2 and not the 2 of the first B.
TEST_F(RecordClassTest, PropertyInfosAndNames) {
    TwSequence infos(TwPropertyInfo::StaticClass());
    Abc::StaticClass()->GetPropertyInfos(infos);
    ASSERT_EQ(infos.GetLength(), 5u);
    const auto* first = static_cast<const TwPropertyInfo*>(infos.Get(0));
    EXPECT_EQ(first->PropertyName, ZepString(u"B"));
    EXPECT_EQ(first->Type, ZepString(u"INT16"));
    EXPECT_EQ(*first->Default.As<int16_t>(TwInt16Type::Instance()), 5);
    for (size_t i = 0; i < infos.GetLength(); ++i)
        EXPECT_EQ(static_cast<const TwPropertyInfo*>(infos.Get(i))->Flags, 0);
    // Entry 1 is D; the name of an optional type is a question mark followed by the name of its
    // element type.
    EXPECT_EQ(static_cast<const TwPropertyInfo*>(infos.Get(1))->Type, ZepString(u"?Date"));

    TwSequence names(TwPropertyName::StaticClass());
    Abc::StaticClass()->GetPropertyNames(names);
    EXPECT_EQ(Names(names), (std::vector<ZepString>{u"B", u"D", u"C", u"B", u"A"}));
    // The names come without an index, at -1, unlike the entries of a value read. They have to be
    // resolved before they can serve as a list for reading.
    EXPECT_EQ(static_cast<const TwPropertyName*>(names.Get(0))->PropertyIndex, -1);
}

TEST_F(RecordClassTest, GenericClassLayout) {
    TwGenericObjectClass c;
    const size_t h = TwGenericObjectClass::kHeaderSize;
    // Offsets count from the start of the object, so a header of whole 8-byte words lets the
    // aligned members behind it stay aligned.
    ASSERT_EQ(h % 8, 0u);
    EXPECT_EQ(c.GetKind(), kTwKindGenericClass);
    EXPECT_EQ(TwType::FindRegistered(u"TwGenericObjectClass"), nullptr);
    struct Row {
        const char16_t* name;
        TwType* type;
        size_t offset;
        size_t size;
    };
    // Each member starts at the next multiple of its alignment. The INT16 ends at h + 2, so the
    // double moves to h + 8; the bool takes the one byte at h + 16, and the text moves from h + 17
    // to h + 24. The size ends with the last member and is not rounded up.
    const Row rows[] = {
        {u"I", TwInt16Type::Instance(), h, h + 2},
        {u"D", TwDoubleType::Instance(), h + 8, h + 16},
        {u"B", TwBoolType::Instance(), h + 16, h + 17},
        {u"S", TwUStringType::Instance(), h + 24, h + 24 + sizeof(ZepString)},
    };
    for (const Row& r : rows) {
        const int32_t i = c.AddProperty(r.name, r.type);
        EXPECT_EQ(c.GetPropertyAt(i).offset, r.offset);
        EXPECT_EQ(c.GetInstanceSize(), r.size);
    }
    void* value = c.CreateValue();
    TwObject* o = c.ToObject(value);
    // The object refers to this very class instance, so the class has to outlive its values; both
    // are destroyed below before it goes.
    EXPECT_EQ(o->GetClass(), &c);
    ZepString text(u"generic");
    EXPECT_TRUE(o->SetProperty(u"S", TwAny(&text, TwUStringType::Instance())));
    // Given an existing value, CreateValue makes a copy with its own storage, and so two values
    // have to be destroyed.
    void* copy = c.CreateValue(value);
    EXPECT_TRUE(c.Equals(value, copy));
    c.DestroyValue(copy);
    c.DestroyValue(value);
}

TEST_F(RecordClassTest, GenericCopyOfAStaticClassKeepsDefaultsAndValues) {
    const TwObjectClass* source = Abc::StaticClass();
    TwGenericObjectClass c(*source);
    EXPECT_EQ(c.GetName(), ZepString(u"Abc"));
    EXPECT_EQ(c.GetPropertyCount(), source->GetPropertyCount());
    // The copy bears the same name but does not take the original's place in the registry.
    EXPECT_EQ(TwType::FindRegistered(u"Abc"), source);
    void* value = c.CreateValue();
    TwObject* o = c.ToObject(value);
    TwAny v;
    o->GetProperty(u"C", v);
    EXPECT_EQ(*v.As<ZepString>(TwUStringType::Instance()), ZepString(u"c"));
    // The doubled name is copied with its order, so B still leads to the last entry and its
    // default 5.
    o->GetProperty(u"B", v);
    EXPECT_EQ(*v.As<int16_t>(TwInt16Type::Instance()), 5);

    // The same values travel between the two classes by name.
    Abc abc;
    abc.A = 99;
    TwSequence values(TwPropertyValue::StaticClass());
    abc.GetValues(values);
    // The indexes in the list were found in the static class's table. They are cleared and looked
    // up again by name, since an index is only meaningful for the class that resolved it.
    TwPropertyName::ResetIndexes(values);
    c.ResolvePropertyValues(values);
    o->ApplyValues(values);
    o->GetProperty(u"A", v);
    EXPECT_EQ(*v.As<int32_t>(TwInt32Type::Instance()), 99);
    c.DestroyValue(value);
}

// A static record's first members may lie inside the TwObject part (behind its table pointer);
// a generic copy moves the layout by whole words behind its own header, in order.
TEST_F(RecordClassTest, GenericCopyPlacesEveryMemberBehindItsHeader) {
    for (const TwObjectClass* source :
         {Abc::StaticClass(), TwPropertyValue::StaticClass(), TwPropertySetUpdate::StaticClass(),
          sample::SampleRecord::StaticClass()}) {
        SCOPED_TRACE(source->GetName().ToUtf8());
        TwGenericObjectClass c(*source);
        // Set from the first property and then demanded of all others: equal shifts mean that the
        // gaps and the order of the members are kept.
        size_t shift = 0;
        for (size_t i = 0; i < c.GetPropertyCount(); ++i) {
            const size_t from = source->GetPropertyAt(i).offset;
            const size_t to = c.GetPropertyAt(i).offset;
            EXPECT_GE(to, TwGenericObjectClass::kHeaderSize);
            if (i == 0)
                shift = to - from;
            EXPECT_EQ(to - from, shift);
            // A shift by a multiple of 8 leaves the alignment of every member up to 8 bytes as it
            // was.
            EXPECT_EQ(shift % 8, 0u);
            // The end of each member, and not just its start, has to lie within the instance.
            EXPECT_LE(to + c.GetPropertyAt(i).type->GetSize(), c.GetInstanceSize());
        }
        void* value = c.CreateValue();
        void* copy = c.CreateValue(value);
        EXPECT_TRUE(c.Equals(value, copy));
        c.DestroyValue(copy);
        c.DestroyValue(value);
    }
}

// With X = 1, Y = 2, X = 3 in the list, the search begins at the end and finds 3. Removing X takes
// away only that entry, so the next search finds the earlier X with 1.
TEST_F(RecordClassTest, PropertyValueHelpers) {
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"X", Any<int32_t>(1, TwInt32Type::Instance()));
    TwAddPropertyValue(values, u"Y", Any<int32_t>(2, TwInt32Type::Instance()));
    TwAddPropertyValue(values, u"X", Any<int32_t>(3, TwInt32Type::Instance()));
    ASSERT_NE(TwFindPropertyValue(values, u"X"), nullptr);
    EXPECT_EQ(*TwFindPropertyValue(values, u"X")->As<int32_t>(TwInt32Type::Instance()), 3);
    EXPECT_EQ(TwFindPropertyValue(values, u"Z"), nullptr);
    // The argument is a property index, not a position: the list has an entry at position 0, but
    // none has been resolved to index 0.
    EXPECT_EQ(TwFindPropertyValueAt(values, 0), nullptr);
    TwRemovePropertyValue(values, u"X");
    EXPECT_EQ(*TwFindPropertyValue(values, u"X")->As<int32_t>(TwInt32Type::Instance()), 1);
    // Removing a name that is not there changes nothing; X and Y remain.
    TwRemovePropertyValue(values, u"Z");
    EXPECT_EQ(values.GetLength(), 2u);

    // The entries are pointers into the sequence, so it must not change while they are in use.
    // They are gathered in reverse, as Y, X, so that sorting has something to do.
    std::vector<const TwPropertyName*> entries;
    for (size_t i = values.GetLength(); i-- > 0;)
        entries.push_back(static_cast<const TwPropertyName*>(values.Get(i)));
    TwSortByFirstString(entries);
    EXPECT_EQ(entries[0]->PropertyName, ZepString(u"X"));
    // The comparison takes the addresses of the pointers, as a sorting routine passes its
    // elements, and gives 1 when the first name sorts after the second.
    EXPECT_EQ(TwCompareFirstString(&entries[1], &entries[0]), 1);
    EXPECT_EQ(TwCompareFirstString(&entries[0], &entries[0]), 0);
}

}  // namespace

namespace {

TEST_F(RecordClassTest, GenericCopyReadsAndWritesTheStaticClassStream) {
    sample::SampleRecord r;
    sample::Fill(r);
    MemoryStream out;
    r.WriteTo(out);

    TwGenericObjectClass generic(*sample::SampleRecord::StaticClass());
    void* value = generic.CreateValue();
    TwObject* o = generic.ToObject(value);
    MemoryStream in(out.Bytes());
    ASSERT_TRUE(o->ReadFrom(in));

    // The two objects have different classes, and Equals is false across classes, so they are
    // compared through their value lists.
    TwSequence fromStatic(TwPropertyValue::StaticClass());
    TwSequence fromGeneric(TwPropertyValue::StaticClass());
    r.GetValues(fromStatic);
    o->GetValues(fromGeneric);
    ASSERT_EQ(fromStatic.GetLength(), fromGeneric.GetLength());
    for (size_t i = 0; i < fromStatic.GetLength(); ++i) {
        const auto* a = static_cast<const TwPropertyValue*>(fromStatic.Get(i));
        const auto* b = static_cast<const TwPropertyValue*>(fromGeneric.Get(i));
        EXPECT_EQ(a->PropertyName, b->PropertyName);
        EXPECT_TRUE(a->Value.Equals(b->Value)) << a->PropertyName.ToUtf8();
    }

    // And back: the generic object's bytes read into the static class.
    MemoryStream again;
    o->WriteTo(again);
    MemoryStream in2(again.Bytes());
    sample::SampleRecord back;
    ASSERT_TRUE(back.ReadFrom(in2));
    // Once the bytes have come back into the static class, both records are of one class and can
    // be compared as a whole.
    EXPECT_TRUE(back.Equals(r));
    generic.DestroyValue(value);
}

// The record forms walk a class's stream table, which must follow its property table through
// every change of layout: a generic copy's shifted offsets, and a table cleared and built again
// with other types at the same indexes.
TEST_F(RecordClassTest, GenericLayoutsStreamTheChangesFormThroughEveryChange) {
    sample::SampleRecord r;
    sample::Fill(r);
    // Left at its defaults, while Fill changes every property, so the changes form has to carry
    // each of them.
    const sample::SampleRecord reference;
    MemoryStream out;
    ASSERT_TRUE(r.WriteChanges(reference, out));

    TwGenericObjectClass copy(*sample::SampleRecord::StaticClass());
    void* copied = copy.CreateValue();
    MemoryStream in(out.Bytes());
    ASSERT_TRUE(copy.ToObject(copied)->ReadChanges(in));
    MemoryStream again;
    // The comparison is made against the generic class's own default object, so that both sides
    // share one layout.
    ASSERT_TRUE(copy.ToObject(copied)->WriteChanges(*copy.GetDefaultObject(), again));
    MemoryStream in2(again.Bytes());
    sample::SampleRecord back;
    ASSERT_TRUE(back.ReadChanges(in2));
    EXPECT_TRUE(back.Equals(r));
    copy.DestroyValue(copied);

    TwGenericObjectClass rebuilt(u"Rebuilt");
    rebuilt.AddProperty(u"Number", TwInt32Type::Instance());
    rebuilt.AddProperty(u"Text", TwUStringType::Instance());
    // After clearing, index 0 changes from a number to a text and index 1 from a text to an INT16,
    // while index 2 is new. A stream table kept from before would walk these members with the
    // wrong types.
    rebuilt.Clear();
    rebuilt.AddProperty(u"Text", TwUStringType::Instance());
    rebuilt.AddProperty(u"Small", TwInt16Type::Instance());
    rebuilt.AddProperty(u"Days", TwInt16Type::Instance()->GetSequenceType());
    void* value = rebuilt.CreateValue();
    TwObject* o = rebuilt.ToObject(value);
    ASSERT_TRUE(
        o->SetProperty(u"Text", Any(ZepString(u"after the change"), TwUStringType::Instance())));
    ASSERT_TRUE(o->SetProperty(u"Small", Any<int16_t>(-7, TwInt16Type::Instance())));
    *static_cast<int16_t*>(static_cast<TwSequence*>(o->GetPropertyAddress(u"Days"))->InsertNew(0)) =
        12;
    MemoryStream third;
    ASSERT_TRUE(o->WriteChanges(*rebuilt.GetDefaultObject(), third));
    // A fresh value starts from the class's defaults, the same base that the changes were written
    // against.
    void* read = rebuilt.CreateValue();
    MemoryStream in3(third.Bytes());
    ASSERT_TRUE(rebuilt.ToObject(read)->ReadChanges(in3));
    EXPECT_TRUE(rebuilt.Equals(value, read));
    // The full form is tried on the same rebuilt layout, since it depends on the same table.
    MemoryStream full;
    ASSERT_TRUE(o->WriteTo(full));
    void* readFull = rebuilt.CreateValue();
    MemoryStream in4(full.Bytes());
    ASSERT_TRUE(rebuilt.ToObject(readFull)->ReadFrom(in4));
    EXPECT_TRUE(rebuilt.Equals(value, readFull));
    // All three values are destroyed here, while the class that made them still exists.
    for (void* v : {value, read, readFull})
        rebuilt.DestroyValue(v);
}

}  // namespace

namespace {

class Keyed : public TwObject {
    TW_RECORD_CLASS(Keyed)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Role", TW_OFFSET_OF(Keyed, Role), TwInt16Type::Instance());
        // AddProperty returns the index of the new entry, which goes straight on as the key. The
        // key stands second so that its index, 1, cannot be confused with a default of 0.
        c.SetKeyProperty(
            c.AddProperty(u"Name", TW_OFFSET_OF(Keyed, Name), TwUStringType::Instance()));
    }
    int16_t Role = 1;
    ZepString Name;
};
TW_DEFINE_RECORD_CLASS(Keyed, u"RecordClassTestKeyed", 0)

TEST_F(RecordClassTest, KeyPropertyGivesEntriesAndKeyTexts) {
    const TwObjectClass* c = Keyed::StaticClass();
    EXPECT_EQ(c->GetKeyProperty(), 1);
    TwSequence people(c);
    // The empty names show how the texts are joined: the one before Ann leaves no separator in
    // front, while the one between Ann and Bob still does, giving "Ann, , Bob".
    for (const char16_t* name : {u"", u"Ann", u"", u"Bob"})
        static_cast<Keyed*>(people.InsertNew(people.GetLength()))->Name = name;
    const auto* type = static_cast<const TwSequenceType*>(c->GetSequenceType());
    EXPECT_EQ(type->GetKeyText(people), ZepString(u"Ann, , Bob"));

    TwSequence entries(TwAnyType::Instance());
    // What is appended is the value of the key property, here the text Ann, and not the record
    // itself.
    c->AppendAsAny(entries, people.Get(1), false);
    ASSERT_EQ(entries.GetLength(), 1u);
    EXPECT_EQ(*static_cast<const TwAny*>(entries.Get(0))->As<ZepString>(TwUStringType::Instance()),
              ZepString(u"Ann"));
    Abc abc;  // no key property: nothing
    Abc::StaticClass()->AppendAsAny(entries, &abc, true);
    EXPECT_EQ(entries.GetLength(), 1u);
}

// A clock that moves on a minute at every reading, so that each reading shows.
class StepClock : public Clock {
  public:
    DateTime LocalNow() const override {
        // Counted before the time is worked out, so the first reading is 9:01 and the second 9:02.
        // The counter is mutable because reading the clock is a const operation.
        ++readings;
        return DateTime::FromTotalSeconds(
            DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}.TotalSeconds() + 60 * readings);
    }
    uint32_t TickCount() const override { return 0; }
    mutable int readings = 0;
};

// Clock defaults before and after a member record that takes its own.
class Nesting : public TwObject {
    TW_RECORD_CLASS(Nesting)
  public:
    // No property is registered, as only the construction of the members matters here.
    static void RegisterProperties(TwObjectClass&) {}
    // Members are initialised in the order of declaration, so the nested record takes its reading
    // between First and Last. Moving a member would take away what the test checks.
    DateTime First = ClockNow();
    sample::SampleRecord Inner;
    ClockTime Last = ClockNow().time;
};
TW_DEFINE_RECORD_CLASS(Nesting, u"RecordClassTestNesting", 0)

TEST_F(RecordClassTest, ClockDefaultsOfOneRecordTakeOneReading) {
    StepClock steps;
    ScopedClock useSteps(steps);
    {
        sample::SampleRecord r;
        // Four members of the record default to the time, LastModified, Day, At and Start. With a
        // step of a minute, a second reading would make them differ as well as raise the count.
        EXPECT_EQ(steps.readings, 1);
        EXPECT_EQ(r.Start, r.LastModified);
        EXPECT_EQ(r.Day, r.Start.date);
        EXPECT_EQ(r.At, r.Start.time);
    }
    // A record made later at the same address reads the clock again.
    alignas(sample::SampleRecord) unsigned char room[sizeof(sample::SampleRecord)];
    DateTime earlier;
    for (int i = 0; i < 2; ++i) {
        // Built in the same storage on purpose: a reading remembered by address alone would be
        // handed to the second record. The first record above took reading 1, so these two take 2
        // and 3.
        auto* r = new (room) sample::SampleRecord();
        EXPECT_EQ(steps.readings, 2 + i);
        EXPECT_EQ(r->Start, r->LastModified);
        if (i == 1) {
            EXPECT_GT(r->Start, earlier);
        }
        earlier = r->Start;
        // Placement new has no matching delete, so the destructor is called by hand before the
        // storage is used again.
        r->~SampleRecord();
    }
    // A member record takes a reading of its own; the outer record keeps its first.
    steps.readings = 0;
    Nesting n;
    // One reading is for the outer record and one for Inner. Last is initialised after Inner and
    // must still agree with First, so the outer reading has to survive the nested one.
    EXPECT_EQ(steps.readings, 2);
    EXPECT_EQ(n.Last, n.First.time);
    EXPECT_GT(n.Inner.Start, n.First);
    EXPECT_EQ(n.Inner.Start, n.Inner.LastModified);
    const TwObjectClass* c = Nesting::StaticClass();
    TwObjectCopy made(c->ToObject(c->CreateValue()));
    // A record made through its class takes two more readings, just as the one on the stack did: 2
    // + 2 = 4.
    EXPECT_EQ(steps.readings, 4);
}

}  // namespace
