// TwMakeUniqueId: the Uid of every new object: the millisecond tick count, a number from the C
// library's rand() and a running per-process counter, in decimal, joined by "/". The text is
// ASCII without "." or "\", so it can stand in container paths and occurrence ids.
//
//   ZepString uid = TwMakeUniqueId();   // for example "81234567/16838/0"
#pragma once

#include "platform/obj/zepstring.h"

ZepString TwMakeUniqueId();
