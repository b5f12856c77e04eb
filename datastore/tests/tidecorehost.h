// A host in the test's own process for libtidecore.so, as the desktop host is: a temporary
// configuration and data folder (with a default calendar when given one), the service manager
// with path settings, desktop and remote service access on a free loopback port, the library
// loaded by its absolute path and started through its factory entry. The test then talks to
// the library only as a peer would, over loopback with its own copy of the remote types.
//
//   TidecoreHost host(defcalPath);
//   ASSERT_TRUE(host.Started());
//   auto bridge = ZepBridge::Connect(host.Url(), nullptr);
//   auto manager = TwResolveRemote<XRemoteScheduleDataViewManager>(
//       *bridge, DeskQualifiedServiceName(host.Token(), "quendral.uvo.schedule.ScheduleManager"));
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/desk/deskobjects.h"
#include "platform/desk/serviceaccess.h"
#include "platform/obj/zepservicemanager.h"
#include "remote/tests/loopbackport.h"

class TidecoreHost {
  public:
    explicit TidecoreHost(const std::filesystem::path& defcal, const std::string& name = "host") {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / ("tidecore-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "data");
        if (!defcal.empty())
            fs::copy_file(defcal, dir_ / "config" / "defcal.txt");
        std::string error;
        const fs::path tokenPath = dir_ / "config" / kDeskTokenFileName;
        token_ = DeskEnsureTokenFile(tokenPath, error);
        port_ = FreeLoopbackPort();

        manager_ = pobj::CreateDefaultServiceManager();
        desktop_ = ZepRef<DeskDesktopObject>::Make();
        Register(kDeskDesktopService, static_cast<DeskDesktop*>(desktop_.Get()));
        auto paths =
            ZepRef<DeskPathSettingsObject>::Make(ZepString::FromUtf8((dir_ / "config").string()),
                                                 ZepString::FromUtf8((dir_ / "data").string()));
        Register(kDeskPathSettingsService, static_cast<DeskPathSettings*>(paths.Get()));
        auto access =
            ZepRef<DeskRemoteAccessObject>::Make(port_, ZepString::FromUtf8(tokenPath.string()));
        Register(kDeskRemoteAccessService, static_cast<DeskRemoteAccess*>(access.Get()));

        library_ = dlopen(TIDE_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library_)
            return;
        using GetFactory = void (*)(void**, const char*, void*, void*);
        auto getFactory = reinterpret_cast<GetFactory>(dlsym(library_, "exService_getFactory"));
        if (!getFactory)
            return;
        void* raw = nullptr;
        getFactory(&raw, "quendral.TwManager.V10", manager_.Get(), nullptr);
        factory_ = ZepRef<ZepServiceFactory>::Adopt(static_cast<ZepServiceFactory*>(raw));
    }
    ~TidecoreHost() {
        // The desktop goes: the module shuts down, closing its service access and calendar.
        desktop_->Terminate();
        factory_ = nullptr;
        pobj::SetGlobalServiceManager(nullptr);
        std::filesystem::remove_all(dir_);
        // The library stays loaded: the toolkit keeps objects of it until the process ends.
    }
    TidecoreHost(const TidecoreHost&) = delete;
    TidecoreHost& operator=(const TidecoreHost&) = delete;

    bool Started() const { return factory_ && !token_.empty() && port_ != 0; }
    std::string Url() const { return "zep://127.0.0.1:" + std::to_string(port_); }
    const std::string& Token() const { return token_; }
    const std::filesystem::path& Folder() const { return dir_; }

  private:
    void Register(const char16_t* name, ZepInterface* face) {
        manager_->RegisterFactory(name, DeskSingletonFactory(name, ZepRef<ZepInterface>(face)));
    }

    std::filesystem::path dir_;
    std::string token_;
    uint16_t port_ = 0;
    ZepRef<ZepServiceManager> manager_;
    ZepRef<DeskDesktopObject> desktop_;
    ZepRef<ZepServiceFactory> factory_;
    void* library_ = nullptr;
};
