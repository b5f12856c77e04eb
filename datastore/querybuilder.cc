/*
 * Lets the rights container plan the query, then builds the query object that fits the kind of the
 * plan. Layer, query and names are taken from the plan, so the caller's own query and names go no
 * further than PlanQuery. The kinds that work with time also get the viewer's zone and the time
 * zones.
 */
#include "datastore/querybuilder.h"

#include "datastore/busydays.h"
#include "datastore/remindersquery.h"
#include "datastore/timerangequery.h"

std::unique_ptr<TwServerQueryBase> TwCreateQuery(const TwRightsContainer& chains,
                                                 const ZepString& chain,
                                                 const TwPropertySetQuery& query,
                                                 const TwSequence& names) {
    std::optional<TwQueryPlan> plan = chains.PlanQuery(chain, query, names);
    if (!plan)
        return nullptr;
    switch (plan->kind) {
        // This kind and the next build the same class and differ in the last argument alone.
        case TwQueryKind::kServer:
            return std::make_unique<TwServerQuery>(*plan->layer, plan->query, plan->names, false);
        case TwQueryKind::kClientServer:
            return std::make_unique<TwServerQuery>(*plan->layer, plan->query, plan->names, true);
        case TwQueryKind::kTimeRange:
            return std::make_unique<TwTimeRangeQuery>(plan->viewZone, *plan->timeZones,
                                                      *plan->layer, plan->names, plan->query);
        case TwQueryKind::kBusyDays:
            return std::make_unique<TwBusyDaysLayer>(plan->viewZone, *plan->timeZones, *plan->layer,
                                                     plan->names, plan->query);
        case TwQueryKind::kReminders:
            return std::make_unique<TwRemindersLayer>(plan->viewZone, *plan->timeZones,
                                                      *plan->layer, plan->names, plan->query);
    }
    // A kind outside the cases above gives null, the same answer as having no plan.
    return nullptr;
}
