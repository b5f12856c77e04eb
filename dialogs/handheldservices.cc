#include "dialogs/handheldservices.h"

#include "dialogs/addressbookfields.h"

ZepRef<ZepInterface> TwNewAddressBookFields() {
    return ZepRef<ZepInterface>(static_cast<XAddressBookFields*>(ZepRef<AddressBookFields>::Make().Get()));
}

ZepRef<ZepInterface> TwNewPilotConfigDialog() {
    return nullptr;
}
