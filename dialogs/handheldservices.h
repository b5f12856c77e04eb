// The makers of the handheld conduit's two configuration services, for the module's factories.
#pragma once

#include "platform/obj/zepobject.h"

ZepRef<ZepInterface> TwNewPilotConfigDialog();
ZepRef<ZepInterface> TwNewAddressBookFields();
