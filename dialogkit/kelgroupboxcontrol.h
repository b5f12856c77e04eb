// KelGroupBoxControl: a cell drawn inside a titled group frame. The frame is a sibling window
// behind the child, reaching 3 pixels above the cell so that its caption sits on the edge.
#pragma once

#include "dialogkit/kelcellcontrol.h"
#include "platform/win/uiframecontrols.h"

inline constexpr uint16_t kKelGroupBoxClass = 411;

class KelGroupBoxControl : public KelCellControl {
  public:
    static const KelClassId kClassId;

    KelGroupBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelGroupBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                       ResourceId id, bool read);
    ~KelGroupBoxControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelGroupBoxControl"); }
    void Arrange(int axis, int32_t position, int32_t size) override;
    std::unique_ptr<UiWindow> CreateWindow() override;

    const ZepString& GetCaption() const { return caption_; }
    void SetCaption(ZepString caption) { caption_ = std::move(caption); }

  private:
    ZepString caption_;
};
