/*
 * Sits between a desktop frame and a schedule frame tree. Window events come in through the inner
 * window and go on to HandleEvent, while loads and the close command go out through dispatches
 * queried from the desktop frame. Either side may go first: the listener clears desktopFrame_ when
 * the desktop frame is disposed, and the window and the task frame each take the other along when
 * deleted. Once the desktop frame is gone, loading and closing do nothing.
 */
#include "frames/twtaskframe.h"

#include "platform/desk/deskservices.h"
#include "platform/win/uiwindow.h"

class TwFrameDisposeListener final : public ZepObject, public DeskEventListener {
  public:
    explicit TwFrameDisposeListener(ZepRef<DeskFrame>* frame) {
        ZepRef<DeskComponent> component =
            *frame ? ZepQuery<DeskComponent>(frame->Get(), kZepIdComponent) : nullptr;
        // frame_ is set only together with the registration, so a null frame_ means there is
        // nothing to undo.
        if (component) {
            component->AddEventListener(ZepRef<DeskEventListener>(this));
            frame_ = frame;
        }
    }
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
        if (!frame_)
            return;
        // Clearing frame_ first makes a second call return at once. The task frame's destructor
        // relies on that when the desktop has disposed first.
        ZepRef<DeskFrame>* frame = frame_;
        frame_ = nullptr;
        if (ZepRef<DeskComponent> component =
                *frame ? ZepQuery<DeskComponent>(frame->Get(), kZepIdComponent) : nullptr)
            component->RemoveEventListener(ZepRef<DeskEventListener>(this));
        *frame = nullptr;
    }

  private:
    ZepRef<DeskFrame>* frame_ = nullptr;
};

class TwTaskFrame::Window final : public UiWindow {
  public:
    Window(UiWindow* parent, TwTaskFrame* frame) : UiWindow(parent), frame_(frame) {}
    ~Window() override {
        // The desktop lets go of the window: the frame goes with it.
        if (frame_ && !frame_->destroying_) {
            // This window is already being destroyed, so window_ must let go of it before the
            // frame is deleted; otherwise the frame's destructor would delete it a second time.
            frame_->window_.release();
            delete frame_;
        }
    }
    void Forget() { frame_ = nullptr; }
    void Resize() override {
        if (frame_ && frame_->GetComponent())
            if (UiWindow* w = frame_->GetComponent()->GetWindow())
                w->SetPosSizePixel(UiPoint(0, 0), GetOutputSizePixel());
    }
    long Notify(const UiNotifyEvent& event) override {
        if (!frame_)
            return 0;
        TwWindowEvent e;
        e.window = event.window;
        if (event.id == kUiEventKeyInput) {
            e.code = kTwEventKeyInput;
            e.keyCode = static_cast<const UiKeyEvent*>(event.data)->code;
        } else if (event.id == kUiEventGetFocus) {
            e.code = kTwEventGetFocus;
        } else if (event.id == kUiEventLoseFocus) {
            e.code = kTwEventLoseFocus;
        } else {
            return 0;
        }
        return frame_->HandleEvent(e);
    }

  private:
    TwTaskFrame* frame_;
};

TwTaskFrame::TwTaskFrame(UiWindow* container, std::unique_ptr<TwEnvironmentOptions> temporary,
                         TwEnvironmentOptions* environment, TwRef<TwCalendarServer> server,
                         ZepRef<DeskFrame> desktopFrame)
    : TwTopFrame(std::move(temporary), environment, std::move(server)),
      desktopFrame_(std::move(desktopFrame)) {
    window_ = std::make_unique<Window>(container, this);
    // The listener keeps the address of the desktopFrame_ member, so it has to be detached before
    // this object goes.
    listener_ = ZepRef<TwFrameDisposeListener>::Make(&desktopFrame_);
    SetName(u"task");
    window_->Show();
}

TwTaskFrame::~TwTaskFrame() {
    destroying_ = true;
    ReleaseComponent();
    // Disposing has to run before desktopFrame_ is cleared: it reaches the component to unregister
    // from through that very reference.
    if (listener_) {
        listener_->Disposing();
        listener_ = nullptr;
    }
    desktopFrame_ = nullptr;
    // From here no event of the dying window reaches the frame, and the window's destructor does
    // not delete the frame again.
    if (window_)
        window_->Forget();
    window_.reset();
}

UiWindow* TwTaskFrame::GetWindow() {
    return window_.get();
}

void TwTaskFrame::ContextChanged() {
    if (desktopFrame_)
        desktopFrame_->ContextChanged();
}

TwDispatch* TwTaskFrame::QueryDispatch(const TwDispatchRequest& request) {
    if (request.Url == u".zep:tw/close")
        return this;
    return TwTopFrame::QueryDispatch(request);
}

void TwTaskFrame::Dispatch(const ZepString& url) {
    if (url != u".zep:tw/close") {
        TwTopFrame::Dispatch(url);
        return;
    }
    if (!desktopFrame_)
        return;
    if (ZepRef<DeskDispatch> d = desktopFrame_->QueryDispatch(u".zep:CloseFrame", {}, 0))
        d->Dispatch(u".zep:CloseFrame", {});
}

// The viaTimer argument is ignored: the load is dispatched at once, or dropped when the desktop
// frame offers no dispatch.
void TwTaskFrame::LoadComponent(const ZepString& url, const ZepString& target, bool) {
    if (!desktopFrame_)
        return;
    if (ZepRef<DeskDispatch> d = desktopFrame_->QueryDispatch(url, target, 9)) {
        DeskNamedValue argument{u"Referer", ZepAny(ZepString(u"private:explorer"))};
        d->Dispatch(url, {argument});
    }
}
