// TwObject: the root of every record of the data model. A record is a C++ object whose class
// descriptor (TwObjectClass, twobjectclass.h) lists its members as properties: name, byte
// offset from the start of the object, type descriptor and flags. Generic code reads, writes,
// compares, collects and applies property values and streams records through that list,
// without knowing the C++ type.
//
// One representation serves both kinds of record class:
//  - a static record class is a C++ class derived (singly, non-virtually) from TwObject whose
//    members are registered with their offsetof; its descriptor is TwRecordClass<T>
//    (twrecordclass.h), which constructs, copies and destroys values as T;
//  - a generic record class (TwGenericObjectClass, twgenericclass.h) lays out members itself:
//    its instances are a TwGenericObject header followed by the members at the offsets the
//    class assigned, constructed and destroyed through their type descriptors.
// Either way a value of a record type is the object itself, and a property's address is the
// object's address plus the property's offset.
//
//   TwAny v;
//   item.GetProperty(u"Priority", v);            // a copy of the member
//   item.SetProperty(u"Priority", TwAny(&p, TwInt16Type::Instance()));
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "platform/base/datastream.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

class TwObject;
class TwObjectClass;
struct TwStoredPropertyInfo;

// Whatever exposes an object elsewhere (the property-set adapter of the component-model
// bridge) and must learn when the object goes away.
class TwObjectAdapter {
  public:
    virtual void ObjectDestroyed() = 0;

  protected:
    ~TwObjectAdapter() = default;
};

namespace tw_internal {
// The object being made for reading on this thread (TwObjectClass::ConstructReadingChanges).
extern constinit thread_local const TwObject* objectForReading;
}  // namespace tw_internal

// What TwObject::ReadChangesPassingOver does with a property's value.
enum class TwValueUse : uint8_t {
    kRead,     // into its member, as ReadChanges
    kPass,     // a text read past
    kCollect,  // a text handed to the caller
    // A value whose form is always this many bytes (a number, a date, a time), read past.
    kSkip1,
    kSkip2,
    kSkip4,
    kSkip8,
};

class TwObject {
  public:
    TwObject() noexcept { BeginConstruction(); }
    // A copy has no adapter; assignment keeps the destination's own adapter.
    TwObject(const TwObject&) noexcept { BeginConstruction(); }
    TwObject& operator=(const TwObject&) { return *this; }
    // Tells the adapter, when there is one, that the object is gone. Inline: records are made
    // and dropped by the thousand, and most have no adapter.
    virtual ~TwObject() {
        if (adapter_) [[unlikely]]
            TellAdapterGone();
    }

    virtual const TwObjectClass* GetClass() const = 0;

    // Inline for the check alone: records are ended by the ten thousand, and most have none.
    bool HasAdapterLink() const { return adapter_ != 0; }
    TwObjectAdapter* GetAdapterLink() const { return adapter_ ? AdapterAt(adapter_) : nullptr; }
    void SetAdapterLink(TwObjectAdapter* adapter);

    // A new object of the same class, copied from this one; owned by the caller (destroy it
    // with GetClass()->DestroyValue).
    TwObject* Clone() const;
    bool Equals(const TwObject& other) const;
    // Copies every property from `source`, the last first. Refused (false, nothing copied)
    // when `source` is of another class.
    bool AssignProperties(const TwObject& source);

    // Address of the named member; null for a name that is not in the table.
    void* GetPropertyAddress(const ZepString& name);
    const void* GetPropertyAddress(const ZepString& name) const;
    void* GetPropertyAddressAt(int32_t index);
    const void* GetPropertyAddressAt(int32_t index) const;

    // `out` receives a copy of the member; nothing happens for an unknown name or index.
    void GetProperty(const ZepString& name, TwAny& out) const;
    void GetPropertyAt(int32_t index, TwAny& out) const;
    // Copies `value` into the member when it has the property's type or converts to it
    // (the property type's ConvertAny); otherwise, and for an unknown name or index, ignored.
    // True when the member was set.
    bool SetProperty(const ZepString& name, const TwAny& value);
    bool SetPropertyAt(int32_t index, const TwAny& value);

    // Appends one TwPropertyValue per property, the last first; with `names` (indexes already
    // resolved) one per listed entry, the last first, skipping unresolved entries, the boxes of
    // their values made up to 16 in an allocation, kept until the last goes (TwAnyFillPacked).
    void GetValues(TwSequence& out, const TwSequence* names = nullptr) const;
    // As GetValues of every property, with the values' boxes made in a few allocations
    // (TwAnyFillPacked): for a list that is dropped whole soon after, as an update's values.
    void GetValuesPacked(TwSequence& out) const;
    // Applies every resolved entry, the last first, that converts to its property's type and
    // differs from the member; `applied` and `previous` (when given) receive the new and the
    // old value of each change.
    void ApplyValues(const TwSequence& values, TwSequence* applied = nullptr,
                     TwSequence* previous = nullptr);

    // The object held by a record-typed property; null otherwise.
    TwObject* GetObjectProperty(const ZepString& name);

    // The object stream (objectstream.cc). The readers return false, with the stream's
    // status set, when the bytes do not form a whole record of this class; the members
    // read before the fault keep their new values, the rest their old ones. The writers
    // return false, with the status set, when a value does not fit its form (a text of more
    // than 65,535 bytes); the bytes written so far are then no record and must be dropped.
    bool WriteTo(DataStream& stream) const;
    bool ReadFrom(DataStream& stream);
    // Only the properties that differ from `reference` (same class), as index and value.
    bool WriteChanges(const TwObject& reference, DataStream& stream) const;
    bool ReadChanges(DataStream& stream);
    // As ReadChanges, for a scratch object read again and again to learn a few of its values:
    // each property's value is used as `uses` (by index) says; unscrambled texts only may be
    // passed over or collected, which happens wherever that ends the record as reading them
    // would, and otherwise they are read into their members; unscrambled values of a fixed
    // form only may be skipped. The text collected ends in
    // `collected`, which the caller empties, and its member emptied, before each record.
    // Answers as ReadChanges would for the same bytes.
    bool ReadChangesPassingOver(DataStream& stream, const std::vector<TwValueUse>& uses,
                                std::u16string& collected);
    // One value described by a stored (older) property entry: into the member of the same
    // name and type name, else read and dropped.
    void ReadStoredProperty(const TwStoredPropertyInfo& stored, DataStream& stream);

  protected:
    // The initial value of a member registered as a Date, Time or DateTime property that
    // defaults to the clock (`DateTime LastModified = ClockDefault();`): ClockNow(), except in
    // an object being made for reading (TwObjectClass::ConstructReadingChanges), where it is
    // zero and reads no clock: the read gives the member its value, or the object is made again
    // as usual before anyone sees it. For member initialisers whose value nothing else in the
    // construction uses. Inline: records are made by the thousand.
    DateTime ClockDefault() const {
        if (tw_internal::objectForReading == this) [[unlikely]]
            return DateTime{};
        return ClockNow();
    }

  protected:
    // For TwPlainObject: a record that never asks for the clock's now need not forget a reading
    // kept for an earlier record at its address.
    struct NoClockDefaults {};
    explicit TwObject(NoClockDefaults) noexcept {}
    TwObject(const TwObject&, NoClockDefaults) noexcept {}

    // The clock's now for the members of a record whose default is taken from the clock
    // (`DateTime LastModified = ClockNow();`): read at the first such member and kept for the
    // others of the same construction, so that a record's defaults cost one clock reading.
    // For member initialisers and constructors only.
    DateTime ClockNow() const;

  private:
    // Forgets a reading kept for an earlier object at this address.
    void BeginConstruction() noexcept;
    void TellAdapterGone() noexcept;
    static TwObjectAdapter* AdapterAt(uint32_t place) noexcept;

    // The adapter's place in the process's table of adapters (1 up), 0 for none: few objects
    // ever have one, and the four bytes, where a pointer took eight, leave the rest of the
    // word behind the table pointer to the members of derived records (an entry of a list of
    // values takes 32 bytes, not 40; answers make them by the ten thousand).
    uint32_t adapter_ = 0;
};

// The base of record classes none of whose members, nor those of any class derived from them,
// takes its default from the clock (ClockNow): their records, made by the thousand in answers
// and updates, skip the clock bookkeeping of a construction.
class TwPlainObject : public TwObject {
  protected:
    TwPlainObject() noexcept : TwObject(NoClockDefaults{}) {}
    TwPlainObject(const TwPlainObject& other) noexcept : TwObject(other, NoClockDefaults{}) {}
    TwPlainObject& operator=(const TwPlainObject&) = default;
};

// Frees an object its class made (CreateValue, Clone), through that class.
struct TwObjectDeleter {
    void operator()(TwObject* object) const;
};
using TwObjectCopy = std::unique_ptr<TwObject, TwObjectDeleter>;
