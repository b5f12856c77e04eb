/*
 * Shows a child at its preferred size through a window of whatever size the layout grants. Arrange
 * relies on the horizontal pass coming first: the vertical pass takes the width from GetSize(0),
 * sizes the window, places the child and only then fits the canvas to it.
 */
#include "dialogkit/kelscrollwindowcontrol.h"

const KelClassId KelScrollWindowControl::kClassId{"KelScrollWindowControl",
                                                  &KelCellControl::kClassId};

KelScrollWindowControl::KelScrollWindowControl(KelControl* parent, KelControlList* list,
                                               KelActionHandler* owner)
    : KelCellControl(parent, list, owner) {}

KelScrollWindowControl::KelScrollWindowControl(KelControl* parent, KelControlList* list,
                                               KelActionHandler* owner, ResourceId id, bool read)
    : KelCellControl(parent, list, owner, id, kKelScrollWindowClass) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReadCellPart(list, owner);
    ReleaseResource();
}

KelScrollWindowControl::~KelScrollWindowControl() {
    // The child's windows go first: they live on this window's canvas.
    TakeChild().reset();
    DestroyWindow();
}

std::unique_ptr<UiWindow> KelScrollWindowControl::CreateWindow() {
    // Asks the base class for the parent, because the override below answers with the very window
    // being made here.
    return std::make_unique<UiScrollWindow>(KelControl::GetParentWindow());
}

UiWindow* KelScrollWindowControl::GetParentWindow() const {
    return const_cast<KelScrollWindowControl*>(this)->GetWindow(true);
}

void KelScrollWindowControl::Arrange(int axis, int32_t position, int32_t size) {
    KelControl::Arrange(axis, position, size);
    auto* window = static_cast<UiScrollWindow*>(ExistingWindow());
    if (axis == 1 && window) {
        const UiSize area(GetSize(0), size);
        window->SetVisibleSizePixel(area);
        window->SetTotalSizePixel(area);
    }
    // The child gets its preferred size, not the granted one: a child preferring 500 in a window
    // of 200 stays 500.
    ArrangeChild(axis, 0, GetPrefSizeCached(axis));
    if (axis == 1 && window)
        window->FitChildren();
}
