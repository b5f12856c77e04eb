// TwGenericObjectClass: a record class assembled at run time from property names and types
// (kind 4, never registered), as the client side of a remote calendar builds its item classes
// from the server's property descriptions, or copied from a registered class. Its instances
// (TwGenericObject) are a small header followed by the members at the offsets AddProperty
// assigns; members are constructed, copied and destroyed through their type descriptors.
//
//   TwGenericObjectClass items(u"TwEvent");
//   items.AddProperty(u"Priority", TwInt16Type::Instance());
//   void* value = items.CreateValue();          // a TwGenericObject
//   items.DestroyValue(value);
//
// The layout belongs to the values: change it (AddProperty, Clear) only while the class has
// no instances. A change drops the default object.
#pragma once

#include "objectmodel/twobject.h"
#include "objectmodel/twobjectclass.h"

class TwGenericObjectClass;

class TwGenericObject final : public TwObject {
  public:
    explicit TwGenericObject(const TwGenericObjectClass* c) : class_(c) {}
    const TwObjectClass* GetClass() const override;

  private:
    friend class TwGenericObjectClass;
    const TwGenericObjectClass* class_;
};

class TwGenericObjectClass final : public TwObjectClass {
  public:
    // Bytes of the instance header; the first member is placed behind it.
    static constexpr size_t kHeaderSize = sizeof(TwGenericObject);
    static_assert(kHeaderSize % 8 == 0, "members behind the header are aligned as in the source");

    explicit TwGenericObjectClass(const ZepString& name = u"TwGenericObjectClass");
    // A copy of a registered class: its name, Version, property entries and instance size;
    // the new default object receives the source's default values.
    explicit TwGenericObjectClass(const TwObjectClass& source);
    ~TwGenericObjectClass() override;

    // Places a member at the next offset aligned to min(size, 8) and returns its index; -1
    // when the table is full.
    int32_t AddProperty(const ZepString& name, const TwType* type);
    // Removes every property.
    void Clear();

    size_t GetInstanceSize() const { return instanceSize_; }

    void Construct(void* place) const override;
    void Destruct(void* place) const override;
    void Copy(const void* source, void* destination) const override;
    size_t GetSize() const override { return instanceSize_; }

  private:
    size_t instanceSize_ = kHeaderSize;
};
