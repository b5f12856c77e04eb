// The record forms of the object stream: golden bytes, old class versions through stored
// descriptions, scrambled values, and readers facing hostile bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/classstamp.h"
#include "objectmodel/streamkey.h"
#include "objectmodel/stringform.h"
#include "objectmodel/tests/samplerecord.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record without clock defaults, so that a fresh object equals another fresh object.
class Plain : public TwObject {
    TW_RECORD_CLASS(Plain)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Name", TW_OFFSET_OF(Plain, Name), TwUStringType::Instance());
        c.AddProperty(u"Count", TW_OFFSET_OF(Plain, Count), TwInt16Type::Instance());
        c.AddProperty(u"Due", TW_OFFSET_OF(Plain, Due), TwDateType::Instance()->GetOptionalType());
        c.AddProperty(u"Days", TW_OFFSET_OF(Plain, Days),
                      TwInt16Type::Instance()->GetSequenceType());
    }
    ZepString Name;
    int16_t Count = 0;
    TwOptional Due{TwDateType::Instance()};
    TwSequence Days{TwInt16Type::Instance()};
};
TW_DEFINE_RECORD_CLASS(Plain, u"Plain", 1998042101)

// Version 3 of a class whose Version 2 had other properties (see OldVersionTest).
class Evolved : public TwObject {
    TW_RECORD_CLASS(Evolved)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Title", TW_OFFSET_OF(Evolved, Title), TwUStringType::Instance());
        c.AddProperty(u"Priority", TW_OFFSET_OF(Evolved, Priority), TwInt32Type::Instance());
        c.AddProperty(u"Added", TW_OFFSET_OF(Evolved, Added), TwInt16Type::Instance());
        c.AddProperty(u"Secret", TW_OFFSET_OF(Evolved, Secret), TwUStringType::Instance(),
                      kTwPropertyScrambled);
    }
    ZepString Title = u"initial";
    int32_t Priority = -1;  // was INT16 in version 2: retyped, so skipped
    int16_t Added = 77;     // new in version 3
    ZepString Secret;
};
TW_DEFINE_RECORD_CLASS(Evolved, u"Evolved", 3)

// A record of Version 0, as old streams with a one-word stamp hold.
class Old : public TwObject {
    TW_RECORD_CLASS(Old)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Name", TW_OFFSET_OF(Old, Name), TwUStringType::Instance());
    }
    ZepString Name;
};
TW_DEFINE_RECORD_CLASS(Old, u"ObjectStreamTestOld", 0)

// Class descriptions held in memory, as the class registry would hold them.
class MemoryDescriptions : public TwClassDescriptions {
  public:
    bool StoreClass(const TwObjectClass& cls) override {
        stored.push_back(cls.GetName());
        TwSequence list(TwStoredPropertyInfo::StaticClass());
        for (size_t i = 0; i < cls.GetPropertyCount(); ++i) {
            const TwProperty& p = cls.GetPropertyAt(i);
            Add(list, p.name, p.type->GetName(), static_cast<uint16_t>(p.flags));
        }
        lists.emplace(Key(cls.GetName(), cls.GetVersion()), std::move(list));
        return true;
    }
    const TwSequence* FindStoredProperties(const ZepString& name, uint32_t version) override {
        auto it = lists.find(Key(name, version));
        return it == lists.end() ? nullptr : &it->second;
    }
    static void Add(TwSequence& list, const ZepString& name, const ZepString& type,
                    uint16_t flags = 0) {
        auto* e = static_cast<TwStoredPropertyInfo*>(list.InsertNew(list.GetLength()));
        e->PropertyName = name;
        e->TypeName = type;
        e->Flags = flags;
    }
    static std::u16string Key(const ZepString& name, uint32_t version) {
        return std::u16string(name.View()) + u":" +
               std::u16string(ZepString::FromUtf8(std::to_string(version)).View());
    }
    std::map<std::u16string, TwSequence> lists;
    std::vector<ZepString> stored;
};

class ObjectStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        TwClassDescriptions::Install(&descriptions);
        TwStreamKey::Reset();
    }
    void TearDown() override {
        TwClassDescriptions::Install(nullptr);
        TwStreamKey::Reset();
    }
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
    MemoryDescriptions descriptions;
};

Bytes Hex(const std::string& hex) {
    Bytes out;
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

const std::string kStamp = "F5 B3 17 F7 01 00 00 00";  // 1998042101 | 0x80000000, then 1

TEST_F(ObjectStreamTest, ClassStamp) {
    MemoryStream s;
    TwWriteClassStamp(s, 1998042101);
    EXPECT_EQ(s.Bytes(), Hex(kStamp));
    struct Row {
        const char* name;
        std::string bytes;
        uint32_t version;
        uint32_t streamVersion;
    };
    const Row rows[] = {
        {"current stamp", kStamp, 1998042101, 5050},
        {"one-word stamp 0", "00 00 00 00", 0, 5020},
        {"one-word stamp 7", "07 00 00 00", 7, 5020},
        {"unknown format keeps the version", "02 00 00 80 09 00 00 00", 2, 1234},
    };
    for (const Row& r : rows) {
        MemoryStream in(Hex(r.bytes));
        in.SetVersion(1234);
        uint32_t version = 99;
        EXPECT_TRUE(TwReadClassStamp(in, version)) << r.name;
        EXPECT_EQ(version, r.version) << r.name;
        EXPECT_EQ(in.Version(), r.streamVersion) << r.name;
    }
    MemoryStream shortStamp(Hex("F5 B3 17 F7 01"));
    uint32_t version = 0;
    EXPECT_FALSE(TwReadClassStamp(shortStamp, version));
}

TEST_F(ObjectStreamTest, GoldenRecordForms) {
    Plain p;
    p.Name = ZepString(std::u16string_view(u"A\u00e9\0", 3));
    p.Count = 3;
    for (int16_t d : {1, 2, 3})
        *static_cast<int16_t*>(p.Days.InsertNew(p.Days.GetLength())) = d;
    const Plain fresh;
    struct Row {
        const char* name;
        bool changes;
        std::string bytes;
    };
    const Row rows[] = {
        {"full form: count, then the last property first", false,
         kStamp + " 04 00  03 00 01 00 02 00 03 00  00  03 00  00 05 41 C3 A9 C0 80"},
        {"changes form: index and value of each difference, then FF FF", true,
         kStamp + " 03 00 03 00 01 00 02 00 03 00  01 00 03 00  00 00 00 05 41 C3 A9 C0 80 FF FF"},
    };
    for (const Row& r : rows) {
        MemoryStream out;
        if (r.changes)
            p.WriteChanges(fresh, out);
        else
            p.WriteTo(out);
        EXPECT_EQ(out.Bytes(), Hex(r.bytes)) << r.name;

        MemoryStream in(out.Bytes());
        in.SetVersion(5050);
        Plain back;
        EXPECT_TRUE(r.changes ? back.ReadChanges(in) : back.ReadFrom(in)) << r.name;
        EXPECT_TRUE(back.Equals(p)) << r.name;
        EXPECT_EQ(in.Position(), in.Size()) << r.name;
    }
    EXPECT_EQ(descriptions.stored, std::vector<ZepString>{u"Plain"});  // stored once
}

TEST_F(ObjectStreamTest, AnAllEqualRecordIsTheStampAndTheEndMark) {
    Plain a, b;
    MemoryStream out;
    a.WriteChanges(b, out);
    EXPECT_EQ(out.Bytes(), Hex(kStamp + " FF FF"));
}

TEST_F(ObjectStreamTest, ClockDefaultsAreAlwaysWritten) {
    // Written today with the values a fresh object takes from the clock...
    sample::SampleRecord r;
    MemoryStream out;
    r.WriteChanges(sample::SampleRecord(), out);
    // ...and read on another day: the stored date stays what it was.
    clock.SetNow(DateTime{CalDate(2000, 3, 20), ClockTime(18, 0)});
    MemoryStream in(out.Bytes());
    sample::SampleRecord back;
    ASSERT_TRUE(back.ReadChanges(in));
    EXPECT_EQ(back.Day, CalDate(2000, 3, 15));
    EXPECT_EQ(back.At, ClockTime(9, 0));
    EXPECT_EQ(back.Start, (DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}));
    EXPECT_EQ(back.LastModified, r.LastModified);
}

TEST_F(ObjectStreamTest, OneWordStampReadsOlderEightBitStrings) {
    // Windows-1252 "caf\xe9" in the stream's own 8-bit string form.
    MemoryStream in(Hex("00 00 00 00  01 00  04 00 63 61 66 E9"));
    in.SetVersion(5050);
    Old o;
    ASSERT_TRUE(o.ReadFrom(in));
    EXPECT_EQ(in.Version(), 5020u);
    EXPECT_EQ(o.Name, ZepString(u"caf\u00e9"));
}

TEST_F(ObjectStreamTest, StrayContinuationByteCountsAndGivesNoUnit) {
    MemoryStream in(Hex(kStamp + " 01 00 00 03 41 80 42"));
    Plain p;
    ASSERT_TRUE(p.ReadFrom(in));
    EXPECT_EQ(p.Name, ZepString(u"AB"));
}

TEST_F(ObjectStreamTest, ScrambledValuesNeverAppearInClearAndNeedTheirKey) {
    Evolved e;
    e.Secret = u"hunter22-password";
    e.Priority = 8;
    const std::string clear = e.Secret.ToUtf8();
    for (bool changes : {false, true}) {
        MemoryStream out;
        if (changes)
            e.WriteChanges(Evolved(), out);
        else
            e.WriteTo(out);
        const Bytes& b = out.Bytes();
        EXPECT_EQ(std::search(b.begin(), b.end(), clear.begin(), clear.end()), b.end());

        MemoryStream in(b);
        Evolved same;
        ASSERT_TRUE(changes ? same.ReadChanges(in) : same.ReadFrom(in));
        EXPECT_EQ(same.Secret, e.Secret);

        TwStreamKey::Set("another key");
        MemoryStream again(b);
        Evolved other;
        other.Priority = 5;
        EXPECT_TRUE(changes ? other.ReadChanges(again) : other.ReadFrom(again));
        EXPECT_TRUE(other.Secret.IsEmpty());  // unreadable, so left as it was
        EXPECT_EQ(other.Title, e.Title);      // the rest of the record still reads
        EXPECT_EQ(other.Priority, e.Priority);
        TwStreamKey::Reset();
    }
}

TEST_F(ObjectStreamTest, OlderVersionReadsByNameAndTypeName) {
    // Version 2 of Evolved: Priority was an INT16, Notes has gone since, Added did not exist.
    TwSequence v2(TwStoredPropertyInfo::StaticClass());
    MemoryDescriptions::Add(v2, u"Title", u"UString");
    MemoryDescriptions::Add(v2, u"Priority", u"INT16");
    MemoryDescriptions::Add(v2, u"Notes", u"[]UString");
    MemoryDescriptions::Add(v2, u"Secret", u"UString", kTwPropertyScrambled);
    descriptions.lists.emplace(MemoryDescriptions::Key(u"Evolved", 2), std::move(v2));

    // What version 2 wrote: the values of entries 3, 2, 1, 0.
    MemoryStream old;
    old.SetVersion(5050);
    TwWriteClassStamp(old, 2);
    old.WriteUInt16(4);
    ZepString secret(u"pw");
    TwWritePropertyValue(TwUStringType::Instance(), true, &secret, old);
    TwSequence notes(TwUStringType::Instance());
    ZepString note(u"note");
    notes.InsertCopy(0, &note);
    TwUStringType::Instance()->GetSequenceType()->Write(&notes, old);
    old.WriteInt16(9);
    ZepString title(u"from v2");
    TwUStringType::Instance()->Write(&title, old);

    MemoryStream in(old.Bytes());
    Evolved e;
    ASSERT_TRUE(e.ReadFrom(in));
    EXPECT_EQ(e.Title, ZepString(u"from v2"));
    EXPECT_EQ(e.Priority, -1);  // retyped: skipped
    EXPECT_EQ(e.Added, 77);     // new: keeps its initial value
    EXPECT_EQ(e.Secret, ZepString(u"pw"));
    EXPECT_EQ(in.Position(), in.Size());

    // The changes form of version 2: index into the stored list, value.
    MemoryStream changes;
    changes.SetVersion(5050);
    TwWriteClassStamp(changes, 2);
    changes.WriteUInt16(2);
    TwUStringType::Instance()->GetSequenceType()->Write(&notes, changes);
    changes.WriteUInt16(0);
    TwUStringType::Instance()->Write(&title, changes);
    changes.WriteUInt16(0xFFFF);
    MemoryStream in2(changes.Bytes());
    Evolved e2;
    ASSERT_TRUE(e2.ReadChanges(in2));
    EXPECT_EQ(e2.Title, ZepString(u"from v2"));
    EXPECT_EQ(e2.Added, 77);

    // The load's quick read answers alike on the form and on every cut of it, its collected
    // text taken from the member read by name.
    std::vector<TwValueUse> uses(Evolved::StaticClass()->GetPropertyCount(), TwValueUse::kRead);
    uses[0] = TwValueUse::kCollect;
    for (size_t n = 0; n <= changes.Size(); ++n) {
        const Bytes cut(changes.Bytes().begin(), changes.Bytes().begin() + n);
        MemoryStream usual(cut);
        Evolved full;
        MemoryStream quick(cut);
        Evolved scratch;
        std::u16string title;
        ASSERT_EQ(scratch.ReadChangesPassingOver(quick, uses, title), full.ReadChanges(usual)) << n;
        EXPECT_EQ(quick.Position(), usual.Position()) << n;
        EXPECT_EQ(quick.Status(), usual.Status()) << n;
        EXPECT_EQ(title, n == changes.Size() ? u"from v2" : u"") << n;
    }
}

// Hostile or damaged bytes: each read must stop, report failure and mark the stream.
TEST_F(ObjectStreamTest, ReadersBoundEveryCountAndIndex) {
    struct Row {
        const char* name;
        bool changes;
        std::string bytes;
    };
    const Row rows[] = {
        {"more values than properties", false, kStamp + " 05 00  00 00 00 00 00 00 00 00 00 00"},
        {"index beyond the table", true, kStamp + " 04 00 00 00 FF FF"},
        {"index 0xFFFE", true, kStamp + " FE FF 00 00 FF FF"},
        {"no end mark", true, kStamp + " 01 00 05 00"},
        {"truncated value", false, kStamp + " 04 00 03 00 01 00"},
        {"truncated stamp", false, "F5 B3 17"},
        {"version without a description", false, "05 00 00 80 01 00 00 00 00 00"},
        {"version without a description (changes)", true, "05 00 00 80 01 00 00 00 FF FF"},
        {"index beyond the stored list", true, "06 00 00 80 01 00 00 00 01 00 FF FF"},
        {"no end mark under a stored list", true, "06 00 00 80 01 00 00 00 00 00 00 00"},
    };
    // Version 6 knew Name alone.
    TwSequence v6(TwStoredPropertyInfo::StaticClass());
    MemoryDescriptions::Add(v6, u"Name", u"UString");
    descriptions.lists.emplace(MemoryDescriptions::Key(u"Plain", 6), std::move(v6));
    for (const Row& r : rows) {
        MemoryStream in(Hex(r.bytes));
        Plain p;
        p.Count = 42;
        EXPECT_FALSE(r.changes ? p.ReadChanges(in) : p.ReadFrom(in)) << r.name;
        EXPECT_FALSE(in.IsOk()) << r.name;
    }
}

TEST_F(ObjectStreamTest, ForgedScrambledLengthCostsOnlyTheBytesThatExist) {
    MemoryStream in(Hex("83 00 00 80 01 00 00 00  04 00  FF FF FF FF  01 02 03"));
    Evolved e;
    EXPECT_FALSE(e.ReadFrom(in));
    EXPECT_FALSE(in.IsOk());
    EXPECT_TRUE(e.Secret.IsEmpty());
}

TEST_F(ObjectStreamTest, UnknownStoredTypeEndsTheRecord) {
    TwSequence v2(TwStoredPropertyInfo::StaticClass());
    MemoryDescriptions::Add(v2, u"Title", u"UString");
    MemoryDescriptions::Add(v2, u"Mystery", u"NoSuchType");
    descriptions.lists.emplace(MemoryDescriptions::Key(u"Evolved", 2), std::move(v2));
    MemoryStream in(Hex("02 00 00 80 01 00 00 00  02 00  01 02 03 04  00 01 41"));
    Evolved e;
    EXPECT_FALSE(e.ReadFrom(in));
    EXPECT_EQ(e.Title, ZepString(u"initial"));
}

TEST_F(ObjectStreamTest, DeepNestingIsRefused) {
    // A property-value list whose value is a property-value list whose value is ... : each
    // level is a TwAny naming "[]TwPropertyValue" again.
    TwPropertyValue::StaticClass()->GetSequenceType();
    MemoryStream deep;
    deep.SetVersion(5050);
    for (int i = 0; i < 200; ++i) {
        TwWriteClassStamp(deep, 0);
        deep.WriteUInt16(2);
        TwWriteStringUtf8(deep, u"TwPropertyValue");  // Value: a TwAny holding a record
    }
    MemoryStream in(deep.Bytes());
    TwPropertyValue v;
    EXPECT_FALSE(v.ReadFrom(in));
    EXPECT_FALSE(in.IsOk());
}

TEST_F(ObjectStreamTest, WritersRefuseTextsBeyondTheSixteenBitCount) {
    Plain p;
    p.Name = ZepString(std::u16string(40000, u'\u00e9'));  // 80,000 bytes in the string form
    for (bool changes : {false, true}) {
        MemoryStream out;
        EXPECT_FALSE(changes ? p.WriteChanges(Plain(), out) : p.WriteTo(out));
        EXPECT_EQ(out.Status(), StreamStatus::kLimitExceeded);
    }
    p.Name = ZepString(std::u16string(65535, u'a'));  // exactly at the limit
    MemoryStream out;
    EXPECT_TRUE(p.WriteTo(out));
    MemoryStream in(out.Bytes());
    Plain back;
    ASSERT_TRUE(back.ReadFrom(in));
    EXPECT_EQ(back.Name, p.Name);
}

TEST_F(ObjectStreamTest, SampleRecordRoundTripsInBothForms) {
    sample::SampleRecord r;
    sample::Fill(r);
    for (bool changes : {false, true}) {
        MemoryStream out;
        if (changes)
            r.WriteChanges(sample::SampleRecord(), out);
        else
            r.WriteTo(out);
        MemoryStream in(out.Bytes());
        sample::SampleRecord back;
        ASSERT_TRUE(changes ? back.ReadChanges(in) : back.ReadFrom(in));
        EXPECT_TRUE(back.Equals(r));
    }
    // Through TwAny bytes as a remote peer sends them.
    TwAny any(&r, sample::SampleRecord::StaticClass());
    TwAny back;
    back.SetTypeByName(u"SampleRecord");
    ASSERT_TRUE(back.ReadBytes(any.WriteBytes()));
    EXPECT_TRUE(back.Equals(any));
}

// Counts its readings, and answers one date and time.
class CountingClock : public Clock {
  public:
    DateTime LocalNow() const override {
        ++readings;
        return DateTime{CalDate(2001, 7, 4), ClockTime(16, 45, 10)};
    }
    uint32_t TickCount() const override { return 0; }
    mutable int readings = 0;
};

// A record made for reading holds what a fresh record given ReadChanges holds, whatever the
// bytes: the whole changes form, every cut of it, a clock member written as zero, an older
// Version without the clock members; the stream is left as that read leaves it.
TEST_F(ObjectStreamTest, RecordsMadeForReadingMatchFreshRecordsRead) {
    sample::SampleRecord r;
    sample::Fill(r);
    r.Password = ZepString();
    MemoryStream full;
    r.WriteChanges(sample::SampleRecord(), full);
    std::vector<Bytes> cases;
    for (size_t n = 0; n <= full.Size(); ++n)
        cases.emplace_back(full.Bytes().begin(), full.Bytes().begin() + n);
    sample::SampleRecord zero = r;
    zero.Day = CalDate();
    zero.Start = DateTime{};
    MemoryStream zeroForm;
    zero.WriteChanges(sample::SampleRecord(), zeroForm);
    cases.push_back(zeroForm.Bytes());
    // Version 7 of the sample record knew only Uid, Title and Day.
    TwSequence v7(TwStoredPropertyInfo::StaticClass());
    MemoryDescriptions::Add(v7, u"Uid", u"UString");
    MemoryDescriptions::Add(v7, u"Title", u"UString");
    MemoryDescriptions::Add(v7, u"Day", u"Date");
    descriptions.lists.emplace(MemoryDescriptions::Key(u"SampleRecord", 7), std::move(v7));
    MemoryStream old;
    old.SetVersion(5050);
    TwWriteClassStamp(old, 7);
    old.WriteUInt16(1);
    TwUStringType::Instance()->Write(&r.Title, old);
    old.WriteUInt16(0xFFFF);
    cases.push_back(old.Bytes());

    // Read on another day than written.
    clock.SetNow(DateTime{CalDate(2000, 3, 20), ClockTime(18, 0)});
    const TwObjectClass* c = sample::SampleRecord::StaticClass();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        MemoryStream usual(cases[i]);
        sample::SampleRecord fresh;
        const bool usualOk = fresh.ReadChanges(usual);
        MemoryStream in(cases[i]);
        bool ok = false;
        TwObjectCopy made(c->ToObject(c->CreateReadingChanges(in, ok)));
        EXPECT_EQ(ok, usualOk);
        EXPECT_TRUE(made->Equals(fresh));
        EXPECT_EQ(in.Position(), usual.Position());
        EXPECT_EQ(in.Status(), usual.Status());
        EXPECT_EQ(in.Version(), usual.Version());
    }

    // The whole form gives every clock member its value: the clock is not read.
    CountingClock counting;
    ScopedClock useCounting(counting);
    alignas(sample::SampleRecord) unsigned char room[sizeof(sample::SampleRecord)];
    MemoryStream in(full.Bytes());
    ASSERT_TRUE(c->ConstructReadingChanges(room, in));
    auto* back = std::launder(reinterpret_cast<sample::SampleRecord*>(room));
    EXPECT_EQ(counting.readings, 0);
    EXPECT_TRUE(back->Equals(r));
    back->~SampleRecord();
    // Cut before the last three pairs (the end mark, the Uid and LastModified): LastModified
    // takes the clock's now.
    MemoryStream cut(Bytes(full.Bytes().begin(), full.Bytes().end() - 27));
    ASSERT_FALSE(c->ConstructReadingChanges(room, cut));
    back = std::launder(reinterpret_cast<sample::SampleRecord*>(room));
    EXPECT_EQ(counting.readings, 1);
    EXPECT_EQ(back->LastModified, counting.LocalNow());
    back->~SampleRecord();
}

}  // namespace
