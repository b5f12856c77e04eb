// Apart from the controller: the print context's header and the window headers each define
// their own size record.
#include "frames/twzepcontroller.h"
#include "objectmodel/propertyset.h"
#include "options/printcontext.h"

ZepRef<ZepPropertySetFace> TwZepController::GetPrintContext() {
    // A deep copy that lives as long as the desktop holds it; needs no window.
    return TwPropertySet::GetAdapter(TwGetPrintContext().Clone(), true);
}
