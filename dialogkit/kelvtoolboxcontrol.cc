/*
 * Turns a list of item texts into a platform tool box and takes the control's sizes from it. The
 * items are read when the window is made, and asking for a size makes the window, so they have to
 * be added before the first layout.
 */
#include "dialogkit/kelvtoolboxcontrol.h"

#include "dialogkit/kelunits.h"

const KelClassId KelVToolBoxControl::kClassId{"KelVToolBoxControl", &KelControl::kClassId};

KelVToolBoxControl::KelVToolBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner)
    : KelControl(parent, list, owner) {}

KelVToolBoxControl::KelVToolBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner, ResourceId id, bool read)
    : KelControl(parent, list, owner, WithClass(id, kKelVToolBoxClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReleaseResource();
}

KelVToolBoxControl::~KelVToolBoxControl() {
    DestroyWindow();
    items_.clear();
}

std::unique_ptr<UiWindow> KelVToolBoxControl::CreateWindow() {
    auto box = std::make_unique<UiToolBox>(GetParentWindow());
    box->SetLineCount(static_cast<uint16_t>(items_.size()));
    // A break goes before each item but the first: three items get breaks before the second and
    // third, and so stand on three lines.
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            box->InsertBreak();
        box->InsertItem(static_cast<uint16_t>(i + 1), items_[i]);
    }
    box->SetHandler(UiHandlerSlot::kPrimary, selection_);
    box->CheckItem(1);
    return box;
}

int32_t KelVToolBoxControl::GetMinSize(int axis) {
    // The tool box does the measuring, so it has to exist first; without one the needed size is
    // zero.
    GetWindow(true);
    UiToolBox* box = GetToolBox();
    const UiSize needed =
        box ? box->CalcWindowSizePixel(static_cast<uint16_t>(items_.size())) : UiSize();
    return KelOrDefault(axis == 0 ? needed.width : needed.height, GetResourceMinSize(axis));
}

// Preferred and maximum size both fall back to the minimum, which keeps the control from growing.
int32_t KelVToolBoxControl::GetPrefSize(int axis) {
    return KelOrDefault(GetMinSizeCached(axis), GetResourcePrefSize(axis));
}

int32_t KelVToolBoxControl::GetMaxSize(int axis) {
    return KelOrDefault(GetMinSizeCached(axis), GetResourceMaxSize(axis));
}
