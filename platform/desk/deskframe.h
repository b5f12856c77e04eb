// The desktop's frame interfaces that a loaded schedule window meets: a desktop frame (its
// container window, dispatch by URL and target frame name, the component it shows, change
// reports), the status listeners of the desktop's menus and tool bars, and the service
// activator of the suite. Interface numbers are fixed platform values.
//
//   ZepRef<DeskDispatch> d = frame->QueryDispatch(u".zep:CloseFrame", u"", 0);
//   if (d) d->Dispatch(u".zep:CloseFrame", {});
#pragma once

#include <cstdint>
#include <vector>

#include "platform/desk/deskschedule.h"
#include "platform/desk/deskservices.h"
#include "platform/obj/zepany.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zeppropertyset.h"
#include "platform/obj/zepstring.h"

class UiWindow;

inline constexpr uint32_t kZepIdDeskFrame = 320;
inline constexpr uint32_t kZepIdStatusListener = 321;
inline constexpr uint32_t kZepIdServiceActivator = 322;
inline constexpr uint32_t kZepIdController = 323;
inline constexpr uint32_t kZepIdFrameLoader = 324;
inline constexpr uint32_t kZepIdLoadListener = 325;

inline constexpr char16_t kDeskServiceActivatorService[] = u"quendral.zep.ServiceActivator.module";

// What a desktop status listener is told about one command.
struct DeskFeatureStateEvent {
    ZepRef<ZepInterface> Source;
    ZepString FeatureUrl;
    uint8_t Enabled = 1;
    uint8_t Requery = 0;
    ZepAny State;
};

class DeskStatusListener : public ZepInterface {
  public:
    virtual void StatusChanged(const DeskFeatureStateEvent& event) = 0;
    // The source is gone; `source` is its dispatch face.
    virtual void Disposing(const ZepRef<ZepInterface>& source) = 0;

  protected:
    ~DeskStatusListener() = default;
};

class DeskFrame : public ZepInterface {
  public:
    // The window the frame's component lives in.
    virtual UiWindow* GetContainerWindow() = 0;
    virtual ZepRef<DeskDispatch> QueryDispatch(const ZepString& url, const ZepString& target,
                                               uint32_t searchFlags) = 0;
    // Shows `window` with its controller; null for both removes the component.
    virtual void SetComponent(UiWindow* window, const ZepRef<ZepInterface>& controller) = 0;
    virtual void ContextChanged() = 0;

  protected:
    ~DeskFrame() = default;
};

// The suite's module activator: starts the module a "module://" URL names.
class DeskServiceActivator : public ZepInterface {
  public:
    virtual void Activate(const ZepString& moduleUrl) = 0;

  protected:
    ~DeskServiceActivator() = default;
};

// Told how a load ended; `loader` is the loader's own face.
class DeskLoadListener : public ZepInterface {
  public:
    virtual void LoadFinished(const ZepRef<ZepInterface>& loader) = 0;
    virtual void LoadCancelled(const ZepRef<ZepInterface>& loader) = 0;

  protected:
    ~DeskLoadListener() = default;
};

// Loads a URL into a desktop frame. A host without desktop frames passes none: the loaded
// window is then a top-level window of its own.
class DeskFrameLoader : public ZepInterface {
  public:
    virtual void Load(const ZepRef<DeskFrame>& frame, const ZepString& url,
                      const std::vector<DeskNamedValue>& arguments,
                      const ZepRef<DeskLoadListener>& listener) = 0;
    virtual void Cancel() = 0;

  protected:
    ~DeskFrameLoader() = default;
};

// One query of QueryDispatches.
struct DeskDispatchDescriptor {
    ZepString Url;
    ZepString FrameName;
    uint32_t SearchFlags = 0;
};

// The desktop's view of a loaded window.
class DeskController : public ZepInterface {
  public:
    virtual void Dispose() = 0;
    virtual void AddEventListener(const ZepRef<DeskEventListener>& listener) = 0;
    virtual void RemoveEventListener(const ZepRef<DeskEventListener>& listener) = 0;
    virtual ZepRef<DeskDispatch> QueryDispatch(const ZepString& url, const ZepString& target,
                                               uint32_t searchFlags) = 0;
    virtual std::vector<ZepRef<DeskDispatch>> QueryDispatches(
        const std::vector<DeskDispatchDescriptor>& descriptors) = 0;
    // Whether the window may be closed.
    virtual bool Suspend() = 0;
    virtual ZepRef<DeskFrame> GetFrame() = 0;

  protected:
    ~DeskController() = default;
};

// What the desktop asks a loaded window for besides its commands.
class DeskWindowServices : public ZepInterface {
  public:
    // A copy of the print context, owned by the answer.
    virtual ZepRef<ZepPropertySetFace> GetPrintContext() = 0;
    // A service over the window's calendar connection; null once the window is gone.
    virtual ZepRef<ZepInterface> CreateDataService() = 0;
    virtual ZepRef<ZepPropertySetFace> GetUIConfiguration() = 0;

  protected:
    ~DeskWindowServices() = default;
};
inline constexpr uint32_t kZepIdWindowServices = 326;
