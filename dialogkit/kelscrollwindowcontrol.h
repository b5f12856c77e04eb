// KelScrollWindowControl: a cell whose child lies on a scrolled canvas. It takes any size
// (minimum 0, no maximum), prefers what its child prefers, and gives the child its preferred
// size, so a child larger than the window is scrolled. Built by code only (no creator).
#pragma once

#include "dialogkit/kelcellcontrol.h"
#include "platform/win/uiframecontrols.h"

inline constexpr uint16_t kKelScrollWindowClass = 420;

class KelScrollWindowControl : public KelCellControl {
  public:
    static const KelClassId kClassId;

    KelScrollWindowControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelScrollWindowControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                           ResourceId id, bool read);
    ~KelScrollWindowControl() override;

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelScrollWindowControl"); }
    int32_t GetMinSize(int) override { return 0; }
    int32_t GetMaxSize(int) override { return kKelUnset; }
    void Arrange(int axis, int32_t position, int32_t size) override;
    std::unique_ptr<UiWindow> CreateWindow() override;
    // The child's windows live on the scrolled canvas.
    UiWindow* GetParentWindow() const override;
};
