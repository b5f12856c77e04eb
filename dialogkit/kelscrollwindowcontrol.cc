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
    window_.reset();
}

UiWindow* KelScrollWindowControl::CreateWindow() {
    window_ = std::make_unique<UiScrollWindow>(KelControl::GetParentWindow());
    return window_.get();
}

UiWindow* KelScrollWindowControl::GetParentWindow() const {
    return const_cast<KelScrollWindowControl*>(this)->GetWindow(true);
}

void KelScrollWindowControl::Arrange(int axis, int32_t position, int32_t size) {
    KelControl::Arrange(axis, position, size);
    if (axis == 1 && window_) {
        const UiSize area(GetSize(0), size);
        window_->SetVisibleSizePixel(area);
        window_->SetTotalSizePixel(area);
    }
    ArrangeChild(axis, 0, GetPrefSizeCached(axis));
    if (axis == 1 && window_)
        window_->FitChildren();
}
