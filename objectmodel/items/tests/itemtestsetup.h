// Registration for the item tests. Events hold TwRecurrency records, whose class registers on
// its own; where this tree does not build it, a small stand-in record of that name takes its
// place so that events can be made and streamed with nested rules.
#pragma once

#include "objectmodel/items/registration.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/registration.h"
#include "objectmodel/twrecordclass.h"

#if __has_include("objectmodel/recurrence/registration.h")
#include "objectmodel/recurrence/registration.h"

namespace itemtests {
inline void RegisterRecurrency() {
    TwRegisterRecurrenceClasses();
}
}  // namespace itemtests

#else

namespace itemtests {

class RecurrencyStandIn : public TwObject {
    TW_RECORD_CLASS(RecurrencyStandIn)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Type", TW_OFFSET_OF(RecurrencyStandIn, Type), TwUInt16Type::Instance());
        c.AddProperty(u"Frequency", TW_OFFSET_OF(RecurrencyStandIn, Frequency),
                      TwUInt16Type::Instance());
        c.AddProperty(u"WeekDays", TW_OFFSET_OF(RecurrencyStandIn, WeekDays),
                      TwUInt16Type::Instance()->GetSequenceType());
    }
    uint16_t Type = 1;
    uint16_t Frequency = 1;
    TwSequence WeekDays{TwUInt16Type::Instance()};
};
inline TW_DEFINE_RECORD_CLASS(RecurrencyStandIn, u"TwRecurrency", 1998050501)

    inline void RegisterRecurrency() {
    RecurrencyStandIn::StaticClass();
}

}  // namespace itemtests

#endif

namespace itemtests {

// Everything the item classes need, in the registrar's order; repeatable.
inline void RegisterAll() {
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    RegisterRecurrency();
    TwRegisterItemClasses();
}

}  // namespace itemtests
