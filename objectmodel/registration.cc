/*
 * Asks for the descriptor of each base type in a fixed sequence, so the order of these lines is
 * the order of registration on the first call; a new base type needs its own line here.
 */
#include "objectmodel/registration.h"

#include "objectmodel/anytype.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/voidtype.h"

void TwRegisterBaseTypes() {
    // Each Instance() constructs its descriptor once, which registers it; later calls find it.
    TwVoidType::Instance();
    TwBoolType::Instance();
    TwInt16Type::Instance();
    TwUInt16Type::Instance();
    TwUInt32Type::Instance();
    TwInt32Type::Instance();
    TwDoubleType::Instance();
    TwUStringType::Instance();
    TwTimeType::Instance();
    TwDateType::Instance();
    TwDateTimeType::Instance();
    TwDurationType::Instance();
    TwAnyType::Instance();
    TwSplitUStringType::Instance();
}
