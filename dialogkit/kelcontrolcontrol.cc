#include "dialogkit/kelcontrolcontrol.h"

#include "platform/win/uiwindow.h"

const KelClassId KelControlControl::kClassId{"KelControlControl", &KelControl::kClassId};

KelControlControl::KelControlControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner)
    : KelControl(parent, list, owner) {
    SetWindowHelpId(true);
}

KelControlControl::KelControlControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner, ResourceId id, bool)
    : KelControl(parent, list, owner, WithClass(id, kKelControlControlClass)) {
    SetWindowHelpId(true);
}

KelControlControl::~KelControlControl() = default;

UiWindow* KelControlControl::CreateWindow() {
    control_ = CreateControl();
    if (!control_)
        return nullptr;
    control_->SetHandler(UiHandlerSlot::kPrimary, primary_);
    control_->SetHandler(UiHandlerSlot::kSecondary, secondary_);
    return control_.get();
}
