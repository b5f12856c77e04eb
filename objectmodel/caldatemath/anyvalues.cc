/*
 * Pairs the address of a plain value with its type's descriptor to build a TwAny.
 */
#include "objectmodel/caldatemath/anyvalues.h"

#include "objectmodel/numerictypes.h"

TwAny TwAnyFromInt32(int32_t value) {
    return TwAny(&value, TwInt32Type::Instance());
}

TwAny TwAnyFromBool(bool value) {
    const TwBool flag = value ? 1 : 0;
    return TwAny(&flag, TwBoolType::Instance());
}
