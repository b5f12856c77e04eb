// TwZepController: how the desktop sees a schedule window loaded into one of its frames. It
// answers the desktop's dispatch queries from the window's frame tree (each command object
// gets its desktop bridge on demand) while the window lives, and empties the window's tool
// bars and tells its listeners when the desktop disposes it.
#pragma once

#include <vector>

#include "frames/twframe.h"
#include "platform/desk/deskframe.h"

class TwZepController final : public ZepObject, public DeskController, public DeskWindowServices {
  public:
    TwZepController(TwRef<TwAliveToken<TwFrame>> window, ZepRef<DeskFrame> frame);
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;

    void Dispose() override;
    void AddEventListener(const ZepRef<DeskEventListener>& listener) override;
    void RemoveEventListener(const ZepRef<DeskEventListener>& listener) override;
    ZepRef<DeskDispatch> QueryDispatch(const ZepString& url, const ZepString& target,
                                       uint32_t searchFlags) override;
    std::vector<ZepRef<DeskDispatch>> QueryDispatches(
        const std::vector<DeskDispatchDescriptor>& descriptors) override;
    bool Suspend() override { return true; }
    ZepRef<DeskFrame> GetFrame() override { return frame_; }

    ZepRef<ZepPropertySetFace> GetPrintContext() override;
    ZepRef<ZepInterface> CreateDataService() override;
    ZepRef<ZepPropertySetFace> GetUIConfiguration() override;

    bool IsWindowAlive() const { return window_ && window_->Get(); }

  private:
    ~TwZepController() override = default;
    TwRef<TwAliveToken<TwFrame>> window_;
    ZepRef<DeskFrame> frame_;
    std::vector<ZepRef<DeskEventListener>> listeners_;
};
