// The conduit's way to the running desktop: its remote service access on the loopback port
// TWPORT (4242 when unset), entered with the user's token from the desktop's token file. The
// connection stands in as the process-wide service manager for one entry-point call: a named
// service is created by resolving its token-qualified name, and the schedule manager hands out
// the data view of a calendar-server entry.
//
//   ZepRef<ZepServiceManager> manager = ConnectServiceManager(session);   // null: no desktop
//   ZepRef<XRemoteScheduleDataView> view = GetDataView(session);         // or TwServerException
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "conduit/syncsession.h"
#include "platform/obj/zepservicemanager.h"
#include "platform/zep/zepconnection.h"

inline constexpr char16_t kScheduleManagerService[] = u"quendral.uvo.schedule.ScheduleManager";
inline constexpr char16_t kPilotConfigService[] = u"quendral.schedule.pilotcfg";
inline constexpr char16_t kAddressBookFieldsService[] = u"quendral.schedule.addressbookfields";

// "zep://localhost:" and the port: TWPORT when it is a number 1..65535, else 4242.
std::string ServiceAccessUrl();
// The desktop's token file: $XDG_CONFIG_HOME/tidewell (or ~/.config/tidewell)/twaccess.token.
std::filesystem::path ServiceTokenPath();

// The desktop's remote service access as a service manager. It makes instances of the
// services it knows the interface of (the schedule manager, the two configuration services);
// everything else is null. Nothing can be registered with it.
class RemoteServiceManager final : public ZepServiceManager {
  public:
    // Null when the desktop cannot be reached or the token file cannot be read.
    static ZepRef<RemoteServiceManager> Connect(const std::string& url,
                                                const std::filesystem::path& tokenPath);
    RemoteServiceManager(std::shared_ptr<ZepBridge> bridge, std::string token);

    void RegisterFactory(const ZepString&, ZepRef<ZepServiceFactory>) override {}
    ZepRef<ZepServiceFactory> FindFactory(const ZepString&) override { return nullptr; }
    ZepRef<ZepInterface> CreateInstance(const ZepString& serviceName) override;

  protected:
    ~RemoteServiceManager() override;

  private:
    std::shared_ptr<ZepBridge> bridge_;
    std::string token_;
};

// The cached connection, made on first use (a failed one is tried again on the next call) and
// made the process-wide service manager; null when the desktop is not reached.
ZepRef<ZepServiceManager> ConnectServiceManager(SyncSession& session);
// The data view of the preferences' calendar-server entry, fetched once per session;
// TwServerException (with whether the service manager was reached) when there is none.
ZepRef<XRemoteScheduleDataView> GetDataView(SyncSession& session);
