// TwStandaloneFrame: a schedule window of its own: a top frame with a work window, the menu bar
// (304) and tool box (305) bound to the window's commands, the frame set inside it and a
// back/forward history of component URLs. Closing the last top-level window ends the
// application.
#pragma once

#include <memory>
#include <vector>

#include "frames/twmenubinder.h"
#include "frames/twtopframe.h"
#include "platform/win/uitimer.h"
#include "platform/win/uiworkwindow.h"

class TwStandaloneFrame final : public TwTopFrame {
  public:
    TwStandaloneFrame(TwEnvironmentOptions* environment, TwRef<TwCalendarServer> server);
    TwStandaloneFrame(std::unique_ptr<TwEnvironmentOptions> temporary,
                      TwRef<TwCalendarServer> server);
    ~TwStandaloneFrame() override;

    void Dispatch(const ZepString& url) override;
    void GetState(TwFeatureState& state) override;
    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    void OnUrlLoaded(const ZepString& oldUrl, const ZepString& newUrl) override;
    void AttachWindow(TwComponent* component) override;
    UiWindow* GetWindow() override { return window_.get(); }
    void ContextChanged() override;

    UiWorkWindow& GetWorkWindow() { return *window_; }
    TwMenuBarBinder& GetMenuBar() { return *menuBar_; }
    TwToolBox& GetToolBox() { return *toolBox_; }
    int32_t GetPosition() const { return position_; }
    const std::vector<ZepString>& GetHistory() const { return history_; }
    size_t GetRebindCount() const { return rebinds_; }
    // The rebind timer's work.
    void Rebind();
    void Layout();

  private:
    class Window final : public UiWorkWindow {
      public:
        explicit Window(TwStandaloneFrame* frame) : UiWorkWindow(nullptr, 5472), frame_(frame) {}
        long Notify(const UiNotifyEvent& event) override;
        void Resize() override;

      private:
        TwStandaloneFrame* frame_;
    };
    void Construct();
    void Store(const ZepString& url);
    void Go(int32_t step);
    long OnRebindTimer(void*);
    long OnClose(void*);

    std::unique_ptr<Window> window_;
    std::unique_ptr<TwMenuBarBinder> menuBar_;
    std::unique_ptr<TwToolBox> toolBox_;
    std::vector<ZepString> history_;
    bool navigating_ = false;
    int32_t position_ = -1;
    bool closing_ = false;
    UiTimer rebindTimer_;
    size_t rebinds_ = 0;
};
