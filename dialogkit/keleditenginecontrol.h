// KelEditEngineControl: the multi-line rich-text field of the dialogs. Its platform control
// is a KelRichTextWindow; its value is the text, exchanged as a "UString". Its record has
// the common part only.
#pragma once

#include <memory>

#include "dialogkit/kelcontrolcontrol.h"

inline constexpr uint16_t kKelEditEngineClass = 424;

class KelEditEngineControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelEditEngineControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelEditEngineControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                         ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelEditEngineControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;
};
