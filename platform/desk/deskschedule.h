// The desktop's interfaces of the schedule service, through which printing, the exchange code
// and the desktop itself reach the schedule component's calendars: opening services and
// cursors, asking for the default print configuration of an environment, and dispatching
// commands by URL. Cursors and configurations travel as platform faces (their navigation face
// and a property set); descriptors are property sets whose object is a cursor descriptor.
#pragma once

#include <cstdint>

#include "platform/obj/zepany.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zeppropertyset.h"
#include "platform/obj/zepsequence.h"
#include "platform/obj/zepstring.h"

inline constexpr uint32_t kZepIdScheduleService = 310;
inline constexpr uint32_t kZepIdScheduleConfiguration = 311;
inline constexpr uint32_t kZepIdDispatch = 312;

// A named argument of a dispatched command.
struct DeskNamedValue {
    ZepString Name;
    ZepAny Value;
};

class DeskScheduleService : public ZepInterface {
  public:
    // A service on a new data view logged in with the given account; null when none can be
    // made.
    virtual ZepRef<ZepInterface> OpenService(const ZepString& serverUrl, const ZepString& login,
                                             const ZepString& password) = 0;
    virtual ZepRef<ZepInterface> OpenEnvironmentService(const ZepString& environmentUid) = 0;
    // Cursors over the container a descriptor names; their navigation face, or null.
    virtual ZepRef<ZepInterface> OpenLiveCursor(const ZepRef<ZepPropertySetFace>& descriptor,
                                                const ZepRef<ZepInterface>& listener) = 0;
    virtual ZepRef<ZepInterface> OpenCursor(const ZepRef<ZepPropertySetFace>& descriptor) = 0;
    virtual ZepRef<ZepInterface> OpenAppendCursor(const ZepRef<ZepPropertySetFace>& descriptor) = 0;

  protected:
    ~DeskScheduleService() = default;
};

class DeskScheduleConfiguration : public ZepInterface {
  public:
    // The default print configuration of an environment; null for an unknown one.
    virtual ZepRef<ZepPropertySetFace> GetConfiguration(const ZepString& environmentUid) = 0;
    virtual ZepString GetDefaultEnvironmentUid() = 0;
    // A sequence of strings.
    virtual ZepSequence GetEnvironmentUids() = 0;

  protected:
    ~DeskScheduleConfiguration() = default;
};

class DeskDispatch : public ZepInterface {
  public:
    virtual void Dispatch(const ZepString& url, const std::vector<DeskNamedValue>& arguments) = 0;
    virtual void AddStatusListener(const ZepRef<ZepInterface>& listener, const ZepString& url) = 0;
    virtual void RemoveStatusListener(const ZepRef<ZepInterface>& listener,
                                      const ZepString& url) = 0;

  protected:
    ~DeskDispatch() = default;
};
