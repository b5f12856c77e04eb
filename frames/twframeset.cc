/*
 * Splits the host frame's window into a main pane and a side pane, each a container window with
 * its own child frame. Construction, dispatched URLs and option changes all go through ShowBeamer,
 * which alone inserts or removes the side pane. The running options supply its visibility and
 * height and take back what the user changes. The child frames report loads and releases to the
 * frame set as their observer, while the container windows pass size and focus on to the hosted
 * component.
 */
#include "frames/twframeset.h"

#include "objectmodel/caldatemath/anyvalues.h"
#include "options/runningoptions.h"
#include "options/viewoptionsets.h"

namespace {

constexpr uint16_t kMainItem = 1;
constexpr uint16_t kSideItem = 2;

}  // namespace

TwComponentFrame::TwComponentFrame(TwFrame* parent, ZepRef<XRemoteScheduleDataView> connection,
                                   UiWindow* window, TwComponentFrameObserver* observer)
    : TwFrame(parent, std::move(connection)), window_(window), observer_(observer) {}

// The "none" URL is claimed before the base class can route it, because Dispatch below answers it
// by emptying this frame.
TwDispatch* TwComponentFrame::QueryDispatch(const TwDispatchRequest& request) {
    if (request.Url == u".component:tw/none")
        return this;
    return TwFrame::QueryDispatch(request);
}

void TwComponentFrame::Dispatch(const ZepString& url) {
    if (url == u".component:tw/none") {
        if (!observer_)
            return;
        // When the component is not released, the current URL stays and the observer hears
        // nothing.
        if (ReleaseComponent()) {
            OnUrlLoaded(GetCurrentUrl(), url);
            observer_->Notify(this, false);
        }
        return;
    }
    // The observer is told before the base class starts the load.
    if (observer_ && TwIsComponentUrl(url))
        observer_->Notify(this, true);
    TwFrame::Dispatch(url);
}

// Keeps the component's window filling the container; without a frame or component there is
// nothing to size.
void TwContainerWindow::Resize() {
    if (frame_ && frame_->GetComponent()) {
        if (UiWindow* window = frame_->GetComponent()->GetWindow())
            window->SetPosSizePixel(UiPoint(0, 0), GetOutputSizePixel());
    }
}

void TwContainerWindow::GetFocus() {
    if (frame_ && frame_->GetComponent()) {
        if (UiWindow* window = frame_->GetComponent()->GetWindow())
            window->GrabFocus();
    }
}

TwComponent* TwStandardFrameSet::Create(TwFrame* frame, const ZepString& url) {
    return new TwStandardFrameSet(frame, url);
}

TwStandardFrameSet::TwStandardFrameSet(TwFrame* frame, const ZepString&)
    : TwComponent(frame), host_(frame) {
    // Without option sets at the root there is no listener, and running_ keeps the value read
    // below.
    if (TwViewOptionSets* sets = frame->GetRoot()->GetViewOptionSets())
        listener_ = std::make_unique<Listener>(*sets, this);
    // The order matters: the split window is parent to both containers, and each child frame takes
    // its container's pointer.
    split_ = std::make_unique<UiSplitWindow>(frame->GetWindow());
    mainWindow_ = std::make_unique<TwContainerWindow>(split_.get());
    sideWindow_ = std::make_unique<TwContainerWindow>(split_.get());
    main_ =
        std::make_unique<TwComponentFrame>(frame, frame->GetConnection(), mainWindow_.get(), this);
    main_->SetName(u"mainframe");
    mainWindow_->SetFrame(main_.get());
    beamer_ =
        std::make_unique<TwComponentFrame>(frame, frame->GetConnection(), sideWindow_.get(), this);
    beamer_->SetName(u"beamer");
    beamer_->SetSidePane(1);
    sideWindow_->SetFrame(beamer_.get());
    frame->AddChild(main_.get());
    frame->AddChild(beamer_.get());
    frame->SetDefaultChild(main_.get());
    // Deferred, so another deferred load into the beamer within the delay replaces this
    // placeholder.
    beamer_->LoadComponent(u".component:tw/noselection", u"beamer", true);
    split_->SetSplitHandler(
        CallbackLink::To<TwStandardFrameSet, &TwStandardFrameSet::OnSplit>(this));
    // Only the main pane becomes an item here; the side window exists but stays out of the split
    // until ShowBeamer inserts it.
    split_->InsertItem(kMainItem, mainWindow_.get(), 100, kUiSplitRelative);
    running_ =
        static_cast<TwRunningOptions*>(frame->FindOptionSet(u"RunningOptions", TwOptionSlot::kOwn));
    if (running_ && running_->InspectorVisible)
        ShowBeamer(beamer_.get(), true, true);
    split_->Show();
    mainWindow_->Show();
    frame->GetProviderStack().Push(this);
}

// The host holds bare pointers to the child frames, so they are taken off its list before they
// die. The frames go before the windows they point to, and the split window after its two
// children.
TwStandardFrameSet::~TwStandardFrameSet() {
    host_->RemoveChild(main_.get());
    host_->RemoveChild(beamer_.get());
    beamer_.reset();
    main_.reset();
    sideWindow_.reset();
    mainWindow_.reset();
    split_.reset();
    listener_.reset();
}

// Passing false for apply means that a load or release in the beamer refreshes the status but
// neither opens nor closes the pane.
void TwStandardFrameSet::Notify(TwComponentFrame* frame, bool shown) {
    ShowBeamer(frame, shown, false);
}

// beamerShown_ mirrors whether the side item is in the split, so repeated calls never insert or
// remove it twice. The status goes out even when nothing changed. Without running options the pane
// opens at 155.
void TwStandardFrameSet::ShowBeamer(TwComponentFrame* frame, bool show, bool apply) {
    if (frame != beamer_.get())
        return;
    if (apply && show && !beamerShown_) {
        split_->InsertItem(kSideItem, sideWindow_.get(), running_ ? running_->InspectorHeight : 155,
                           kUiSplitFixed);
        beamerShown_ = true;
    }
    if (apply && !show && beamerShown_) {
        split_->RemoveItem(kSideItem);
        beamerShown_ = false;
    }
    NotifyStatus(u".zep:tw/beamer");
}

// Stores the dragged height for the next opening: drag to 200, close, and the pane reopens at 200.
// The item test matters because a split can be reported while the side pane is closed.
long TwStandardFrameSet::OnSplit(void*) {
    if (running_ && split_->IsItem(kSideItem))
        running_->InspectorHeight = static_cast<uint16_t>(split_->GetItemSize(kSideItem));
    return 0;
}

// The option set is looked up again before use, since the change may have put another object in
// its place. If none is found, the pane is closed.
void TwStandardFrameSet::Listener::OnOptionsChanged() {
    owner_->running_ = static_cast<TwRunningOptions*>(
        owner_->host_->FindOptionSet(u"RunningOptions", TwOptionSlot::kOwn));
    owner_->ShowBeamer(owner_->beamer_.get(),
                       owner_->running_ && owner_->running_->InspectorVisible, true);
}

TwDispatch* TwStandardFrameSet::QueryDispatch(const TwDispatchRequest& request) {
    const auto url = request.Url.View();
    if (url == u".zep:tw/beamer" || url == u".zep:tw/opendetails" || url == u".zep:tw/autoopen")
        return this;
    return nullptr;
}

void TwStandardFrameSet::Dispatch(const ZepString& url) {
    if (url == u".zep:tw/beamer") {
        // Without running options the pane still toggles, but the choice is not recorded.
        if (running_)
            running_->InspectorVisible = running_->InspectorVisible ? 0 : 1;
        ShowBeamer(beamer_.get(), !beamerShown_, true);
    } else if (url == u".zep:tw/opendetails") {
        // Unlike the toggle, this only ever opens, so sending it twice leaves the pane open.
        if (running_)
            running_->InspectorVisible = 1;
        ShowBeamer(beamer_.get(), true, true);
    }
}

// All URLs report as enabled; only the beamer toggle also carries a checked state, taken from the
// pane itself and not from the options.
void TwStandardFrameSet::GetState(TwFeatureState& state) {
    state.Enabled = 1;
    if (state.Url == u".zep:tw/beamer")
        state.State = TwAnyFromBool(beamerShown_);
}
