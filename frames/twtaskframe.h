// TwTaskFrame: the top frame the frame loader puts into a desktop frame. Its window lives in
// the desktop frame's container window; it loads component URLs through the desktop frame's
// own dispatch (so the desktop's navigation sees them), closes the desktop frame on
// ".zep:tw/close", and follows the desktop frame's life through a dispose listener. Deleting
// its window deletes the task frame, which is how the desktop lets go of it.
#pragma once

#include <memory>

#include "frames/twtopframe.h"
#include "platform/desk/deskframe.h"

class TwFrameDisposeListener;

class TwTaskFrame final : public TwTopFrame {
  public:
    TwTaskFrame(UiWindow* container, std::unique_ptr<TwEnvironmentOptions> temporary,
                TwEnvironmentOptions* environment, TwRef<TwCalendarServer> server,
                ZepRef<DeskFrame> desktopFrame);
    ~TwTaskFrame() override;

    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    void Dispatch(const ZepString& url) override;
    void LoadComponent(const ZepString& url, const ZepString& target, bool viaTimer) override;
    UiWindow* GetWindow() override;
    void ContextChanged() override;
    const ZepRef<DeskFrame>& GetDesktopFrame() const { return desktopFrame_; }

  private:
    class Window;
    std::unique_ptr<Window> window_;
    ZepRef<DeskFrame> desktopFrame_;
    ZepRef<TwFrameDisposeListener> listener_;
    bool destroying_ = false;
};
