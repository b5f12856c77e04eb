// KelVToolBoxControl: a vertical list of checkable items, one per line, item i numbered i + 1;
// the page selector of the page switcher, which builds it, adds one item per page before the
// windows exist, and checks and unchecks the items itself. The first item is checked when
// the window is made; a click reaches the selection link with the platform tool box as
// argument. It is exactly as large as its items need unless its record says otherwise.
//
//   KelVToolBoxControl pages(this, list, owner);
//   pages.AddItem(u"General");
//   pages.SetSelectionLink(CallbackLink::To<Switcher, &Switcher::OnPage>(this));
#pragma once

#include <memory>
#include <vector>

#include "dialogkit/kelcontrol.h"
#include "platform/win/uitoolbox.h"

inline constexpr uint16_t kKelVToolBoxClass = 426;

class KelVToolBoxControl : public KelControl {
  public:
    static const KelClassId kClassId;

    KelVToolBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelVToolBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                       ResourceId id, bool read);
    ~KelVToolBoxControl() override;

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelVToolBoxControl"); }
    std::unique_ptr<UiWindow> CreateWindow() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;

    // Items added once the window exists do not reach it.
    void AddItem(const ZepString& text) { items_.push_back(text); }
    const std::vector<ZepString>& GetItems() const { return items_; }
    void SetSelectionLink(CallbackLink link) { selection_ = link; }
    UiToolBox* GetToolBox() const { return static_cast<UiToolBox*>(ExistingWindow()); }

  private:
    std::vector<ZepString> items_;
    CallbackLink selection_;
};
