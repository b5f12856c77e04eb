// KelTabPageControl: one page of a tab control, a cell with a window of its own in which its
// child's windows live. A fixed-size page (the default) prefers 260 x 135 dialog units, so
// that all pages of a tab control are alike; its own part holds the tab title (bit 0) and
// the fixed-size flag (bit 1).
#pragma once

#include "dialogkit/kelcellcontrol.h"
#include "platform/win/uiframecontrols.h"

inline constexpr uint16_t kKelTabPageClass = 406;

class KelTabPageControl : public KelCellControl {
  public:
    static const KelClassId kClassId;

    KelTabPageControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelTabPageControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                      ResourceId id, bool read);
    ~KelTabPageControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTabPageControl"); }
    int32_t GetPrefSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    std::unique_ptr<UiWindow> CreateWindow() override;
    UiWindow* GetParentWindow() const override;

    const ZepString& GetTitle() const { return title_; }
    void SetTitle(ZepString title) { title_ = std::move(title); }
    bool IsFixedSize() const { return fixedSize_; }
    void SetFixedSize(bool fixed) { fixedSize_ = fixed; }

  private:
    void Defaults();
    bool InTabControl() const;

    ZepString title_;
    bool fixedSize_ = true;
};
