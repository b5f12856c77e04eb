// Every item record class through both object-stream forms and through Copy, with every
// property set to a value other than its initial one, sequences holding nested records
// (participants, reminders, recurrence rules, user rights, time modifiers, category maps).
// Plus hand-built streams that pin the indexes the format fixes.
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
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringform.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twoptional.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// Each row holds the StaticClass function, not its result: the table exists before any
// registration, and the test body calls the function only after SetUp has registered the types.
struct ClassEntry {
    // Becomes the last part of the gtest name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* label;
    const TwObjectClass* (*cls)();
};

const ClassEntry kClasses[] = {
    {"TwPropertySetReference", TwPropertySetReference::StaticClass},
    {"TwParticipant", TwParticipant::StaticClass},
    {"TwAttachment", TwAttachment::StaticClass},
    {"TwLink", TwLink::StaticClass},
    {"TwReminder", TwReminder::StaticClass},
    {"TwReference", TwReference::StaticClass},
    {"TwGroup", TwGroup::StaticClass},
    {"TwTemplate", TwTemplate::StaticClass},
    {"TwScheduleItem", TwScheduleItem::StaticClass},
    {"TwEvent", TwEvent::StaticClass},
    {"TwTask", TwTask::StaticClass},
    {"TwAccessRights", TwAccessRights::StaticClass},
    {"TwTimeModifier", TwTimeModifier::StaticClass},
    {"TwResource", TwResource::StaticClass},
    {"TwClientResource", TwClientResource::StaticClass},
    {"TwSyncCategoryMapping", TwSyncCategoryMapping::StaticClass},
    {"TwSyncHHCategory", TwSyncHHCategory::StaticClass},
    {"TwSyncPilotInfo", TwSyncPilotInfo::StaticClass},
    {"TwSyncMetaInfo", TwSyncMetaInfo::StaticClass},
    {"TwSyncPrefs", TwSyncPrefs::StaticClass},
};

std::string Narrow(const ZepString& s) {
    std::string out;
    for (char16_t c : s.View())
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Sets the value at `value` of type `t` to something other than its initial value, derived
// from `seed`; sequences get two elements, records every property.
void Fill(void* value, const TwType* t, uint32_t seed, int depth = 0) {
    // Wrapper types have composed names such as ?UString or []TwParticipant, so the kind is looked
    // at first and the name decides for plain values only.
    const std::u16string_view name = t->GetName().View();
    switch (t->GetKind()) {
        case kTwKindOptional: {
            const TwType* element = static_cast<const TwOptionalType*>(t)->GetElementType();
            // The element is filled outside the optional and destroyed right after Set, so this
            // relies on Set keeping a copy.
            void* v = element->CreateValue();
            Fill(v, element, seed, depth);
            static_cast<TwOptional*>(value)->Set(v);
            element->DestroyValue(v);
            return;
        }
        case kTwKindSequence: {
            auto* s = static_cast<TwSequence*>(value);
            // InsertNew at the current length appends. The elements get different seeds, so that
            // one read twice can be told from the other: seed 95 gives 665 and 666, and a UINT16
            // element then grows by 672 or 673.
            for (uint32_t i = 0; i < 2; ++i)
                Fill(s->InsertNew(s->GetLength()), s->GetElementType(), seed * 7 + i, depth + 1);
            return;
        }
        case kTwKindRecordClass: {
            const auto* cls = static_cast<const TwObjectClass*>(t);
            auto* base = static_cast<char*>(value);
            for (size_t i = 0; i < cls->GetPropertyCount(); ++i) {
                const TwProperty& p = cls->GetPropertyAt(i);
                // The index goes into the seed, so that neighbouring strings differ: from the
                // test's seed of 3, property 0 gets 93 and a UString ending in P, property 1 gets
                // 94 and one ending in Q.
                Fill(base + p.offset, p.type, seed * 31 + static_cast<uint32_t>(i), depth + 1);
            }
            return;
        }
        default:
            break;
    }
    // Booleans and integers are changed relative to what they hold, since an initial value need
    // not be zero: a flag that starts at 1 becomes 0. The 16-bit step lies between 7 and 1006, so
    // even a wrap past 65535 cannot restore the old value. Days stay within 1 to 28, valid in any
    // month.
    if (name == u"BOOL") {
        auto& b = *static_cast<TwBool*>(value);
        b = b ? 0 : 1;
    } else if (name == u"UINT16" || name == u"INT16") {
        *static_cast<uint16_t*>(value) += static_cast<uint16_t>(7 + seed % 1000);
    } else if (name == u"UINT32" || name == u"INT32") {
        *static_cast<uint32_t*>(value) += 100003 + seed;
    } else if (name == u"UString") {
        *static_cast<ZepString*>(value) = ZepString(
            u"v\u00e9\u20ac" + std::u16string(1, static_cast<char16_t>(u'A' + seed % 26)));
    } else if (name == u"TwSplitUString") {
        *static_cast<ZepString*>(value) = ZepString(u"Business, Travel");
    } else if (name == u"Date") {
        *static_cast<CalDate*>(value) = CalDate(1998, 9, 1 + static_cast<int>(seed % 28));
    } else if (name == u"Time") {
        *static_cast<ClockTime*>(value) = ClockTime(11, static_cast<int>(seed % 60), 30, 5);
    } else if (name == u"DateTime") {
        *static_cast<DateTime*>(value) =
            DateTime{CalDate(1998, 10, 1 + static_cast<int>(seed % 28)), ClockTime(14, 45)};
    } else if (name == u"TwDuration") {
        *static_cast<TwDuration*>(value) = TwDuration{0, 900 + seed};
    } else {
        // Marks the test as failed but goes on, so one run can report several types without a
        // branch. A new plain type needs its own branch above.
        ADD_FAILURE() << "no filler for " << Narrow(t->GetName());
    }
}

class ItemStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { itemtests::RegisterAll(); }
    // Declared before the scope that refers to it, so that it is destroyed after it. The filler's
    // dates lie in 1998 and so differ from this time.
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
};

// An object of a class made by the class, destroyed at the end of the scope.
struct Made {
    explicit Made(const TwObjectClass* c, const void* source = nullptr)
        : cls(c), object(c->ToObject(c->CreateValue(source))) {}
    ~Made() { cls->DestroyValue(object); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    const TwObjectClass* cls;
    TwObject* object;
};

// One instance per class. Every property is filled, every sequence with two elements.
class ClassRoundTripTest : public ItemStreamTest,
                           public ::testing::WithParamInterface<ClassEntry> {};

// First checks that the filler moved each property off its initial value. Without that, a property
// lost by a stream form or by Copy would still compare equal, since the receiving object starts
// from the same initial values.
TEST_P(ClassRoundTripTest, BothFormsAndCopyGiveAnEqualRecord) {
    const TwObjectClass* cls = GetParam().cls();
    Made filled(cls);
    Fill(filled.object, cls, 3);
    Made fresh(cls);
    for (size_t i = 0; i < cls->GetPropertyCount(); ++i) {
        const TwProperty& p = cls->GetPropertyAt(i);
        EXPECT_FALSE(p.type->Equals(reinterpret_cast<const char*>(filled.object) + p.offset,
                                    reinterpret_cast<const char*>(fresh.object) + p.offset))
            << Narrow(p.name) << " was not changed by the filler";
    }

    {  // full form
        MemoryStream out;
        ASSERT_TRUE(filled.object->WriteTo(out));
        MemoryStream in(out.Bytes());
        Made read(cls);
        ASSERT_TRUE(read.object->ReadFrom(in));
        EXPECT_TRUE(in.IsOk());
        // Equality alone would miss leftover bytes, which would shift whatever follows the record
        // in a longer stream.
        EXPECT_EQ(in.Position(), out.Size()) << "every byte read";
        EXPECT_TRUE(read.object->Equals(*filled.object));
    }
    {  // changes form against a new object
        MemoryStream out;
        // Properties equal to the reference are left out of the stream, and the reader is not
        // given the reference. The object read into must therefore start from the same values,
        // which is why both are new.
        Made reference(cls);
        ASSERT_TRUE(filled.object->WriteChanges(*reference.object, out));
        MemoryStream in(out.Bytes());
        Made read(cls);
        ASSERT_TRUE(read.object->ReadChanges(in));
        EXPECT_EQ(in.Position(), out.Size());
        EXPECT_TRUE(read.object->Equals(*filled.object));
    }
    {  // Copy
        Made copy(cls, filled.object);
        EXPECT_TRUE(copy.object->Equals(*filled.object));
        EXPECT_EQ(copy.object->GetAdapterLink(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Items, ClassRoundTripTest, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<ClassEntry>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ItemStreamTest, NestedRecordsKeepTheirOwnValues) {
    TwEvent e;
    TwParticipant p;
    p.Name = u"Ann";
    p.Role = kTwRoleAttendee;
    p.State = kTwStateTentative;
    ZepString uid(u"res/1");
    p.ResourceUid.Set(&uid);
    // The sequence takes a copy, so p can be changed and used again. Bob keeps Ann's role and
    // state and loses only the uid.
    e.Participants.InsertCopy(0, &p);
    p.Name = u"Bob";
    p.ResourceUid.Set(nullptr);
    e.Participants.InsertCopy(1, &p);
    TwReminder r;
    r.Type = kTwReminderSound | kTwReminderMail;
    r.Offset = TwDuration{0, 900};
    r.Action = u"ann@example.org";
    e.Reminders.InsertCopy(0, &r);
    void* rule = e.Recurrencies.InsertNew(0);
    uint16_t frequency = 2;
    const auto* rc = static_cast<const TwObjectClass*>(TwEvent::RecurrencyClass());
    ASSERT_TRUE(
        rc->ToObject(rule)->SetProperty(u"Frequency", TwAny(&frequency, TwUInt16Type::Instance())));

    MemoryStream out;
    ASSERT_TRUE(e.WriteChanges(TwEvent(), out));
    MemoryStream in(out.Bytes());
    TwEvent back;
    ASSERT_TRUE(back.ReadChanges(in));
    // The At calls below need both elements, so a wrong count has to end the test here.
    ASSERT_EQ(back.Participants.GetLength(), 2u);
    const auto& ann = back.Participants.At<TwParticipant>(0);
    const auto& bob = back.Participants.At<TwParticipant>(1);
    EXPECT_EQ(ann.Name, ZepString(u"Ann"));
    EXPECT_EQ(ann.Role, kTwRoleAttendee);
    EXPECT_EQ(ann.State, kTwStateTentative);
    ASSERT_TRUE(ann.ResourceUid.HasValue());
    EXPECT_EQ(*static_cast<const ZepString*>(ann.ResourceUid.Get()), uid);
    EXPECT_FALSE(bob.ResourceUid.HasValue()) << "an absent uid stays absent";
    ASSERT_EQ(back.Reminders.GetLength(), 1u);
    EXPECT_EQ(back.Reminders.At<TwReminder>(0).Offset, (TwDuration{0, 900}));
    ASSERT_EQ(back.Recurrencies.GetLength(), 1u);
    TwAny f;
    rc->ToObject(back.Recurrencies.Get(0))->GetProperty(u"Frequency", f);
    ASSERT_NE(f.As<uint16_t>(TwUInt16Type::Instance()), nullptr);
    EXPECT_EQ(*f.As<uint16_t>(TwUInt16Type::Instance()), 2);
}

// A changes form written by hand: the class stamp, index and value pairs, 0xFFFF.
struct HandStream {
    // The stamp is the class version with its top bit set, followed by 1. Version 0 gives 00 00 00
    // 80 01 00 00 00, the same start as the participant's bytes in GoldenForms.
    explicit HandStream(uint32_t version) {
        s.SetVersion(5050);
        s.WriteUInt32(version | 0x80000000u);
        s.WriteUInt32(1);
    }
    std::vector<uint8_t> End() {
        s.WriteUInt16(0xFFFF);
        return s.Bytes();
    }
    MemoryStream s;
};

// The indexes are literal numbers. A property moved in the registration would still pass the round
// trips, where writer and reader shift together, but it fails here.
TEST_F(ItemStreamTest, FixedIndexesReadIntoTheirProperties) {
    {
        HandStream h(TwEvent::kVersion);
        // A pair is the 16-bit index and then the value in its type's own form, with no length
        // between them. A value of the wrong size would therefore also throw off the pairs after
        // it.
        h.s.WriteUInt16(24);
        TwWriteStringUtf8(h.s, u"Room 4");
        h.s.WriteUInt16(18);
        h.s.WriteUInt16(kTwBusyOutOfOffice);
        h.s.WriteUInt16(5);
        h.s.WriteUInt16(kTwAccessPrivate);
        MemoryStream in(h.End());
        TwEvent e;
        ASSERT_TRUE(e.ReadChanges(in));
        EXPECT_EQ(e.Location, ZepString(u"Room 4"));
        EXPECT_EQ(e.BusyType, kTwBusyOutOfOffice);
        EXPECT_EQ(e.AccessLevel, kTwAccessPrivate);
    }
    {
        HandStream h(TwTask::kVersion);
        h.s.WriteUInt16(23);
        // CloseDate is an optional: the byte 1 says that a value follows, here the packed date.
        h.s.WriteUInt8(1);
        h.s.WriteUInt32(CalDate(1998, 5, 4).Packed());
        h.s.WriteUInt16(19);
        h.s.WriteUInt16(40);
        MemoryStream in(h.End());
        TwTask t;
        ASSERT_TRUE(t.ReadChanges(in));
        ASSERT_TRUE(t.CloseDate.HasValue());
        EXPECT_EQ(*static_cast<const CalDate*>(t.CloseDate.Get()), CalDate(1998, 5, 4));
        EXPECT_FALSE(t.DueDate.HasValue());
        EXPECT_EQ(t.CompletionPercentage, 40);
    }
    {  // the stream order of a reference differs from its member order
        HandStream h(0);
        // These indexes rise, 0, 1 and 3, while those of the cases above fall: the reader has to
        // take either order. Index 2 has no pair, and Container must stay empty.
        h.s.WriteUInt16(0);
        TwWriteStringUtf8(h.s, u"zep://server");
        h.s.WriteUInt16(1);
        TwWriteStringUtf8(h.s, u"obj/1");
        h.s.WriteUInt16(3);
        TwWriteStringUtf8(h.s, u"user/2");
        MemoryStream in(h.End());
        TwPropertySetReference r;
        ASSERT_TRUE(r.ReadChanges(in));
        EXPECT_EQ(r.URL, ZepString(u"zep://server"));
        EXPECT_EQ(r.Uid, ZepString(u"obj/1"));
        EXPECT_EQ(r.UserUid, ZepString(u"user/2"));
        EXPECT_TRUE(r.Container.IsEmpty());
    }
    {  // and so does a category mapping's
        TwSyncCategoryMapping m;
        m.Category = u"Home";
        m.Uid = 5;
        MemoryStream out;
        ASSERT_TRUE(m.WriteTo(out));
        MemoryStream in(out.Bytes());
        // Skips the two words of the stamp. What follows in the full form is a count and the bare
        // values, without indexes or an end mark.
        in.ReadUInt32();
        in.ReadUInt32();
        EXPECT_EQ(in.ReadUInt16(), 2) << "property count";
        EXPECT_EQ(in.ReadUInt16(), 5) << "Uid (index 1) comes first, the last property first";
        ZepString category;
        TwReadString(in, category);
        EXPECT_EQ(category, ZepString(u"Home"));
    }
}

// Turns pairs of hex digits into bytes and skips the spaces between them: 1E 9B gives the two
// bytes 0x1E and 0x9B. A lone digit at the end is dropped.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Compares whole streams byte for byte. A change made to writer and reader alike passes the round
// trips but shows here, and so does a changed initial value in TwSyncPrefs, since the first case
// writes untouched preferences.
TEST_F(ItemStreamTest, GoldenForms) {
    {  // new preferences in the full form: the stamp, 12 values, the last property first
        TwSyncPrefs prefs;
        MemoryStream out;
        ASSERT_TRUE(prefs.WriteTo(out));
        EXPECT_EQ(out.Bytes(), Hex("1E 9B 08 F7 01 00 00 00 0C 00"
                                   " 00 00 01 00 00 00 00 00"  // map, action, calendar, server
                                   " 00 01 01 01"              // private, addresses, tasks, events
                                   " 00 00 00 00 00 00 00 00 00"));  // archived, uid, id, state
    }
    {  // a participant's changes: index and value, the last index first, then FF FF
        // Only Name and ResourceUid differ from a new participant, so the stream has two pairs and
        // leaves out the role, the state and the rest.
        TwParticipant p;
        p.Name = u"A";
        ZepString uid(u"u");
        p.ResourceUid.Set(&uid);
        MemoryStream out;
        ASSERT_TRUE(p.WriteChanges(TwParticipant(), out));
        EXPECT_EQ(out.Bytes(),
                  Hex("00 00 00 80 01 00 00 00 05 00 01 00 01 75 02 00 00 01 41 FF FF"));
    }
}

TEST_F(ItemStreamTest, RecordsInsideValuesOfAnyTypeAreFoundByName) {
    // As a changed value travels in an update: a TwAny naming its type, here a whole task.
    TwTask task;
    task.Title = u"Report";
    CalDate due(1998, 5, 4);
    task.DueDate.Set(&due);
    TwPropertyValue v;
    v.PropertyName = u"Item";
    v.Value = TwAny(&task, TwTask::StaticClass());
    MemoryStream out;
    ASSERT_TRUE(v.WriteTo(out));
    MemoryStream in(out.Bytes());
    TwPropertyValue back;
    // The reader is told no class for the value: it has to find one from the type name in the
    // stream, which needs the registration done in SetUp.
    ASSERT_TRUE(back.ReadFrom(in));
    const TwTask* read = back.Value.As<TwTask>(TwTask::StaticClass());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Equals(task));

    for (const char16_t* name : {u"TwEvent", u"[]TwParticipant", u"?UString", u"[]TwResource",
                                 u"TwSyncPrefs", u"[]TwSyncHHCategory"}) {
        TwAny any;
        any.SetTypeByName(name);
        EXPECT_EQ(any.GetType()->GetName(), ZepString(name));
    }
}

// Compares the members directly instead of through Equals. If two properties were registered at
// one offset, Equals would look at the same member twice and pass, while here the other member
// would come back with its initial value.
TEST_F(ItemStreamTest, GroupKeepsItsThreeValuesApart) {
    TwGroup g;
    g.Uid = u"group/1";
    g.LastModified = DateTime{CalDate(1999, 1, 2), ClockTime(3, 4, 5)};
    g.Name = u"Sales";
    MemoryStream out;
    ASSERT_TRUE(g.WriteChanges(TwGroup(), out));
    MemoryStream in(out.Bytes());
    TwGroup back;
    ASSERT_TRUE(back.ReadChanges(in));
    EXPECT_EQ(back.Uid, g.Uid);
    EXPECT_EQ(back.LastModified, g.LastModified);
    EXPECT_EQ(back.Name, g.Name);
}

TEST_F(ItemStreamTest, CopyKeepsTheStoreMarksAndAbsentDates) {
    TwTask t;
    t.RecordNumber = 17;
    t.Locked = true;
    t.Removed = true;
    CalDate due(1998, 5, 4);
    t.DueDate.Set(&due);
    // Takes the same path as the Copy case of the round trip, with t as the source, but checks the
    // members one by one.
    Made copy(TwTask::StaticClass(), &t);
    const auto& c = static_cast<const TwTask&>(*copy.object);
    EXPECT_EQ(c.RecordNumber, 17);
    EXPECT_TRUE(c.Locked);
    EXPECT_TRUE(c.Removed);
    EXPECT_FALSE(c.StartDate.HasValue());
    EXPECT_FALSE(c.CloseDate.HasValue());
    ASSERT_TRUE(c.DueDate.HasValue());
    // A date shared by both tasks would let a change in one show in the other, so the addresses
    // must differ while the values match.
    EXPECT_NE(c.DueDate.Get(), t.DueDate.Get()) << "the date is a value of its own";
    EXPECT_EQ(*static_cast<const CalDate*>(c.DueDate.Get()), due);
}

}  // namespace
