// The object runtime's service manager: named services, each created by a factory, looked up
// by the suite's components and by the library modules it loads. The host owns the
// process-wide manager and hands it to a module through the module's factory entry, which
// makes it the module's process-wide one (pobj::SetGlobalServiceManager).
//
// Every value that crosses between the host and a module is a platform object (ZepInterface
// faces, ZepString): the host and each module keep their own copies of the program types.
//
//   ZepRef<ZepServiceManager> manager = pobj::CreateDefaultServiceManager();
//   manager->RegisterFactory(u"quendral.uvo.frame.Desktop", desktopFactory);
//   ZepRef<ZepInterface> desktop = manager->CreateInstance(u"quendral.uvo.frame.Desktop");
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/obj/zepobject.h"
#include "platform/obj/zepstring.h"

// Makes the instances of one service.
class ZepServiceFactory : public ZepObject {
  public:
    virtual ZepString GetServiceName() const = 0;
    // A new reference to an instance (a singleton factory answers the same one); null when
    // none can be made.
    virtual ZepRef<ZepInterface> CreateInstance() = 0;
};

class ZepServiceManager : public ZepObject {
  public:
    // A later registration of the same name replaces the earlier one.
    virtual void RegisterFactory(const ZepString& serviceName,
                                 ZepRef<ZepServiceFactory> factory) = 0;
    virtual ZepRef<ZepServiceFactory> FindFactory(const ZepString& serviceName) = 0;
    // An instance of the service; null when nothing is registered under the name or the
    // factory makes nothing.
    virtual ZepRef<ZepInterface> CreateInstance(const ZepString& serviceName) = 0;
};

namespace pobj {

// The process-wide manager of this module; null until one is set or created.
ZepRef<ZepServiceManager> GlobalServiceManager();
void SetGlobalServiceManager(ZepRef<ZepServiceManager> manager);
// Makes an empty manager and sets it as the process-wide one when none is set; answers the
// process-wide one.
ZepRef<ZepServiceManager> CreateDefaultServiceManager();
// A factory that calls `create` for every instance.
ZepRef<ZepServiceFactory> CreateServiceFactory(const ZepString& serviceName,
                                               std::function<ZepRef<ZepInterface>()> create);
// A factory that makes its instance on the first request and keeps it.
ZepRef<ZepServiceFactory> RegisterSingleton(const ZepString& serviceName,
                                            std::function<ZepRef<ZepInterface>()> create);

}  // namespace pobj
