// A stored container reads each object from its stream only when it is first used: the load's
// quick read agrees with the whole read on every record, and an object first used after
// changes, removals, undo or damage to its stream answers as if it had been read at the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/tests/containertestsupport.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

using namespace containertest;

// A dated record, so that the container keeps a date index.
class Meeting : public TwContainerObject {
    TW_RECORD_CLASS(Meeting)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"Title", TW_OFFSET_OF(Meeting, Title), TwUStringType::Instance());
        c.AddProperty(u"StartDate", TW_OFFSET_OF(Meeting, StartDate), TwDateTimeType::Instance());
        c.AddProperty(u"EndDate", TW_OFFSET_OF(Meeting, EndDate), TwDateTimeType::Instance());
    }
    ZepString Title;
    DateTime StartDate{};
    DateTime EndDate{};
};
TW_DEFINE_RECORD_CLASS(Meeting, u"LazyLoadTestMeeting", 1)

TwAny At(const DateTime& t) {
    return TwAny(&t, TwDateTimeType::Instance());
}

DateTime Day(int day, int hour) {
    return DateTime{CalDate(2001, 1, 1) + day, ClockTime(hour, 0)};
}

std::string U(int i) {
    return "m" + std::to_string(i);
}

std::vector<uint8_t> Garbage() {
    return {0x81, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x07};
}

class LazyLoadTest : public TempDirTest {
  protected:
    // Meeting i on day i from 9 to 10, in stream 5 + i.
    void Store(int count) {
        TwStorageContainer container(OpenNotes(), meetings);
        for (int i = 0; i < count; ++i) {
            auto values = Values(container, {{u"Uid", Text(ZepString::FromUtf8(U(i)))},
                                             {u"Title", Text(ZepString::FromUtf8("t" + U(i)))},
                                             {u"StartDate", At(Day(i, 9))},
                                             {u"EndDate", At(Day(i, 10))}});
            ASSERT_NE(container.Insert(values), nullptr);
        }
    }

    static const Meeting* Find(TwStorageContainer& c, int i) {
        return static_cast<const Meeting*>(c.FindByUid(ZepString::FromUtf8(U(i))));
    }

    // The Uids a cursor visits, sorted.
    static std::vector<std::string> Visit(std::unique_ptr<TwContainerCursor> cursor) {
        std::vector<std::string> uids;
        while (cursor->HasMore())
            uids.push_back(UidOf(cursor->Next()).ToUtf8());
        std::sort(uids.begin(), uids.end());
        return uids;
    }
    static std::vector<std::string> InWeek(TwStorageContainer& c, int firstDay) {
        return Visit(c.OpenPeriodCursor(Day(firstDay, 0), Day(firstDay + 7, 0)));
    }

    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
    const TwObjectClass* meetings = Meeting::StaticClass();
};

// The load reads each record past the texts it does not keep; whatever the bytes, it must
// accept exactly the records the whole read accepts, with the same Uid.
TEST(LazyLoadRead, QuickReadAgreesWithTheWholeRead) {
    TwRegisterBaseTypes();
    const TwObjectClass* c = Note::StaticClass();
    std::vector<TwValueUse> uses(c->GetPropertyCount(), TwValueUse::kRead);
    uses[static_cast<size_t>(c->FindProperty(u"Uid"))] = TwValueUse::kCollect;
    uses[static_cast<size_t>(c->FindProperty(u"Title"))] = TwValueUse::kPass;
    const struct {
        const char* name;
        std::u16string uid;
        std::u16string title;
    } records[] = {
        {"Ascii", u"a1", u"Lunch"},
        {"Empty", u"", u""},
        {"BeyondAscii", u"gr\u00fc\u00dfe", u"\u65e5\u672c \u20ac"},
        {"Long", std::u16string(300, u'u'), std::u16string(1000, u't')},
    };
    std::mt19937 rng(22);
    for (const auto& r : records) {
        Note note;
        note.Uid = ZepString(r.uid);
        note.Title = ZepString(r.title);
        note.Count = 7;
        Note reference;
        MemoryStream out;
        ASSERT_TRUE(note.WriteChanges(reference, out)) << r.name;
        const std::vector<uint8_t> whole(out.Bytes().begin(), out.Bytes().end());
        std::vector<std::vector<uint8_t>> inputs;
        for (size_t n = 0; n <= whole.size(); ++n)
            inputs.emplace_back(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
        for (int k = 0; k < 400; ++k) {
            std::vector<uint8_t> bytes = whole;
            for (int flips = 1 + k % 3; flips > 0; --flips)
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            inputs.push_back(bytes);
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            Note full;
            MemoryStream a(inputs[i]);
            const bool read = full.ReadChanges(a);
            Note scratch;
            std::u16string uid;
            MemoryStream b(inputs[i]);
            const bool quick = scratch.ReadChangesPassingOver(b, uses, uid);
            ASSERT_EQ(quick, read) << r.name << " input " << i;
            if (read) {
                EXPECT_EQ(uid, full.Uid.View()) << r.name << " input " << i;
                EXPECT_EQ(scratch.Count, full.Count) << r.name << " input " << i;
            }
        }
    }
}

TEST_F(LazyLoadTest, ObjectsComeFromTheirStreamsWhenFirstUsed) {
    Store(300);
    TwStorageContainer container(OpenNotes(), meetings);
    EXPECT_EQ(container.GetCount(), 300u);
    EXPECT_EQ(container.GetNextRecordNumber(), 305u);
    const Meeting* m7 = Find(container, 7);
    ASSERT_NE(m7, nullptr);
    EXPECT_EQ(m7->Title, u"tm7");
    EXPECT_EQ(m7->StartDate, Day(7, 9));
    EXPECT_EQ(m7->RecordNumber, 12);
    EXPECT_EQ(Find(container, 7), m7) << "made once";
    // Found by the dates read at the load, before the objects are.
    EXPECT_EQ(InWeek(container, 100),
              (std::vector<std::string>{"m100", "m101", "m102", "m103", "m104", "m105", "m106"}));
    // A walk over all, most of them not yet made, makes each once.
    std::set<const TwObject*> seen;
    for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore();) {
        const auto* m = static_cast<const Meeting*>(cursor->Next());
        EXPECT_EQ(m->Title.ToUtf8(), "t" + m->Uid.ToUtf8());
        EXPECT_EQ(m->RecordNumber, 5 + std::stoi(m->Uid.ToUtf8().substr(1)));
        seen.insert(m);
    }
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_TRUE(seen.contains(m7));
    EXPECT_EQ(Find(container, 100), Find(container, 100));
}

TEST_F(LazyLoadTest, FirstUseAfterChangesRemovalsAndUndo) {
    Store(20);
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    TwStorageContainer container(OpenNotes(), meetings);
    container.AddListener(&recorder);
    auto* m1 = const_cast<Meeting*>(Find(container, 1));
    // A Uid of an object not yet made is still taken.
    auto clash = Values(container, {{u"Uid", Text(u"m2")}});
    EXPECT_FALSE(container.Update(u"m1", m1, clash));
    EXPECT_EQ(m1->Uid, u"m1");
    // Renamed and moved: found by its new Uid and new dates only.
    auto moved = Values(
        container,
        {{u"Uid", Text(u"renamed")}, {u"StartDate", At(Day(3, 11))}, {u"EndDate", At(Day(3, 12))}});
    ASSERT_TRUE(container.Update(u"m1", m1, moved));
    EXPECT_EQ(container.FindByUid(u"m1"), nullptr);
    EXPECT_EQ(container.FindByUid(u"renamed"), m1);
    EXPECT_EQ(InWeek(container, 0),
              (std::vector<std::string>{"m0", "m2", "m3", "m4", "m5", "m6", "renamed"}));
    EXPECT_EQ(InWeek(container, -6), (std::vector<std::string>{"m0"}));
    // An insert of a Uid not yet made changes that object.
    auto again = Values(container, {{u"Uid", Text(u"m4")}, {u"Title", Text(u"four")}});
    TwObject* m4 = container.Insert(again);
    ASSERT_NE(m4, nullptr);
    EXPECT_EQ(static_cast<Meeting*>(m4)->StartDate, Day(4, 9)) << "what the values leave";
    EXPECT_EQ(static_cast<Meeting*>(m4)->RecordNumber, 9);
    // Removed for good, its slot is given to the next new object; a cursor opened before
    // visits neither.
    auto before = container.OpenCursor(nullptr);
    ASSERT_TRUE(container.Remove(*const_cast<Meeting*>(Find(container, 5)), false));
    auto fresh = Values(
        container,
        {{u"Uid", Text(u"new")}, {u"StartDate", At(Day(5, 9))}, {u"EndDate", At(Day(5, 10))}});
    ASSERT_NE(container.Insert(fresh), nullptr);
    std::vector<std::string> visited = Visit(std::move(before));
    EXPECT_EQ(visited.size(), 19u);
    EXPECT_FALSE(std::count(visited.begin(), visited.end(), "m5"));
    EXPECT_FALSE(std::count(visited.begin(), visited.end(), "new"));
    EXPECT_EQ(InWeek(container, 5),
              (std::vector<std::string>{"m10", "m11", "m6", "m7", "m8", "m9", "new"}));
    // A batch that cannot be kept undoes the change of an object first made inside it.
    {
        StorageBatch outer(*container.GetStorage());
        { StorageBatch lost(*container.GetStorage()); }
        std::vector<TwSequence> all;
        all.push_back(Values(container, {{u"Uid", Text(u"m12")},
                                         {u"StartDate", At(Day(40, 9))},
                                         {u"EndDate", At(Day(40, 10))}}));
        EXPECT_EQ(container.InsertAll(all), (std::vector<TwObject*>{nullptr}));
    }
    EXPECT_EQ(Find(container, 12)->StartDate, Day(12, 9));
    EXPECT_EQ(InWeek(container, 40), std::vector<std::string>{});
    EXPECT_EQ(log,
              (std::vector<std::string>{"r changed renamed EndDate StartDate Uid",
                                        "r changed m4 Title", "r removed m5", "r inserted new"}));
    container.RemoveListener(&recorder);

    TwStorageContainer reopened(OpenNotes(), meetings);
    EXPECT_EQ(reopened.GetCount(), 20u);
    EXPECT_EQ(reopened.FindByUid(u"m5"), nullptr);
    EXPECT_EQ(static_cast<const Meeting*>(reopened.FindByUid(u"m4"))->Title, u"four");
    EXPECT_EQ(static_cast<const Meeting*>(reopened.FindByUid(u"renamed"))->StartDate, Day(3, 11));
    EXPECT_EQ(InWeek(reopened, 5), InWeek(container, 5));
}

// A record damaged after the load is found when the object is first used, and is then left
// out as the load leaves out a record it cannot read: not shown, its stream left alone and
// its number kept from new objects.
TEST_F(LazyLoadTest, DamageFoundAtFirstUseIsLeftOutAsAtTheLoad) {
    Store(8);
    TwStorageContainer container(OpenNotes(), meetings);
    auto storage = container.GetStorage();
    Meeting other;
    other.Uid = u"other";
    MemoryStream otherBytes;
    ASSERT_TRUE(other.WriteChanges(Meeting(), otherBytes));
    ASSERT_EQ(storage->WriteStream("6", Garbage()), kStorageOk);  // m1
    ASSERT_EQ(storage->RemoveStream("8"), kStorageOk);            // m3: gone
    // The way the load itself sees them.
    TwStorageContainer atLoad(OpenNotes(), meetings);
    EXPECT_EQ(atLoad.GetCount(), 6u);
    EXPECT_EQ(atLoad.FindByUid(u"m1"), nullptr);
    // m2's stream now holds a record of another Uid: not what the load found, so not m2.
    ASSERT_EQ(storage->WriteStream("7", otherBytes.Bytes()), kStorageOk);

    EXPECT_EQ(container.GetCount(), 8u) << "not yet used";
    EXPECT_EQ(Find(container, 1), nullptr);
    EXPECT_EQ(Find(container, 2), nullptr);
    EXPECT_EQ(container.FindByUid(u"other"), nullptr);
    EXPECT_EQ(InWeek(container, 0), (std::vector<std::string>{"m0", "m4", "m5", "m6"}));
    EXPECT_EQ(Find(container, 3), nullptr);
    EXPECT_EQ(container.GetCount(), 5u);
    EXPECT_EQ(Visit(container.OpenCursor(nullptr)),
              (std::vector<std::string>{"m0", "m4", "m5", "m6", "m7"}));
    EXPECT_EQ(container.LoadError(), kStorageOk) << "changes are still stored";
    auto values = Values(container, {{u"Uid", Text(u"later")}});
    auto* later = static_cast<Meeting*>(container.Insert(values));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->RecordNumber, 13);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(storage->ReadStream("6", bytes), kStorageOk);
    EXPECT_EQ(bytes, Garbage());
}

// A walk that finds most objects not yet made reads them all in one pass; a damaged one among
// them is passed as one by one.
TEST_F(LazyLoadTest, WalkOverManyPassesADamagedRecord) {
    Store(200);
    TwStorageContainer container(OpenNotes(), meetings);
    ASSERT_EQ(container.GetStorage()->WriteStream("55", Garbage()), kStorageOk);  // m50
    std::vector<std::string> visited = Visit(container.OpenCursor(nullptr));
    EXPECT_EQ(visited.size(), 199u);
    EXPECT_FALSE(std::count(visited.begin(), visited.end(), "m50"));
    EXPECT_EQ(container.GetCount(), 199u);
    EXPECT_EQ(Find(container, 50), nullptr);
    EXPECT_EQ(Find(container, 51)->Title, u"tm51");
}

// A large storage is loaded by two threads; what it keeps must not depend on that: records
// left out, twins, and a record of another table in the middle (read by the loading thread
// itself, with all that follows it).
TEST_F(LazyLoadTest, LargeLoadKeepsWhatASmallOneKeeps) {
    constexpr int kCount = 20000;
    {
        auto storage = OpenNotes();
        StorageBatch batch(*storage);
        Note reference;
        for (int i = 0; i < kCount; ++i) {
            Note note;
            note.Uid = ZepString::FromUtf8("n" + std::to_string(i));
            note.Title = ZepString::FromUtf8("t" + std::to_string(i));
            note.Count = i;
            MemoryStream out;
            ASSERT_TRUE(note.WriteChanges(reference, out));
            std::vector<uint8_t> bytes(out.Bytes().begin(), out.Bytes().end());
            if (i == 5000)
                bytes = Garbage();
            if (i == 6000) {
                note.Uid = u"n10";  // a twin of an earlier one
                MemoryStream twin;
                ASSERT_TRUE(note.WriteChanges(reference, twin));
                bytes.assign(twin.Bytes().begin(), twin.Bytes().end());
            }
            if (i == 15000)
                bytes[0] ^= 0x01;  // a class version no table is stored for
            ASSERT_EQ(storage->WriteStream(std::to_string(5 + i), bytes), kStorageOk);
        }
        ASSERT_EQ(batch.Commit(), kStorageOk);
    }
    TwStorageContainer container(OpenNotes(), Note::StaticClass());
    EXPECT_EQ(container.GetCount(), static_cast<size_t>(kCount - 3));
    EXPECT_EQ(container.GetNextRecordNumber(), static_cast<uint32_t>(kCount + 5));
    for (int i : {0, 10, 4999, 5001, 14999, 15001, kCount - 1}) {
        const auto* note = static_cast<const Note*>(
            container.FindByUid(ZepString::FromUtf8("n" + std::to_string(i))));
        ASSERT_NE(note, nullptr) << i;
        EXPECT_EQ(note->Count, i);
        EXPECT_EQ(note->RecordNumber, 5 + i);
    }
    for (int i : {5000, 6000, 15000})
        EXPECT_EQ(container.FindByUid(ZepString::FromUtf8("n" + std::to_string(i))), nullptr) << i;
    size_t visited = 0;
    for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore(); cursor->Next())
        ++visited;
    EXPECT_EQ(visited, static_cast<size_t>(kCount - 3));
}

}  // namespace
