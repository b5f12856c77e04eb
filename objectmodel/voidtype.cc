/*
 * Makes the shared "TwVoid" descriptor, which registers when Instance is first called.
 */
#include "objectmodel/voidtype.h"

#include "objectmodel/matchrules.h"

TwVoidType::TwVoidType() : TwType(ZepString(u"TwVoid"), kTwKindSimple) {}

TwVoidType* TwVoidType::Instance() {
    static TwVoidType type;
    return &type;
}

// The value is not read; operator and condition decide.
bool TwVoidType::Match(const void*, uint16_t op, const TwAny& condition) const {
    return TwMatchVoid(op, condition);
}
