/*
 * Tests a record against a query, stopping at the first condition that settles the result.
 */
#include "objectmodel/querymatch.h"

bool TwConditionHolds(const TwObject& object, const TwPropertyQuery& condition) {
    const TwProperty* p = object.GetClass()->FindPropertyAt(condition.PropertyIndex);
    if (!p)
        return false;
    // The offset counts bytes from the start of the object, hence the char pointer.
    const void* value = reinterpret_cast<const char*>(&object) + p->offset;
    return p->type->Match(value, condition.Operator, condition.Value);
}

bool TwMatchesQuery(const TwObject& object, const TwPropertySetQuery& query, bool removed) {
    if (removed && !(query.Type & kTwQueryIncludeRemoved))
        return false;
    const bool all = (query.Type & kTwQueryAllConditions) != 0;
    for (size_t i = 0; i < query.Query.GetLength(); ++i) {
        const bool holds =
            TwConditionHolds(object, *static_cast<const TwPropertyQuery*>(query.Query.Get(i)));
        if (holds != all)
            return holds;  // one failing condition in all-mode, one holding one otherwise
    }
    // Here each condition gave the same answer as `all`: all held, or none did.
    return all;
}
