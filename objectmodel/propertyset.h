// TwPropertySet: exposes one record object through the object runtime's property-set faces
// (zeppropertyset.h): values by name as platform values, descriptions sorted by name, change
// events per name, and all values at once. One adapter per object: the object's adapter link
// leads to it, and GetAdapter hands out that one until its last reference goes. Either side
// may go first: a destroyed object leaves the adapter answering as for a gone object (void
// values, empty descriptions), a destroyed adapter clears the object's link (and deletes the
// object when it owns it).
//
//   ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&item, false);
//   set->AddPropertyChangeListener(u"Title", &listener);
//   set->SetPropertyValue(u"Title", ZepAny(ZepString(u"Lunch")));   // one event, if it changed
//
// Classes that expose their own data objects the same way derive from TwPropertySet.
#pragma once

#include <cstdint>

#include "objectmodel/twobject.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zeppropertyset.h"

class TwPropertySet : public ZepObject,
                      public ZepPropertySetFace,
                      public ZepPropertySetInfoFace,
                      public ZepBulkPropertySetFace,
                      private TwObjectAdapter {
  public:
    ZEP_OBJECT_FACES

    // The object's adapter: the existing one when the object has one, else a new one.
    static ZepRef<TwPropertySet> GetAdapter(TwObject* object, bool ownsObject);

    TwPropertySet(TwObject* object, bool ownsObject);
    ~TwPropertySet() override;

    // The object, or null once it is gone.
    TwObject* GetObject() const { return object_; }

    // Faces kZepIdPropertySet, kZepIdPropertySetInfo and kZepIdBulkPropertySet.
    ZepInterface* QueryInterface(uint32_t id) override;

    // Property-set face. Names that are not properties are ignored (void values). A value
    // the property's type cannot make (records, values of another type) changes nothing.
    ZepRef<ZepPropertySetInfoFace> GetPropertySetInfo() override;
    void SetPropertyValue(const ZepString& name, const ZepAny& value) override;
    ZepAny GetPropertyValue(const ZepString& name) override;
    void AddPropertyChangeListener(const ZepString& name,
                                   ZepPropertyChangeListener* listener) override;
    void RemovePropertyChangeListener(const ZepString& name,
                                      ZepPropertyChangeListener* listener) override;
    // Vetoable changes are never offered: these do nothing.
    void AddVetoableChangeListener(const ZepString&, ZepVetoableChangeListener*) override {}
    void RemoveVetoableChangeListener(const ZepString&, ZepVetoableChangeListener*) override {}

    // Description face: sorted by name (TwCompareProperty); empty once the object is gone.
    ZepSequence GetProperties() override;
    ZepProperty GetPropertyByName(const ZepString& name) override;

    // Bulk face: every value in property index order; setting reports each changed property
    // once, after all are set.
    ZepSequence GetPropertyValues() override;
    void SetPropertyValues(const ZepSequence& values) override;

    // Keeps a copy of the object; EndChanges reports every property that differs from it.
    void BeginChanges();
    void EndChanges();
    // Whether any listener is registered (changes are told to no one otherwise).
    bool HasListeners() const { return !listeners_.IsEmpty(); }

  protected:
    // Assigns `value` (of the property's type) to the member of `target` at `index` and
    // reports the change when it differs.
    void AssignAndReport(TwObject& target, int32_t index, const void* value);

  private:
    void ObjectDestroyed() override { object_ = nullptr; }
    void DestroySnapshot();

    TwObject* object_;
    TwObject* snapshot_ = nullptr;
    bool ownsObject_;
    ZepPropertyListenerContainer listeners_;
};

// The description of one property of `cls`.
ZepProperty TwDescribeProperty(const class TwObjectClass& cls, int32_t index);

// Three-way comparison (-1, 0, 1) by Name of two ZepProperty descriptions, for sorting.
extern "C" int TwCompareProperty(const void* a, const void* b);
