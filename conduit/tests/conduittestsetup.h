// Registration for the conduit tests, in the registrar's order.
#pragma once

#include "conduit/registration.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"

namespace conduittests {

inline void RegisterAll() {
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    TwRegisterItemClasses();
    TwRegisterConduitClasses();
}

}  // namespace conduittests
