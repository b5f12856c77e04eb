// The host's implementations of the desktop services (deskservices.h): fixed path settings,
// a desktop that tells its listeners when it is terminated, and the remote access settings.
//
//   auto desktop = ZepRef<DeskDesktopObject>::Make();
//   manager->RegisterFactory(kDeskDesktopService, DeskSingletonFactory(kDeskDesktopService,
//                                                                      desktop));
//   desktop->Terminate();   // every listener's Disposing, once
#pragma once

#include <mutex>
#include <vector>

#include "platform/desk/deskservices.h"
#include "platform/obj/zepservicemanager.h"

class DeskPathSettingsObject final : public ZepObject, public DeskPathSettings {
  public:
    DeskPathSettingsObject(ZepString config, ZepString data)
        : config_(std::move(config)), data_(std::move(data)) {}
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;
    ZepString GetPath(uint16_t kind) override;
    // Another numbered setting (such as the address book's source and field assignment).
    void SetItem(uint16_t kind, ZepString value);

  private:
    ZepString config_;
    ZepString data_;
    std::vector<std::pair<uint16_t, ZepString>> items_;
};

class DeskDesktopObject final : public ZepObject, public DeskDesktop, public DeskComponent {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;
    void AddEventListener(const ZepRef<DeskEventListener>& listener) override;
    void RemoveEventListener(const ZepRef<DeskEventListener>& listener) override;
    // Tells every listener registered now, the last first, and drops them.
    void Terminate() override;
    size_t ListenerCount();

  private:
    std::mutex mutex_;
    std::vector<ZepRef<DeskEventListener>> listeners_;
};

class DeskRemoteAccessObject final : public ZepObject, public DeskRemoteAccess {
  public:
    DeskRemoteAccessObject(uint16_t port, ZepString tokenPath)
        : port_(port), tokenPath_(std::move(tokenPath)) {}
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;
    uint16_t GetPort() override { return port_; }
    ZepString GetTokenPath() override { return tokenPath_; }
    void ReportOpened(const ZepString& error) override {
        reported_ = true;
        error_ = error;
    }
    // Whether the module reported, and what.
    bool IsReported() const { return reported_; }
    const ZepString& GetError() const { return error_; }

  private:
    uint16_t port_;
    ZepString tokenPath_;
    bool reported_ = false;
    ZepString error_;
};

// A factory answering `instance` every time.
ZepRef<ZepServiceFactory> DeskSingletonFactory(const ZepString& serviceName,
                                               ZepRef<ZepInterface> instance);
