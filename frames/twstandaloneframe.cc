/*
 * Runs a schedule in a top-level window with a menu bar, a tool box and a back and forward
 * history. Commands enter through Dispatch, and those not handled here go on to the base frame.
 * Context changes start a timer whose handler binds menu and tool box to the current route again.
 * In the history, position_ is the place of the page on show, whose URL is written to history_
 * only when the page is left. The object deletes itself when its window closes.
 */
#include "frames/twstandaloneframe.h"

#include "frames/twappdispatcher.h"
#include "platform/win/uiapplication.h"

TwStandaloneFrame::TwStandaloneFrame(TwEnvironmentOptions* environment,
                                     TwRef<TwCalendarServer> server)
    : TwTopFrame(environment, std::move(server)) {
    Construct();
}

TwStandaloneFrame::TwStandaloneFrame(std::unique_ptr<TwEnvironmentOptions> temporary,
                                     TwRef<TwCalendarServer> server)
    : TwTopFrame(std::move(temporary), std::move(server)) {
    Construct();
}

void TwStandaloneFrame::Construct() {
    // The window comes first as parent of the tool box; Layout tolerates a resize arriving before
    // the tool box exists.
    window_ = std::make_unique<Window>(this);
    window_->SetText(u"Tidewell");
    menuBar_ = std::make_unique<TwMenuBarBinder>(304);
    toolBox_ = std::make_unique<TwToolBox>(window_.get(), 305);
    SetName(u"task");
    window_->SetMenuBar(&menuBar_->GetMenuBar());
    window_->SetCloseHandler(
        CallbackLink::To<TwStandaloneFrame, &TwStandaloneFrame::OnClose>(this));
    window_->SetOutputSizePixel(UiSize(640, 480));
    toolBox_->GetBox().SetConfiguration(4);
    toolBox_->GetBox().Show();
    LoadComponent(u".component:tw/frameset", u"task", false);
    rebindTimer_.SetTimeout(300);
    rebindTimer_.SetTimeoutHandler(
        CallbackLink::To<TwStandaloneFrame, &TwStandaloneFrame::OnRebindTimer>(this));
    GetProviderStack().Push(TwGetAppDispatcher());
    Layout();
}

TwStandaloneFrame::~TwStandaloneFrame() {
    // Set first so that context changes caused by the teardown no longer start the timer. The
    // component and the tool box then go while their window still exists, and the window lets go
    // of the menu bar before the bar is freed.
    closing_ = true;
    rebindTimer_.Stop();
    ReleaseComponent();
    history_.clear();
    toolBox_.reset();
    window_->SetMenuBar(nullptr);
    menuBar_.reset();
    window_.reset();
}

void TwStandaloneFrame::ContextChanged() {
    if (!closing_)
        rebindTimer_.Start();  // a burst of changes rebinds once
}

long TwStandaloneFrame::OnRebindTimer(void*) {
    Rebind();
    return 0;
}

void TwStandaloneFrame::Rebind() {
    if (closing_)
        return;
    ++rebinds_;
    menuBar_->Bind(&GetRouteProvider());
    toolBox_->Bind(&GetRouteProvider());
}

TwDispatch* TwStandaloneFrame::QueryDispatch(const TwDispatchRequest& request) {
    const auto url = request.Url.View();
    if (url == u".zep:tw/back" || url == u".zep:tw/forward" || url == u".zep:tw/newwindow" ||
        url == u".zep:tw/close")
        return this;
    return TwTopFrame::QueryDispatch(request);
}

void TwStandaloneFrame::GetState(TwFeatureState& state) {
    TwTopFrame::GetState(state);
    if (state.Url == u".zep:tw/back")
        state.Enabled = position_ > 0 ? 1 : 0;
    else if (state.Url == u".zep:tw/forward")
        state.Enabled = position_ < static_cast<int32_t>(history_.size()) - 1 ? 1 : 0;
}

void TwStandaloneFrame::Dispatch(const ZepString& url) {
    const auto text = url.View();
    if (text == u".zep:tw/back") {
        if (position_ > 0)
            Go(-1);
    } else if (text == u".zep:tw/forward") {
        if (position_ < static_cast<int32_t>(history_.size()) - 1)
            Go(1);
    } else if (text == u".zep:tw/newwindow") {
        TwFrame* main = FindFrame(u"mainframe", kTwSearchParents | kTwSearchSubtree);
        if (main && main->GetComponent())
            TwGetAppDispatcher()->Dispatch(main->GetComponent()->GetUrl());
    } else if (text == u".zep:tw/close") {
        window_->RequestClose();
    } else {
        TwTopFrame::Dispatch(url);
    }
}

// With A and B stored and C on show, position_ is 2. Going back appends C and moves to 1, showing
// B. Loading D from there writes B again, cuts off C and ends at 2. During Go the tail is kept,
// since forward needs it.
void TwStandaloneFrame::Store(const ZepString& url) {
    if (position_ < 0)
        return;
    const size_t at = static_cast<size_t>(position_);
    if (at < history_.size()) {
        history_[at] = url;
        if (!navigating_)
            history_.resize(at + 1);
    } else {
        history_.insert(history_.begin() + static_cast<ptrdiff_t>(std::min(at, history_.size())),
                        url);
    }
}

void TwStandaloneFrame::OnUrlLoaded(const ZepString& oldUrl, const ZepString& newUrl) {
    if (!navigating_) {
        Store(oldUrl);
        ++position_;
    }
    // GetState reads position_, so listeners are told after it has moved.
    NotifyStatus(u".zep:tw/back");
    NotifyStatus(u".zep:tw/forward");
    TwTopFrame::OnUrlLoaded(oldUrl, newUrl);
}

void TwStandaloneFrame::Go(int32_t step) {
    TwFrame* main = FindFrame(u"mainframe", kTwSearchParents | kTwSearchSubtree);
    if (!main || !main->GetComponent())
        return;
    // The flag makes Store keep the forward entries and OnUrlLoaded leave position_ alone while
    // the page loads. Dispatch checks the range beforehand, which keeps the index below valid.
    navigating_ = true;
    Store(main->GetComponent()->GetUrl());
    position_ += step;
    const ZepString url = history_[static_cast<size_t>(position_)];
    LoadComponent(url, {}, false);
    navigating_ = false;
}

void TwStandaloneFrame::AttachWindow(TwComponent* component) {
    TwTopFrame::AttachWindow(component);
    Layout();
}

void TwStandaloneFrame::Layout() {
    if (!window_ || !toolBox_)
        return;
    const UiSize area = window_->GetClientSizePixel();
    UiCommandToolBox& box = toolBox_->GetBox();
    const int32_t boxHeight = box.CalcHeightPixel(area.width);
    box.SetPosSizePixel(UiPoint(0, 0), UiSize(area.width, boxHeight));
    // The component gets the area below the box, with its height held at zero or more: a client
    // height of 480 and a box of 30 leave 450, while 20 and 30 leave 0.
    if (TwComponent* component = GetComponent()) {
        if (UiWindow* w = component->GetWindow())
            w->SetPosSizePixel(UiPoint(0, boxHeight),
                               UiSize(area.width, std::max(0, area.height - boxHeight)));
    }
}

long TwStandaloneFrame::OnClose(void*) {
    // Counted before the delete, while this frame is still in the list; a count of 1 means it was
    // the last top-level frame, so the application quits.
    size_t topLevel = 0;
    for (TwFrame* frame : AllFrames())
        topLevel += frame->IsTopLevel() ? 1 : 0;
    delete this;  // the frame owns the window: nothing of either is touched after this
    if (topLevel == 1)
        UiApplication::Instance().Quit();
    return 1;
}

long TwStandaloneFrame::Window::Notify(const UiNotifyEvent& event) {
    TwWindowEvent frameEvent;
    frameEvent.window = event.window;
    // The event data is read as a key event for key input alone. Events other than these three
    // return 0 without reaching the frame.
    switch (event.id) {
        case kUiEventKeyInput:
            frameEvent.code = kTwEventKeyInput;
            frameEvent.keyCode = static_cast<const UiKeyEvent*>(event.data)->code;
            break;
        case kUiEventGetFocus:
            frameEvent.code = kTwEventGetFocus;
            break;
        case kUiEventLoseFocus:
            frameEvent.code = kTwEventLoseFocus;
            break;
        default:
            return 0;
    }
    return frame_->HandleEvent(frameEvent);
}

void TwStandaloneFrame::Window::Resize() {
    frame_->Layout();
}
