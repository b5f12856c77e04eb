// TwContainer: the nine operations through which every stored container and every container
// layer of the data store is read and changed, and TwContainerCursor, a walk over its objects.
// A layer implements them over the container below it; the stored container (TwStorageContainer,
// storagecontainer.h) is the bottom of every chain.
//
// Threads: a container, the layers over it and the queries on them are not thread-safe. They
// are used on the user-interface thread, where the jobs they post run and where their
// listeners are told; a remote call reaches them from a connection's thread only while it
// holds the host's lock that keeps the user-interface thread out. Destroy layers from the top
// down: each before the container below it (layerlistener.h).
//
// Property lists are sequences of TwPropertyValue / TwPropertyName whose cached indexes the
// container fills for its class (PrepareValues, Prepare) before they are used.
//
//   TwSequence values(TwPropertyValue::StaticClass());
//   TwAddPropertyValue(values, u"Title", title);
//   container.PrepareValues(values);
//   TwObject* item = container.Insert(values);
//   for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore();)
//       Show(cursor->Next());
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "objectmodel/layerlistener.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

class TwObject;
class TwPropertySetQuery;
class TwSequence;

class TwContainerCursor {
  public:
    virtual ~TwContainerCursor() = default;
    virtual bool HasMore() const = 0;
    // The object at the cursor, then moves on; null when there is none.
    virtual TwObject* Next() = 0;
    // The object `ahead` places after the one at the cursor, as it stands, for a walk that asks
    // for memory ahead of its reads: null when not known (not made yet, past the end, or a
    // cursor that cannot tell). Moves and makes nothing; good until anything else runs.
    virtual const TwObject* Upcoming(size_t /*ahead*/) const { return nullptr; }
};

class TwContainer {
  public:
    virtual ~TwContainer() = default;

    // Fill the cached index of every entry still at -1 by name, for this container's class;
    // unknown names keep -1.
    virtual void PrepareValues(TwSequence& values) = 0;
    virtual void Prepare(TwSequence& names) = 0;
    virtual void AddListener(TwLayerListener* listener) = 0;
    // Takes out every registration of `listener`.
    virtual void RemoveListener(TwLayerListener* listener) = 0;
    // Changes an object with `values` (prepared). `id` is the object's Uid or, on layers that
    // show occurrences, an occurrence id. False when the change could not be kept: the object
    // is then as it was.
    virtual bool Update(const ZepString& id, TwObject* object, TwSequence& values) = 0;
    // Creates an object from `values` (prepared), or changes or revives the one with the Uid
    // among them. Null when nothing could be kept.
    virtual TwObject* Insert(TwSequence& values) = 0;
    // False when the object could not be removed: it then stays as it was.
    virtual bool Remove(const ZepString& id, TwObject* object) = 0;
    // Appends a TwPropertyValue for each listed (prepared) name; null means every property,
    // an empty list none.
    virtual void GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) = 0;
    // Which of the listed (prepared) names GetValues would give a value on `object`: bit i for
    // names[i], for the first 64. The answer is exactly the read's; a layer that can tell
    // without making the values (what an access check leaves, say) does so, and by default the
    // values are read.
    virtual uint64_t GetShown(const TwObject* object, const TwSequence& names);
    // A cursor over the objects; a layer passes the query to the container below it.
    virtual std::unique_ptr<TwContainerCursor> OpenCursor(const TwPropertySetQuery* query) = 0;
    // A cursor over at least every object whose stored StartDate..EndDate, or for a series its
    // first start to the end of its last occurrence, meets [from, to] (both included, in the
    // stored times); it may visit others. A layer passes it to the container below it; by
    // default every object.
    virtual std::unique_ptr<TwContainerCursor> OpenPeriodCursor(const DateTime& from,
                                                                const DateTime& to) {
        (void)from;
        (void)to;
        return OpenCursor(nullptr);
    }
    // Bracket a run of reads in which nothing a layer derives its values from changes (one
    // answer of a query, no outside code running): a layer may keep what it works out for its
    // reads, a zone's walked periods, until the run ends. Each call forgets what was kept, so
    // that a run restarted after outside code ran (EndReads, BeginReads) or one nested inside
    // it works it out afresh. A layer passes both calls to the container below it.
    virtual void BeginReads() {}
    virtual void EndReads() {}
};

// The bits of TwContainer::GetShown for `values`, read of `names`: the names (by their index,
// or by their text where it is -1) that one of the entries with a value stands for.
uint64_t TwShownIn(const TwSequence& names, const TwSequence& values);

// A run of reads on a container for the scope (TwContainer::BeginReads).
class TwReadRun {
  public:
    explicit TwReadRun(TwContainer& container) : container_(container) { container_.BeginReads(); }
    ~TwReadRun() { container_.EndReads(); }
    TwReadRun(const TwReadRun&) = delete;
    TwReadRun& operator=(const TwReadRun&) = delete;

    // Outside code may have run: what the layers kept is forgotten.
    void Restart() {
        container_.EndReads();
        container_.BeginReads();
    }

  private:
    TwContainer& container_;
};
