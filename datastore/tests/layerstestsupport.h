// A calendar database in a fresh temporary folder, with helpers to make users and items and
// to build value lists, for the tests of the database and its layers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "datastore/calendardatabase.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"

namespace layertest {

inline TwAny Text(const ZepString& text) {
    return TwAny(&text, TwUStringType::Instance());
}
inline TwAny UInt16(uint16_t v) {
    return TwAny(&v, TwUInt16Type::Instance());
}
inline TwAny Bool(bool v) {
    const TwBool b = v ? 1 : 0;
    return TwAny(&b, TwBoolType::Instance());
}

struct NamedValue {
    const char16_t* name;
    TwAny value;
};
// A value list, not yet prepared.
inline TwSequence Values(std::initializer_list<NamedValue> entries) {
    TwSequence values(TwPropertyValue::StaticClass());
    for (const NamedValue& e : entries)
        TwAddPropertyValue(values, e.name, e.value);
    return values;
}
inline TwSequence Names(std::initializer_list<const char16_t*> names) {
    TwSequence list(TwPropertyName::StaticClass());
    for (const char16_t* name : names) {
        auto* entry = static_cast<TwPropertyName*>(list.InsertNew(list.GetLength()));
        entry->PropertyName = name;
    }
    return list;
}
// The value of the last entry named `name`; null when none.
inline const TwAny* Find(const TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == name)
            return &entry.Value;
    }
    return nullptr;
}
inline std::string TextOf(const TwSequence& values, const char16_t* name) {
    const TwAny* v = Find(values, name);
    const ZepString* s = v ? v->As<ZepString>(TwUStringType::Instance()) : nullptr;
    return s ? s->ToUtf8() : "<none>";
}

inline void RegisterAll() {
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    TwRegisterItemClasses();
}

class DatabaseTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterAll();
        dir_ = std::filesystem::temp_directory_path() /
               ("layers-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Reopen();
    }
    void TearDown() override {
        db = nullptr;
        std::filesystem::remove_all(dir_);
    }

    ZepString CalendarPath() const { return ZepString::FromUtf8((dir_ / "schedule.cal").string()); }
    void Reopen() {
        db = nullptr;
        db = TwOpenCalendarDatabase(CalendarPath(), nullptr);
    }

    // Stores a user (not an administrator) straight into Resources; `more` wins over the
    // defaults.
    TwResource* AddUser(const ZepString& uid, std::initializer_list<NamedValue> more = {}) {
        TwSequence values(TwPropertyValue::StaticClass());
        for (const NamedValue& e : more)
            TwAddPropertyValue(values, e.name, e.value);
        auto fallback = [&](const char16_t* name, const TwAny& value) {
            if (!Find(values, name))
                TwAddPropertyValue(values, name, value);
        };
        fallback(u"Uid", Text(uid));
        fallback(u"Login", Text(uid));
        fallback(u"IsAdministrator", Bool(false));
        fallback(u"MayRemoveForeignItems", Bool(false));
        db->GetResources().PrepareValues(values);
        return static_cast<TwResource*>(db->GetResources().Insert(values));
    }

    std::filesystem::path dir_;
    TwRef<TwCalendarDatabase> db;
};

}  // namespace layertest
