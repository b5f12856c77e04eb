// KelTopWindowControl: the root cell of a modal dialog. It carries the dialog's title (its own
// part: a flags word, then with bit 0 the text) and is always a help-generation root, with
// margins of 6 dialog units on every side.
#pragma once

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/keltitled.h"

inline constexpr uint16_t kKelTopWindowControlClass = 421;

class KelTopWindowControl : public KelCellControl, public KelTitled {
  public:
    static const KelClassId kClassId;

    KelTopWindowControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelTopWindowControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                        ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTopWindowControl"); }
    ZepString GetTitle() const override { return text_; }
    const ZepString& GetText() const { return text_; }
    void SetText(ZepString text) { text_ = std::move(text); }

  private:
    void Defaults();
    ZepString text_;
};
