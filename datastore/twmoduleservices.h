// The module's named services and its version block. The suite finds the services through
// the registry entries the module writes at installation and creates them through the
// factories the module hands out by implementation name:
//
//   "quendral.DataView.V10"           -> "quendral.schedule.DataView", a new data view on the
//                                        local calendar (not logged in)
//   "quendral.pilotcfg.V10"           -> "quendral.schedule.pilotcfg"
//   "quendral.addressbookfields.V10"  -> "quendral.schedule.addressbookfields"
//   "quendral.TwManager.V10"          -> "quendral.uvo.schedule.ScheduleManager", the one
//                                        schedule manager
//
// The current data view service is registered but has no factory.
//
//   ZepRef<ZepServiceFactory> f = TwModuleGetFactory(u"quendral.TwManager.V10", manager);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/obj/zepservicemanager.h"

inline constexpr char16_t kTwManagerService[] = u"quendral.uvo.schedule.ScheduleManager";
inline constexpr char16_t kTwDataViewService[] = u"quendral.schedule.DataView";
inline constexpr char16_t kTwPilotConfigService[] = u"quendral.schedule.pilotcfg";
inline constexpr char16_t kTwAddressBookFieldsService[] = u"quendral.schedule.addressbookfields";

// A registry key of the installer: creates a sub-key and sets a key's value.
class TwRegistryKey {
  public:
    virtual ~TwRegistryKey() = default;
    virtual TwRegistryKey* CreateKey(const ZepString& path) = 0;
    virtual void SetValue(const ZepString& value) = 0;
};

// Writes the five service keys below `key`, each with its service name as value.
void TwWriteRegistryEntries(TwRegistryKey& key);

// The factory for an implementation name (exact comparison); null when none matches. Makes
// `serviceManager` the process-wide one when none is set, and starts the module under the
// user-interface lock (the lock is held during the start only).
ZepRef<ZepServiceFactory> TwModuleGetFactory(const ZepString& implementationName,
                                             ZepRef<ZepServiceManager> serviceManager);

// The 51-byte version block: build time, build date, version, build letter and number.
inline constexpr size_t kTwVersionInfoSize = 51;
struct TwVersionBlockDeleter {
    void operator()(uint8_t* block) const;
};
std::unique_ptr<uint8_t[], TwVersionBlockDeleter> TwGetVersionInfo();
