// A do-nothing progress hook for programs that link the vObject library without the exchange
// converters, whose own definition takes its place when they are linked.
#include "exchange/vobject/vobject_mime.h"

extern "C" __attribute__((weak)) void TwVCObjects_IndicateStatus(unsigned long, unsigned long) {}
