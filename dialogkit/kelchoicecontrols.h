// KelCheckBoxControl and KelRadioButtonControl: on/off choices. Whenever the state changes
// (a click, a loaded value, and once when the window is made) the control applies its enable
// lists: the names enabled while it is on get its state, those enabled while it is off the
// opposite.
//
// A check box exchanges a BOOL. Radio buttons of one choice share a name (the property) and
// carry different values (own part bit 3): loading a UINT16 checks the button of that value;
// storing writes the checked button's value, and every unchecked one writes back the
// property's current value. A radio button without value (-1) exchanges a BOOL.
//
// Own parts: check box: text (bit 0); radio button: text (0), group start (1), checked (2),
// value (3, signed 16-bit).
#pragma once

#include <memory>

#include "dialogkit/kelcontrolcontrol.h"

inline constexpr uint16_t kKelCheckBoxClass = 414;
inline constexpr uint16_t kKelRadioButtonClass = 415;

class KelCheckBoxControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelCheckBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelCheckBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                       ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelCheckBoxControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    bool GetState() const override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;
    const ZepString& GetText() const { return text_; }
    // For buttons made without a record; before the window is made.
    void SetText(ZepString text) { text_ = std::move(text); }

    // Applies the enable lists for the current state.
    long OnToggle(void*);

  protected:
    // A made box applies its enable lists at once.
    void WindowCreated() override { OnToggle(nullptr); }

    ZepString text_;
};

class KelRadioButtonControl : public KelCheckBoxControl {
  public:
    static const KelClassId kClassId;

    KelRadioButtonControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelRadioButtonControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                          ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelRadioButtonControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    bool GetState() const override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;

    int16_t GetButtonValue() const { return value_; }
    bool IsGroupStart() const { return groupStart_; }
    // Checks or unchecks the button, in its window once that exists.
    void SetChecked(bool on);
    // Replaces the built-in reaction to a click; set before the window is made.
    void SetClickLink(CallbackLink link) { clickLink_ = link; }

  protected:
    // A radio button applies its enable lists when clicked, not when made.
    void WindowCreated() override {}

  private:
    bool groupStart_ = false;
    bool checked_ = false;
    int16_t value_ = -1;
    CallbackLink clickLink_;
};
