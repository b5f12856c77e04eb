// Registration for the options tests, in the registrar's order, and small value helpers.
#pragma once

#include <string>

#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "options/registration.h"

namespace optionstests {

inline void RegisterAll() {
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    TwRegisterItemClasses();
    TwRegisterOptionClasses();
}

inline std::string Narrow(const ZepString& s) {
    return s.ToUtf8();
}

}  // namespace optionstests
