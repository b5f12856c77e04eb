// The shared rules by which a descriptor's Match decides one query condition, for the type
// families that do not have rules of their own.
//
// Operator word: the low 12 bits select the operator (kTwOpGreater, kTwOpEqual, ...), and
// kTwOpNegate inverts the outcome wherever a rule says "XOR negate".
#pragma once

#include <cstdint>

#include "objectmodel/twany.h"
#include "objectmodel/twtype.h"

// Operators 1 and 16: true XOR negate against an empty (void) condition, else false.
// Operator 2: Equals XOR negate when the condition has the value's type, else false.
// Anything else: false.
bool TwMatchCommon(const TwType* type, const void* value, uint16_t op, const TwAny& condition);

// An absent value: operator 1 false XOR negate; operators 2 and 16 (condition is void) XOR
// negate; anything else false.
bool TwMatchVoid(uint16_t op, const TwAny& condition);

inline bool TwNegated(uint16_t op, bool result) {
    return (op & kTwOpNegate) ? !result : result;
}

// Ordered types: with a condition of the value's own type, operators 1 and 16 compare by
// `greater` and `greaterOrEqual`; every other case follows the common rule.
template <class T, class Greater, class GreaterOrEqual>
bool TwMatchOrdered(const TwType* type, const void* value, uint16_t op, const TwAny& condition,
                    Greater greater, GreaterOrEqual greaterOrEqual) {
    if (condition.GetType() == type) {
        const T& a = *static_cast<const T*>(value);
        const T& b = *static_cast<const T*>(condition.GetValue());
        switch (op & kTwOpMask) {
            case kTwOpGreater:
                return TwNegated(op, greater(a, b));
            case kTwOpGreaterOrEqual:
                return TwNegated(op, greaterOrEqual(a, b));
            default:
                break;
        }
    }
    return TwMatchCommon(type, value, op, condition);
}
