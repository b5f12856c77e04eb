// TwNamedOptions: the base of every option set that the user names, picks from a list and
// keeps as a template (filters, styles, environments, calendar-server entries). A new object
// gets a fresh Uid; copies keep the Uid of their source, so a template copied into a window's
// running options is still recognised as that template.
//
//   TwEventFilterOptions f;        // Name "", a new Uid, Modifiable
//   TwEventFilterOptions g = f;    // same Uid
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"

class TwNamedOptions : public TwObject {
    TW_RECORD_CLASS(TwNamedOptions)
  public:
    static constexpr uint32_t kVersion = 1;
    // Name, Uid, Modifiable.
    static void RegisterProperties(TwObjectClass& c);

    TwNamedOptions();

    ZepString Name;
    ZepString Uid;
    TwBool Modifiable = 1;
};
