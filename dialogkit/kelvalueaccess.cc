/*
 * Default access without data: reads leave the value untouched, writes vanish.
 */
#include "dialogkit/kelvalueaccess.h"

void KelValueAccess::GetValue(const ZepString&, TwAny&) {}

void KelValueAccess::SetValue(const ZepString&, const TwAny&) {}
