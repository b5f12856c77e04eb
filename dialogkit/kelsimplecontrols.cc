/*
 * Implements three plain controls over platform windows: one whose window a supplied function
 * makes, a separator line, and a text field of one or several lines. The reading constructors load
 * the record into members, and CreateControl later builds the window from them. The size methods
 * combine a natural size, mostly in logical units, with the record's size for the same axis, axis
 * 0 being the width and 1 the height. The text field exchanges its value directly with its
 * window's text.
 */
#include "dialogkit/kelsimplecontrols.h"

#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelunits.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "platform/win/uiframecontrols.h"
#include "platform/win/uitextcontrols.h"

int32_t KelPx(int32_t logical, int axis) {
    // The two axes are converted separately, since a logical unit may differ in pixels between
    // width and height. The unused side is passed as 0 and dropped.
    return axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                     : KelLogicToPixel(UiSize(0, logical)).height;
}

const KelClassId KelGenericControl::kClassId{"KelGenericControl", &KelControlControl::kClassId};

KelGenericControl::KelGenericControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {}

KelGenericControl::KelGenericControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelGenericClass)) {
    if (!read)
        return;
    // This class has no own part to read, so the record can be released straight away.
    ReadResource(list, owner, id);
    ReleaseResource();
}

std::unique_ptr<KelControl> KelGenericControl::Create(KelControl* parent, KelControlList* list,
                                                      KelActionHandler* owner, const ResourceId& id,
                                                      bool read) {
    return std::make_unique<KelGenericControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelGenericControl::CreateControl() {
    // Without a maker the result is null and the control has no window, so the function must be
    // set before the window is asked for. user_ is handed on unchanged.
    return maker_ ? maker_(GetParentWindow(), user_) : nullptr;
}

const KelClassId KelFixedLineControl::kClassId{"KelFixedLineControl", &KelControlControl::kClassId};

KelFixedLineControl::KelFixedLineControl(KelControl* parent, KelControlList* list,
                                         KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {
    SetWindowHelpId(false);
}

KelFixedLineControl::KelFixedLineControl(KelControl* parent, KelControlList* list,
                                         KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelFixedLineClass)) {
    // Set before the early return, so it holds whether or not a record is read.
    SetWindowHelpId(false);
    if (!read)
        return;
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    if (part.Has(0))
        vertical_ = part.Flag();
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelFixedLineControl::Create(KelControl* parent, KelControlList* list,
                                                        KelActionHandler* owner,
                                                        const ResourceId& id, bool read) {
    return std::make_unique<KelFixedLineControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelFixedLineControl::CreateControl() {
    return std::make_unique<UiFixedLine>(GetParentWindow(), vertical_);
}

int32_t KelFixedLineControl::GetMinSize(int axis) {
    // On the axis Along() names the line may shrink to nothing; on the other it needs 6 logical
    // units.
    return KelOrDefault(axis == Along() ? 0 : KelPx(6, axis), GetResourceMinSize(axis));
}

int32_t KelFixedLineControl::GetPrefSize(int axis) {
    // The preferred size is the minimum, so the length of a line comes from the layout or from its
    // record.
    return KelOrDefault(GetMinSizeCached(axis), GetResourcePrefSize(axis));
}

int32_t KelFixedLineControl::GetMaxSize(int axis) {
    // The same 6 units as the minimum, so without sizes in the record the thickness is fixed while
    // the length is free.
    return KelOrDefault(axis == Along() ? kKelUnset : KelPx(6, axis), GetResourceMaxSize(axis));
}

const KelClassId KelEditControl::kClassId{"KelEditControl", &KelControlControl::kClassId};

KelEditControl::KelEditControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {}

KelEditControl::KelEditControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                               ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelEditClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    // Each field present must be read in bit order, because it moves the offset of the next. With
    // only bits 0 and 3 set, hidden_ comes from offset 4: two bytes of flags and two of
    // multiLine_.
    if (part.Has(0))
        multiLine_ = part.Flag();
    if (part.Has(1))
        option2000_ = part.Flag();
    if (part.Has(2))
        option1000000_ = part.Flag();
    if (part.Has(3))
        hidden_ = part.Flag();
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelEditControl::Create(KelControl* parent, KelControlList* list,
                                                   KelActionHandler* owner, const ResourceId& id,
                                                   bool read) {
    return std::make_unique<KelEditControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelEditControl::CreateControl() {
    // Returns before hidden_ is looked at, so hidden text applies to the single-line field only.
    if (multiLine_)
        return std::make_unique<UiMultiLineEdit>(GetParentWindow());
    auto edit = std::make_unique<UiEdit>(GetParentWindow());
    if (hidden_)
        edit->SetHiddenText();
    return edit;
}

int32_t KelEditControl::GetMinSize(int axis) {
    return KelOrDefault(axis == 0 ? KelPx(30, 0) : KelPx(12, 1), GetResourceMinSize(axis));
}

int32_t KelEditControl::GetPrefSize(int axis) {
    // Several lines prefer a height of 32 units; a single line stays at its minimum of 12.
    return KelOrDefault(axis == 0 ? KelPx(50, 0) : KelPx(multiLine_ ? 32 : 12, 1),
                        GetResourcePrefSize(axis));
}

int32_t KelEditControl::GetMaxSize(int axis) {
    // A single line is held to 12 units of height and grows only in width, while a field of
    // several lines has no natural limit on either axis.
    return KelOrDefault(axis == 0 || multiLine_ ? kKelUnset : KelPx(12, 1),
                        GetResourceMaxSize(axis));
}

void KelEditControl::SetValue(KelValueAccess*, const TwAny& value) {
    // A value that holds no string empties the field instead of leaving the old text in it.
    const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
    if (UiWindow* window = GetWindow(true))
        window->SetText(text ? *text : ZepString());
}

void KelEditControl::GetValue(TwAny& value, KelValueAccess*) {
    UiWindow* window = GetWindow(true);
    // With no window the result is an empty string, so the caller's value is overwritten in either
    // case.
    ZepString text = window ? window->GetText() : ZepString();
    value.SetValue(&text, TwUStringType::Instance());
}
