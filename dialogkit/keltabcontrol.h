// KelTabControl: tab pages under a row of tabs, one tab per page (page ids 1, 2, ... in page
// order). The control is as large as its largest page plus the tabs and the frame around the
// page area; every page is laid out to the page area's width, the current one also to its
// height, and shown there. Choosing another tab shows that page and lays the control out
// again. Its record adds, after the common part, a flags word and with bit 0 a count and that
// many page records.
#pragma once

#include <memory>
#include <vector>

#include "dialogkit/kelcontrol.h"
#include "platform/win/uiframecontrols.h"

class KelTabPageControl;

inline constexpr uint16_t kKelTabControlClass = 407;

class KelTabControl : public KelControl {
  public:
    static const KelClassId kClassId;

    KelTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                  bool read);
    ~KelTabControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTabControl"); }
    int32_t GetPrefSize(int axis) override;
    int32_t GetMinSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    void CreateWindows() override;
    std::unique_ptr<UiWindow> CreateWindow() override;
    // The pages' windows live inside the tab control.
    UiWindow* GetParentWindow() const override;
    uint16_t GetChildCount() const override { return static_cast<uint16_t>(pages_.size()); }
    KelControl* GetChild(uint16_t index) const override;

    // Appends a page (its parent must be this control), before the window exists.
    void AddPage(std::unique_ptr<KelTabPageControl> page);
    UiTabControl* GetTabControl() const { return static_cast<UiTabControl*>(ExistingWindow()); }

  private:
    // The size the tabs and the frame take on an axis.
    int32_t Decoration(int axis);
    long OnActivatePage(void*);
    KelTabPageControl* CurrentPage() const;

    std::vector<std::unique_ptr<KelTabPageControl>> pages_;
};
