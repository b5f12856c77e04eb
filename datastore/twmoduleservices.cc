/*
 * Connects the module's services to the suite: it writes their registry keys at installation and
 * later hands out a factory for an implementation name. Both are driven by tables, so a new
 * service needs a row in each, with the same service name. Asking for a factory also starts the
 * module, which is why the service manager is put in place first. The version block is independent
 * of this.
 */
#include "datastore/twmoduleservices.h"

#include <cstdlib>
#include <cstring>

#include "datastore/twcalendarserver.h"
#include "datastore/twmanager.h"
#include "datastore/twmodule.h"
#include "dialogs/handheldservices.h"
#include "platform/win/uiapplication.h"

namespace {

struct RegistryEntry {
    const char16_t* key;
    const char16_t* service;
};

constexpr RegistryEntry kRegistryEntries[] = {
    {u"/quendral/CurrentDataView/V10/SERVICES/1", u"quendral.schedule.CurrentDataView"},
    {u"/quendral/DataView/V10/SERVICES/1", kTwDataViewService},
    {u"/quendral/pilotcfg/V10/SERVICES/1", kTwPilotConfigService},
    {u"/quendral/addressbookfields/V10/SERVICES/1", kTwAddressBookFieldsService},
    {u"/quendral/TwManager/V10/SERVICES/1", kTwManagerService},
};

// Opens the view without logging in; that is left to the client that receives it.
ZepRef<ZepInterface> NewLocalDataView() {
    // The server reference is held only while the view is opened; AccessDeniedException
    // passes to the resolving client.
    TwRef<TwCalendarServer> server = TwGetLocalCalendarServer();
    return ZepRef<ZepInterface>(static_cast<ZepInterface*>(server->OpenDataView().Get()));
}

struct FactoryRow {
    const char16_t* implementation;
    const char16_t* service;
    ZepRef<ZepInterface> (*create)();
    // Chooses the kind of factory: true registers one shared instance, false gives a factory that
    // calls create for new objects.
    bool singleton;
};

const FactoryRow kFactories[] = {
    {u"quendral.DataView.V10", kTwDataViewService, NewLocalDataView, false},
    {u"quendral.pilotcfg.V10", kTwPilotConfigService, TwNewPilotConfigDialog, false},
    {u"quendral.addressbookfields.V10", kTwAddressBookFieldsService, TwNewAddressBookFields, false},
    {u"quendral.TwManager.V10", kTwManagerService, TwNewManager, true},
};

// Copies the text with its terminating zero, so a text needs its length plus one byte from the
// offset on.
void Copy(uint8_t* block, size_t offset, const char* text) {
    std::memcpy(block + offset, text, std::strlen(text) + 1);
}

}  // namespace

void TwWriteRegistryEntries(TwRegistryKey& key) {
    for (const RegistryEntry& entry : kRegistryEntries) {
        // A key that can't be created is skipped, and the remaining entries are still written.
        if (TwRegistryKey* created = key.CreateKey(entry.key))
            created->SetValue(entry.service);
    }
}

ZepRef<ZepServiceFactory> TwModuleGetFactory(const ZepString& implementationName,
                                             ZepRef<ZepServiceManager> serviceManager) {
    // An existing process-wide manager is kept and the one passed in is then ignored. This has to
    // precede the start, which reads the folders through the manager.
    if (!pobj::GlobalServiceManager() && serviceManager)
        pobj::SetGlobalServiceManager(serviceManager);
    {
        UiLockGuard ui;
        TwEnsureModuleStarted();
    }
    // The module has been started by now even when the name matches no row and the answer is null.
    for (const FactoryRow& row : kFactories) {
        if (implementationName != ZepString(row.implementation))
            continue;
        return row.singleton ? pobj::RegisterSingleton(row.service, row.create)
                             : pobj::CreateServiceFactory(row.service, row.create);
    }
    return nullptr;
}

// The block comes from calloc, so it must go back through free; the default deleter's delete[]
// would not match.
void TwVersionBlockDeleter::operator()(uint8_t* block) const {
    std::free(block);
}

std::unique_ptr<uint8_t[], TwVersionBlockDeleter> TwGetVersionInfo() {
    // Zeroed: the bytes past each terminator carry nothing.
    auto* block = static_cast<uint8_t*>(std::calloc(kTwVersionInfoSize, 1));
    if (!block)
        return nullptr;
    // Readers rely on fixed offsets. The letter at 45 has no terminator and the number follows
    // directly, so text read from 45 is "i2384". The number's four digits and its zero fill bytes
    // 46 to 50, the end of the 51-byte block.
    Copy(block, 0, "10:42:32");
    Copy(block, 20, "Oct  7 1998");
    Copy(block, 40, "505");
    block[45] = 'i';
    Copy(block, 46, "2384");
    return std::unique_ptr<uint8_t[], TwVersionBlockDeleter>(block);
}
