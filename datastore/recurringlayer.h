// TwRecurringLayer: the container layer of the "Recurring.Client.Rights" chain of events. Views
// see a recurring event there as its occurrences (timerangequery.h) and change them by their
// occurrence ids; this layer turns such a change into a change of the stored event:
//  - a change of the first occurrence moves or changes the whole series;
//  - a change of a later occurrence that keeps its dates changes the whole series;
//  - a change of a later occurrence's dates splits the series: a new event starts at the
//    changed occurrence and the old series ends on the day before it.
// Removing an occurrence removes the whole event. Times are in the viewer's zone, as on the
// client layer below.
//
//   TwRecurringLayer recurring(*clientLayer);
//   recurring.Update(u"4711\\19981207\\9000000", event, values);   // may split the series
#pragma once

#include "datastore/rightscontainer.h"
#include "objectmodel/twcontainer.h"

class TwRecurringLayer final : public TwContainer {
  public:
    // `inner` (the client layer) must outlive the layer.
    explicit TwRecurringLayer(TwContainer& inner) : inner_(inner) {}

    void PrepareValues(TwSequence& values) override { inner_.PrepareValues(values); }
    void Prepare(TwSequence& names) override { inner_.Prepare(names); }
    void AddListener(TwLayerListener* listener) override { inner_.AddListener(listener); }
    void RemoveListener(TwLayerListener* listener) override { inner_.RemoveListener(listener); }
    // `object` is the stored event the id's Uid names.
    bool Update(const ZepString& id, TwObject* object, TwSequence& values) override;
    TwObject* Insert(TwSequence& values) override { return inner_.Insert(values); }
    bool Remove(const ZepString& id, TwObject* object) override;
    // Reports nothing: occurrences are read through the time-range query.
    void GetValues(const TwObject*, const TwSequence*, TwSequence&) override {}
    std::unique_ptr<TwContainerCursor> OpenCursor(const TwPropertySetQuery* query) override {
        return inner_.OpenCursor(query);
    }
    std::unique_ptr<TwContainerCursor> OpenPeriodCursor(const DateTime& from,
                                                        const DateTime& to) override {
        return inner_.OpenPeriodCursor(from, to);
    }
    void BeginReads() override { inner_.BeginReads(); }
    void EndReads() override { inner_.EndReads(); }

  private:
    TwContainer& inner_;
};

// The factory that gives every chain of events its recurring layer.
TwRecurringLayerFactory TwRecurringLayers();
