/*
 * Turns the platform control a subclass makes in CreateControl into the finished window of a
 * dialog control. CreateWindow attaches the two callback links as they are at that moment, so a
 * link set later only reaches the member, not a window that already exists.
 */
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

std::unique_ptr<UiWindow> KelControlControl::CreateWindow() {
    std::unique_ptr<UiWindow> control = CreateControl();
    // A null from the subclass is passed on before the handlers are touched.
    if (!control)
        return nullptr;
    control->SetHandler(UiHandlerSlot::kPrimary, primary_);
    control->SetHandler(UiHandlerSlot::kSecondary, secondary_);
    return control;
}
