// The exported entry points of libtidecore.so, the only symbols the library exports
// (tidecore.map). No exception leaves them.
//
//   void* factory = nullptr;
//   exService_getFactory(&factory, "quendral.TwManager.V10", hostServiceManager, nullptr);
//   auto* f = static_cast<ZepServiceFactory*>(factory);   // acquired; the caller releases it
#include <cstdio>
#include <exception>

#include "datastore/tidecoreregistrar.h"
#include "datastore/twmodule.h"
#include "datastore/twmoduleservices.h"
#include "exchange/commands/vcardcommands.h"
#include "frames/twframeloader.h"
#include "frames/twframesmodule.h"
#include "platform/win/uiapplication.h"

namespace {

template <class F>
void Guarded(const char* entry, F f) {
    try {
        TwRegisterExchangeCommands();
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", entry, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", entry);
    }
}

}  // namespace

extern "C" {

// The frame loader of a component URL: an acquired DeskFrameLoader face, or null for a URL it
// does not accept; the module is started all the same.
__attribute__((visibility("default"))) void* CreateLoader(const char* url) {
    void* answer = nullptr;
    Guarded("CreateLoader", [&] {
        TwRegisterTidecore();
        TwInstallFramesHooks();
        UiLockGuard ui;
        ZepRef<TwFrameLoader> loader = TwCreateLoader(ZepString::FromUtf8(url ? url : ""));
        if (loader) {
            DeskFrameLoader* face = loader.Get();
            face->Acquire();
            answer = face;
        }
    });
    return answer;
}

__attribute__((visibility("default"))) void InitTw() {
    Guarded("InitTw", [] {
        TwRegisterTidecore();
        TwInstallFramesHooks();
        UiLockGuard ui;
        TwEnsureModuleStarted();
    });
}

// `factory` receives an acquired ZepServiceFactory* or null; `implementationName` is UTF-8;
// `serviceManager` is the host's ZepServiceManager* (may be null); the fourth is not used.
__attribute__((visibility("default"))) void exService_getFactory(void** factory,
                                                                 const char* implementationName,
                                                                 void* serviceManager, void*) {
    if (!factory)
        return;
    *factory = nullptr;
    if (!implementationName)
        return;
    Guarded("exService_getFactory", [&] {
        TwRegisterTidecore();
        TwInstallFramesHooks();
        ZepRef<ZepServiceFactory> found = TwModuleGetFactory(
            ZepString::FromUtf8(implementationName),
            ZepRef<ZepServiceManager>(static_cast<ZepServiceManager*>(serviceManager)));
        if (found) {
            found->Acquire();
            *factory = found.Get();
        }
    });
}

}  // extern "C"
