// KelPushButtonControl: a push button that passes its name to the dialog's action handler
// when clicked. A button marked OK, Cancel or Help in its record is named "!Ok", "!Cancel"
// or "!Help" unless the record names it, and is made as the platform's button of that kind
// (Cancel first, then OK, then Help); a help button keeps the platform's help behaviour and
// reports no action.
//
// Own record part: text (bit 0), default button (1), cancel (2), OK (3), help (4).
#pragma once

#include <memory>

#include "dialogkit/kelcontrolcontrol.h"

inline constexpr uint16_t kKelPushButtonClass = 413;

class KelPushButtonControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelPushButtonControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelPushButtonControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                         ResourceId id, bool read);
    ~KelPushButtonControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelPushButtonControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;

    const ZepString& GetText() const { return text_; }
    void SetText(ZepString text) { text_ = std::move(text); }
    bool IsDefaultButton() const { return default_; }
    bool IsCancelButton() const { return cancel_; }
    bool IsOkButton() const { return ok_; }
    bool IsHelpButton() const { return help_; }

  private:
    long OnClick(void*);

    ZepString text_;
    bool default_ = false;
    bool cancel_ = false;
    bool ok_ = false;
    bool help_ = false;
    KelActionHandler* owner_;
};
