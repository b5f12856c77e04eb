// Evaluation of a whole query (TwPropertySetQuery) against one record: the record takes part
// unless it carries the removed mark and the query lacks mode bit 4; then, with mode bit 2,
// every condition must hold, without it one is enough. A condition is paired with the
// record's property by its cached index (resolve the query against the record's class
// first); a condition whose index is not resolved never holds. An empty query matches every
// record in the all-conditions mode and none otherwise.
//
//   item.GetClass()->ResolvePropertyNames(query.Query);
//   if (TwMatchesQuery(item, query, /*removed=*/false)) ...
#pragma once

#include "objectmodel/propertyrecords.h"

// Whether `condition` holds for the record's value of its property.
bool TwConditionHolds(const TwObject& object, const TwPropertyQuery& condition);
bool TwMatchesQuery(const TwObject& object, const TwPropertySetQuery& query, bool removed);
