// Small record classes, a temporary storage file and a recording listener for the tests of
// the stored containers and the class registry.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "objectmodel/containerobject.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twcontainer.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/storagefile.h"

namespace containertest {

// A small stored record: a title, a priority and a count.
class Note : public TwContainerObject {
    TW_RECORD_CLASS(Note)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"Title", TW_OFFSET_OF(Note, Title), TwUStringType::Instance());
        c.AddProperty(u"Priority", TW_OFFSET_OF(Note, Priority), TwInt16Type::Instance());
        c.AddProperty(u"Count", TW_OFFSET_OF(Note, Count), TwInt32Type::Instance());
    }
    ZepString Title;
    int16_t Priority = 3;
    int32_t Count = 0;
};
inline TW_DEFINE_RECORD_CLASS(Note, u"ContainerTestNote", 7)

    inline TwAny Text(const ZepString& text) {
    return TwAny(&text, TwUStringType::Instance());
}
inline TwAny Int16(int16_t v) {
    return TwAny(&v, TwInt16Type::Instance());
}
inline TwAny Int32(int32_t v) {
    return TwAny(&v, TwInt32Type::Instance());
}

// A value list of (name, value) pairs, prepared for `container`.
struct NamedValue {
    const char16_t* name;
    TwAny value;
};
inline TwSequence Values(TwContainer& container, std::initializer_list<NamedValue> entries) {
    TwSequence values(TwPropertyValue::StaticClass());
    for (const NamedValue& e : entries)
        TwAddPropertyValue(values, e.name, e.value);
    container.PrepareValues(values);
    return values;
}

inline std::vector<std::u16string> Names(const TwSequence& values) {
    std::vector<std::u16string> names;
    for (size_t i = 0; i < values.GetLength(); ++i)
        names.emplace_back(values.At<TwPropertyValue>(i).PropertyName.View());
    return names;
}

inline const ZepString& UidOf(const TwObject* object) {
    return static_cast<const TwContainerObject*>(object)->Uid;
}

// Writes what it is told as "<tag> <kind> <uid>[ <changed names>]".
class Recorder : public TwLayerListener {
  public:
    Recorder(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    void Changed(TwObject* object, const TwSequence& old, const TwSequence& changed) override {
        std::string line = tag_ + " changed " + UidOf(object).ToUtf8();
        EXPECT_EQ(Names(old), Names(changed));
        for (const auto& name : Names(changed))
            line += " " + ZepString(name).ToUtf8();
        log_.push_back(line);
    }
    void Inserted(TwObject* object) override {
        log_.push_back(tag_ + " inserted " + UidOf(object).ToUtf8());
    }
    void Removed(TwObject* object) override {
        // Told before the removal: the object is still whole and not yet a tombstone.
        EXPECT_FALSE(static_cast<TwContainerObject*>(object)->Removed);
        log_.push_back(tag_ + " removed " + UidOf(object).ToUtf8());
    }

  private:
    std::vector<std::string>& log_;
    std::string tag_;
};

// A fresh directory per test, removed afterwards.
class TempDirTest : public testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        dir_ = std::filesystem::temp_directory_path() /
               ("containers-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // The sub-storage "Notes" of the file `name`.
    std::shared_ptr<StorageFile> OpenNotes(uint16_t mode = kStorageReadWrite,
                                           const std::string& name = "test.cal") {
        auto file = std::make_shared<StorageFile>();
        EXPECT_EQ(file->Open(PathOf(name), mode), kStorageOk);
        int error = 0;
        auto notes = file->OpenStorage("Notes", mode, error);
        EXPECT_EQ(error, kStorageOk);
        return notes;
    }

    std::filesystem::path dir_;
};

}  // namespace containertest
