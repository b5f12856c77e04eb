/*
 * Puts a titled frame around a single child cell. The record is read in a fixed order, the cell's
 * part and then the caption, and the caption reaches the platform frame when CreateWindow builds
 * it. Arranging places the child first and then stretches the frame upwards.
 */
#include "dialogkit/kelgroupboxcontrol.h"

const KelClassId KelGroupBoxControl::kClassId{"KelGroupBoxControl", &KelCellControl::kClassId};

KelGroupBoxControl::KelGroupBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner)
    : KelCellControl(parent, list, owner) {
    SetLogicalMargins(6, 8, 6, 6);
}

KelGroupBoxControl::KelGroupBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner, ResourceId id, bool read)
    : KelCellControl(parent, list, owner, id, kKelGroupBoxClass) {
    SetLogicalMargins(6, 8, 6, 6);
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReadCellPart(list, owner);
    caption_ = ReadTextPart();
    ReleaseResource();
}

KelGroupBoxControl::~KelGroupBoxControl() {
    // Runs while caption_ and the rest of this class still exist; they are destroyed after this
    // body.
    DestroyWindow();
}

std::unique_ptr<KelControl> KelGroupBoxControl::Create(KelControl* parent, KelControlList* list,
                                                       KelActionHandler* owner,
                                                       const ResourceId& id, bool read) {
    return std::make_unique<KelGroupBoxControl>(parent, list, owner, id, read);
}

void KelGroupBoxControl::Arrange(int axis, int32_t position, int32_t size) {
    ArrangeChild(axis, position, size);
    // Only the top edge moves: position 50 and size 100 become 47 and 103, so the bottom stays at
    // 150.
    if (axis == 1)
        KelControl::Arrange(axis, position - 3, size + 3);
}

std::unique_ptr<UiWindow> KelGroupBoxControl::CreateWindow() {
    auto frame = std::make_unique<UiGroupBox>(GetParentWindow());
    // The caption is handed over only here, so SetCaption must come before the window is created.
    frame->SetText(caption_);
    return frame;
}
