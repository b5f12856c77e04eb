/*
 * Decides one query condition for a value that is present and for one that is absent.
 * TwMatchOrdered falls back on the first of these rules whenever its own comparison does not
 * apply.
 */
#include "objectmodel/matchrules.h"

#include "objectmodel/voidtype.h"

bool TwMatchCommon(const TwType* type, const void* value, uint16_t op, const TwAny& condition) {
    switch (op & kTwOpMask) {
        case kTwOpGreater:
        case kTwOpGreaterOrEqual:
            // The void test stands outside TwNegated, so against any non-void condition even the
            // negated operator is false.
            return condition.GetType() == TwVoidType::Instance() && TwNegated(op, true);
        case kTwOpEqual:
            return condition.GetType() == type &&
                   TwNegated(op, type->Equals(value, condition.GetValue()));
        default:
            return false;
    }
}

bool TwMatchVoid(uint16_t op, const TwAny& condition) {
    const bool conditionIsVoid = condition.GetType() == TwVoidType::Instance();
    switch (op & kTwOpMask) {
        case kTwOpGreater:
            return TwNegated(op, false);
        case kTwOpEqual:
        case kTwOpGreaterOrEqual:
            return TwNegated(op, conditionIsVoid);
        default:
            return false;
    }
}
