/*
 * Publishes three services on a loopback port, each under a name that contains the token from the
 * token file. Open reads the token, fills a registry with one factory per service, then starts an
 * acceptor that works on that registry. The registry must be filled before the acceptor exists, so
 * that no early peer finds it half empty. The resulting object shares ownership of both, and its
 * destructor shuts them down.
 */
#include "datastore/twserviceaccess.h"

#include <string>

#include "datastore/twmanager.h"
#include "datastore/twmodule.h"
#include "datastore/twmoduleservices.h"
#include "dialogs/handheldservices.h"
#include "platform/desk/serviceaccess.h"
#include "remote/remoteaccess.h"

std::unique_ptr<TwServiceAccess> TwServiceAccess::Open(uint16_t port, const ZepString& tokenPath,
                                                       std::string& error) {
    // The token comes first because all three service names are built from it. With an empty one
    // nothing is registered and no port is opened; `error` then holds what the reader put there.
    const std::string token = DeskReadTokenFile(tokenPath.ToUtf8(), error);
    if (token.empty())
        return nullptr;
    auto registry = std::make_shared<ZepObjectRegistry>();
    registry->Register(DeskQualifiedServiceName(token, ZepString(kTwManagerService).ToUtf8()),
                       TwPublishAs<XRemoteScheduleDataViewManager>([] {
                           // The local reference keeps the new manager alive while its remote
                           // interface is queried.
                           ZepRef<ZepInterface> manager = TwNewManager();
                           return ZepQuery<XRemoteScheduleDataViewManager>(
                               manager.Get(), XRemoteScheduleDataViewManager::InterfaceNumber());
                       }));
    // The handheld conduit's configuration services, a new object for every peer that asks.
    registry->Register(DeskQualifiedServiceName(token, ZepString(kTwPilotConfigService).ToUtf8()),
                       TwPublishAs<XPilotConfigDialog>([] {
                           ZepRef<ZepInterface> dialog = TwNewPilotConfigDialog();
                           return ZepQuery<XPilotConfigDialog>(
                               dialog.Get(), XPilotConfigDialog::InterfaceNumber());
                       }));
    registry->Register(
        DeskQualifiedServiceName(token, ZepString(kTwAddressBookFieldsService).ToUtf8()),
        TwPublishAs<XAddressBookFields>([] {
            ZepRef<ZepInterface> fields = TwNewAddressBookFields();
            return ZepQuery<XAddressBookFields>(fields.Get(),
                                                XAddressBookFields::InterfaceNumber());
        }));
    // Loopback only: other machines never reach the desktop's services.
    auto acceptor =
        ZepAcceptor::Open("zep://127.0.0.1:" + std::to_string(port), registry, TwUiLockCallback);
    if (!acceptor) {
        error = "nothing can listen on 127.0.0.1:" + std::to_string(port);
        return nullptr;
    }
    return std::make_unique<TwServiceAccess>(registry, std::move(acceptor));
}

TwServiceAccess::TwServiceAccess(std::shared_ptr<ZepObjectRegistry> registry,
                                 std::shared_ptr<ZepAcceptor> acceptor)
    : registry_(std::move(registry)), acceptor_(std::move(acceptor)) {}

TwServiceAccess::~TwServiceAccess() {
    // The registry is disposed before the acceptor closes, so resolving ends first and the
    // connections after it.
    registry_->Dispose();
    acceptor_->Close();
}
