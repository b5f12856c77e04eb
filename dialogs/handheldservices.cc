#include "dialogs/handheldservices.h"

#include "dialogs/addressbookfields.h"
#include "dialogs/pilotconfigdialog.h"

ZepRef<ZepInterface> TwNewAddressBookFields() {
    return ZepRef<ZepInterface>(
        static_cast<XAddressBookFields*>(ZepRef<AddressBookFields>::Make().Get()));
}

ZepRef<ZepInterface> TwNewPilotConfigDialog() {
    return ZepRef<ZepInterface>(
        static_cast<XPilotConfigDialog*>(ZepRef<PilotConfigDialog>::Make().Get()));
}
