// TwRulesLayer: a container layer through which a rules object (TwLayerRules) takes part in
// every operation on the container below it: it may edit the values of a change on their way
// down, the names asked for and the values read on their way up (change notifications
// included), and it may give its own computed properties their fixed indexes.
//
//   TwRulesLayer items(stored, std::make_unique<TwItemRules>(...));
//   items.Insert(values);        // rules BeforeChange, then the stored container's Insert
#pragma once

#include <memory>

#include "objectmodel/twcontainer.h"
#include "objectmodel/twobject.h"

class TwTimeZone;

class TwLayerRules {
  public:
    virtual ~TwLayerRules() = default;

    // May edit the values of an update (`object` given) or of an insert (null).
    virtual void BeforeChange(TwObject* object, TwSequence& values) = 0;
    // May edit the names asked for before they go down (not called when every property is
    // asked for).
    virtual void BeforeGetValues(const TwObject* object, TwSequence& names) = 0;
    // Whether BeforeGetValues would leave `names` as they are: the layer then asks with them as
    // they stand, without a copy, and calls this instead of BeforeGetValues.
    virtual bool KeepsNames(const TwObject* object, const TwSequence& names) {
        (void)object;
        (void)names;
        return false;
    }
    // Whether a read of `names` through the rules gives a value exactly where the layer below
    // gives one, the names passed down as they stand (the rules may change values, but blank,
    // add and take out none of them): GetShown then asks the layer below. By default not known.
    virtual bool KeepsShown(const TwObject* object, const TwSequence& names) {
        (void)object;
        (void)names;
        return false;
    }
    // May edit the values read; `names` is the list asked for, null when every property was.
    virtual void AfterGetValues(const TwObject* object, TwSequence& values,
                                const TwSequence* names) = 0;
    // May edit the changed values of a notification; by default as values read of every
    // property.
    virtual void AfterChanged(const TwObject* object, TwSequence& changed) {
        AfterGetValues(object, changed, nullptr);
    }
    // Sets the cached index of the names (or values) the rules compute themselves, each from
    // its name alone (the data view prepares lists that name the same properties alike).
    virtual void PrepareNames(TwSequence& names) { (void)names; }
    virtual void SetTimeZone(const TwTimeZone* zone) { (void)zone; }
    // A run of reads of the layer begins or ends (TwContainer::BeginReads).
    virtual void BeginReads() {}
    virtual void EndReads() {}
};

// A copy of `object` with `oldValues` (a notification's old side) applied: the object as it
// was before the change, from which a layer derives the old side of what it tells.
TwObjectCopy TwCopyAsBefore(const TwObject& object, const TwSequence& oldValues);

class TwRulesLayer final : public TwContainer, private TwLayerListener {
  public:
    // Registers with `inner`, which must outlive the layer.
    TwRulesLayer(TwContainer& inner, std::unique_ptr<TwLayerRules> rules);
    ~TwRulesLayer() override;
    TwRulesLayer(const TwRulesLayer&) = delete;
    TwRulesLayer& operator=(const TwRulesLayer&) = delete;

    TwLayerRules& GetRules() { return *rules_; }

    void PrepareValues(TwSequence& values) override;
    void Prepare(TwSequence& names) override;
    void AddListener(TwLayerListener* listener) override { listeners_.Add(listener); }
    void RemoveListener(TwLayerListener* listener) override { listeners_.Remove(listener); }
    bool Update(const ZepString& id, TwObject* object, TwSequence& values) override;
    TwObject* Insert(TwSequence& values) override;
    bool Remove(const ZepString& id, TwObject* object) override;
    void GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) override;
    uint64_t GetShown(const TwObject* object, const TwSequence& names) override;
    std::unique_ptr<TwContainerCursor> OpenCursor(const TwPropertySetQuery* query) override;
    std::unique_ptr<TwContainerCursor> OpenPeriodCursor(const DateTime& from,
                                                        const DateTime& to) override;
    void BeginReads() override;
    void EndReads() override;

  private:
    void Changed(TwObject* object, const TwSequence& oldValues,
                 const TwSequence& changedValues) override;
    void Inserted(TwObject* object) override;
    void Removed(TwObject* object) override;

    TwContainer& inner_;
    std::unique_ptr<TwLayerRules> rules_;
    TwListenerList listeners_;
    // Found once: every read asks for it.
    const TwType* const valueClass_;
};
