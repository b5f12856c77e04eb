// TwObjectClass: the descriptor of a record class (kind 1), or the base of a generic one
// (kind 4, twgenericclass.h). It owns the ordered property table; the registration order is
// the index order of streams and property-value records. A derived class registers its base's
// properties first; lookups by name search from the last entry, so a later registration of a
// name wins. Operations that visit every property go from the last to the first.
//
// Static record classes use TwRecordClass<T> (twrecordclass.h); see twobject.h for the
// representation of instances.
//
//   const TwObjectClass* c = TwPropertyValue::StaticClass();
//   int32_t i = c->FindProperty(u"Value");   // 1
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "objectmodel/twproperty.h"
#include "objectmodel/twtype.h"

class TwObject;

class TwObjectClass : public TwType {
  public:
    static constexpr size_t kMaxProperties = 0xFFFF;

    ~TwObjectClass() override;

    uint32_t GetVersion() const { return version_; }
    int32_t GetKeyProperty() const { return keyProperty_; }
    void SetKeyProperty(int32_t index) { keyProperty_ = index; }

    size_t GetPropertyCount() const { return properties_.size(); }
    const TwProperty& GetPropertyAt(size_t index) const { return *properties_[index]; }
    // The entry at `index`, or null outside the table.
    const TwProperty* FindPropertyAt(int32_t index) const;
    // The properties' entries for the object stream, by index: GetPropertyCount() of them.
    const TwStreamEntry* GetStreamTable() const { return stream_.data(); }

    // Appends an entry; its index is the current count. Returns the index, or -1 when the
    // table is full.
    int32_t AddProperty(const ZepString& name, size_t offset, const TwType* type,
                        uint32_t flags = 0);
    // Marks the text property at `index` as one that very many records repeat (a property's
    // name), so that its reads share the text of an equal one read shortly before.
    void SetRepeatedText(int32_t index);
    // Index of the last entry with this name; -1 when none.
    int32_t FindProperty(const ZepString& name) const;

    // An object holding the class's default values, made on the first call and kept.
    const TwObject* GetDefaultObject() const;

    // Constructs a value of this class in `place` (GetSize() bytes, aligned as operator new
    // aligns) and reads it from the changes form: the answer, the values and the stream's
    // position are those of Construct followed by ReadChanges. Members defaulting to the clock
    // (TwObject::ClockDefault) read no clock where the read gives them a value, as the changes
    // form always does. The value is constructed whatever the answer; when the read throws, it
    // is destroyed first.
    bool ConstructReadingChanges(void* place, DataStream& stream) const;
    // As ConstructReadingChanges in memory of its own, as CreateValue makes it (destroy it
    // with DestroyValue); `ok` receives the answer.
    void* CreateReadingChanges(DataStream& stream, bool& ok) const;

    // One TwPropertyInfo / TwPropertyName per property, the last first.
    void GetPropertyInfos(TwSequence& out) const;
    void GetPropertyNames(TwSequence& out) const;
    // Every entry still at index -1 is looked up by name, the last entry first.
    void ResolvePropertyNames(TwSequence& names) const;
    void ResolvePropertyValues(TwSequence& values) const { ResolvePropertyNames(values); }

    // Hands the class to the class descriptions (format.cal) on its first write in the process.
    void StoreDescriptionOnce() const;

    // The object in value memory and back: the identity for every class here.
    virtual TwObject* ToObject(void* value) const;
    virtual const TwObject* ToObject(const void* value) const;
    virtual void* ToValue(TwObject* object) const { return object; }

    // The platform form of a record: a reference to the object's property-set adapter
    // (propertyset.h), of the property-set interface type shared by every record class.
    // Platform values are not turned back into records (FromPlatformAny stays empty).
    const ZepTypeInfo* GetReflection() const override;
    void ToPlatformAny(ZepAny& out, const void* value) const override;

    // Every property equal through its type, compared from the last.
    bool Equals(const void* a, const void* b) const override;
    // The full record form at stream version 5050.
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;
    // The key property's value as one entry; nothing without a key property.
    void AppendAsAny(TwSequence& target, const void* value, bool expand) const override;
    bool KeyTextOf(const void* value, ZepString& out) const override;

  protected:
    TwObjectClass(const ZepString& name, uint32_t version, uint16_t kind = kTwKindRecordClass);

    // Copies the entries of `source` (generic classes copied from a registered class).
    void CopyPropertiesFrom(const TwObjectClass& source);
    void ClearProperties();
    // Every entry's name becomes the permanent text of its units (ZepString::Permanent), for a
    // class made once in the process.
    void MakeNamesPermanent();
    // Drops the default object (a generic class whose layout changes). Derived classes call
    // it in their destructor: the object is destroyed through their operations.
    void ResetDefaultObject();
    // The default object when it has been made; null otherwise. Never makes one.
    const TwObject* PeekDefaultObject() const;
    // Shifts the offset of every entry (generic copies of static classes).
    void ShiftOffsets(ptrdiff_t delta);

    // Runs `fill` once, the first time a table is asked for (the class getter). A nested call
    // on the same thread, from a class that refers to itself, sees the table as far as it is.
    template <class Fill>
    void EnsureRegistered(Fill fill) {
        if (filled_.load(std::memory_order_acquire))
            return;
        std::lock_guard lock(RegistrationMutex());
        if (registered_)
            return;
        registered_ = true;
        fill();
        filled_.store(true, std::memory_order_release);
    }

  private:
    static std::recursive_mutex& RegistrationMutex();

    uint32_t version_;
    int32_t keyProperty_ = -1;
    // The class descriptions generation that holds this class's description (0: none yet),
    // and whether it is being stored right now.
    mutable std::atomic<uint32_t> storedGeneration_{0};
    mutable std::atomic<bool> storing_{false};
    std::vector<std::unique_ptr<TwProperty>> properties_;
    std::vector<TwStreamEntry> stream_;  // by index, kept with properties_
    // The Date, Time and DateTime properties, whose members may default to the clock
    // (ClockDefault): offset and size (4 or 8); kept with properties_.
    void NoteClockDefault(const TwProperty& p);
    struct ClockDefault {
        size_t offset;
        uint32_t index;
        uint32_t size;
    };
    std::vector<ClockDefault> clockDefaults_;
    // Open addressing over the names, for FindProperty: index + 1 of the last entry of each
    // name (0: free), probed from the name's key; at most half full.
    void AddToNameTable(int32_t index);
    std::vector<uint32_t> nameKeys_;  // by index
    std::vector<int32_t> nameTable_;
    mutable std::mutex defaultMutex_;
    mutable std::atomic<void*> defaultObject_{nullptr};
    bool registered_ = false;
    std::atomic<bool> filled_{false};
};
