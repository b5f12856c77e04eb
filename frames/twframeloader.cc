/*
 * Turns a component URL into an open window, inside a desktop frame if one is given and standalone
 * otherwise. A URL must pass the accept test before a loader is made; Load parses it again,
 * settles on an environment and, for view URLs, demands a server, a connection and an existing
 * calendar before building anything. In a desktop frame the frame set comes first, then the
 * dispatch of the URL, and only then is the window handed to the desktop. Failures handled here
 * reach the listener as a cancelled load, three of them after a message box.
 */
#include "frames/twframeloader.h"

#include <memory>

#include "datastore/moduleresources.h"
#include "datastore/twcalendarserver.h"
#include "datastore/twmodule.h"
#include "frames/twstandaloneframe.h"
#include "frames/twtaskframe.h"
#include "frames/twzepcontroller.h"
#include "objectmodel/urlargumentlist.h"
#include "options/options.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uimessagebox.h"
#include "remote/remoteexceptions.h"

namespace {

constexpr std::u16string_view kComponentPrefix = u".component:tw/";
constexpr uint16_t kNoServer = 719;
constexpr uint16_t kNoConnection = 715;
constexpr uint16_t kNoCalendar = 716;

// Tests presence only; the argument's value is not looked at.
bool HasArgument(const TwUrlArgumentList& arguments, const char16_t* name) {
    return arguments.FindIndex(name) >= 0;
}

void ShowMessage(uint16_t number) {
    UiMessageBox box(nullptr, kUiMessageOk, TwModuleString(number));
    box.Execute();
}

}  // namespace

// The bare combined view passes only with no arguments at all. Any other form needs cfg or
// calendaruid, so cmbview with nothing but a title is refused.
bool TwLoaderAcceptsUrl(const ZepString& url) {
    const TwUrlArgumentList arguments(url);
    const std::u16string_view main = arguments.Main().View();
    if (main == u".component:tw/cmbview" && arguments.Count() == 0)
        return true;
    // substr clamps to the string's length, so a URL shorter than the prefix compares unequal
    // instead of throwing. The size test then refuses the prefix with no component name after it.
    return main.substr(0, kComponentPrefix.size()) == kComponentPrefix &&
           main.size() > kComponentPrefix.size() &&
           (HasArgument(arguments, u"cfg") || HasArgument(arguments, u"calendaruid"));
}

bool TwIsViewUrl(const ZepString& url) {
    const TwUrlArgumentList arguments(url);
    const std::u16string_view main = arguments.Main().View();
    return main == u".component:tw/cmbview" || main == u".component:tw/formular";
}

// The module is started even when the URL is then refused.
ZepRef<TwFrameLoader> TwCreateLoader(const ZepString& url) {
    TwEnsureModuleStarted();
    return TwLoaderAcceptsUrl(url) ? ZepRef<TwFrameLoader>::Make() : nullptr;
}

// The reference is taken on behalf of the caller, who has to release it.
ZepInterface* TwFrameLoader::QueryInterface(uint32_t id) {
    if (id == kZepIdFrameLoader) {
        DeskFrameLoader* face = this;
        face->Acquire();
        return face;
    }
    return ZepObject::QueryInterface(id);
}

void TwFrameLoader::Load(const ZepRef<DeskFrame>& frame, const ZepString& url,
                         const std::vector<DeskNamedValue>&,
                         const ZepRef<DeskLoadListener>& listener) {
    UiLockGuard ui;
    // Holds a reference to the loader until Load returns, and is the identity passed to the
    // listener.
    ZepRef<ZepInterface> self(static_cast<DeskFrameLoader*>(this));
    auto cancelled = [&] {
        if (listener)
            listener->LoadCancelled(self);
    };
    // Owns the environment built for a "standard" URL and stays null for a configured one; the
    // standalone branch below picks its constructor by that.
    std::unique_ptr<TwEnvironmentOptions> temporary;
    try {
        const TwUrlArgumentList arguments(url);
        TwOptions& options = TwGetOptions();
        ZepString cfg;
        // Without cfg the name falls back to "standard", so a URL carrying only calendaruid gets a
        // temporary environment.
        arguments.GetValue(cfg, u"cfg", u"standard");
        TwEnvironmentOptions* environment = nullptr;
        const bool view = TwIsViewUrl(url);
        if (cfg == u"standard") {
            temporary = std::make_unique<TwEnvironmentOptions>(true);
            // The defaults are copied first because the copy would otherwise overwrite the values
            // taken from the URL. Working on a copy also keeps those values out of the stored
            // options.
            temporary->AssignProperties(options.DefaultEnvironment);
            arguments.GetValue(temporary->Name, u"title", {});
            arguments.GetValue(temporary->CalendarServerUid, u"serveruid", {});
            arguments.GetValue(temporary->CalendarUid, u"calendaruid", {});
            if (arguments.Main() == u".component:tw/formular")
                temporary->RunningOptions.InspectorVisible = 1;
            environment = temporary.get();
        } else {
            environment = options.FindEnvironment(cfg);
        }
        // An unknown cfg name leaves environment null. The initialize URL opens no window and is
        // also reported as cancelled.
        if (!environment || arguments.Main() == u".component:tw/initialize") {
            cancelled();
            return;
        }
        // Stays null for URLs that are not views, and the window is then built without a server.
        TwRef<TwCalendarServer> server;
        if (view) {
            // Only a configured entry: a URL never names a server address of its own.
            if (TwCalendarServerPath* entry =
                    options.FindCalendarServer(environment->CalendarServerUid))
                server = TwFindOrCreateCalendarServer(*entry);
            if (!server) {
                ShowMessage(kNoServer);
                cancelled();
                return;
            }
            ZepRef<XRemoteScheduleDataView> connection = TwConnectCalendarServer(server.Get());
            if (!connection) {
                ShowMessage(kNoConnection);
                cancelled();
                return;
            }
            // The result is ignored: the call is made for its exception, which tells that the
            // calendar is missing. Access denied is not caught here and goes to the outer handler,
            // which cancels without a message.
            try {
                connection->getContainerAccessMode(u"Client.Rights.Events",
                                                   environment->CalendarUid);
            } catch (const ContainerNotExistsException&) {
                ShowMessage(kNoCalendar);
                cancelled();
                return;
            }
        }
        if (!frame) {
            // No desktop frame: the window is a standalone one.
            TwStandaloneFrame* window = temporary
                                            ? new TwStandaloneFrame(std::move(temporary), server)
                                            : new TwStandaloneFrame(environment, server);
            window->LoadComponent(url, {}, false);
            window->GetWindow()->Show();
            if (listener)
                listener->LoadFinished(self);
            return;
        }
        // Moving the unique_ptr does not move the object, so environment still points at the
        // temporary environment now owned by the callee.
        auto* task = new TwTaskFrame(frame->GetContainerWindow(), std::move(temporary), environment,
                                     server, frame);
        // Loaded at once, not by timer, so that the panes exist when the URL is routed below. The
        // qualified name calls the base version even if the task frame overrides LoadComponent.
        if (view)
            static_cast<TwFrame*>(task)->TwFrame::LoadComponent(u".component:tw/frameset", u"task",
                                                                false);
        auto controller = ZepRef<TwZepController>::Make(task->GetAliveToken(), frame);
        // A view names no target and leaves the choice to the frame tree; other URLs have no frame
        // set and ask for "task".
        TwDispatch* dispatch = task->GetRouteProvider().QueryDispatch(
            TwDispatchRequest{url, view ? ZepString() : ZepString(u"task"), 3});
        if (!dispatch) {
            delete task;  // not left behind: nobody would ever show or free it
            cancelled();
            return;
        }
        dispatch->Dispatch(url);
        frame->SetComponent(task->GetWindow(),
                            ZepRef<ZepInterface>(static_cast<DeskController*>(controller.Get())));
        if (listener)
            listener->LoadFinished(self);
        // Only views get tool bars. With type "task" the object bar is record 304 and the menu bar
        // 303, otherwise 305 and 304; under the fallback name the last is ".component:tw505/304".
        // A bar for which the desktop offers no dispatch is skipped.
        if (view) {
            ZepString type;
            arguments.GetValue(type, u"type", {});
            const bool tasks = type == u"task";
            const ResourceManager* resources = TwModuleResources();
            const ZepString base = ZepString(u".component:") +
                                   ZepString::FromUtf8(resources ? resources->Name() : "tw505");
            const struct {
                const char16_t* target;
                int number;
            } bars[] = {{u"_tool:_objectbar", tasks ? 304 : 305},
                        {u"_tool:_menubar", tasks ? 303 : 304}};
            for (const auto& bar : bars) {
                const ZepString record =
                    base + ZepString(u"/") + ZepString::FromUtf8(std::to_string(bar.number));
                if (ZepRef<DeskDispatch> d = frame->QueryDispatch(record, bar.target, 1))
                    d->Dispatch(record, {});
            }
        }
    } catch (const AccessDeniedException&) {
        cancelled();
    } catch (const ContainerNotExistsException&) {
        cancelled();
    }
}
