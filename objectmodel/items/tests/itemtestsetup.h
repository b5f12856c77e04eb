// Registration for the item tests, in the registrar's order.
#pragma once

#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"

namespace itemtests {

// Everything the item classes need (events hold TwRecurrency records); repeatable.
inline void RegisterAll() {
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    TwRegisterItemClasses();
}

}  // namespace itemtests
