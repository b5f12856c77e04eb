#include "conduit/serviceconnection.h"

#include <cstdlib>

#include "conduit/conduitexceptions.h"
#include "objectmodel/items/syncrecords.h"
#include "platform/desk/serviceaccess.h"
#include "remote/remoteaccess.h"

namespace {

template <class I>
ZepRef<ZepInterface> Resolve(ZepBridge& bridge, const std::string& name) {
    ZepRef<I> typed = TwResolveRemote<I>(bridge, name);
    return ZepRef<ZepInterface>(static_cast<ZepInterface*>(typed.Get()));
}

}  // namespace

std::string ServiceAccessUrl() {
    // Anything but a port number would change what the URL names.
    return "zep://localhost:" + std::to_string(DeskParsePort(std::getenv("TWPORT")));
}

std::filesystem::path ServiceTokenPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "tidewell" / kDeskTokenFileName;
}

ZepRef<RemoteServiceManager> RemoteServiceManager::Connect(const std::string& url,
                                                           const std::filesystem::path& tokenPath) {
    std::string error;
    std::string token = DeskReadTokenFile(tokenPath, error);
    if (token.empty())
        return nullptr;
    std::shared_ptr<ZepBridge> bridge;
    pobj::ConnectRemote(bridge, url, nullptr);
    if (!bridge)
        return nullptr;
    return ZepRef<RemoteServiceManager>::Make(std::move(bridge), std::move(token));
}

RemoteServiceManager::RemoteServiceManager(std::shared_ptr<ZepBridge> bridge, std::string token)
    : bridge_(std::move(bridge)), token_(std::move(token)) {}

RemoteServiceManager::~RemoteServiceManager() {
    bridge_->Close();
}

ZepRef<ZepInterface> RemoteServiceManager::CreateInstance(const ZepString& serviceName) {
    const std::string name = DeskQualifiedServiceName(token_, serviceName.ToUtf8());
    if (serviceName == ZepString(kScheduleManagerService))
        return Resolve<XRemoteScheduleDataViewManager>(*bridge_, name);
    if (serviceName == ZepString(kPilotConfigService))
        return Resolve<XPilotConfigDialog>(*bridge_, name);
    if (serviceName == ZepString(kAddressBookFieldsService))
        return Resolve<XAddressBookFields>(*bridge_, name);
    return nullptr;
}

ZepRef<ZepServiceManager> ConnectServiceManager(SyncSession& session) {
    if (session.ServiceManager())
        return session.ServiceManager();
    ZepRef<RemoteServiceManager> manager =
        RemoteServiceManager::Connect(ServiceAccessUrl(), ServiceTokenPath());
    session.ServiceManager() = ZepRef<ZepServiceManager>(manager.Get());
    pobj::SetGlobalServiceManager(session.ServiceManager());
    return session.ServiceManager();
}

ZepRef<XRemoteScheduleDataView> GetDataView(SyncSession& session) {
    if (session.DataView())
        return session.DataView();
    ZepRef<ZepServiceManager> manager = ConnectServiceManager(session);
    if (manager && session.Preferences()) {
        ZepRef<ZepInterface> instance = manager->CreateInstance(kScheduleManagerService);
        ZepRef<XRemoteScheduleDataViewManager> views = ZepQuery<XRemoteScheduleDataViewManager>(
            instance.Get(), XRemoteScheduleDataViewManager::InterfaceNumber());
        if (views)
            session.DataView() = views->getDataView(session.Preferences()->ServerPathUid);
    }
    if (!session.DataView())
        throw TwServerException{static_cast<uint8_t>(manager ? 1 : 0)};
    return session.DataView();
}
