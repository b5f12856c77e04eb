// Query matching of texts (UString and TwSplitUString values against a UString or
// TwSplitUString condition; any other condition follows the common rule):
//  - with the regular-expression bit the condition is a pattern (RE2 syntax, linear time),
//    case-blind with the ignore-case bit; operator 8 looks for a match anywhere, any other
//    operator for one that covers the whole value. A pattern that does not compile matches
//    nothing, negated or not.
//  - otherwise texts compare through the one process-wide collation (TextCollator): operator
//    1 sorts after, 16 does not sort before, 8 contains; with ignore case 2 is equality after
//    case folding and 8 contains after folding; without, 2 is exact equality of values of the
//    same type (the common rule).
// A TwSplitUString value is matched as its whole text; TwSplitUStringElementPattern makes the
// pattern that finds one element of such a list.
//
//   TwAny room(&text, TwUStringType::Instance());   // "room"
//   TwUStringType::Instance()->Match(&value, kTwOpContains, room);   // "Meeting room": true
#pragma once

#include <cstdint>

#include "objectmodel/twany.h"
#include "platform/obj/zepstring.h"

bool TwMatchText(const TwType* type, const ZepString& value, uint16_t op, const TwAny& condition);

// A pattern matching `element` as one element of a comma-separated list; the element's text
// is quoted, so characters with a meaning in patterns match only themselves.
ZepString TwSplitUStringElementPattern(const ZepString& element);
