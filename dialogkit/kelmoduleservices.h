// KelModuleServices: what the value controls take from the running module: its resource
// manager (the fixed images) and the first day of the week of the options (FirstWeekDay,
// 1 = Monday .. 7 = Sunday). The module start installs its services; without any, images are
// not found and weeks start on Monday.
//
//   class Module : public KelModuleServices { ... };
//   KelSetModuleServices(&module);
#pragma once

#include <cstdint>

class ResourceManager;

class KelModuleServices {
  public:
    virtual ~KelModuleServices() = default;
    virtual const ResourceManager* Resources() const = 0;
    virtual uint16_t FirstWeekDay() const = 0;
};

// Installs `services` (kept by the caller; null removes them).
void KelSetModuleServices(const KelModuleServices* services);
const KelModuleServices* KelGetModuleServices();
