#include "dsnsetup/dsn_store.h"

#include "dsnsetup/store_parts.h"

#ifndef DSNCONFIG_FORCED_ROUTE
#define DSNCONFIG_FORCED_ROUTE 0
#endif

namespace dsnsetup {
namespace {

// Win32s has no registry of its own; a platform that cannot be asked is taken for it.
bool RunsOnWin32s() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        return true;
    }
    return info.dwPlatformId == VER_PLATFORM_WIN32s;
}

std::unique_ptr<DsnStore> SelectStore() {
    if constexpr (DSNCONFIG_FORCED_ROUTE == 2) {
        return MakeRegistryStore();
    } else if constexpr (DSNCONFIG_FORCED_ROUTE == 3) {
        return MakeIniFileStore();
    }
    if (auto installer = MakeInstallerStore()) {
        return installer;
    }
    return RunsOnWin32s() ? MakeIniFileStore() : MakeRegistryStore();
}

}  // namespace

DsnStore& CurrentDsnStore() {
    static const std::unique_ptr<DsnStore> store = SelectStore();
    return *store;
}

}  // namespace dsnsetup
