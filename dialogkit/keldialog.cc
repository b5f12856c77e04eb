/*
 * Runs a control tree as a modal dialog and carries values between the tree and a data object. The
 * dialog is itself the KelValueAccess it gives the list, so each bound control's name comes back
 * through GetValue or SetValue here and becomes a property access. The tree exists from
 * construction on, but its windows are only asked for in Execute, before values are loaded and
 * sizes measured.
 */
#include "dialogkit/keldialog.h"

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelhostroot.h"
#include "dialogkit/keltitled.h"
#include "objectmodel/twobject.h"

KelDialog::KelDialog(UiWindow* parent, ResourceId id, TwObject* data, uint32_t style)
    : UiDialog(parent), data_(data), style_(style) {
    root_ = KelBuildRoot(list_, this, id, kKelTopWindowClass);
    SetHelpId(KelRootHelpId(*root_));
    if (const auto* titled = dynamic_cast<const KelTitled*>(root_.get()))
        SetText(titled->GetTitle());
    root_->SetOwnerWindow(this);
}

KelDialog::~KelDialog() {
    // The controls go while this object is still a complete KelDialog, since it is their action
    // handler and owner window.
    root_.reset();
}

int16_t KelDialog::Execute() {
    root_->CreateWindows();
    LoadValues();
    const int32_t width = root_->GetPrefSizeCached(0);
    root_->SetPosSize(0, 0, width);
    // Asked for only after the width is set, so a control whose height depends on its width can
    // answer for the width it has.
    const int32_t height = root_->GetPrefSizeCached(1);
    SetMinOutputSizePixel(UiSize(root_->GetMinSizeCached(0), root_->GetMinSizeCached(1)));
    SetOutputSizePixel(UiSize(width, height));
    root_->SetPosSize(1, 0, height);
    const int16_t result = UiDialog::Execute();
    if (result == 1)
        StoreValues();
    return result;
}

void KelDialog::LoadValues() {
    list_.LoadValues(*this);
}

void KelDialog::StoreValues() {
    list_.StoreValues(*this);
}

void KelDialog::HandleAction(const ZepString& name) {
    if (name == ZepString(u"!Ok"))
        EndDialog(1);
    else if (name == ZepString(u"!Cancel"))
        EndDialog(0);
}

void KelDialog::GetValue(const ZepString& name, TwAny& value) {
    if (data_)
        data_->GetProperty(name, value);
}

void KelDialog::SetValue(const ZepString& name, const TwAny& value) {
    if (data_)
        data_->SetProperty(name, value);
}

void KelDialog::Resize() {
    // A resize that arrives while there is no tree is ignored; Execute sets the first layout
    // itself.
    if (!root_)
        return;
    const UiSize size = GetOutputSizePixel();
    root_->SetPosSize(0, 0, size.width);
    root_->SetPosSize(1, 0, size.height);
}
