// KelControlControl: the base of every control that wraps exactly one platform control (push
// button, edit field, list box ...). The concrete class makes the platform control inside
// GetParentWindow() in CreateControl; this class gives it the primary and secondary handlers
// and puts help ids on it, and the control owns it as its window.
//
//   class KelEditControl : public KelControlControl {
//       std::unique_ptr<UiWindow> CreateControl() override {
//           return std::make_unique<UiEdit>(GetParentWindow());
//       }
//   };
#pragma once

#include <memory>

#include "dialogkit/kelcontrol.h"

inline constexpr uint16_t kKelControlControlClass = 0;

class KelControlControl : public KelControl {
  public:
    static const KelClassId kClassId;

    KelControlControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    // Default class 0.
    KelControlControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                      ResourceId id, bool read = false);
    ~KelControlControl() override;

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelControlControl"); }
    std::unique_ptr<UiWindow> CreateWindow() override;
    // Makes the platform control, a child of GetParentWindow().
    virtual std::unique_ptr<UiWindow> CreateControl() = 0;

    void SetPrimaryHandler(CallbackLink link) { primary_ = link; }
    const CallbackLink& GetPrimaryHandler() const { return primary_; }
    void SetSecondaryHandler(CallbackLink link) { secondary_ = link; }
    const CallbackLink& GetSecondaryHandler() const { return secondary_; }

  private:
    CallbackLink primary_;
    CallbackLink secondary_;
};
