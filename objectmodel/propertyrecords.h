// The query and update records: a property named by its name (TwPropertyName), a property
// with a value (TwPropertyValue), one condition (TwPropertyQuery), a whole query
// (TwPropertySetQuery), one change or notification (TwPropertySetUpdate) and the description
// of a property (TwPropertyInfo). They travel inside the process and, copied by value, across
// the remote interfaces.
//
// Names carry a cached index into the property table of the class they are used with: -1
// until TwObjectClass::ResolvePropertyNames / ResolvePropertyValues sets it. A list resolved
// against one class belongs to it; reset it (TwPropertyName::ResetIndexes) before resolving it
// against another.
//
//   TwSequence values(TwPropertyValue::StaticClass());
//   TwAddPropertyValue(values, u"Title", TwAny(&title, TwUStringType::Instance()));
//   item.GetClass()->ResolvePropertyValues(values);
//   item.ApplyValues(values);
#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include "objectmodel/anytype.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"

// TwPropertySetQuery::Type bits.
inline constexpr uint16_t kTwQueryAllConditions = 0x2;
inline constexpr uint16_t kTwQueryIncludeRemoved = 0x4;

// TwPropertySetUpdate::Type kinds.
inline constexpr uint16_t kTwUpdateRemove = 1;
inline constexpr uint16_t kTwUpdateInsert = 2;
inline constexpr uint16_t kTwUpdateModify = 3;
inline constexpr uint16_t kTwUpdateEndOfAnswer = 4;
inline constexpr uint16_t kTwUpdateClear = 5;

class TwPropertyName : public TwPlainObject {
    TW_RECORD_CLASS(TwPropertyName)
  public:
    static void RegisterProperties(TwObjectClass& c);

    // True when an element's PropertyName equals `name` exactly; searched from the last.
    static bool ListContains(const TwSequence& list, const ZepString& name);
    // Every element's cached index back to -1, the last first (lists of TwPropertyName or a
    // record derived from it).
    static void ResetIndexes(TwSequence& list);

    TwPropertyName() = default;
    TwPropertyName(const ZepString& name, int16_t index) noexcept
        : PropertyIndex(index), PropertyName(name) {}
    TwPropertyName(ZepString&& name, int16_t index) noexcept
        : PropertyIndex(index), PropertyName(std::move(name)) {}

    int16_t PropertyIndex = -1;  // cached; not a property
    ZepString PropertyName;
};

class TwPropertyValue : public TwPropertyName {
    TW_RECORD_CLASS(TwPropertyValue)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwPropertyValue() = default;
    // {name, index -1, value taken} (the name copied or taken), {name, index, no value yet}
    // and {name, index, value taken}, for readers and answers that make entries by the
    // thousand: each member made once, not made empty and then assigned.
    TwPropertyValue(const ZepString& name, TwAny&& value) noexcept
        : TwPropertyName(name, -1), Value(std::move(value)) {}
    TwPropertyValue(ZepString&& name, TwAny&& value) noexcept
        : TwPropertyName(std::move(name), -1), Value(std::move(value)) {}
    TwPropertyValue(const ZepString& name, int16_t index) noexcept : TwPropertyName(name, index) {}
    TwPropertyValue(const ZepString& name, int16_t index, TwAny&& value) noexcept
        : TwPropertyName(name, index), Value(std::move(value)) {}

    // Ends an entry of a list whose storage is let go of right after (TwSequence::ClearAs):
    // without an adapter to tell, only the members need to go. The destructors' chain would
    // also store each base's vtable into the entry, writing memory that is otherwise only
    // read on the way out (an answer's entries by the ten thousand).
    static void EndInList(TwPropertyValue* entry) noexcept {
        if (entry->HasAdapterLink()) [[unlikely]] {
            entry->~TwPropertyValue();
            return;
        }
        entry->Value.~TwAny();
        entry->PropertyName.~ZepString();
    }

    TwAny Value;
};

class TwPropertyQuery : public TwPropertyName {
    TW_RECORD_CLASS(TwPropertyQuery)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Operator = 0;  // the operator word (kTwOp...)
    TwAny Value;            // the condition
};

class TwPropertySetQuery : public TwObject {
    TW_RECORD_CLASS(TwPropertySetQuery)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Type = kTwQueryAllConditions;
    TwSequence Query{TwPropertyQuery::StaticClass()};
};

class TwPropertySetUpdate : public TwPlainObject {
    TW_RECORD_CLASS(TwPropertySetUpdate)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwPropertySetUpdate() = default;
    // For readers that make records by the thousand: the Values list empty and of the element
    // type of `valuesLike` (a list of TwPropertyValue), without asking the class for it.
    TwPropertySetUpdate(ZepString uid, uint16_t type, const TwSequence& valuesLike) noexcept
        : Type(type), Uid(std::move(uid)), Values(TwSequence::EmptyLike{}, valuesLike) {
        assert(valuesLike.GetElementType() == TwPropertyValue::StaticClass());
    }
    TwPropertySetUpdate(const TwPropertySetUpdate&) = default;
    TwPropertySetUpdate(TwPropertySetUpdate&&) = default;
    TwPropertySetUpdate& operator=(const TwPropertySetUpdate&) = default;
    TwPropertySetUpdate& operator=(TwPropertySetUpdate&&) = default;
    // The values go as what they always are, without a call through their class: answers drop
    // updates by the ten thousand.
    ~TwPropertySetUpdate() override { Values.ClearAs<TwPropertyValue>(); }
    // Ends an entry of a list of updates whose storage is let go of right after: without an
    // adapter to tell, only the members go, and the update itself is not written (the
    // destructors would step its list down and store each base's vtable into it).
    static void EndInList(TwPropertySetUpdate* update) noexcept {
        if (update->HasAdapterLink() || update->Values.HasAdapterLink()) [[unlikely]] {
            update->~TwPropertySetUpdate();
            return;
        }
        update->Values.EndAs<TwPropertyValue>();
        update->Uid.~ZepString();
    }
    // Asks for what the destruction of `update` reads: its id's text and its values' list.
    [[gnu::always_inline]] static void PrefetchForEnd(const TwPropertySetUpdate& update) noexcept {
        update.Uid.Prefetch();
        update.Values.PrefetchStorage();
    }

    // First, in the room the base leaves behind its adapter's place: an update takes 48 bytes.
    uint16_t Type = 0;  // kTwUpdate...
    ZepString Uid;
    TwSequence Values{TwPropertyValue::StaticClass()};
};

class TwPropertyInfo : public TwObject {
    TW_RECORD_CLASS(TwPropertyInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString PropertyName;
    ZepString Type;  // registered name of the property's type
    uint16_t Flags = 0;
    TwAny Default;
};

// The in-place value operations that the component model's type descriptions of these
// records (and of TwAny) use: size, construction (a copy of `source`, or the defaults when it
// is null) and destruction without freeing. A null `memory` does nothing.
template <class T>
struct TwRemoteValueOps {
    static uint32_t SizeOf() { return sizeof(T); }
    static void ConstructInPlace(void* memory, const T* source) {
        if (!memory)
            return;
        if (source)
            new (memory) T(*source);
        else
            new (memory) T();
    }
    static void DestroyInPlace(void* memory) {
        if (memory)
            static_cast<T*>(memory)->~T();
    }
};

// Helpers on sequences of TwPropertyValue.
// Appends {name, index -1, value shared}.
void TwAddPropertyValue(TwSequence& values, const ZepString& name, const TwAny& value);
// Appends {name, index, no value yet} and returns it; null, and nothing appended, when the
// list is full. `exact`: the list's elements are TwPropertyValue itself, the entry then made
// with its name and index in place, not made empty through the element type and assigned.
// Inline: the writers of value lists make one per property.
[[gnu::always_inline]] inline TwPropertyValue* TwAppendNamedEntry(TwSequence& values,
                                                                  const ZepString& name,
                                                                  int16_t index, bool exact) {
    if (exact) {
        return static_cast<TwPropertyValue*>(
            values.Emplace([&](void* place) { new (place) TwPropertyValue(name, index); }));
    }
    auto* entry = static_cast<TwPropertyValue*>(values.InsertNew(values.GetLength()));
    if (entry) {
        entry->PropertyName = name;
        entry->PropertyIndex = index;
    }
    return entry;
}
// Removes the last entry with this name; nothing when none.
void TwRemovePropertyValue(TwSequence& values, const ZepString& name);
// The value of the last entry with this name / cached index; null when none.
TwAny* TwFindPropertyValue(TwSequence& values, const ZepString& name);
TwAny* TwFindPropertyValueAt(TwSequence& values, int32_t index);
inline void TwResetPropertyIndexes(TwSequence& names) {
    TwPropertyName::ResetIndexes(names);
}

// Three-way comparison (-1, 0, 1) of the PropertyName of two entries given as pointers to
// entry pointers (qsort style), by the string comparison.
extern "C" int TwCompareFirstString(const void* a, const void* b);
// Sorts entry pointers by PropertyName.
void TwSortByFirstString(std::vector<const TwPropertyName*>& entries);
