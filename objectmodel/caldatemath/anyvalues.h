// TwAny values made from plain numbers and flags.
//
//   TwAny n = TwAnyFromInt32(42);     // type INT32
//   TwAny b = TwAnyFromBool(true);    // type BOOL, 1
#pragma once

#include <cstdint>

#include "objectmodel/twany.h"

TwAny TwAnyFromInt32(int32_t value);
TwAny TwAnyFromBool(bool value);
