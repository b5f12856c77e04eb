/*
 * Calls StaticClass for its effect of registering the class; the results are dropped.
 */
#include "conduit/registration.h"

#include "conduit/addressinfo.h"
#include "conduit/iteminfo.h"

void TwRegisterConduitClasses() {
    TwScheduleItemInfo::StaticClass();
    TwEventInfo::StaticClass();
    TwTaskInfo::StaticClass();
    TwAddressInfo::StaticClass();
}
