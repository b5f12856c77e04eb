/*
 * Runs the subsystems' registration functions one after another, base types first, behind a single
 * flag.
 */
#include "datastore/tidecoreregistrar.h"

#include <mutex>

#include "exchange/textobject/textobjects.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "options/registration.h"
#include "remote/remoteregistration.h"

void TwRegisterTidecore() {
    // Concurrent callers wait for the running pass; if it throws, the flag stays unset and the
    // next call starts from the top.
    static std::once_flag once;
    std::call_once(once, [] {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterRemoteTypes();
        TwRegisterOptionClasses();
        TwRegisterTextObjectClasses();
    });
}
