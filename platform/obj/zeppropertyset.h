// The object runtime's property-set faces: a property-set object is read and written by
// property name, describes its properties (name, handle, platform type, attributes), reports
// changes to listeners registered per name (the empty name listens to every property), and may
// read and write all values at once. An indexed list of property sets is a further face.
//
//   ZepRef<ZepPropertySetFace> set = ...;
//   set->SetPropertyValue(u"Title", ZepAny(ZepString(u"Lunch")));
//   ZepAny title = set->GetPropertyValue(u"Title");
//   ZepSequence all = set->GetPropertySetInfo()->GetProperties();   // of ZepProperty
#pragma once

#include <cstdint>
#include <vector>

#include "platform/obj/zepany.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zepsequence.h"
#include "platform/obj/zepstring.h"

// Attribute bits of a property description.
inline constexpr uint16_t kZepPropertyMaybeVoid = 1;
inline constexpr uint16_t kZepPropertyBound = 2;
inline constexpr uint16_t kZepPropertyObject = 16;

// One property's description. An empty description has an empty name and no type.
struct ZepProperty {
    ZepString Name;
    int32_t Handle = 0;
    const ZepTypeInfo* Type = nullptr;
    uint16_t Attributes = 0;

    friend bool operator==(const ZepProperty&, const ZepProperty&) = default;
};

// A description with the property's value (the bulk face's entries).
struct ZepPropertyValue : ZepProperty {
    ZepAny Value;

    friend bool operator==(const ZepPropertyValue&, const ZepPropertyValue&) = default;
};

// Structure types of the two, for platform sequences and values.
const ZepTypeInfo& ZepPropertyTypeInfo();
const ZepTypeInfo& ZepPropertyValueTypeInfo();

struct ZepPropertyChangeEvent {
    ZepRef<ZepInterface> Source;
    ZepString PropertyName;
    int32_t PropertyHandle = 0;
    ZepAny OldValue;
    ZepAny NewValue;
};

class ZepPropertyChangeListener : public ZepInterface {
  public:
    virtual void PropertyChange(const ZepPropertyChangeEvent& event) = 0;

  protected:
    ~ZepPropertyChangeListener() = default;
};

class ZepVetoableChangeListener : public ZepInterface {
  public:
    virtual void VetoableChange(const ZepPropertyChangeEvent& event) = 0;

  protected:
    ~ZepVetoableChangeListener() = default;
};

// Face kZepIdPropertySetInfo.
class ZepPropertySetInfoFace : public ZepInterface {
  public:
    // A sequence of ZepProperty.
    virtual ZepSequence GetProperties() = 0;
    virtual ZepProperty GetPropertyByName(const ZepString& name) = 0;

  protected:
    ~ZepPropertySetInfoFace() = default;
};

// Face kZepIdPropertySet.
class ZepPropertySetFace : public ZepInterface {
  public:
    virtual ZepRef<ZepPropertySetInfoFace> GetPropertySetInfo() = 0;
    virtual void SetPropertyValue(const ZepString& name, const ZepAny& value) = 0;
    virtual ZepAny GetPropertyValue(const ZepString& name) = 0;
    virtual void AddPropertyChangeListener(const ZepString& name,
                                           ZepPropertyChangeListener* listener) = 0;
    virtual void RemovePropertyChangeListener(const ZepString& name,
                                              ZepPropertyChangeListener* listener) = 0;
    virtual void AddVetoableChangeListener(const ZepString& name,
                                           ZepVetoableChangeListener* listener) = 0;
    virtual void RemoveVetoableChangeListener(const ZepString& name,
                                              ZepVetoableChangeListener* listener) = 0;

  protected:
    ~ZepPropertySetFace() = default;
};

// Face kZepIdBulkPropertySet.
class ZepBulkPropertySetFace : public ZepInterface {
  public:
    // A sequence of ZepPropertyValue.
    virtual ZepSequence GetPropertyValues() = 0;
    virtual void SetPropertyValues(const ZepSequence& values) = 0;

  protected:
    ~ZepBulkPropertySetFace() = default;
};

// Faces kZepIdIndexedList and kZepIdPropertySetList: a list of property sets.
class ZepIndexedListFace : public ZepInterface {
  public:
    virtual int32_t GetCount() = 0;
    // The element's property-set face as a plain reference; null past the end.
    virtual ZepRef<ZepInterface> GetElement(int32_t index) = 0;
    virtual ZepRef<ZepPropertySetFace> GetPropertySet(int32_t index) = 0;
    // A new default element at `index` (at most the count); null beyond.
    virtual ZepRef<ZepPropertySetFace> InsertElement(int32_t index) = 0;
    virtual void RemoveElement(int32_t index) = 0;
    virtual void RemoveAll() = 0;

  protected:
    ~ZepIndexedListFace() = default;
};

// Platform types of values holding a property-set face or a list face (ZepInterfaceType).
const ZepTypeInfo& ZepPropertySetTypeInfo();
const ZepTypeInfo& ZepIndexedListTypeInfo();

// Listeners keyed by property name. Listeners are held counted; one Add is undone by one
// Remove of the same name and listener.
class ZepPropertyListenerContainer {
  public:
    void Add(const ZepString& name, ZepPropertyChangeListener* listener);
    void Remove(const ZepString& name, ZepPropertyChangeListener* listener);
    // The listeners of exactly that name, in the order they were added.
    std::vector<ZepRef<ZepPropertyChangeListener>> Listeners(const ZepString& name) const;
    bool IsEmpty() const { return entries_.empty(); }
    // The event to the listeners of its name, then to those of the empty name. Listeners that
    // add or remove listeners while being told do not change who is told this time.
    void Notify(const ZepPropertyChangeEvent& event) const;

  private:
    struct Entry {
        ZepString name;
        ZepRef<ZepPropertyChangeListener> listener;
    };
    std::vector<Entry> entries_;
};
