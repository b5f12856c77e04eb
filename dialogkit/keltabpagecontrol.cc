/*
 * Gives a page's content a window of its own and lays both out one axis at a time. Controls inside
 * the page ask GetParentWindow for the window to live in, which makes the page's window on demand.
 * Arrange hands each axis to the child at offset 0, because the child's positions are relative to
 * that window, and places the window itself only on axis 1. Axis 0 must therefore be set first, so
 * that GetSize(0) is current.
 */
#include "dialogkit/keltabpagecontrol.h"

#include "dialogkit/keltabcontrol.h"
#include "dialogkit/kelunits.h"

const KelClassId KelTabPageControl::kClassId{"KelTabPageControl", &KelCellControl::kClassId};

KelTabPageControl::KelTabPageControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner)
    : KelCellControl(parent, list, owner) {
    Defaults();
}

KelTabPageControl::KelTabPageControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner, ResourceId id, bool read)
    : KelCellControl(parent, list, owner, id, kKelTabPageClass) {
    Defaults();
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReadCellPart(list, owner);
    ResourceRecord* record = Resource();
    ResourceReader in(*record);
    const uint16_t flags = in.Word(0);
    // Counts the bytes of the page's own part. With both bits set and a title that takes 8 bytes
    // it goes from 2 to 10 to 12, and the record is advanced by 12.
    size_t offset = 2;
    if (flags & 1) {
        auto s = in.ReadString(offset);
        title_ = ZepString(s.text, kTextEncodingUtf8);
        offset += s.size;
    }
    if (flags & 2) {
        // The flag takes a whole word in the record, but its first byte alone decides.
        fixedSize_ = in.Byte(offset) != 0;
        in.Word(offset);
        offset += 2;
    }
    record->Advance(offset);
    ReleaseResource();
}

KelTabPageControl::~KelTabPageControl() {
    // The child goes before the window that its own windows live in.
    TakeChild().reset();
    DestroyWindow();
}

void KelTabPageControl::Defaults() {
    SetAlignment(0, kKelAlignStart);
    SetAlignment(1, kKelAlignStart);
    SetWindowHelpId(true);
    if (InTabControl())
        SetLogicalMargins(6, 6, 6, 6);
}

bool KelTabPageControl::InTabControl() const {
    return GetParent() && GetParent()->IsA(&KelTabControl::kClassId);
}

std::unique_ptr<KelControl> KelTabPageControl::Create(KelControl* parent, KelControlList* list,
                                                      KelActionHandler* owner, const ResourceId& id,
                                                      bool read) {
    return std::make_unique<KelTabPageControl>(parent, list, owner, id, read);
}

int32_t KelTabPageControl::GetPrefSize(int axis) {
    if (!fixedSize_)
        return KelCellControl::GetPrefSize(axis);
    const UiSize fixed = KelLogicToPixel(UiSize(260, 135));
    return KelOrDefault(axis == 0 ? fixed.width : fixed.height, GetResourcePrefSize(axis));
}

std::unique_ptr<UiWindow> KelTabPageControl::CreateWindow() {
    // The base version is named outright: this class's override would ask for the very window
    // being made here.
    return std::make_unique<UiTabPage>(KelControl::GetParentWindow());
}

UiWindow* KelTabPageControl::GetParentWindow() const {
    return const_cast<KelTabPageControl*>(this)->GetWindow(true);
}

void KelTabPageControl::Arrange(int axis, int32_t position, int32_t size) {
    ArrangeChild(axis, 0, size);
    if (axis != 1)
        return;
    // A hidden page without a window does not get one just for being laid out.
    if (!GetWindow(false) && IsHidden())
        return;
    UiWindow* window = GetWindow(true);
    if (!window)
        return;
    const UiSize target(GetSize(0), size);
    // Inside a tab control the page keeps the position it has and takes only a new size.
    if (InTabControl()) {
        if (window->GetSizePixel() != target)
            window->SetPosSizePixel(window->GetPosPixel(), target);
    } else {
        window->SetPosSizePixel(UiPoint(GetPos(0), position), target);
    }
    window->Show(!IsHidden());
}
