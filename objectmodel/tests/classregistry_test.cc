// The class registry over format.cal: the three descriptions of a new file, the marker rule,
// one description per class version, FindClass, and records of an older class version read
// back through their stored description.
#include "objectmodel/classregistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "objectmodel/classstamp.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/stringform.h"
#include "objectmodel/tests/containertestsupport.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

using namespace containertest;

// A class with a flagged (scrambled) property.
class Account : public TwContainerObject {
    TW_RECORD_CLASS(Account)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"Password", TW_OFFSET_OF(Account, Password), TwUStringType::Instance(),
                      kTwPropertyScrambled);
    }
    ZepString Password;
};
TW_DEFINE_RECORD_CLASS(Account, u"ClassRegistryTestAccount", 2)

class ClassRegistryTest : public TempDirTest {
  protected:
    ZepString FormatPath() const { return ZepString::FromUtf8(PathOf("format.cal")); }

    // Writes one object of `c` the way a container does.
    static void WriteOne(const TwObjectClass* c) {
        void* object = c->CreateValue();
        void* reference = c->CreateValue();
        MemoryStream out;
        EXPECT_TRUE(c->ToObject(object)->WriteChanges(*c->ToObject(reference), out));
        c->DestroyValue(reference);
        c->DestroyValue(object);
    }

    // Every description in the registry by key, with its record number.
    static std::map<std::string, int32_t> Keys(TwClassRegistry& registry) {
        std::map<std::string, int32_t> keys;
        for (auto cursor = registry.OpenCursor(nullptr); cursor->HasMore();) {
            auto* info = static_cast<TwStoredClassInfo*>(cursor->Next());
            keys[info->Uid.ToUtf8()] = info->RecordNumber;
        }
        return keys;
    }

    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
};

TEST_F(ClassRegistryTest, NewFileHoldsTheThreeDescriptionClasses) {
    {
        TwClassRegistry registry(FormatPath());
        EXPECT_EQ(registry.OpenError(), kStorageOk);
        EXPECT_EQ(TwClassDescriptions::Get(), &registry);
        EXPECT_EQ(TwClassRegistry::Current(), &registry);
        // The marker first; the two description classes as their first records are written,
        // nested inside the write of the marker.
        EXPECT_EQ(Keys(registry), (std::map<std::string, int32_t>{{"TwVersionClass:0", 5},
                                                                  {"TwStoredClassInfo:0", 6},
                                                                  {"TwStoredPropertyInfo:0", 7}}));
        const TwStoredClassInfo* info = registry.FindClass(u"TwStoredClassInfo", 0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ClassName, u"TwStoredClassInfo");
        EXPECT_EQ(info->Version, 0u);
        const std::vector<std::pair<std::u16string, std::u16string>> expected = {
            {u"Uid", u"UString"},
            {u"LastModified", u"DateTime"},
            {u"Properties", u"[]TwStoredPropertyInfo"},
            {u"Version", u"UINT32"},
            {u"ClassName", u"UString"}};
        ASSERT_EQ(info->Properties.GetLength(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& entry = info->Properties.At<TwStoredPropertyInfo>(i);
            EXPECT_EQ(entry.PropertyName.View(), expected[i].first);
            EXPECT_EQ(entry.TypeName.View(), expected[i].second);
            EXPECT_EQ(entry.Flags, 0);
        }
    }
    EXPECT_EQ(TwClassDescriptions::Get(), nullptr);
    // Opened again, the file is complete: nothing more is stored.
    TwClassRegistry again(FormatPath());
    EXPECT_EQ(Keys(again).size(), 3u);
    EXPECT_EQ(again.GetNextRecordNumber(), 8u);
}

TEST_F(ClassRegistryTest, FileWithoutMarkerHasItsFlagsReset) {
    {
        TwClassRegistry registry(FormatPath());
        WriteOne(Account::StaticClass());
        const TwStoredClassInfo* account = registry.FindClass(u"ClassRegistryTestAccount", 2);
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->Properties.At<TwStoredPropertyInfo>(2).Flags, 1);
    }
    {
        // As a file of an older writer: the marker's stream is missing.
        auto file = std::make_shared<StorageFile>();
        ASSERT_EQ(file->Open(PathOf("format.cal"), kStorageReadWrite), kStorageOk);
        ASSERT_EQ(file->RemoveStream("5"), kStorageOk);
    }
    {
        TwClassRegistry registry(FormatPath());
        EXPECT_NE(registry.FindClass(u"TwVersionClass", 0), nullptr);
        EXPECT_EQ(registry.FindByUid(u"TwVersionClass:0")->RecordNumber, 9);
    }
    // The reset was stored; a file with the marker keeps its flags as they are.
    TwClassRegistry registry(FormatPath());
    EXPECT_EQ(Keys(registry).size(), 4u);
    for (auto cursor = registry.OpenCursor(nullptr); cursor->HasMore();) {
        auto* info = static_cast<TwStoredClassInfo*>(cursor->Next());
        for (size_t i = 0; i < info->Properties.GetLength(); ++i)
            EXPECT_EQ(info->Properties.At<TwStoredPropertyInfo>(i).Flags, 0) << info->Uid.ToUtf8();
    }
}

TEST_F(ClassRegistryTest, EachClassVersionIsStoredOnce) {
    {
        TwClassRegistry registry(FormatPath());
        std::vector<std::string> log;
        Recorder recorder(log, "r");
        registry.AddListener(&recorder);
        WriteOne(Note::StaticClass());
        WriteOne(Note::StaticClass());
        EXPECT_EQ(log, std::vector<std::string>{"r inserted ContainerTestNote:7"});
        EXPECT_EQ(Keys(registry).size(), 4u);
        registry.RemoveListener(&recorder);
    }
    // Another process (a new registry) writing the class finds the description there.
    TwClassRegistry registry(FormatPath());
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    registry.AddListener(&recorder);
    WriteOne(Note::StaticClass());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Keys(registry).size(), 4u);
    registry.RemoveListener(&recorder);
}

TEST_F(ClassRegistryTest, FindClassByNameAndVersion) {
    TwClassRegistry registry(FormatPath());
    EXPECT_EQ(registry.FindClass(u"TwReminder", 1998042101), nullptr);
    WriteOne(TwReminder::StaticClass());
    const TwStoredClassInfo* reminder = registry.FindClass(u"TwReminder", 1998042101);
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->Uid, u"TwReminder:1998042101");
    EXPECT_EQ(reminder->Properties.GetLength(), 3u);
    EXPECT_EQ(registry.FindClass(u"TwReminder", 0), nullptr);
    EXPECT_EQ(registry.FindStoredProperties(u"TwReminder", 1998042101), &reminder->Properties);
    EXPECT_EQ(registry.FindStoredProperties(u"TwReminder", 0), nullptr);

    // Removed through the container, it is not found, and the next store brings it back.
    ASSERT_TRUE(registry.Remove(ZepString(), registry.FindByUid(u"TwReminder:1998042101")));
    EXPECT_EQ(registry.FindClass(u"TwReminder", 1998042101), nullptr);
    EXPECT_TRUE(registry.StoreClass(*TwReminder::StaticClass()));
    EXPECT_NE(registry.FindClass(u"TwReminder", 1998042101), nullptr);
}

// The stream of a Note as Version 6 wrote it: Uid, LastModified, Count, Title (no Priority).
std::vector<uint8_t> OldNoteBytes() {
    MemoryStream out;
    TwWriteClassStamp(out, 6);
    out.WriteUInt16(3);
    TwWriteStringUtf8(out, u"Old title");
    out.WriteUInt16(2);
    out.WriteInt32(42);
    out.WriteUInt16(0);
    TwWriteStringUtf8(out, u"old");
    out.WriteUInt16(0xFFFF);
    return out.Bytes();
}

void StoreVersion6(TwClassRegistry& registry) {
    TwStoredClassInfo info;
    info.Uid = TwStoredClassKey(u"ContainerTestNote", 6);
    info.ClassName = u"ContainerTestNote";
    info.Version = 6;
    for (auto [name, type] : {std::pair{u"Uid", u"UString"},
                              {u"LastModified", u"DateTime"},
                              {u"Count", u"INT32"},
                              {u"Title", u"UString"}}) {
        auto* e = static_cast<TwStoredPropertyInfo*>(info.Properties.InsertNew(99));
        e->PropertyName = name;
        e->TypeName = type;
    }
    TwSequence values(TwPropertyValue::StaticClass());
    info.GetValues(values);
    ASSERT_NE(registry.Insert(values), nullptr);
}

TEST_F(ClassRegistryTest, OlderVersionIsReadThroughItsDescription) {
    ASSERT_EQ(OpenNotes()->WriteStream("5", OldNoteBytes()), kStorageOk);
    {
        TwClassRegistry registry(FormatPath());
        // Without the description of Version 6 the record cannot be read: it is not loaded,
        // and its stream stays as it is.
        TwStorageContainer unknown(OpenNotes(), Note::StaticClass());
        EXPECT_EQ(unknown.GetCount(), 0u);

        StoreVersion6(registry);
        TwStorageContainer container(OpenNotes(), Note::StaticClass());
        auto* old = static_cast<Note*>(container.FindByUid(u"old"));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->Title, u"Old title");
        EXPECT_EQ(old->Count, 42);
        EXPECT_EQ(old->Priority, 3);  // new since: the initial value
        // Stored again, it is a record of the current Version.
        auto change = Values(container, {{u"Priority", Int16(1)}});
        ASSERT_TRUE(container.Update(u"old", old, change));
    }
    TwStorageContainer current(OpenNotes(), Note::StaticClass());  // no registry needed
    auto* old = static_cast<Note*>(current.FindByUid(u"old"));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Title, u"Old title");
    EXPECT_EQ(old->Priority, 1);
}

// A storage large enough to be loaded by two threads reads its records of an older Version
// through the registry too, wherever they stand, and keeps its order.
TEST_F(ClassRegistryTest, OlderVersionsInALargeStorageAreReadToo) {
    constexpr int kCount = 20000;
    const std::set<int> old = {100, 10000, kCount - 1};
    {
        auto storage = OpenNotes();
        StorageBatch batch(*storage);
        for (int i = 0; i < kCount; ++i) {
            MemoryStream out;
            if (old.contains(i)) {
                TwWriteClassStamp(out, 6);
                out.WriteUInt16(2);
                out.WriteInt32(i);
                out.WriteUInt16(0);
                TwWriteStringUtf8(out, ZepString::FromUtf8("n" + std::to_string(i)));
                out.WriteUInt16(0xFFFF);
            } else {
                Note note;
                note.Uid = ZepString::FromUtf8("n" + std::to_string(i));
                note.Count = i;
                ASSERT_TRUE(note.WriteChanges(Note(), out));
            }
            ASSERT_EQ(storage->WriteStream(std::to_string(5 + i), out.Bytes()), kStorageOk);
        }
        // A twin after the last old one: the first loaded of the two stays.
        Note twin;
        twin.Uid = u"n10000";
        twin.Count = -1;
        MemoryStream out;
        ASSERT_TRUE(twin.WriteChanges(Note(), out));
        ASSERT_EQ(storage->WriteStream(std::to_string(5 + kCount), out.Bytes()), kStorageOk);
        ASSERT_EQ(batch.Commit(), kStorageOk);
    }
    TwClassRegistry registry(FormatPath());
    StoreVersion6(registry);
    TwStorageContainer container(OpenNotes(), Note::StaticClass());
    EXPECT_EQ(container.GetCount(), static_cast<size_t>(kCount));
    for (int i : {0, 99, 100, 101, 9999, 10000, 10001, kCount - 1}) {
        const auto* note = static_cast<const Note*>(
            container.FindByUid(ZepString::FromUtf8("n" + std::to_string(i))));
        ASSERT_NE(note, nullptr) << i;
        EXPECT_EQ(note->Count, i);
        EXPECT_EQ(note->RecordNumber, 5 + i);
    }
}

TEST_F(ClassRegistryTest, ForeignFileIsLeftAloneAndNothingIsStored) {
    const std::string garbage = "this is not a storage file, and it stays as it is\n";
    {
        std::ofstream out(PathOf("format.cal"), std::ios::binary);
        out << garbage;
    }
    {
        TwClassRegistry registry(FormatPath());
        EXPECT_EQ(registry.OpenError(), kStorageNotAStorage);
        EXPECT_EQ(registry.GetCount(), 0u);
        EXPECT_FALSE(registry.StoreClass(*Note::StaticClass()));
        WriteOne(Note::StaticClass());  // the record is still written; its description is not
    }
    std::ifstream in(PathOf("format.cal"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

// Descriptions that refuse to keep anything until told otherwise.
class FlakyDescriptions : public TwClassDescriptions {
  public:
    bool StoreClass(const TwObjectClass& cls) override {
        attempts.push_back(cls.GetName().ToUtf8());
        return working;
    }
    const TwSequence* FindStoredProperties(const ZepString&, uint32_t) override { return nullptr; }
    bool working = false;
    std::vector<std::string> attempts;
};

TEST_F(ClassRegistryTest, FailedStoreIsTriedAgainAtTheNextWrite) {
    FlakyDescriptions flaky;
    TwClassDescriptions::Install(&flaky);
    WriteOne(Note::StaticClass());
    WriteOne(Note::StaticClass());
    flaky.working = true;
    WriteOne(Note::StaticClass());
    WriteOne(Note::StaticClass());
    TwClassDescriptions::Install(nullptr);
    EXPECT_EQ(flaky.attempts, (std::vector<std::string>{"ContainerTestNote", "ContainerTestNote",
                                                        "ContainerTestNote"}));
}

}  // namespace
