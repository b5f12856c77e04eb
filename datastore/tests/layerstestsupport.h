// A calendar database in a fresh temporary folder, with helpers to make users and items and
// to build value lists, for the tests of the database and its layers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datastore/calendardatabase.h"
#include "datastore/rightscontainer.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/task.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"

namespace layertest {

inline TwAny Text(const ZepString& text) {
    return TwAny(&text, TwUStringType::Instance());
}
inline TwAny UInt16(uint16_t v) {
    return TwAny(&v, TwUInt16Type::Instance());
}
// A TwBool holds 1 or 0 and is not a C++ bool, so the value is converted before TwAny is given its
// address.
inline TwAny Bool(bool v) {
    const TwBool b = v ? 1 : 0;
    return TwAny(&b, TwBoolType::Instance());
}

// A yearly rule on a Sunday of `month`: the `weekNumber`th, 5 for the last (how zones' summer
// time begins and ends).
inline TwRecurrency Yearly(uint16_t month, uint16_t weekNumber) {
    // Yearly(3, 5) is the last Sunday of March, Yearly(11, 1) the first of November.
    TwRecurrency r;
    r.Type = kTwRecurYearly;
    r.ByWeekDay = 1;
    r.WeekDay = 7;  // Sunday
    r.WeekNumber = weekNumber;
    r.Month = month;
    return r;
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
template <class Range>
TwSequence NameList(const Range& names) {
    TwSequence list(TwPropertyName::StaticClass());
    for (const char16_t* name : names) {
        auto* entry = static_cast<TwPropertyName*>(list.InsertNew(list.GetLength()));
        entry->PropertyName = name;
    }
    return list;
}
inline TwSequence Names(std::initializer_list<const char16_t*> names) {
    return NameList(names);
}
inline TwSequence Names(const std::vector<const char16_t*>& names) {
    return NameList(names);
}
// The value of the last entry named `name`; null when none.
inline const TwAny* Find(const TwSequence& values, const char16_t* name) {
    // Walks from the end, so a later entry wins over an earlier one of the same name. The test
    // comes before the decrement, which keeps the unsigned index from wrapping on an empty list.
    // The result points into `values` and is valid no longer than that entry.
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

// Passes every call to the container below it, for tests that change one of them; the period
// cursor is left to the default (every object).
class PassThrough : public TwContainer {
  public:
    // Keeps a reference and owns nothing: the inner container must outlive this one.
    explicit PassThrough(TwContainer& inner) : inner_(inner) {}
    void PrepareValues(TwSequence& values) override { inner_.PrepareValues(values); }
    void Prepare(TwSequence& names) override { inner_.Prepare(names); }
    // The listener is handed to the inner container, so its calls skip this object; a subclass
    // that changes what GetValues shows does not change what listeners are told.
    void AddListener(TwLayerListener* listener) override { inner_.AddListener(listener); }
    void RemoveListener(TwLayerListener* listener) override { inner_.RemoveListener(listener); }
    bool Update(const ZepString& id, TwObject* object, TwSequence& values) override {
        return inner_.Update(id, object, values);
    }
    TwObject* Insert(TwSequence& values) override { return inner_.Insert(values); }
    bool Remove(const ZepString& id, TwObject* object) override {
        return inner_.Remove(id, object);
    }
    void GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) override {
        inner_.GetValues(object, names, out);
    }
    std::unique_ptr<TwContainerCursor> OpenCursor(const TwPropertySetQuery* query) override {
        return inner_.OpenCursor(query);
    }

  private:
    TwContainer& inner_;
};

// Prepares `values` for `layer` and inserts them.
inline TwObject* InsertVia(TwContainer& layer, TwSequence values) {
    // The list is taken by value because PrepareValues may write to it; the caller's list stays as
    // it was and can be used for another layer.
    layer.PrepareValues(values);
    return layer.Insert(values);
}
inline bool UpdateVia(TwContainer& layer, TwObject* object, TwSequence values) {
    layer.PrepareValues(values);
    // The cast is unchecked: the object must be one that a container made, since its Uid tells the
    // layer which to update.
    return layer.Update(static_cast<TwContainerObject*>(object)->Uid, object, values);
}
// The values of `names` (every property when there are none) as the layer shows them.
inline TwSequence Read(TwContainer& layer, const TwObject* object,
                       std::initializer_list<const char16_t*> names = {}) {
    TwSequence list = Names(names);
    layer.Prepare(list);
    TwSequence out(TwPropertyValue::StaticClass());
    // An empty list is not passed on as such: null is what asks for every property.
    layer.GetValues(object, names.size() == 0 ? nullptr : &list, out);
    return out;
}
// The names of every entry, sorted.
inline std::vector<std::string> EntryNames(const TwSequence& values) {
    // Counts entries without a value too, which Shown leaves out: with Uid set and Login empty,
    // this gives both names and Shown gives Uid alone.
    std::vector<std::string> names;
    for (size_t i = 0; i < values.GetLength(); ++i)
        names.push_back(values.At<TwPropertyValue>(i).PropertyName.ToUtf8());
    std::sort(names.begin(), names.end());
    return names;
}
// The names of the entries that hold a value, in order.
inline std::vector<std::string> Shown(const TwSequence& values) {
    std::vector<std::string> names;
    for (size_t i = 0; i < values.GetLength(); ++i) {
        const auto& e = values.At<TwPropertyValue>(i);
        if (e.Value.GetValue())
            names.push_back(e.PropertyName.ToUtf8());
    }
    std::sort(names.begin(), names.end());
    return names;
}
// An empty result means no such entry or a value that is not a UInt16, so a stored 0 stays
// distinct from both.
inline std::optional<uint16_t> UInt16Of(const TwSequence& values, const char16_t* name) {
    const TwAny* v = Find(values, name);
    const uint16_t* n = v ? v->As<uint16_t>(TwUInt16Type::Instance()) : nullptr;
    return n ? std::optional<uint16_t>(*n) : std::nullopt;
}
inline std::optional<bool> BoolOf(const TwSequence& values, const char16_t* name) {
    const TwAny* v = Find(values, name);
    const TwBool* b = v ? v->As<TwBool>(TwBoolType::Instance()) : nullptr;
    return b ? std::optional<bool>(*b != 0) : std::nullopt;
}
inline TwSequence ParticipantList(
    std::initializer_list<std::pair<const char16_t*, uint16_t>> rows) {
    TwSequence list(TwParticipant::StaticClass());
    for (const auto& [uid, role] : rows) {
        TwParticipant p;
        p.Name = uid;
        p.Role = role;
        const ZepString resource(uid);
        p.ResourceUid.Set(&resource);
        list.InsertCopy(list.GetLength(), &p);
    }
    return list;
}
// The value is the whole list, so its type is the sequence type made from TwParticipant, not
// TwParticipant itself.
inline TwAny ParticipantsValue(const TwSequence& list) {
    return TwAny(&list, TwParticipant::StaticClass()->GetSequenceType());
}

// Writes what it is told as "<kind> <uid>[ <changed names>]".
class Recorder : public TwLayerListener {
  public:
    // The second argument is left unnamed and unused; names come from `changed` in list order, so
    // a change of Title then StartDate on e1 reads `changed e1 Title StartDate`.
    void Changed(TwObject* object, const TwSequence&, const TwSequence& changed) override {
        std::string line = "changed " + static_cast<TwContainerObject*>(object)->Uid.ToUtf8();
        for (size_t i = 0; i < changed.GetLength(); ++i)
            line += " " + changed.At<TwPropertyValue>(i).PropertyName.ToUtf8();
        log.push_back(line);
        lastChanged = changed;
    }
    void Inserted(TwObject* object) override {
        log.push_back("inserted " + static_cast<TwContainerObject*>(object)->Uid.ToUtf8());
    }
    // Reads the Uid from the object, so it must still be alive when a layer reports the removal.
    void Removed(TwObject* object) override {
        log.push_back("removed " + static_cast<TwContainerObject*>(object)->Uid.ToUtf8());
    }
    std::vector<std::string> log;
    TwSequence lastChanged{TwPropertyValue::StaticClass()};
};

inline void RegisterAll() {
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    TwRegisterItemClasses();
}

// Each test gets its own database file. The process id and test name in the folder's name keep
// test runs side by side apart.
class DatabaseTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterAll();
        dir_ = std::filesystem::temp_directory_path() /
               ("layers-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by a run that ended early could have the same name, and its database would
        // be opened as if it were new.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Reopen();
    }
    void TearDown() override {
        // Let go before the folder is deleted, so the fixture does not hold a database whose file
        // is gone.
        db = nullptr;
        std::filesystem::remove_all(dir_);
    }

    ZepString CalendarPath() const { return ZepString::FromUtf8((dir_ / "schedule.cal").string()); }
    void Reopen() {
        // Dropped first: a plain assignment would open the file a second time while the old
        // database was still held. Objects got before this call belong to the old one.
        db = nullptr;
        db = TwOpenCalendarDatabase(CalendarPath(), nullptr);
    }

    // Stores a user (not an administrator) straight into Resources; `more` wins over the
    // defaults.
    TwResource* AddUser(const ZepString& uid, std::initializer_list<NamedValue> more = {}) {
        TwSequence values(TwPropertyValue::StaticClass());
        for (const NamedValue& e : more)
            TwAddPropertyValue(values, e.name, e.value);
        // Adds a default only where `more` has no entry of that name, so a test can replace even
        // the Uid. AddUser(u"bo", {{u"IsAdministrator", Bool(true)}}) stays an administrator and
        // gains Uid and Login `bo` and the other flag as false.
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

    // Stores a time zone of the periods `periods` (TwTimeZoneInfo).
    TwTimeZone* StoreZone(const ZepString& uid, const TwSequence& periods) {
        TwSequence values = Values(
            {{u"Uid", Text(uid)},
             {u"TimeZoneInfos", TwAny(&periods, periods.GetElementType()->GetSequenceType())}});
        db->GetTimeZones().PrepareValues(values);
        return static_cast<TwTimeZone*>(db->GetTimeZones().Insert(values));
    }
    // Stores a time zone `seconds` ahead of universal time, from 1900 on.
    TwTimeZone* AddZone(const ZepString& uid, int64_t seconds) {
        // A single period means one offset for all dates from its start, with no summer time. 3600
        // gives an hour ahead, -3600 an hour behind.
        TwTimeZoneInfo period;
        period.StartDate = DateTime{CalDate(1900, 1, 1), ClockTime(0, 0)};
        period.Offset = TwDuration::FromSignedSeconds(seconds);
        TwSequence periods(TwTimeZoneInfo::StaticClass());
        periods.InsertCopy(0, &period);
        return StoreZone(uid, periods);
    }

    std::filesystem::path dir_;
    TwRef<TwCalendarDatabase> db;
};

}  // namespace layertest
