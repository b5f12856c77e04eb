// The module's resource manager: the resource module "tw" + "505", through which every text,
// dialog, menu and image of the schedule component is loaded by number. It is opened on first
// use and kept until the library unloads.
//
//   ZepString name = TwModuleString(503);   // "Not found" when the module or text is missing
#pragma once

#include <cstdint>

#include "platform/base/resourcemanager.h"
#include "platform/obj/zepstring.h"

// Null when the module cannot be opened.
const ResourceManager* TwModuleResources();
// The string resource `number`; "Not found" when there is none.
ZepString TwModuleString(uint16_t number);
