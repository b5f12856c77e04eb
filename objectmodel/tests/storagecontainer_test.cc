// The Uid-keyed storage container: loading, record numbers, inserts, changes, removals and
// tombstones, listeners, locks, unique ids, and writes that fail.
#include "objectmodel/storagecontainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/tests/containertestsupport.h"
#include "objectmodel/uniqueid.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"
#include "platform/base/tests/storagetestsupport.h"

namespace {

using namespace containertest;

class StorageContainerTest : public TempDirTest {
  protected:
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
    const TwObjectClass* notes = Note::StaticClass();

    // Stores the note "a" titled `title`, for the test to open the storage again.
    void StoreNoteA(const ZepString& title) {
        TwStorageContainer container(OpenNotes(), notes);
        auto values = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(title)}});
        ASSERT_NE(container.Insert(values), nullptr);
    }

    // Inserts into the file's container the lists `make` gives (before a listener is added),
    // with one InsertAll (`all`) or one by one in a batch, for tests that compare the two: each
    // answer as `describe` tells it, what the listener was told, what the container holds and,
    // after a reopen, what the file holds.
    std::vector<std::string> InsertRun(
        const std::string& file, bool all,
        const std::function<std::vector<TwSequence>(TwStorageContainer&)>& make,
        const std::function<std::string(TwObject*, const TwSequence&)>& describe);
};

Note* AsNote(TwObject* object) {
    return static_cast<Note*>(object);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Descriptions whose store inserts "nested" into the container being written.
struct NestingDescriptions : TwClassDescriptions {
    TwStorageContainer* container = nullptr;
    bool StoreClass(const TwObjectClass&) override {
        auto values = Values(*container, {{u"Uid", Text(u"nested")}});
        return container->Insert(values) != nullptr;
    }
    const TwSequence* FindStoredProperties(const ZepString&, uint32_t) override { return nullptr; }
};

TEST_F(StorageContainerTest, RoundTripThroughReopen) {
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    std::string bUid;
    {
        TwStorageContainer container(OpenNotes(), notes);
        container.AddListener(&recorder);
        auto first = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"Lunch")}});
        auto second = Values(container, {{u"Title", Text(u"Call")}, {u"Count", Int32(7)}});
        auto third = Values(container, {{u"Uid", Text(u"c")}, {u"Priority", Int16(1)}});
        TwObject* a = container.Insert(first);
        TwObject* b = container.Insert(second);
        TwObject* c = container.Insert(third);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(AsNote(a)->RecordNumber, 5);
        EXPECT_EQ(AsNote(b)->RecordNumber, 6);
        EXPECT_EQ(AsNote(c)->RecordNumber, 7);
        EXPECT_FALSE(UidOf(b).IsEmpty());  // made by TwMakeUniqueId
        EXPECT_EQ(container.FindByUid(u"a"), a);
        EXPECT_EQ(container.FindByUid(UidOf(b)), b);
        EXPECT_EQ(container.FindByUid(u"nobody"), nullptr);

        clock.Advance(60'000);
        auto change = Values(container, {{u"Title", Text(u"Late lunch")}, {u"Priority", Int16(3)}});
        EXPECT_TRUE(container.Update(u"a", a, change));  // Priority 3 is what it already has
        EXPECT_TRUE(container.Remove(u"c", c));
        EXPECT_TRUE(container.FindByUid(u"c")->Removed);  // a tombstone until the next open
        bUid = UidOf(b).ToUtf8();
        container.RemoveListener(&recorder);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"r inserted a", "r inserted " + bUid, "r inserted c",
                                             "r changed a LastModified Title", "r removed c"}));

    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.GetCount(), 2u);
    EXPECT_EQ(again.GetNextRecordNumber(), 7u);  // "7" is gone; 5 and 6 remain
    auto* a = static_cast<Note*>(again.FindByUid(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Title, u"Late lunch");
    EXPECT_EQ(a->Priority, 3);
    EXPECT_EQ(a->RecordNumber, 5);
    EXPECT_EQ(a->LastModified, (DateTime{CalDate(2000, 3, 15), ClockTime(9, 1)}));
    auto* b = static_cast<Note*>(again.FindByUid(ZepString::FromUtf8(bUid)));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Title, u"Call");
    EXPECT_EQ(b->Count, 7);
    EXPECT_EQ(again.FindByUid(u"c"), nullptr);
}

TEST_F(StorageContainerTest, ListenersAreToldLastRegisteredFirst) {
    std::vector<std::string> log;
    Recorder first(log, "first"), second(log, "second"), third(log, "third");
    TwStorageContainer container(OpenNotes(), notes);
    container.AddListener(&first);
    container.AddListener(&second);
    container.AddListener(&third);
    container.AddListener(&second);  // registered twice: told twice
    auto values = Values(container, {{u"Uid", Text(u"x")}});
    container.Insert(values);
    EXPECT_EQ(log, (std::vector<std::string>{"second inserted x", "third inserted x",
                                             "second inserted x", "first inserted x"}));
    log.clear();
    container.RemoveListener(&second);  // every registration goes
    container.Remove(u"x", container.FindByUid(u"x"));
    EXPECT_EQ(log, (std::vector<std::string>{"third removed x", "first removed x"}));
    container.RemoveListener(&third);
    container.RemoveListener(&first);
}

using StorageContainerDeathTest = StorageContainerTest;

// A layer left listening to a container that is gone would unregister from freed memory later:
// the container's destruction ends the program at once instead.
TEST_F(StorageContainerDeathTest, DestroyedWhileStillListenedToEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    EXPECT_DEATH(
        {
            TwStorageContainer container(OpenNotes(), notes);
            container.AddListener(&recorder);
        },
        "destroyed while 1 listeners still listened");
    {
        TwStorageContainer container(OpenNotes(), notes);
        container.AddListener(&recorder);
        container.RemoveListener(&recorder);
    }  // taken out first: fine
}

// A listener that takes another one out while it is told: the other is not told any more.
TEST_F(StorageContainerTest, ListenerRemovedDuringNotificationIsNotTold) {
    std::vector<std::string> log;
    Recorder quiet(log, "quiet");
    struct Remover : TwLayerListener {
        TwContainer* container = nullptr;
        TwLayerListener* victim = nullptr;
        void Changed(TwObject*, const TwSequence&, const TwSequence&) override {}
        void Inserted(TwObject*) override { container->RemoveListener(victim); }
        void Removed(TwObject*) override {}
    } remover;
    TwStorageContainer container(OpenNotes(), notes);
    remover.container = &container;
    remover.victim = &quiet;
    container.AddListener(&quiet);
    container.AddListener(&remover);
    auto values = Values(container, {{u"Uid", Text(u"x")}});
    container.Insert(values);
    EXPECT_TRUE(log.empty());
    container.RemoveListener(&remover);
}

// Inserts made while the container is busy with another one: from a listener, and while the
// first object is being written (as the class registry does for its own classes).
TEST_F(StorageContainerTest, InsertIsReentrant) {
    TwStorageContainer container(OpenNotes(), notes);
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    struct Spawner : TwLayerListener {
        TwStorageContainer* container = nullptr;
        void Changed(TwObject*, const TwSequence&, const TwSequence&) override {}
        void Inserted(TwObject* object) override {
            if (UidOf(object) != u"parent")
                return;
            auto values = Values(*container, {{u"Uid", Text(u"child")}});
            EXPECT_NE(container->Insert(values), nullptr);
        }
        void Removed(TwObject*) override {}
    } spawner;
    spawner.container = &container;
    container.AddListener(&recorder);
    container.AddListener(&spawner);

    NestingDescriptions nesting;
    nesting.container = &container;
    TwClassDescriptions::Install(&nesting);
    auto values = Values(container, {{u"Uid", Text(u"parent")}, {u"Title", Text(u"P")}});
    TwObject* parent = container.Insert(values);
    TwClassDescriptions::Install(nullptr);

    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(AsNote(parent)->RecordNumber, 5);
    EXPECT_EQ(container.FindByUid(u"nested")->RecordNumber, 6);
    EXPECT_EQ(container.FindByUid(u"child")->RecordNumber, 7);
    // The nested insert is complete (and told) before the one that caused it.
    EXPECT_EQ(log, (std::vector<std::string>{"r inserted nested", "r inserted child",
                                             "r inserted parent"}));
    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.GetCount(), 3u);
    EXPECT_EQ(static_cast<Note*>(again.FindByUid(u"parent"))->Title, u"P");
    container.RemoveListener(&recorder);
    container.RemoveListener(&spawner);
}

struct NumberingCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> streams;  // name, holds a readable record
    uint32_t next;
    size_t loaded;
};

class RecordNumbering : public StorageContainerTest,
                        public testing::WithParamInterface<NumberingCase> {};

TEST_P(RecordNumbering, NextNumberFollowsTheStreams) {
    const NumberingCase& c = GetParam();
    {
        auto storage = OpenNotes();
        int uid = 0;
        for (const auto& [name, readable] : c.streams) {
            if (readable) {
                // Each copy needs a Uid of its own to be kept.
                Note note;
                note.Uid = ZepString::FromUtf8("u" + std::to_string(uid++));
                Note reference;
                MemoryStream out;
                ASSERT_TRUE(note.WriteChanges(reference, out));
                ASSERT_EQ(storage->WriteStream(name, out.Bytes()), kStorageOk);
            } else {
                ASSERT_EQ(storage->WriteStream(name, Bytes("not a record")), kStorageOk);
            }
        }
    }
    TwStorageContainer container(OpenNotes(), notes);
    EXPECT_EQ(container.GetNextRecordNumber(), c.next);
    EXPECT_EQ(container.GetCount(), c.loaded);
    auto values = Values(container, {});
    auto* inserted = static_cast<Note*>(container.Insert(values));
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->RecordNumber, static_cast<int32_t>(c.next));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RecordNumbering,
    testing::Values(NumberingCase{"NewStorage", {}, 5, 0},
                    NumberingCase{"FiveAndTwelve", {{"5", true}, {"12", true}}, 13, 2},
                    NumberingCase{"ThreeAlone", {{"3", true}}, 5, 1},
                    NumberingCase{"UnreadableNineStillCounts", {{"9", false}}, 10, 0},
                    NumberingCase{"OneIsNeverAnObject", {{"1", true}}, 5, 0},
                    NumberingCase{"ForeignNamesAreIgnored",
                                  {{"notes", true}, {"7x", true}, {"99999999999", true}},
                                  5,
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageContainerTest, UnreadableRecordIsLeftAloneOnDisk) {
    const std::vector<uint8_t> garbage = {0x81, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x07};
    {
        auto storage = OpenNotes();
        ASSERT_EQ(storage->WriteStream("8", garbage), kStorageOk);
    }
    {
        TwStorageContainer container(OpenNotes(), notes);
        EXPECT_EQ(container.GetCount(), 0u);
        auto values = Values(container, {{u"Uid", Text(u"new")}});
        ASSERT_NE(container.Insert(values), nullptr);
    }
    std::vector<uint8_t> bytes;
    ASSERT_EQ(OpenNotes()->ReadStream("8", bytes), kStorageOk);
    EXPECT_EQ(bytes, garbage);
}

TEST_F(StorageContainerTest, FirstLoadedOfTwoEqualUidsStays) {
    {
        TwStorageContainer container(OpenNotes(), notes);
        auto a = Values(container, {{u"Uid", Text(u"same")}, {u"Title", Text(u"first")}});
        auto b = Values(container, {{u"Uid", Text(u"other")}, {u"Title", Text(u"second")}});
        container.Insert(a);
        container.Insert(b);
    }
    auto storage = OpenNotes();
    // Stream "6" now holds the record of "same" too, with another title.
    {
        Note twin;
        twin.Uid = u"same";
        twin.Title = u"twin";
        Note reference;
        MemoryStream out;
        ASSERT_TRUE(twin.WriteChanges(reference, out));
        ASSERT_EQ(storage->WriteStream("6", out.Bytes()), kStorageOk);
    }
    TwStorageContainer container(storage, notes);
    EXPECT_EQ(container.GetCount(), 1u);
    EXPECT_EQ(static_cast<Note*>(container.FindByUid(u"same"))->Title, u"first");
    EXPECT_EQ(container.GetNextRecordNumber(), 7u);
}

TEST_F(StorageContainerTest, UpdateWithSameValuesStillStoresAndStamps) {
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    TwStorageContainer container(OpenNotes(), notes);
    auto values = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"Same")}});
    TwObject* a = container.Insert(values);
    container.AddListener(&recorder);
    clock.Advance(2'000);
    auto same = Values(container, {{u"Title", Text(u"Same")}});
    ASSERT_TRUE(container.Update(u"a", a, same));
    EXPECT_EQ(log, std::vector<std::string>{"r changed a LastModified"});
    EXPECT_EQ(same.GetLength(), 2u);  // LastModified was added to the caller's values

    // A list that already carries LastModified is applied as it is.
    log.clear();
    DateTime fixed{CalDate(1999, 1, 1), ClockTime(0, 0)};
    auto stamped =
        Values(container, {{u"LastModified", TwAny(&fixed, TwDateTimeType::Instance())}});
    ASSERT_TRUE(container.Update(u"a", a, stamped));
    EXPECT_EQ(stamped.GetLength(), 1u);
    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.FindByUid(u"a")->LastModified, fixed);
    container.RemoveListener(&recorder);
}

TEST_F(StorageContainerTest, InsertOfLiveUidChangesIt) {
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    TwStorageContainer container(OpenNotes(), notes);
    auto values = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"One")}});
    TwObject* a = container.Insert(values);
    container.AddListener(&recorder);
    auto again = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"Two")}});
    EXPECT_EQ(container.Insert(again), a);
    EXPECT_EQ(container.GetCount(), 1u);
    EXPECT_EQ(AsNote(a)->Title, u"Two");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("r changed a", 0), 0u) << log[0];
    container.RemoveListener(&recorder);
}

TEST_F(StorageContainerTest, RemovedObjectIsRevivedWithItsNumber) {
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    {
        TwStorageContainer container(OpenNotes(), notes);
        auto values = Values(
            container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"Kept")}, {u"Count", Int32(4)}});
        TwObject* a = container.Insert(values);
        auto other = Values(container, {{u"Uid", Text(u"b")}});
        container.Insert(other);
        ASSERT_TRUE(container.Remove(u"a", a));
        int error = -1;
        EXPECT_FALSE(OpenNotes()->HasStream("5", error));
        EXPECT_EQ(error, kStorageOk);
        // The tombstone is still found and visited.
        EXPECT_EQ(container.FindByUid(u"a"), a);
        size_t visited = 0;
        for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore(); cursor->Next())
            ++visited;
        EXPECT_EQ(visited, 2u);

        container.AddListener(&recorder);
        auto revive = Values(container, {{u"Uid", Text(u"a")}, {u"Count", Int32(9)}});
        EXPECT_EQ(container.Insert(revive), a);
        EXPECT_EQ(log, std::vector<std::string>{"r inserted a"});
        EXPECT_FALSE(AsNote(a)->Removed);
        EXPECT_EQ(AsNote(a)->RecordNumber, 5);
        EXPECT_EQ(AsNote(a)->Title, u"Kept");
        EXPECT_EQ(AsNote(a)->Count, 9);
        container.RemoveListener(&recorder);
    }
    TwStorageContainer again(OpenNotes(), notes);
    auto* a = static_cast<Note*>(again.FindByUid(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Title, u"Kept");
    EXPECT_EQ(a->RecordNumber, 5);
}

TEST_F(StorageContainerTest, RemovalForGoodForgetsTheObject) {
    TwStorageContainer container(OpenNotes(), notes);
    for (const char16_t* uid : {u"a", u"b", u"c"}) {
        auto values = Values(container, {{u"Uid", Text(uid)}});
        container.Insert(values);
    }
    auto* b = container.FindByUid(u"b");
    ASSERT_TRUE(container.LockObject(*b));
    // Objects removed while a cursor walks are left out; the rest are visited once.
    auto cursor = container.OpenCursor(nullptr);
    ASSERT_TRUE(container.Remove(*b, false));
    EXPECT_EQ(container.FindByUid(u"b"), nullptr);
    EXPECT_EQ(container.GetLockedObjectCount(), 0u);
    EXPECT_TRUE(container.LockContainer());
    std::multiset<std::string> seen;
    while (cursor->HasMore())
        seen.insert(UidOf(cursor->Next()).ToUtf8());
    EXPECT_EQ(cursor->Next(), nullptr);
    EXPECT_EQ(seen, (std::multiset<std::string>{"a", "c"}));
    EXPECT_EQ(container.GetCount(), 2u);
}

// What a cursor tells of the objects ahead is what it comes to, as they stand: an object
// deleted meanwhile is not told, and past the end, or once the container is gone, nothing is.
TEST_F(StorageContainerTest, ACursorTellsTheObjectsAheadAsItComesToThem) {
    auto container = std::make_unique<TwStorageContainer>(OpenNotes(), notes);
    for (const char16_t* uid : {u"a", u"b", u"c", u"d", u"e"}) {
        auto values = Values(*container, {{u"Uid", Text(uid)}});
        container->Insert(values);
    }
    auto cursor = container->OpenCursor(nullptr);
    EXPECT_EQ(cursor->Upcoming(5), nullptr);
    const TwObject* second = cursor->Upcoming(1);
    ASSERT_NE(second, nullptr);
    const TwObject* first = cursor->Upcoming(0);
    EXPECT_EQ(cursor->Next(), first);
    EXPECT_EQ(cursor->Upcoming(0), second);
    EXPECT_EQ(cursor->Next(), second);
    // The one after next goes for good: it is told no more, and the walk passes it.
    auto* gone = container->FindByUid(UidOf(cursor->Upcoming(1)));
    ASSERT_NE(gone, nullptr);
    const TwObject* last = cursor->Upcoming(2);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(container->Remove(*gone, false));
    EXPECT_EQ(cursor->Upcoming(1), nullptr);
    EXPECT_EQ(cursor->Upcoming(3), nullptr);
    const TwObject* third = cursor->Upcoming(0);
    EXPECT_EQ(cursor->Next(), third);
    EXPECT_EQ(cursor->Next(), last);
    EXPECT_EQ(cursor->Upcoming(0), nullptr);
    EXPECT_FALSE(cursor->HasMore());

    auto again = container->OpenCursor(nullptr);
    ASSERT_NE(again->Upcoming(0), nullptr);
    container.reset();
    EXPECT_EQ(again->Upcoming(0), nullptr);
}

TEST_F(StorageContainerTest, LocksExcludeEachOther) {
    TwStorageContainer container(OpenNotes(), notes);
    auto av = Values(container, {{u"Uid", Text(u"a")}});
    auto bv = Values(container, {{u"Uid", Text(u"b")}});
    auto& a = *container.FindByUid(UidOf(container.Insert(av)));
    auto& b = *container.FindByUid(UidOf(container.Insert(bv)));

    container.UnlockObject(a);  // never locked: the count stays 0
    EXPECT_EQ(container.GetLockedObjectCount(), 0u);
    EXPECT_TRUE(container.LockObject(a));
    EXPECT_FALSE(container.LockObject(a));    // already locked
    EXPECT_FALSE(container.LockContainer());  // an object is locked
    EXPECT_TRUE(container.LockObject(b));
    EXPECT_EQ(container.GetLockedObjectCount(), 2u);
    container.UnlockObject(a);
    container.UnlockObject(b);
    container.UnlockObject(b);
    EXPECT_EQ(container.GetLockedObjectCount(), 0u);
    EXPECT_TRUE(container.LockContainer());
    EXPECT_FALSE(container.LockContainer());
    EXPECT_FALSE(container.LockObject(a));  // the container is locked
    // Locks are advisory: changes still go through.
    auto change = Values(container, {{u"Title", Text(u"x")}});
    EXPECT_TRUE(container.Update(u"a", &a, change));
    container.UnlockContainer();
    EXPECT_TRUE(container.LockObject(a));
}

TEST_F(StorageContainerTest, UniqueIdsDifferInTheCounter) {
    clock.SetTickCount(81234567);
    const std::string first = TwMakeUniqueId().ToUtf8();
    const std::string second = TwMakeUniqueId().ToUtf8();
    EXPECT_NE(first, second);
    for (const std::string& id : {first, second}) {
        EXPECT_EQ(id.rfind("81234567/", 0), 0u) << id;
        EXPECT_EQ(std::count(id.begin(), id.end(), '/'), 2) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789/"), std::string::npos) << id;
    }
    const auto counter = [](const std::string& id) {
        return std::stoul(id.substr(id.rfind('/') + 1));
    };
    EXPECT_EQ(counter(second), counter(first) + 1);
}

TEST_F(StorageContainerTest, ChangeToAnotherObjectsUidIsRefused) {
    TwStorageContainer container(OpenNotes(), notes);
    auto av = Values(container, {{u"Uid", Text(u"a")}});
    auto bv = Values(container, {{u"Uid", Text(u"b")}, {u"Title", Text(u"B")}});
    TwObject* a = container.Insert(av);
    TwObject* b = container.Insert(bv);
    auto clash = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"changed")}});
    EXPECT_FALSE(container.Update(u"b", b, clash));
    EXPECT_EQ(UidOf(b), u"b");
    EXPECT_EQ(AsNote(b)->Title, u"B");
    // A free Uid is taken: the object is found by it from then on.
    auto rename = Values(container, {{u"Uid", Text(u"z")}});
    EXPECT_TRUE(container.Update(u"b", b, rename));
    EXPECT_EQ(container.FindByUid(u"z"), b);
    EXPECT_EQ(container.FindByUid(u"b"), nullptr);
    EXPECT_EQ(container.FindByUid(u"a"), a);
    // Objects that are not the container's own are refused.
    Note stranger;
    stranger.Uid = u"a";
    EXPECT_FALSE(container.Update(u"a", &stranger, rename));
    EXPECT_FALSE(container.Remove(u"a", &stranger));
}

TEST_F(StorageContainerTest, FailedWritesKeepNothingAndSaySo) {
    ASSERT_NO_FATAL_FAILURE(StoreNoteA(u"Stored"));
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    // A read-only storage refuses every write.
    TwStorageContainer container(OpenNotes(kStorageRead), notes);
    container.AddListener(&recorder);
    TwContainerObject* a = container.FindByUid(u"a");
    ASSERT_NE(a, nullptr);
    const DateTime stamp = a->LastModified;
    clock.Advance(5'000);
    auto change = Values(container, {{u"Title", Text(u"Lost")}, {u"Count", Int32(3)}});
    EXPECT_FALSE(container.Update(u"a", a, change));
    EXPECT_EQ(AsNote(a)->Title, u"Stored");
    EXPECT_EQ(AsNote(a)->Count, 0);
    EXPECT_EQ(a->LastModified, stamp);
    auto insert = Values(container, {{u"Uid", Text(u"b")}});
    EXPECT_EQ(container.Insert(insert), nullptr);
    EXPECT_EQ(container.FindByUid(u"b"), nullptr);
    EXPECT_FALSE(container.Remove(u"a", a));
    EXPECT_FALSE(a->Removed);
    EXPECT_TRUE(log.empty());
    container.RemoveListener(&recorder);
}

// An update that changes nothing has nothing to write: a storage that takes no writes answers
// it, as it refuses a real change, and the listeners hear of neither.
TEST_F(StorageContainerTest, UpdateThatChangesNothingWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(StoreNoteA(u"Same"));
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    TwStorageContainer container(OpenNotes(kStorageRead), notes);
    container.AddListener(&recorder);
    TwContainerObject* a = container.FindByUid(u"a");
    ASSERT_NE(a, nullptr);
    // The clock stands still, so LastModified is the same too.
    auto same = Values(container, {{u"Title", Text(u"Same")}});
    EXPECT_TRUE(container.Update(u"a", a, same));
    auto change = Values(container, {{u"Title", Text(u"Other")}});
    EXPECT_FALSE(container.Update(u"a", a, change));
    EXPECT_EQ(AsNote(a)->Title, u"Same");
    EXPECT_TRUE(log.empty());
    container.RemoveListener(&recorder);
}

TEST_F(StorageContainerTest, StorageThatCannotBeReadIsOnlyRead) {
    TwStorageContainer container(nullptr, notes);
    EXPECT_NE(container.LoadError(), kStorageOk);
    auto values = Values(container, {{u"Uid", Text(u"a")}});
    EXPECT_EQ(container.Insert(values), nullptr);
    EXPECT_EQ(container.GetCount(), 0u);
}

TEST_F(StorageContainerTest, CursorOutlivingItsContainerVisitsNothing) {
    std::unique_ptr<TwContainerCursor> cursor;
    {
        TwStorageContainer container(OpenNotes(), notes);
        auto values = Values(container, {{u"Uid", Text(u"a")}});
        container.Insert(values);
        cursor = container.OpenCursor(nullptr);
        EXPECT_TRUE(cursor->HasMore());
    }
    EXPECT_FALSE(cursor->HasMore());
    EXPECT_EQ(cursor->Next(), nullptr);
}

TEST_F(StorageContainerTest, RecordThatDoesNotFitItsFormIsNotWritten) {
    TwStorageContainer container(OpenNotes(), notes);
    auto values = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"Short")}});
    TwObject* a = container.Insert(values);
    const ZepString huge(std::u16string(70000, u'x'));  // over 65,535 bytes in the string form
    auto tooLong = Values(container, {{u"Title", Text(huge)}});
    EXPECT_FALSE(container.Update(u"a", a, tooLong));
    EXPECT_EQ(AsNote(a)->Title, u"Short");
    auto insert = Values(container, {{u"Uid", Text(u"b")}, {u"Title", Text(huge)}});
    EXPECT_EQ(container.Insert(insert), nullptr);
    EXPECT_EQ(container.FindByUid(u"b"), nullptr);

    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.GetCount(), 1u);
    EXPECT_EQ(static_cast<Note*>(again.FindByUid(u"a"))->Title, u"Short");
}

TEST_F(StorageContainerTest, GetValuesListsTheNamedEveryOrNoProperty) {
    TwStorageContainer container(OpenNotes(), notes);
    auto values = Values(container, {{u"Uid", Text(u"a")}, {u"Count", Int32(2)}});
    TwObject* a = container.Insert(values);
    TwSequence all(TwPropertyValue::StaticClass());
    container.GetValues(a, nullptr, all);
    EXPECT_EQ(Names(all), (std::vector<std::u16string>{u"Count", u"Priority", u"Title",
                                                       u"LastModified", u"Uid"}));
    TwSequence empty(TwPropertyName::StaticClass());
    TwSequence again(TwPropertyValue::StaticClass());
    container.GetValues(a, &empty, again);
    EXPECT_EQ(again.GetLength(), 0u) << "an empty list asks for nothing";

    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Title", u"Unknown", u"Count"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    container.Prepare(names);
    TwSequence some(TwPropertyValue::StaticClass());
    container.GetValues(a, &names, some);
    EXPECT_EQ(Names(some), (std::vector<std::u16string>{u"Count", u"Title"}));
}

}  // namespace

namespace {

// Many inserts in one transaction: each object kept whole or not at all, as by Insert, and
// the listeners told once the transaction holds; a batch that cannot be kept keeps nothing.
TEST_F(StorageContainerTest, InsertAllKeepsEachObjectWholeInOneTransaction) {
    const ZepString huge(std::u16string(70000, u'x'));  // over 65,535 bytes in the string form
    {
        TwStorageContainer container(OpenNotes(), notes);
        auto c = Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Old")}});
        auto d = Values(container, {{u"Uid", Text(u"d")}, {u"Title", Text(u"Gone")}});
        container.Insert(c);
        ASSERT_TRUE(container.Remove(u"d", container.Insert(d)));
        std::vector<std::string> log;
        Recorder recorder(log, "r");
        container.AddListener(&recorder);
        std::vector<TwSequence> all;
        all.push_back(Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"New")}}));
        all.push_back(Values(container, {{u"Uid", Text(u"b")}, {u"Title", Text(huge)}}));
        all.push_back(Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Changed")}}));
        all.push_back(Values(container, {{u"Uid", Text(u"d")}, {u"Title", Text(u"Back")}}));
        const std::vector<TwObject*> objects = container.InsertAll(all);
        ASSERT_EQ(objects.size(), 4u);
        EXPECT_EQ(objects[0], container.FindByUid(u"a"));
        EXPECT_EQ(objects[1], nullptr) << "a record that does not fit its form";
        EXPECT_EQ(container.FindByUid(u"b"), nullptr);
        EXPECT_EQ(objects[2], container.FindByUid(u"c"));
        EXPECT_EQ(objects[3], container.FindByUid(u"d"));
        EXPECT_EQ(log,
                  (std::vector<std::string>{"r inserted a", "r changed c Title", "r inserted d"}));
        container.RemoveListener(&recorder);
    }
    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.GetCount(), 3u);
    EXPECT_EQ(AsNote(again.FindByUid(u"a"))->Title, u"New");
    EXPECT_EQ(AsNote(again.FindByUid(u"c"))->Title, u"Changed");
    EXPECT_EQ(AsNote(again.FindByUid(u"d"))->Title, u"Back");
    EXPECT_FALSE(again.FindByUid(u"d")->Removed);
}

TEST_F(StorageContainerTest, InsertAllThatCannotBeKeptKeepsNothing) {
    TwStorageContainer container(OpenNotes(), notes);
    auto c = Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Old")}});
    container.Insert(c);
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    container.AddListener(&recorder);
    {
        // An enclosing batch already lost: nothing more of it can be kept.
        StorageBatch outer(*container.GetStorage());
        { StorageBatch lost(*container.GetStorage()); }
        std::vector<TwSequence> all;
        all.push_back(Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"New")}}));
        all.push_back(Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Changed")}}));
        const std::vector<TwObject*> objects = container.InsertAll(all);
        EXPECT_EQ(objects, (std::vector<TwObject*>{nullptr, nullptr}));
    }
    EXPECT_EQ(container.FindByUid(u"a"), nullptr);
    EXPECT_EQ(AsNote(container.FindByUid(u"c"))->Title, u"Old");
    EXPECT_TRUE(log.empty());
    container.RemoveListener(&recorder);
    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.GetCount(), 1u);
}

// What a container holds, by Uid: "<uid> <record> <title>", sorted.
std::vector<std::string> Holding(TwStorageContainer& container) {
    std::vector<std::string> held;
    for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore();) {
        const auto* note = static_cast<const Note*>(cursor->Next());
        held.push_back(note->Uid.ToUtf8() + " " + std::to_string(note->RecordNumber) + " " +
                       note->Title.ToUtf8() + (note->Removed ? " removed" : ""));
    }
    std::sort(held.begin(), held.end());
    return held;
}

std::vector<std::string> StorageContainerTest::InsertRun(
    const std::string& file, bool all,
    const std::function<std::vector<TwSequence>(TwStorageContainer&)>& make,
    const std::function<std::string(TwObject*, const TwSequence&)>& describe) {
    std::vector<std::string> out;
    {
        TwStorageContainer container(OpenNotes(kStorageReadWrite, file), notes);
        std::vector<TwSequence> values = make(container);
        std::vector<std::string> log;
        Recorder recorder(log, "r");
        container.AddListener(&recorder);
        std::vector<TwObject*> answers;
        if (all) {
            answers = container.InsertAll(values);
        } else {
            TwStorageContainer::Batch batch(container);
            for (TwSequence& v : values)
                answers.push_back(container.Insert(v));
            EXPECT_TRUE(batch.Commit());
        }
        for (size_t i = 0; i < answers.size(); ++i)
            out.push_back(describe(answers[i], values[i]));
        out.insert(out.end(), log.begin(), log.end());
        for (const std::string& held : Holding(container))
            out.push_back("held " + held);
        container.RemoveListener(&recorder);
    }
    TwStorageContainer again(OpenNotes(kStorageReadWrite, file), notes);
    for (const std::string& held : Holding(again))
        out.push_back("stored " + held);
    return out;
}

// A batch large enough to have its streams written on a thread of their own while the next
// objects are made answers exactly as the same inserts made one by one in a batch: the same
// objects kept or not, the same record numbers, the listeners told the same in the same order,
// and the same file after a reopen. In the middle are records that cannot be written, changes
// of stored objects and a tombstone, and Uids given twice in the batch, so that some queued
// writes are waited for before the batch goes on.
TEST_F(StorageContainerTest, LargeInsertAllAnswersAsInsertsOneByOne) {
    const ZepString huge(std::u16string(70000, u'x'));  // over 65,535 bytes in the string form
    const auto make = [&](TwStorageContainer& container) {
        auto c = Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Old")}});
        auto d = Values(container, {{u"Uid", Text(u"d")}, {u"Title", Text(u"Gone")}});
        container.Insert(c);
        EXPECT_TRUE(container.Remove(u"d", container.Insert(d)));
        std::vector<TwSequence> values;
        for (int i = 0; i < 300; ++i) {
            std::string uid = "n" + std::to_string(i);
            if (i == 70 || i == 250)
                uid = "c";
            else if (i == 120)
                uid = "d";
            else if (i % 40 == 39)
                uid = "n" + std::to_string(i - 30);
            const ZepString title =
                i % 50 == 17 ? huge : ZepString::FromUtf8("title " + std::to_string(i));
            values.push_back(Values(container, {{u"Uid", Text(ZepString::FromUtf8(uid))},
                                                {u"Title", Text(title)},
                                                {u"Count", Int32(i)}}));
        }
        return values;
    };
    const auto describe = [](TwObject* answer, const TwSequence&) {
        return answer ? "kept " + UidOf(answer).ToUtf8() : std::string("null");
    };
    const std::vector<std::string> oneByOne = InsertRun("one.cal", false, make, describe);
    const std::vector<std::string> all = InsertRun("all.cal", true, make, describe);
    EXPECT_EQ(all, oneByOne);
    {
        // On one processor the caller makes the queued writes itself.
        const storagetest::OneProcessor one;
        EXPECT_EQ(InsertRun("alone.cal", true, make, describe), oneByOne);
    }
    EXPECT_EQ(std::count(all.begin(), all.end(), "null"), 6);
    EXPECT_EQ(std::count(all.begin(), all.end(), "r inserted d"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "r changed c Count Title"), 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "r changed n9 Count Title"), 1)
        << "a Uid given twice in the batch";
}

// A large batch whose first record stores its class's description, which inserts into the
// container being written (that write is made at once, while the record's bytes are being
// made in the queue's memory, so they are made again), answers as the same inserts one by one.
TEST_F(StorageContainerTest, LargeInsertAllWhoseFirstRecordStoresItsClassAnswersAsInsertsDo) {
    NestingDescriptions nesting;
    const auto make = [&](TwStorageContainer& container) {
        nesting.container = &container;
        TwClassDescriptions::Install(&nesting);  // the class's description is stored again
        std::vector<TwSequence> values;
        for (int i = 0; i < 200; ++i) {
            values.push_back(
                Values(container, {{u"Uid", Text(ZepString::FromUtf8("n" + std::to_string(i)))},
                                   {u"Title", Text(ZepString::FromUtf8(std::to_string(i)))}}));
        }
        return values;
    };
    const auto describe = [](TwObject* answer, const TwSequence&) {
        return answer ? "kept " + UidOf(answer).ToUtf8() + " " +
                            std::to_string(AsNote(answer)->RecordNumber)
                      : std::string("null");
    };
    const std::vector<std::string> oneByOne = InsertRun("one.cal", false, make, describe);
    const std::vector<std::string> all = InsertRun("all.cal", true, make, describe);
    std::vector<std::string> alone;
    {
        const storagetest::OneProcessor one;
        alone = InsertRun("alone.cal", true, make, describe);
    }
    TwClassDescriptions::Install(nullptr);
    EXPECT_EQ(all, oneByOne);
    EXPECT_EQ(alone, oneByOne) << "on one processor";
    EXPECT_EQ(std::count(all.begin(), all.end(), "r inserted nested"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "kept n1 7"), 1)
        << "after the nested one, made while n0 was written";
}

// A large batch reads its lists ahead of making their objects; lists of every shape answer as
// the same inserts made one by one: entries of no property of the class, values that are no
// text, a Uid past the first 32 entries, a list that carries LastModified, lists built to their
// length and lists with room left. Each list gains LastModified as an insert gives it.
TEST_F(StorageContainerTest, LargeInsertAllReadsListsOfEveryShapeAsInsertsDo) {
    const DateTime stamp{CalDate(1999, 1, 2), ClockTime(3, 4)};
    const auto make = [&](TwStorageContainer& container) {
        std::vector<TwSequence> values;
        for (int i = 0; i < 150; ++i) {
            const TwAny uid = Text(ZepString::FromUtf8("s" + std::to_string(i % 140)));
            const TwAny title = Text(ZepString::FromUtf8("t" + std::to_string(i)));
            switch (i % 5) {
                case 0:
                    values.push_back(Values(container, {{u"Uid", uid}, {u"Title", title}}));
                    break;
                case 1:
                    values.push_back(Values(container, {{u"NoSuchProperty", title},
                                                        {u"Count", Int32(i)},
                                                        {u"Uid", uid},
                                                        {u"Priority", Int16(2)}}));
                    break;
                case 2: {
                    TwSequence many(TwPropertyValue::StaticClass());
                    for (int k = 0; k < 40; ++k)
                        TwAddPropertyValue(many, u"Title",
                                           Text(ZepString::FromUtf8("t" + std::to_string(i + k))));
                    TwAddPropertyValue(many, u"Uid", uid);
                    container.PrepareValues(many);
                    values.push_back(std::move(many));
                    break;
                }
                case 3:
                    values.push_back(Values(
                        container, {{u"LastModified", TwAny(&stamp, TwDateTimeType::Instance())},
                                    {u"Uid", uid},
                                    {u"Title", title}}));
                    break;
                default: {
                    TwSequence roomy(TwPropertyValue::StaticClass());
                    roomy.Reserve(8);
                    TwAddPropertyValue(roomy, u"Uid", uid);
                    TwAddPropertyValue(roomy, u"Count", Int32(-i));
                    container.PrepareValues(roomy);
                    values.push_back(std::move(roomy));
                    break;
                }
            }
        }
        return values;
    };
    const auto describe = [](TwObject* answer, const TwSequence& values) {
        return (answer ? "kept " + UidOf(answer).ToUtf8() : "null") + " " +
               std::to_string(values.GetLength()) + " " + ZepString(Names(values).back()).ToUtf8();
    };
    const std::vector<std::string> oneByOne = InsertRun("one.cal", false, make, describe);
    const std::vector<std::string> all = InsertRun("all.cal", true, make, describe);
    EXPECT_EQ(all, oneByOne);
    EXPECT_EQ(std::count(all.begin(), all.end(), "null"), 0);
    EXPECT_EQ(all[0], "kept s0 3 LastModified") << "Uid, Title and the LastModified added";
    EXPECT_EQ(all[3], "kept s3 3 Title") << "a list that carries LastModified is kept as it is";
    EXPECT_EQ(all[140], "kept s0 3 LastModified") << "a Uid given again changes its object";
}

// A clock that moves on by a hundredth of a second at every third reading.
class SteppingClock : public Clock {
  public:
    DateTime LocalNow() const override {
        if (readings_++ % 3 == 2)
            clock_.Advance(10);
        return clock_.LocalNow();
    }
    uint32_t TickCount() const override { return 0; }

  private:
    mutable ManualClock clock_{DateTime{CalDate(2001, 2, 3), ClockTime(4, 5)}};
    mutable int readings_ = 0;
};

// Each object of a large batch is stamped with the clock's time at its own insert, in the list
// it was made from, in memory and in its stream, though lists stamped alike share their value.
TEST_F(StorageContainerTest, LargeInsertAllStampsEachObjectWhenItIsMade) {
    SteppingClock stepping;
    ScopedClock useStepping(stepping);
    std::vector<DateTime> stamps;
    {
        TwStorageContainer container(OpenNotes(), notes);
        std::vector<TwSequence> values;
        for (int i = 0; i < 200; ++i)
            values.push_back(
                Values(container, {{u"Uid", Text(ZepString::FromUtf8(std::to_string(i)))}}));
        const std::vector<TwObject*> objects = container.InsertAll(values);
        ASSERT_EQ(objects.size(), values.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            ASSERT_NE(objects[i], nullptr);
            const auto* added = static_cast<const TwPropertyValue*>(values[i].Get(1));
            ASSERT_EQ(added->PropertyName, u"LastModified");
            const DateTime stamp = *added->Value.As<DateTime>(TwDateTimeType::Instance());
            EXPECT_EQ(AsNote(objects[i])->LastModified, stamp) << i;
            stamps.push_back(stamp);
        }
    }
    // In hundredths of a second: never back, and on as the clock moved.
    std::vector<int64_t> hundredths;
    for (const DateTime& stamp : stamps)
        hundredths.push_back(stamp.TotalSeconds() * 100 + stamp.time.Hundredths());
    EXPECT_TRUE(std::is_sorted(hundredths.begin(), hundredths.end()));
    EXPECT_GT(hundredths.back() - hundredths.front(), 50) << "the clock moved on";
    TwStorageContainer again(OpenNotes(), notes);
    for (size_t i = 0; i < stamps.size(); ++i)
        EXPECT_EQ(again.FindByUid(ZepString::FromUtf8(std::to_string(i)))->LastModified, stamps[i])
            << i;
}

// A large batch that the disk fills in the middle of, while its streams are being written on
// their own thread: nothing of it is kept, in memory or in the file, and nothing is told.
TEST_F(StorageContainerTest, LargeInsertAllLostToAFullDiskKeepsNothing) {
    {
        TwStorageContainer container(OpenNotes(), notes);
        auto c = Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Old")}});
        container.Insert(c);
    }
    const std::vector<int> result = storagetest::InChild([&] {
        std::vector<int> answers;
        TwStorageContainer container(OpenNotes(), notes);
        std::vector<std::string> log;
        Recorder recorder(log, "r");
        container.AddListener(&recorder);
        // Larger together than the page cache, so they go to the log before the commit.
        const ZepString long_(std::u16string(30000, u'y'));
        std::vector<TwSequence> values;
        for (int i = 0; i < 200; ++i) {
            const ZepString uid =
                i == 150 ? ZepString(u"c") : ZepString::FromUtf8(std::to_string(i));
            values.push_back(Values(container, {{u"Uid", Text(uid)}, {u"Title", Text(long_)}}));
        }
        storagetest::NoRoomLeft(1 << 20);
        const std::vector<TwObject*> objects = container.InsertAll(values);
        storagetest::RoomAgain();
        answers.push_back(static_cast<int>(std::count(objects.begin(), objects.end(), nullptr)));
        answers.push_back(static_cast<int>(container.GetCount()));
        answers.push_back(container.FindByUid(u"7") == nullptr);
        answers.push_back(AsNote(container.FindByUid(u"c"))->Title == u"Old");
        answers.push_back(static_cast<int>(log.size()));
        container.RemoveListener(&recorder);
        return answers;
    });
    EXPECT_EQ(result, (std::vector<int>{200, 1, 1, 1, 0}));
    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(Holding(again), std::vector<std::string>{"c 5 Old"});
}

// Changes made one by one (through the layers above) inside a batch: one transaction, the
// listeners told at its end in the order the changes were made, a remove committing what the
// batch held first, and a batch whose transaction is lost keeping nothing and telling nothing.
TEST_F(StorageContainerTest, BatchTellsItsChangesAtItsEnd) {
    {
        TwStorageContainer container(OpenNotes(), notes);
        auto c = Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Old")}});
        TwObject* old = container.Insert(c);
        std::vector<std::string> log;
        Recorder recorder(log, "r");
        container.AddListener(&recorder);
        {
            TwStorageContainer::Batch batch(container);
            auto a = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"New")}});
            TwObject* inserted = container.Insert(a);
            EXPECT_EQ(inserted, container.FindByUid(u"a"));
            auto change = Values(container, {{u"Title", Text(u"Changed")}});
            EXPECT_TRUE(container.Update(u"c", old, change));
            EXPECT_EQ(AsNote(old)->Title, u"Changed");
            {
                TwStorageContainer::Batch inner(container);
                auto b = Values(container, {{u"Uid", Text(u"b")}});
                container.Insert(b);
                EXPECT_TRUE(inner.Commit()) << "an inner batch joins the outer one";
            }
            EXPECT_TRUE(log.empty()) << "nothing told before the commit";
            auto d = Values(container, {{u"Uid", Text(u"d")}});
            ASSERT_TRUE(container.Remove(u"d", container.Insert(d)));
            EXPECT_EQ(log,
                      (std::vector<std::string>{"r inserted a", "r changed c Title", "r inserted b",
                                                "r inserted d", "r removed d"}))
                << "a remove tells what came before it first";
            log.clear();
            auto e = Values(container, {{u"Uid", Text(u"e")}});
            container.Insert(e);
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(batch.Commit());
            EXPECT_EQ(log, std::vector<std::string>{"r inserted e"});
        }
        container.RemoveListener(&recorder);
    }
    TwStorageContainer again(OpenNotes(), notes);
    for (const char16_t* uid : {u"a", u"b", u"c", u"e"})
        EXPECT_NE(again.FindByUid(uid), nullptr) << ZepString(uid).ToUtf8();
    EXPECT_EQ(AsNote(again.FindByUid(u"c"))->Title, u"Changed");
    EXPECT_EQ(again.FindByUid(u"d"), nullptr);
}

TEST_F(StorageContainerTest, BatchThatCannotBeKeptUndoesEverything) {
    TwStorageContainer container(OpenNotes(), notes);
    auto c = Values(container, {{u"Uid", Text(u"c")}, {u"Title", Text(u"Old")}});
    TwObject* old = container.Insert(c);
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    container.AddListener(&recorder);
    {
        TwStorageContainer::Batch batch(container);
        auto a = Values(container, {{u"Uid", Text(u"a")}, {u"Title", Text(u"New")}});
        EXPECT_NE(container.Insert(a), nullptr);
        auto change = Values(container, {{u"Title", Text(u"Changed")}});
        EXPECT_TRUE(container.Update(u"c", old, change));
        // A batch of the same file that rolls back loses the whole transaction.
        { StorageBatch lost(*container.GetStorage()); }
        auto b = Values(container, {{u"Uid", Text(u"b")}});
        EXPECT_EQ(container.Insert(b), nullptr);
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(container.FindByUid(u"a"), nullptr);
    EXPECT_EQ(container.FindByUid(u"b"), nullptr);
    EXPECT_EQ(AsNote(container.FindByUid(u"c"))->Title, u"Old");
    {
        // A remove of what a lost batch made: the batch's end undoes it first.
        TwStorageContainer::Batch batch(container);
        auto a = Values(container, {{u"Uid", Text(u"a")}});
        TwObject* inserted = container.Insert(a);
        ASSERT_NE(inserted, nullptr);
        { StorageBatch lost(*container.GetStorage()); }
        EXPECT_FALSE(container.Remove(u"a", inserted));
        EXPECT_EQ(container.FindByUid(u"a"), nullptr);
    }
    EXPECT_TRUE(log.empty());
    container.RemoveListener(&recorder);
    TwStorageContainer again(OpenNotes(), notes);
    EXPECT_EQ(again.GetCount(), 1u);
    EXPECT_EQ(AsNote(again.FindByUid(u"c"))->Title, u"Old");
}

}  // namespace
