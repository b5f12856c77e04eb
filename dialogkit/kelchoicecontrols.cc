/*
 * Puts check boxes and radio buttons of a dialog onto platform button windows. Text and, for a
 * radio button, group start, initial check and value come from the control's record and are held
 * until the window is made. From then on the window holds the on/off state, so reading the state
 * means asking the window, and a control without one counts as off. OnToggle passes the current
 * state to the control list's enable lists. Loading a value changes the window first and then runs
 * OnToggle, so the lists see the new state.
 */
#include "dialogkit/kelchoicecontrols.h"

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/kelvalueaccess.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/twany.h"
#include "platform/win/uibuttons.h"

namespace {

// One helper for both window types. A null window fails both casts and so reads as unchecked.
bool Checked(const UiWindow* window) {
    if (auto* box = dynamic_cast<const UiCheckBox*>(window))
        return box->IsChecked();
    if (auto* radio = dynamic_cast<const UiRadioButton*>(window))
        return radio->IsChecked();
    return false;
}

// A null window, or one that is neither kind of button, is left alone without an error.
void Check(UiWindow* window, bool on) {
    if (auto* box = dynamic_cast<UiCheckBox*>(window))
        box->Check(on);
    else if (auto* radio = dynamic_cast<UiRadioButton*>(window))
        radio->Check(on);
}

}  // namespace

const KelClassId KelCheckBoxControl::kClassId{"KelCheckBoxControl", &KelControlControl::kClassId};

KelCheckBoxControl::KelCheckBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {}

// The base only opens the record; with read off, nothing is read here, so a derived class can read
// its own layout instead.
KelCheckBoxControl::KelCheckBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelCheckBoxClass)) {
    if (!read)
        return;
    // Moves the record past the common part, so the part reader that follows starts at this
    // class's own fields.
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    if (part.Has(0))
        text_ = part.String();
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelCheckBoxControl::Create(KelControl* parent, KelControlList* list,
                                                       KelActionHandler* owner,
                                                       const ResourceId& id, bool read) {
    return std::make_unique<KelCheckBoxControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelCheckBoxControl::CreateControl() {
    SetPrimaryHandler(CallbackLink::To<KelCheckBoxControl, &KelCheckBoxControl::OnToggle>(this));
    auto box = std::make_unique<UiCheckBox>(GetParentWindow());
    box->SetText(text_);
    return box;
}

// Example: switching on gives the first list true and the second false; switching off swaps the
// two. The state is read back from the window, so call this after the window has changed.
long KelCheckBoxControl::OnToggle(void*) {
    const bool state = GetState();
    if (KelControlList* list = GetControlList()) {
        list->ApplyEnableLists(GetEnabledWhenTrue(), state);
        list->ApplyEnableLists(GetEnabledWhenFalse(), !state);
    }
    return 0;
}

// Horizontally, a made window with text needs its text width plus 15 units for the box; without a
// window or text 30 units stand in. The window is looked up but never created here.
// GetMinSizeCached keeps the first answer, so one taken before the window exists stays until
// ClearCachedSizes.
int32_t KelCheckBoxControl::GetMinSize(int axis) {
    int32_t natural;
    if (axis == 0) {
        UiWindow* window = GetWindow(false);
        const ZepString text = window ? window->GetText() : text_;
        natural =
            !text.IsEmpty() && window ? window->GetTextWidth(text) + KelPx(15, 0) : KelPx(30, 0);
    } else {
        natural = KelPx(8, 1);
    }
    return KelOrDefault(natural, GetResourceMinSize(axis));
}

// Preferred and maximum size both build on the cached minimum, so without limits in the record the
// box does not grow.
int32_t KelCheckBoxControl::GetPrefSize(int axis) {
    return KelOrDefault(GetMinSizeCached(axis), GetResourcePrefSize(axis));
}

int32_t KelCheckBoxControl::GetMaxSize(int axis) {
    return KelOrDefault(GetMinSizeCached(axis), GetResourceMaxSize(axis));
}

bool KelCheckBoxControl::GetState() const {
    return Checked(ExistingWindow());
}

// A value that is not a BOOL unchecks the box. The window is created if missing, because the state
// has no other place to live.
void KelCheckBoxControl::SetValue(KelValueAccess*, const TwAny& value) {
    const TwBool* flag = value.As<TwBool>(TwBoolType::Instance());
    Check(GetWindow(true), flag && *flag);
    OnToggle(nullptr);
}

void KelCheckBoxControl::GetValue(TwAny& value, KelValueAccess*) {
    TwBool flag = GetState() ? 1 : 0;
    value.SetValue(&flag, TwBoolType::Instance());
}

const KelClassId KelRadioButtonControl::kClassId{"KelRadioButtonControl",
                                                 &KelCheckBoxControl::kClassId};

KelRadioButtonControl::KelRadioButtonControl(KelControl* parent, KelControlList* list,
                                             KelActionHandler* owner)
    : KelCheckBoxControl(parent, list, owner) {}

// Passes false for read, because the check box constructor would otherwise consume this record's
// own part by its own, shorter layout.
KelRadioButtonControl::KelRadioButtonControl(KelControl* parent, KelControlList* list,
                                             KelActionHandler* owner, ResourceId id, bool read)
    : KelCheckBoxControl(parent, list, owner, WithClass(id, kKelRadioButtonClass), false) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    if (part.Has(0))
        text_ = part.String();
    if (part.Has(1))
        groupStart_ = part.Flag();
    if (part.Has(2))
        checked_ = part.Flag();
    // The cast keeps the sign: a stored 0xFFFF becomes -1, which means the button has no value.
    if (part.Has(3))
        value_ = static_cast<int16_t>(part.Word());
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelRadioButtonControl::Create(KelControl* parent, KelControlList* list,
                                                          KelActionHandler* owner,
                                                          const ResourceId& id, bool read) {
    return std::make_unique<KelRadioButtonControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelRadioButtonControl::CreateControl() {
    // A click link replaces OnToggle, so with one set a click applies the enable lists only if the
    // link's target does so.
    SetPrimaryHandler(clickLink_.IsSet()
                          ? clickLink_
                          : CallbackLink::To<KelCheckBoxControl, &KelCheckBoxControl::OnToggle>(
                                static_cast<KelCheckBoxControl*>(this)));
    auto radio = std::make_unique<UiRadioButton>(GetParentWindow());
    radio->SetText(text_);
    radio->Check(checked_);
    return radio;
}

// Before the window exists this only records the state for CreateControl. It does not run
// OnToggle, so the enable lists stay as they were.
void KelRadioButtonControl::SetChecked(bool on) {
    checked_ = on;
    Check(ExistingWindow(), on);
}

bool KelRadioButtonControl::GetState() const {
    return Checked(ExistingWindow());
}

// With value_ 3, a loaded 3 checks the button and a 4 unchecks it. The test for value_ >= 0 keeps
// a button without value (-1) from matching 65535. A value of another type leaves the check mark
// alone.
void KelRadioButtonControl::SetValue(KelValueAccess*, const TwAny& value) {
    UiWindow* window = GetWindow(true);
    if (const TwBool* flag = value.As<TwBool>(TwBoolType::Instance()))
        Check(window, *flag != 0);
    else if (const uint16_t* number = value.As<uint16_t>(TwUInt16Type::Instance()))
        Check(window, value_ >= 0 && *number == static_cast<uint16_t>(value_));
    OnToggle(nullptr);
}

// Of buttons 1, 2 and 3 with 2 checked, the second answers 2, while the others fetch the
// property's present value and so do not overwrite it. Unchecked and without access, the caller's
// value stays untouched.
void KelRadioButtonControl::GetValue(TwAny& value, KelValueAccess* access) {
    if (value_ == -1) {
        TwBool flag = GetState() ? 1 : 0;
        value.SetValue(&flag, TwBoolType::Instance());
    } else if (GetState()) {
        uint16_t number = static_cast<uint16_t>(value_);
        value.SetValue(&number, TwUInt16Type::Instance());
    } else if (access) {
        access->GetValue(GetName(), value);
    }
}
