/*
 * The getters' results are dropped; the calls themselves do the registering.
 */
#include "objectmodel/recurrence/registration.h"

#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"

void TwRegisterRecurrenceClasses() {
    TwRecurrency::StaticClass();
    TwTimeZoneInfo::StaticClass();
    TwTimeZone::StaticClass();
}
