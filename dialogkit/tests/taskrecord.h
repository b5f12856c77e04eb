// The test record the dialog host tests edit: two texts, a flag and an optional text.
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twrecordclass.h"

namespace dialogtest {

class TaskRecord : public TwObject {
    TW_RECORD_CLASS(TaskRecord)
  public:
    // Ties each property name to a member offset and a type object. The type object must match the
    // member's C++ type, because the offset alone says nothing about what is stored there.
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Subject", TW_OFFSET_OF(TaskRecord, Subject), TwUStringType::Instance());
        c.AddProperty(u"Location", TW_OFFSET_OF(TaskRecord, Location), TwUStringType::Instance());
        c.AddProperty(u"Private", TW_OFFSET_OF(TaskRecord, Private), TwBoolType::Instance());
        c.AddProperty(u"Note", TW_OFFSET_OF(TaskRecord, Note),
                      TwUStringType::Instance()->GetOptionalType());
    }
    ZepString Subject;
    ZepString Location;
    TwBool Private = 0;
    // Built on the same string type whose optional type is registered for Note, so the two have to
    // change together.
    TwOptional Note{TwUStringType::Instance()};
};

inline TW_DEFINE_RECORD_CLASS(TaskRecord, u"DialogTestTaskRecord", 1)

}  // namespace dialogtest
