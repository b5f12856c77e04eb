// TwVCalCompDlgObject: the data object of the vCalendar export options panel (dialog 335):
// the flavour to write and whether only the items of the view's filter are written.
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"

class TwVCalCompDlgObject : public TwObject {
    TW_RECORD_CLASS(TwVCalCompDlgObject)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwBool VCalExportNormal = 1;
    TwBool VCalExportMicrosoft = 0;
    TwBool VCalExportNetscape = 0;
    TwBool VCalExportUseFilter = 0;

    // 1 for the Netscape choice, else 2 for the Microsoft one, else 0.
    int32_t Flavour() const { return VCalExportNetscape ? 1 : VCalExportMicrosoft ? 2 : 0; }
};
