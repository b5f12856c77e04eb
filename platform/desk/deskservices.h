// The desktop's services that a library module reaches through the process-wide service
// manager: the host's path settings, the desktop whose disposal ends a module's started
// period, and the settings of the host's remote service access. Their interface numbers are
// fixed platform values, the same in the host and in every module.
//
//   ZepRef<ZepInterface> s = manager->CreateInstance(kDeskPathSettingsService);
//   ZepRef<DeskPathSettings> paths = ZepQuery<DeskPathSettings>(s.Get(), kZepIdPathSettings);
//   ZepString data = paths->GetPath(kDeskPathData);
#pragma once

#include <cstdint>

#include "platform/obj/zepobject.h"
#include "platform/obj/zepstring.h"

inline constexpr uint32_t kZepIdEventListener = 12;
inline constexpr uint32_t kZepIdComponent = 15;
inline constexpr uint32_t kZepIdDesktop = 300;
inline constexpr uint32_t kZepIdPathSettings = 301;
inline constexpr uint32_t kZepIdRemoteAccess = 302;

inline constexpr char16_t kDeskDesktopService[] = u"quendral.uvo.frame.Desktop";
inline constexpr char16_t kDeskPathSettingsService[] = u"quendral.uvo.config.PathSettings";
inline constexpr char16_t kDeskRemoteAccessService[] = u"quendral.uvo.RemoteServiceAccess";

// Path setting kinds.
inline constexpr uint16_t kDeskPathConfig = 21;
inline constexpr uint16_t kDeskPathData = 44;
// The address book: its source ("<data source>;<table>") and its field assignment
// ("<field>:<column>;...").
inline constexpr uint16_t kDeskSettingAddressSource = 137;
inline constexpr uint16_t kDeskSettingAddressFields = 13;

// Told when the component it listens to is disposed.
class DeskEventListener : public ZepInterface {
  public:
    virtual void Disposing() = 0;

  protected:
    ~DeskEventListener() = default;
};

class DeskComponent : public ZepInterface {
  public:
    // The component holds a reference to each listener until it is disposed.
    virtual void AddEventListener(const ZepRef<DeskEventListener>& listener) = 0;
    virtual void RemoveEventListener(const ZepRef<DeskEventListener>& listener) = 0;

  protected:
    ~DeskComponent() = default;
};

// The desktop; its component face (kZepIdComponent) carries the listeners.
class DeskDesktop : public ZepInterface {
  public:
    virtual void Terminate() = 0;

  protected:
    ~DeskDesktop() = default;
};

class DeskPathSettings : public ZepInterface {
  public:
    // The folder of `kind`, empty when the host configured none.
    virtual ZepString GetPath(uint16_t kind) = 0;

  protected:
    ~DeskPathSettings() = default;
};

// Where the host's remote service access listens (loopback only) and the file holding the
// token a peer presents; the module that serves it reports how opening went.
class DeskRemoteAccess : public ZepInterface {
  public:
    virtual uint16_t GetPort() = 0;
    virtual ZepString GetTokenPath() = 0;
    // `error` is empty when the access is open.
    virtual void ReportOpened(const ZepString& error) = 0;

  protected:
    ~DeskRemoteAccess() = default;
};
