// The frame set (".component:tw/frameset"): the component every schedule window shows first.
// A split window holds the main area, the component frame "mainframe", and below it the
// optional side pane "beamer" that shows the selected item's form. The pane's visibility and
// height live in the window's running options (InspectorVisible, InspectorHeight) and follow
// ".zep:tw/beamer" and ".zep:tw/opendetails".
#pragma once

#include <memory>

#include "frames/twframe.h"
#include "options/optionlistener.h"
#include "platform/win/uisplitwindow.h"

class TwComponentFrame;
class TwRunningOptions;

class TwComponentFrameObserver {
  public:
    virtual ~TwComponentFrameObserver() = default;
    virtual void Notify(TwComponentFrame* frame, bool shown) = 0;
};

// A frame that occupies a window of its own for its component and reports component changes.
class TwComponentFrame : public TwFrame {
  public:
    TwComponentFrame(TwFrame* parent, ZepRef<XRemoteScheduleDataView> connection, UiWindow* window,
                     TwComponentFrameObserver* observer);

    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    void Dispatch(const ZepString& url) override;
    UiWindow* GetWindow() override { return window_; }

  private:
    UiWindow* window_;
    TwComponentFrameObserver* observer_;
};

// The window a component frame's component lives in: it hands the focus to the component and
// sizes it to its own output area.
class TwContainerWindow final : public UiWindow {
  public:
    using UiWindow::UiWindow;
    void SetFrame(TwFrame* frame) { frame_ = frame; }
    void Resize() override;
    void GetFocus() override;

  private:
    TwFrame* frame_ = nullptr;
};

class TwStandardFrameSet final : public TwComponent,
                                 public TwComponentFrameObserver,
                                 public TwDispatcher {
  public:
    TwStandardFrameSet(TwFrame* frame, const ZepString& url);
    ~TwStandardFrameSet() override;

    ZepString GetClassName() const override { return u"StandardFrameSet"; }
    UiWindow* GetWindow() override { return split_.get(); }
    ZepString GetUrl() const override { return u".component:tw/frameset"; }

    void Notify(TwComponentFrame* frame, bool shown) override;
    void ShowBeamer(TwComponentFrame* frame, bool show, bool apply);
    bool IsBeamerShown() const { return beamerShown_; }
    TwComponentFrame* GetMainFrame() const { return main_.get(); }
    TwComponentFrame* GetBeamer() const { return beamer_.get(); }

    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    void Dispatch(const ZepString& url) override;
    void GetState(TwFeatureState& state) override;

    static TwComponent* Create(TwFrame* frame, const ZepString& url);

  private:
    class Listener final : public TwOptionListener {
      public:
        Listener(TwViewOptionSets& sets, TwStandardFrameSet* owner)
            : TwOptionListener(sets), owner_(owner) {}
        void OnOptionsChanged() override;

      private:
        TwStandardFrameSet* owner_;
    };
    long OnSplit(void*);

    TwFrame* host_;
    std::unique_ptr<UiSplitWindow> split_;
    std::unique_ptr<TwContainerWindow> mainWindow_;
    std::unique_ptr<TwContainerWindow> sideWindow_;
    std::unique_ptr<TwComponentFrame> main_;
    std::unique_ptr<TwComponentFrame> beamer_;
    bool beamerShown_ = false;
    TwRunningOptions* running_ = nullptr;
    std::unique_ptr<Listener> listener_;
};
