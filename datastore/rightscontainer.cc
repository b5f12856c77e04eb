/*
 * Builds a stack of layers over a stored container and finds the layer or query plan that a dotted
 * path asks for. TwChainList splits the path, looks for the TwRightsContainer of that base name
 * and calendar, and builds it on first use. The chain part of the path then selects a layer
 * through GetLayer, or a kind of query through PlanQuery. One stack serves every chain of its base
 * name, so "Rights.Events" and "Client.Rights.Events" of one calendar share their layers. The view
 * time zone is kept in the list, for stacks built later, and in each existing stack.
 */
#include "datastore/rightscontainer.h"

#include <string_view>

#include "datastore/accesslayer.h"
#include "datastore/calendardatabase.h"
#include "datastore/clientrules.h"
#include "datastore/itempropertyhook.h"
#include "datastore/itemrules.h"
#include "datastore/ruleslayer.h"
#include "datastore/userrules.h"
#include "objectmodel/storagecontainer.h"
#include "remote/remoteexceptions.h"

namespace {

// The parts of a container path, as views of it: the chain before its last dot (none without
// one) and the base name after it.
struct PathParts {
    bool hasChain;
    std::u16string_view chain;
    std::u16string_view base;
};

// "Reminders.Client.Rights.Events" gives the chain "Reminders.Client.Rights" and the base
// "Events"; a plain "Events" has no chain. The parts point into the text, which must outlive them.
PathParts SplitPath(std::u16string_view text) {
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {false, {}, text};
    return {true, text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

// The chain must not be the same object as the path, since it is written while the path is still
// being read.
void TwSplitContainerPath(const ZepString& path, ZepString& chain, ZepString& baseName) {
    const PathParts parts = SplitPath(path.View());
    if (!parts.hasChain) {
        chain = ZepString();
        baseName = path;
        return;
    }
    chain = ZepString(parts.chain);
    baseName = ZepString(parts.base);
}

TwRightsContainer::TwRightsContainer(TwCalendarDatabase& database, const TwTimeZone* viewZone,
                                     ZepString userUid, ZepString calendarUid,
                                     TwStorageContainer& stored, ZepString baseName,
                                     const TwRecurringLayerFactory& recurring)
    : stored_(stored),
      timeZones_(database.GetTimeZones()),
      calendarUid_(std::move(calendarUid)),
      baseName_(std::move(baseName)),
      viewZone_(viewZone) {
    // From here on the members calendarUid_ and baseName_ are used, because the parameters they
    // came from have been moved out.
    TwStorageContainer& resources = database.GetResources();
    const bool events = baseName_ == u"Events";
    if (events || baseName_ == u"Tasks") {
        std::unique_ptr<TwItemRules> rules =
            events ? std::make_unique<TwItemRules>(resources, calendarUid_)
                   : std::make_unique<TwTaskRules>(resources, calendarUid_);
        // Each layer is built on the one before: stored container, item rules, access, client
        // rules, recurrence. The order cannot change, as each step dereferences the previous
        // layer.
        items_ = std::make_unique<TwRulesLayer>(stored_, std::move(rules));
        access_ = std::make_unique<TwAccessLayer>(
            *items_, &stored_,
            std::make_unique<TwItemPropertyHook>(database, resources, baseName_, calendarUid_,
                                                 userUid));
        auto client = std::make_unique<TwClientRules>(timeZones_, calendarUid_);
        // Set before the rules are moved into their layer; later changes reach them through
        // GetRules.
        client->SetTimeZone(viewZone_);
        client_ = std::make_unique<TwRulesLayer>(*access_, std::move(client));
        // The factory may be empty; then there is no recurring layer and GetLayer gives null for
        // that chain.
        if (events && recurring)
            recurring_ = recurring(*client_, timeZones_, viewZone_);
    } else if (baseName_ == u"Resources") {
        access_ = std::make_unique<TwAccessLayer>(
            stored_, &stored_, std::make_unique<TwUserRules>(userUid, resources));
    } else if (baseName_ == u"TimeZones") {
        access_ = std::make_unique<TwAccessLayer>(
            stored_, &stored_, std::make_unique<TwTimeZoneRules>(userUid, resources));
    }
}

TwRightsContainer::~TwRightsContainer() = default;

// Null means that the chain names no layer here. That includes an empty chain, so the stored
// container itself is never handed out, and the busy-day and reminder chains, which exist only as
// query plans.
TwContainer* TwRightsContainer::GetLayer(const ZepString& chain) const {
    if (chain == u"Rights")
        return access_.get();
    // Without a client layer the access layer answers in its place, so "Client.Rights.Resources"
    // works like "Rights.Resources".
    if (chain == u"Client.Rights")
        return client_ ? static_cast<TwContainer*>(client_.get()) : access_.get();
    if (chain == u"Recurring.Client.Rights")
        return recurring_.get();
    return nullptr;
}

// Unlike GetLayer, this has no fallback: where there is no client layer, every chain but "Rights"
// gives no plan.
std::optional<TwQueryPlan> TwRightsContainer::PlanQuery(const ZepString& chain,
                                                        const TwPropertySetQuery& query,
                                                        const TwSequence& names) const {
    TwQueryKind kind;
    TwContainer* prepareOn = nullptr;
    bool prepareNames = true;
    if (chain == u"Rights") {
        kind = TwQueryKind::kServer;
        prepareOn = access_.get();
    } else if (chain == u"Client.Rights") {
        kind = TwQueryKind::kClientServer;
        prepareOn = client_.get();
    } else if (chain == u"Recurring.Client.Rights") {
        kind = TwQueryKind::kTimeRange;
        prepareOn = client_.get();
    } else if (chain == u"BusyDays.Client.Rights" || chain == u"Reminders.Client.Rights") {
        kind =
            chain == u"BusyDays.Client.Rights" ? TwQueryKind::kBusyDays : TwQueryKind::kReminders;
        // The conditions are prepared on the access layer although the plan runs on the client
        // layer; client_ is tested because the plan needs it.
        prepareOn = client_ ? access_.get() : nullptr;
        // The names asked for are those of the result, such as AlarmDate of a reminder, and not of
        // the event, so they are left for the query to resolve.
        prepareNames = false;
    } else {
        return std::nullopt;
    }
    if (!prepareOn)
        return std::nullopt;
    // Only a "Rights" plan runs on the access layer; the others get the client layer. The plan
    // carries the view zone of this moment, and a later SetTimeZone does not reach it.
    TwQueryPlan plan{kind,      kind == TwQueryKind::kServer ? prepareOn : client_.get(),
                     query,     names,
                     viewZone_, &timeZones_};
    // Prepares the plan's own copies, so the caller's query and names stay as they were.
    prepareOn->Prepare(plan.query.Query);
    if (prepareNames)
        prepareOn->Prepare(plan.names);
    return plan;
}

void TwRightsContainer::SetTimeZone(const TwTimeZone* zone) {
    if (client_)
        client_->GetRules().SetTimeZone(zone);
    // Kept even without a client layer, because later plans take their zone from here. Only the
    // pointer is stored, so the zone must outlive its use.
    viewZone_ = zone;
}

TwChainList::TwChainList(TwCalendarDatabase& database, ZepString userUid,
                         TwRecurringLayerFactory recurring)
    : database_(database), userUid_(std::move(userUid)), recurring_(std::move(recurring)) {}

TwChainList::~TwChainList() {
    // The last built first: a later chain may listen to nothing of an earlier one, but keep
    // the order of building undone in reverse all the same.
    while (!chains_.empty())
        chains_.pop_back();
}

// Sets the chain even when the stack already exists, and does not check it: an unknown chain shows
// only when a layer or plan is asked for. The reference returned stays valid as chains_ grows,
// since the vector holds pointers to the stacks.
TwRightsContainer& TwChainList::Resolve(const ZepString& path, const ZepString& calendarUid,
                                        ZepString& chain) {
    // Looked up by the path's last part in place: the base name is made only for a new chain.
    const PathParts parts = SplitPath(path.View());
    // Skips making a new string when the caller's chain is already right; a path without a dot
    // empties it.
    if (chain.View() != parts.chain)
        chain = ZepString(parts.chain);
    for (size_t i = chains_.size(); i-- > 0;) {
        TwRightsContainer& c = *chains_[i];
        if (c.GetCalendarUid() == calendarUid && c.GetBaseName().View() == parts.base)
            return c;
    }
    const ZepString baseName = parts.hasChain ? ZepString(parts.base) : path;
    // Looked up before anything is added, so an unknown base name throws and leaves the list
    // unchanged.
    TwStorageContainer* stored = database_.GetContainer(baseName, calendarUid);
    if (!stored)
        throw ContainerNotExistsException();
    chains_.push_back(std::make_unique<TwRightsContainer>(
        database_, viewZone_, userUid_, calendarUid, *stored, baseName, recurring_));
    return *chains_.back();
}

// Fails in two ways: an unknown base name throws, while an unknown chain on a known base gives
// null.
TwContainer* TwChainList::GetLayer(const ZepString& path, const ZepString& calendarUid) {
    ZepString chain;
    return Resolve(path, calendarUid, chain).GetLayer(chain);
}

void TwChainList::SetTimeZone(const TwTimeZone* zone) {
    // Stored as well as passed on, so that a stack built after this call starts with the same
    // zone.
    viewZone_ = zone;
    for (size_t i = chains_.size(); i-- > 0;)
        chains_[i]->SetTimeZone(zone);
}
