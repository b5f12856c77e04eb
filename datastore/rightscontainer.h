// Container paths and the layer chains they name. A client names a container by a path, a
// chain of layers, ".", and a base name ("Client.Rights.Events"), together with a calendar
// Uid. TwRightsContainer builds and owns the layers of one (calendar, base) pair for one data
// view's user over the stored container:
//
//   base        item rules     Rights                      Client.Rights       Recurring.*
//   Events      TwItemRules    TwItemPropertyHook          TwClientRules       recurring layer
//   Tasks       TwTaskRules    TwItemPropertyHook          TwClientRules       -
//   Resources   -              TwUserRules                 (the Rights layer)  -
//   TimeZones   -              TwTimeZoneRules             (the Rights layer)  -
//
// BusyDays.Client.Rights and Reminders.Client.Rights name queries only. TwChainList is a data
// view's set of chains: it resolves a path to its chain, building it on first use. Chains are
// used on one thread at a time, as every layer (twcontainer.h); the queries on a chain go
// before it, and the chains before the database.
//
//   TwChainList chains(*database, userUid);
//   TwContainer* layer = chains.GetLayer(u"Client.Rights.Events", calendarUid);  // may throw
//   layer->Insert(values);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twcontainer.h"
#include "objectmodel/twref.h"

class TwAccessLayer;
class TwCalendarDatabase;
class TwRulesLayer;
class TwStorageContainer;
class TwTimeZone;

// Splits at the last ".": `chain` is the text before it, `baseName` the text after it (the
// whole path, with an empty chain, when there is no ".").
void TwSplitContainerPath(const ZepString& path, ZepString& chain, ZepString& baseName);

// Builds the layer that shows the occurrences of recurring events over the client layer.
using TwRecurringLayerFactory = std::function<std::unique_ptr<TwContainer>(
    TwContainer& clientLayer, TwStorageContainer& timeZones, const TwTimeZone* viewZone)>;

// What a query on a chain reads: the kind of server query to build, the layer it reads and
// listens to, and copies of the conditions and names prepared for that chain.
enum class TwQueryKind { kServer, kClientServer, kTimeRange, kBusyDays, kReminders };
struct TwQueryPlan {
    TwQueryKind kind;
    TwContainer* layer;
    TwPropertySetQuery query;
    TwSequence names{TwPropertyName::StaticClass()};
    const TwTimeZone* viewZone;
    TwStorageContainer* timeZones;
};

class TwRightsContainer {
  public:
    // `database` and `stored` (its container of `baseName` for `calendarUid`) must outlive
    // the chain.
    TwRightsContainer(TwCalendarDatabase& database, const TwTimeZone* viewZone, ZepString userUid,
                      ZepString calendarUid, TwStorageContainer& stored, ZepString baseName,
                      const TwRecurringLayerFactory& recurring = {});
    ~TwRightsContainer();
    TwRightsContainer(const TwRightsContainer&) = delete;
    TwRightsContainer& operator=(const TwRightsContainer&) = delete;

    // "Rights", "Client.Rights" (the Rights layer when the base has no client layer) or
    // "Recurring.Client.Rights"; null for any other chain or one the base does not have.
    TwContainer* GetLayer(const ZepString& chain) const;
    // The Rights layer, or null.
    TwAccessLayer* GetAccessLayer() const { return access_.get(); }
    // Null when the chain names no query of this base.
    std::optional<TwQueryPlan> PlanQuery(const ZepString& chain, const TwPropertySetQuery& query,
                                         const TwSequence& names) const;
    void SetTimeZone(const TwTimeZone* zone);

    const ZepString& GetCalendarUid() const { return calendarUid_; }
    const ZepString& GetBaseName() const { return baseName_; }
    TwStorageContainer& GetStored() const { return stored_; }

  private:
    TwStorageContainer& stored_;
    TwStorageContainer& timeZones_;
    ZepString calendarUid_;
    ZepString baseName_;
    const TwTimeZone* viewZone_;
    // Destroyed from the top down.
    std::unique_ptr<TwRulesLayer> items_;
    std::unique_ptr<TwAccessLayer> access_;
    std::unique_ptr<TwRulesLayer> client_;
    std::unique_ptr<TwContainer> recurring_;
};

class TwChainList {
  public:
    // `database` must outlive the list.
    TwChainList(TwCalendarDatabase& database, ZepString userUid,
                TwRecurringLayerFactory recurring = {});
    ~TwChainList();

    // The chain of the path's base for the calendar, built on first use with the current
    // zone; `chain` receives the path's chain. Throws ContainerNotExistsException when the
    // database has no container of that base for the calendar.
    TwRightsContainer& Resolve(const ZepString& path, const ZepString& calendarUid,
                               ZepString& chain);
    // The path's layer; null when its chain names none. Throws as Resolve.
    TwContainer* GetLayer(const ZepString& path, const ZepString& calendarUid);
    // Every chain, the last built first, and the chains built later.
    void SetTimeZone(const TwTimeZone* zone);
    size_t GetCount() const { return chains_.size(); }

  private:
    TwCalendarDatabase& database_;
    ZepString userUid_;
    TwRecurringLayerFactory recurring_;
    const TwTimeZone* viewZone_ = nullptr;
    std::vector<std::unique_ptr<TwRightsContainer>> chains_;
};
