/*
 * Connects a window's root frame to its calendar server, builds its option sets and sorts its
 * commands. Property dialog, holiday, import and export URLs go to the exchange commands through a
 * small adapter made for the one call; URLs not claimed here go on to TwFrame. Clipboard keys
 * become command URLs sent through the route provider. QueryDispatch and Dispatch test the same
 * URLs, so a new command has to be entered in both.
 */
#include "frames/twtopframe.h"

#include "datastore/defaultuiconfig.h"
#include "datastore/twcalendarserver.h"
#include "exchange/commands/exchangecommands.h"
#include "objectmodel/propertyset.h"
#include "options/viewoptionsets.h"
#include "platform/desk/deskframe.h"
#include "platform/obj/zepservicemanager.h"

namespace {

// Finds the part at any position, so a URL that carries more than the command name still matches:
// ".zep:tw/ScheduleImport:1" contains ".zep:tw/ScheduleImport".
bool Contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

// The key that activates the module from any schedule window is a developer's tool: release
// builds leave it out.
void ActivateModule() {
#ifndef NDEBUG
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    if (!manager)
        return;
    ZepRef<ZepInterface> service = manager->CreateInstance(kDeskServiceActivatorService);
    ZepRef<DeskServiceActivator> activator =
        ZepQuery<DeskServiceActivator>(service.Get(), kZepIdServiceActivator);
    if (activator) {
        ZepString url(u"module://$(LIBNAME)");
        const std::u16string_view text = url.View();
        const size_t at = text.find(u"$(LIBNAME)");
        activator->Activate(ZepString(text.substr(0, at)) + ZepString(u"tidecore"));
    }
#endif
}

}  // namespace

// A std::exception from the login becomes null, so the frame is still built, only without a
// connection; users of the connection have to check for null.
ZepRef<XRemoteScheduleDataView> TwConnectCalendarServer(TwCalendarServer* server) {
    if (!server)
        return nullptr;
    try {
        return server->OpenLoggedInView();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The base is initialised before server_, so the connection is made while the parameter still
// holds the server. The body then reads server_, as the parameter has been moved from.
TwTopFrame::TwTopFrame(TwEnvironmentOptions* environment, TwRef<TwCalendarServer> server)
    : TwFrame(nullptr, TwConnectCalendarServer(server.Get())), server_(std::move(server)) {
    sets_ = std::make_unique<TwViewOptionSets>(server_.Get(), environment);
}

TwTopFrame::TwTopFrame(std::unique_ptr<TwEnvironmentOptions> temporary,
                       TwRef<TwCalendarServer> server)
    : TwFrame(nullptr, TwConnectCalendarServer(server.Get())), server_(std::move(server)) {
    sets_ = std::make_unique<TwViewOptionSets>(server_.Get(), std::move(temporary));
}

TwTopFrame::TwTopFrame(std::unique_ptr<TwEnvironmentOptions> temporary,
                       TwEnvironmentOptions* environment, TwRef<TwCalendarServer> server)
    : TwFrame(nullptr, TwConnectCalendarServer(server.Get())), server_(std::move(server)) {
    // A temporary environment wins, and the configured one is then ignored.
    if (temporary)
        sets_ = std::make_unique<TwViewOptionSets>(server_.Get(), std::move(temporary));
    else
        sets_ = std::make_unique<TwViewOptionSets>(server_.Get(), environment);
}

TwTopFrame::~TwTopFrame() {
    // The component goes first: it may still read the option sets.
    ReleaseComponent();
    if (sets_)
        sets_->Save(false);
    // The sets are freed while server_, which they were built with, is still held.
    sets_.reset();
}

namespace {

// What the import and export commands need of this frame.
class TopExchangeFrame final : public TwExchangeFrame {
  public:
    explicit TopExchangeFrame(TwTopFrame& frame) : frame_(frame) {}
    UiWindow* GetWindow() override { return frame_.GetWindow(); }
    ZepRef<ZepPropertySetFace> GetUIConfiguration() override {
        TwViewOptionSets* sets = frame_.GetViewOptionSets();
        TwEnvironmentOptions* environment = sets ? sets->GetEnvironment() : nullptr;
        if (!environment)
            return nullptr;
        ZepRef<TwPropertySet> set = TwMakeUIConfigurationAdapter(*environment);
        return set ? ZepRef<ZepPropertySetFace>(static_cast<ZepPropertySetFace*>(set.Get()))
                   : nullptr;
    }
    std::unique_ptr<TwProgressIndicator> CreateStatusIndicator() override { return nullptr; }
    void LoadComponent(const ZepString& url, const ZepString& target) override {
        // This is a virtual call: in a task frame the load goes through the desktop frame.
        frame_.LoadComponent(url, target, false);
    }

  private:
    TwTopFrame& frame_;
};

}  // namespace

TwDispatch* TwTopFrame::QueryDispatch(const TwDispatchRequest& request) {
    const std::u16string_view url = request.Url.View();
    if (url == u".zep:tw/cloneenvironment" || url == u".zep:tw/showPropertyDialog" ||
        Contains(url, u".zep:tw/ScheduleImport") || Contains(url, u".zep:tw/ScheduleExport") ||
        url == u"!styles" || url == u"!filters" || url == u".zep:tw/importHolidays" ||
        Contains(url, u".zep:tw/environment"))
        return this;
    return TwFrame::QueryDispatch(request);
}

void TwTopFrame::Dispatch(const ZepString& url) {
    const std::u16string_view text = url.View();
    if (text == u".zep:tw/showPropertyDialog" || text == u".zep:tw/importHolidays" ||
        Contains(text, u".zep:tw/ScheduleImport") || Contains(text, u".zep:tw/ScheduleExport")) {
        TopExchangeFrame exchange(*this);
        TwExchangeDispatch(exchange, url);
        return;
    }
    if (text == u".zep:tw/cloneenvironment" || text == u"!styles" || text == u"!filters" ||
        Contains(text, u".zep:tw/environment"))
        return;
    TwFrame::Dispatch(url);
}

long TwTopFrame::HandleEvent(const TwWindowEvent& event) {
    if (event.code == kTwEventKeyInput) {
        // The low 12 bits hold the key, 0x1000 is shift and 0x2000 is control. A code of 0x2202
        // gives key 0x202, which is 514, with control: copy. Shift is not tested for the clipboard
        // keys, so 0x3202 copies too.
        const uint16_t key = event.keyCode & 0x0fff;
        const bool ctrl = event.keyCode & 0x2000;
        const bool shift = event.keyCode & 0x1000;
        const char16_t* command = nullptr;
        if (ctrl && key == 514)
            command = u".zep:Copy";
        else if (ctrl && key == 533)
            command = u".zep:Paste";
        else if (ctrl && key == 535)
            command = u".zep:Cut";
        else if (ctrl && shift && key == 529)
            ActivateModule();
        // The key counts as handled even when no dispatch is found for the command. The module key
        // leaves command null, so that event still goes on to TwFrame.
        if (command) {
            const ZepString url(command);
            if (TwDispatch* dispatch = GetRouteProvider().QueryDispatch(
                    TwDispatchRequest{url, {}, kTwSearchParents | kTwSearchSubtree}))
                dispatch->Dispatch(url);
            return 1;
        }
    }
    return TwFrame::HandleEvent(event);
}
