/*
 * Handles the commands that belong to the whole application: quitting, and opening a component in
 * a new top-level frame. A query only decides whether this object answers; the later Dispatch call
 * does the work, and for quitting it just posts an event whose handler runs Quit. pendingQuit_
 * ties these steps together: it blocks a second post, is cleared when the event arrives, and lets
 * the destructor withdraw an event still queued. The autostart functions work apart from the
 * dispatcher and share the location computed by Path.
 */
#include "frames/twappdispatcher.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "datastore/twcalendarserver.h"
#include "frames/twcomponent.h"
#include "frames/twstandaloneframe.h"
#include "options/options.h"
#include "platform/win/uiapplication.h"

namespace {

std::unique_ptr<TwAppDispatcher>& Singleton() {
    static std::unique_ptr<TwAppDispatcher> dispatcher;
    return dispatcher;
}

}  // namespace

TwAppDispatcher* TwGetAppDispatcher() {
    auto& dispatcher = Singleton();
    if (!dispatcher)
        dispatcher = std::make_unique<TwAppDispatcher>();
    return dispatcher.get();
}

// A later TwGetAppDispatcher call would make a new dispatcher, so this belongs after the last use.
void TwDestroyAppDispatcher() {
    Singleton().reset();
}

TwDispatch* TwAppDispatcher::QueryDispatch(const TwDispatchRequest& request) {
    // ".zep:tw/open" is only a query key: the caller then passes the component URL itself to
    // Dispatch.
    if (request.Url == u".zep:tw/quit" || request.Url == u".zep:tw/open" ||
        TwIsComponentUrl(request.Url))
        return this;
    return nullptr;
}

TwAppDispatcher::~TwAppDispatcher() {
    if (pendingQuit_)
        UiApplication::Instance().RemoveUserEvent(pendingQuit_);
}

long TwAppDispatcher::OnQuit(void*) {
    // Cleared before Quit, so that after a refusal the next quit command can post again.
    pendingQuit_ = 0;
    Quit();
    return 0;
}

bool TwAppDispatcher::Quit() {
    {
        // A snapshot: closing a frame destroys its children and may remove other frames.
        std::vector<TwFrame*> tops;
        std::vector<TwRef<TwAliveToken<TwFrame>>> alive;
        for (TwFrame* frame : TwFrame::AllFrames()) {
            if (frame->IsTopLevel()) {
                tops.push_back(frame);
                alive.push_back(frame->GetAliveToken());
            }
        }
        // Every frame's component is asked first; one refusal stops the quit, nothing closed.
        for (TwFrame* frame : TwFrame::AllFrames()) {
            if (frame->GetComponent() && !frame->GetComponent()->CanClose())
                return false;
        }
        // The pointer to delete comes from the token, which answers null once a frame has gone
        // with an earlier one.
        for (size_t i = tops.size(); i-- > 0;) {
            if (alive[i]->Get())
                delete alive[i]->Get();
        }
        UiApplication::Instance().Quit();
        return true;
    }
}

void TwAppDispatcher::Dispatch(const ZepString& url) {
    if (url == u".zep:tw/quit") {
        if (!pendingQuit_)
            pendingQuit_ = UiApplication::Instance().PostUserEvent(
                CallbackLink::To<TwAppDispatcher, &TwAppDispatcher::OnQuit>(this), nullptr);
        return;
    }
    if (!TwIsComponentUrl(url))
        return;
    TwOptions& options = TwGetOptions();
    auto environment = std::make_unique<TwEnvironmentOptions>(true);
    environment->AssignProperties(options.DefaultEnvironment);
    // The pointer is not kept here; Quit reaches open frames through TwFrame::AllFrames.
    auto* frame = new TwStandaloneFrame(std::move(environment), TwGetLocalCalendarServer());
    frame->LoadComponent(url, {}, false);
    frame->GetWindow()->Show();
}

namespace TwAutostartLink {

std::filesystem::path Path() {
    std::filesystem::path folder;
    // Relative values are passed over: XDG_CONFIG_HOME="cfg" with HOME="/home/u" gives
    // /home/u/.config/autostart/Tidewell.url.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        folder = std::filesystem::path(home) / ".config";
    if (folder.empty())
        return {};  // no start-up folder: no link rather than one in the working directory
    return folder / "autostart" / "Tidewell.url";
}

bool Exists() {
    const auto path = Path();
    std::error_code ec;
    // With an error code passed, a failing lookup counts as false instead of throwing.
    return !path.empty() && std::filesystem::exists(path, ec);
}

void SetEnabled(bool on) {
    const auto path = Path();
    if (path.empty())
        return;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // A link that already exists is left as it is, whatever its content.
    if (on && !exists) {
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[InternetShortcut]\nTitle=Tidewell\nURL=.component:tw/initialize\n";
    } else if (!on && exists) {
        std::filesystem::remove(path, ec);
    }
}

}  // namespace TwAutostartLink
