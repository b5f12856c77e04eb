/*
 * Starts the module on demand and shuts it down when the desktop is disposed. One static Module
 * holds the state of both: TwEnsureModuleStarted sets its started flag and runs TwInitModule, and
 * a listener on the desktop later runs TwExitModule and clears the flag, so that the next entry
 * can start again. Hooks and the host flag have to be set before the first start to count for it.
 * The path functions ask the host's settings, and TwUiLockCallback lets the component runtime take
 * and give up the user-interface lock.
 */
#include "datastore/twmodule.h"

#include <memory>
#include <string>

#include "datastore/filelocations.h"
#include "datastore/moduleresources.h"
#include "datastore/twcalendarserver.h"
#include "datastore/twserviceaccess.h"
#include "dialogkit/twhelpidregistry.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/classregistry.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "platform/desk/deskservices.h"
#include "platform/obj/zepservicemanager.h"
#include "platform/win/uiapplication.h"

namespace {

// The module globals of one started period.
struct Module {
    // The two flags and the hooks aren't touched by TwExitModule, so host flag and hooks set once
    // also hold for a later start.
    bool started = false;
    bool hostFlag = false;
    std::unique_ptr<TwClassRegistry> classRegistry;
    std::unique_ptr<TwPostedJobQueue> jobQueue;
    std::unique_ptr<TwServiceAccess> serviceAccess;
    TwModuleHooks hooks;
};

// A function-local static is built on first use, so the state is ready even when an entry point
// runs during static initialisation.
Module& TheModule() {
    static Module module;
    return module;
}

// Asks the service manager anew on each call, so a change in the host's settings is seen. The
// empty string stands for both a missing manager and missing settings.
ZepString PathSetting(uint16_t kind) {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    if (!manager)
        return {};
    ZepRef<ZepInterface> service = manager->CreateInstance(kDeskPathSettingsService);
    ZepRef<DeskPathSettings> settings =
        ZepQuery<DeskPathSettings>(service.Get(), kZepIdPathSettings);
    return settings ? settings->GetPath(kind) : ZepString();
}

// Ends the started period when the desktop goes.
class DesktopDisposeListener final : public ZepObject, public DeskEventListener {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override {
        if (id == kZepIdEventListener) {
            DeskEventListener* face = this;
            face->Acquire();
            return face;
        }
        return ZepObject::QueryInterface(id);
    }
    void Disposing() override {
        // A second notice finds the flag cleared and does nothing. The flag is cleared only after
        // TwExitModule has returned, so a TwEnsureModuleStarted reached during the shutdown
        // returns at once instead of starting the module again.
        if (!TheModule().started)
            return;
        TwExitModule();
        TheModule().started = false;
    }
};

void RegisterDesktopListener() {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    if (!manager)
        return;
    ZepRef<ZepInterface> desktop = manager->CreateInstance(kDeskDesktopService);
    ZepRef<DeskComponent> component = ZepQuery<DeskComponent>(desktop.Get(), kZepIdComponent);
    if (component)
        component->AddEventListener(
            ZepRef<DeskEventListener>(ZepRef<DesktopDisposeListener>::Make()));
}

// Does nothing when the host offers no remote access service. Otherwise the host gets a report
// whether or not Open gave an object, with the error text that Open left.
void OpenServiceAccess() {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    ZepRef<ZepInterface> service =
        manager ? manager->CreateInstance(kDeskRemoteAccessService) : nullptr;
    ZepRef<DeskRemoteAccess> access = ZepQuery<DeskRemoteAccess>(service.Get(), kZepIdRemoteAccess);
    if (!access)
        return;
    std::string error;
    TheModule().serviceAccess =
        TwServiceAccess::Open(access->GetPort(), access->GetTokenPath(), error);
    access->ReportOpened(ZepString::FromUtf8(error));
}

}  // namespace

void TwEnsureModuleStarted() {
    Module& module = TheModule();
    if (module.started)
        return;
    // Set first: a step that fails is not retried in this period.
    module.started = true;
    TwInitModule();
    // The listener comes after the initialisation, which outside the help-id run has called for
    // the default service manager that the listener is registered through. The host flag is read
    // only here, so setting it later doesn't remove a listener.
    if (!module.hostFlag)
        RegisterDesktopListener();
}

void TwSetModuleHooks(TwModuleHooks hooks) {
    TheModule().hooks = hooks;
}

bool TwIsModuleStarted() {
    return TheModule().started;
}

uint16_t TwModuleServicePort() {
    const auto& access = TheModule().serviceAccess;
    return access ? access->Port() : 0;
}

void TwInitModule() {
    Module& module = TheModule();
    UiApplication& app = UiApplication::Instance();
    // The order matters: the folders must be set before the paths of the class table and the help
    // ids are built from them, and the calendar servers come last but for the start hook, when
    // registry, job queue and service manager are in place.
    TwRegisterFactories();
    if (module.hooks.registerFactories)
        module.hooks.registerFactories();
    TwModuleResources();
    // The folders come from the host's path settings at every start.
    TwSetDataDir(TwGetDataDirectory());
    TwSetConfigDir(TwGetConfigDirectory());
    module.classRegistry = std::make_unique<TwClassRegistry>(TwDataFilePath(u"format.cal"));
    module.jobQueue = std::make_unique<TwPostedJobQueue>();
    // TwSetJobQueue gets a bare pointer; the Module remains the owner of the queue.
    TwSetJobQueue(module.jobQueue.get());
    TwHelpIdRegistry::SetConfigDirectory(TwGetConfigDir().ToUtf8());
    if (app.GetMode() == kUiModeHelpIdGeneration) {
        // The help-id generation run: no dispatcher, no calendar.
        if (const ResourceManager* module = TwModuleResources()) {
            TwHelpIdRegistry generation(true, TwGetConfigDir().ToUtf8());
            generation.GenerateIds(*module, TwConfigFilePath(u"twhelp.add").ToUtf8());
        }
        // Leaves before the service manager, the remote access, the calendar servers and the start
        // hook; the module still counts as started.
        return;
    }
    pobj::CreateDefaultServiceManager();
    OpenServiceAccess();
    TwSyncCalendarServers();
    if (module.hooks.start)
        module.hooks.start();
}

void TwExitModule() {
    Module& module = TheModule();
    // First, outside the lock: closing waits for the calls being served, which hold it.
    module.serviceAccess.reset();
    UiLockGuard ui;
    // The exit hook runs while the calendar servers and the class registry still exist, so the
    // upper layers can finish with them; the registry goes after the servers.
    if (module.hooks.exit)
        module.hooks.exit();
    TwReleaseCalendarServers();
    module.classRegistry.reset();
}

bool TwModuleHostFlagSet() {
    return TheModule().hostFlag;
}

void TwSetModuleHostFlag(bool set) {
    TheModule().hostFlag = set;
}

ZepString TwGetDataDirectory() {
    return PathSetting(kDeskPathData);
}

ZepString TwGetConfigDirectory() {
    return PathSetting(kDeskPathConfig);
}

ZepString TwGetDefaultCalendarPath() {
    return TwConfigFilePath(u"defcal.txt");
}

// A case-sensitive search for the word anywhere in the path. Events is tried first, so a path with
// both words, such as "Tasks.Events", gives "event", while "tasks" gives the empty string.
ZepString TwItemTypeOfContainer(const ZepString& containerPath) {
    std::u16string_view path = containerPath.View();
    if (path.find(u"Events") != std::u16string_view::npos)
        return u"event";
    if (path.find(u"Tasks") != std::u16string_view::npos)
        return u"task";
    return {};
}

// Operations 2 and 3 form a pair over the same counter: a thread holding three levels gets 3
// stored by operation 2, and operation 3 takes three levels again. With a null counter both answer
// false and leave the lock as it is.
bool TwUiLockCallback(int32_t operation, void* levels, void*) {
    if (operation == 0) {
        UiApplication::Instance().AcquireUiLock();
        return true;
    }
    if (operation == 1) {
        UiApplication::Instance().ReleaseUiLock();
        return true;
    }
    // A closing connection waits for the calls it serves, which may wait for this lock.
    if (operation == 2 && levels) {
        *static_cast<uint32_t*>(levels) = UiApplication::Instance().ReleaseAllUiLock();
        return true;
    }
    if (operation == 3 && levels) {
        UiApplication::Instance().ReacquireUiLock(*static_cast<uint32_t*>(levels));
        return true;
    }
    return false;
}
