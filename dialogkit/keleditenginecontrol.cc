/*
 * Binds a string property to a multi-line rich-text window. The constructor takes the common
 * settings from the record, CreateControl makes the window, and SetValue and GetValue reach it
 * through GetWindow(true), so values can be exchanged without a separate step to create it first.
 */
#include "dialogkit/keleditenginecontrol.h"

#include "dialogkit/kelrichtextwindow.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/kelunits.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"

namespace {

constexpr uint32_t kFieldStyle = 0x80000108;

}  // namespace

const KelClassId KelEditEngineControl::kClassId{"KelEditEngineControl",
                                                &KelControlControl::kClassId};

KelEditEngineControl::KelEditEngineControl(KelControl* parent, KelControlList* list,
                                           KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {}

KelEditEngineControl::KelEditEngineControl(KelControl* parent, KelControlList* list,
                                           KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelEditEngineClass)) {
    // With `read` false the record is not read and the control keeps its defaults.
    if (!read)
        return;
    ReadResource(list, owner, id);
    // There is no part of its own to read, so the record can be let go right after the common
    // part.
    ReleaseResource();
}

std::unique_ptr<KelControl> KelEditEngineControl::Create(KelControl* parent, KelControlList* list,
                                                         KelActionHandler* owner,
                                                         const ResourceId& id, bool read) {
    return std::make_unique<KelEditEngineControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelEditEngineControl::CreateControl() {
    return std::make_unique<KelRichTextWindow>(GetParentWindow(), kFieldStyle);
}

int32_t KelEditEngineControl::GetMinSize(int axis) {
    // Axis 0 is the width and axis 1 the height. The built-in 20 by 12 units and the record's own
    // minimum both go to KelOrDefault, which settles on one.
    return KelOrDefault(axis == 0 ? KelPx(20, 0) : KelPx(12, 1), GetResourceMinSize(axis));
}

int32_t KelEditEngineControl::GetPrefSize(int axis) {
    return KelOrDefault(axis == 0 ? KelPx(64, 0) : KelPx(24, 1), GetResourcePrefSize(axis));
}

int32_t KelEditEngineControl::GetMaxSize(int axis) {
    // Passes kKelUnset instead of a number, so this class sets no upper size of its own, unlike
    // the one-line value fields.
    return KelOrDefault(kKelUnset, GetResourceMaxSize(axis));
}

void KelEditEngineControl::SetValue(KelValueAccess*, const TwAny& value) {
    const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
    // A value that is not a "UString" gives a null pointer and clears the field, so text from an
    // earlier load does not stay behind.
    if (auto* field = dynamic_cast<KelRichTextWindow*>(GetWindow(true)))
        field->SetText(text ? *text : ZepString());
}

void KelEditEngineControl::GetValue(TwAny& value, KelValueAccess*) {
    auto* field = dynamic_cast<KelRichTextWindow*>(GetWindow(true));
    // Without a rich-text window the result is an empty string, still typed as "UString", not an
    // untouched value.
    ZepString text = field ? field->GetText() : ZepString();
    value.SetValue(&text, TwUStringType::Instance());
}
