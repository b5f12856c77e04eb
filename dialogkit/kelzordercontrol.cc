/*
 * Stacks children in one place and lets a single one take part in the layout. Sizes are gathered
 * from all the children, but Arrange reaches just the shown one, so a child behind has no current
 * position until ShowChild lays it out. The shown pointer owns nothing; it points into the list of
 * children, which does.
 */
#include "dialogkit/kelzordercontrol.h"

#include <algorithm>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelunits.h"
#include "platform/win/uiwindow.h"

// Walks the subtree depth first and asks only for windows that exist, so hiding never creates one.
// Children are visited even when their parent has no window.
void KelHideWindows(KelControl* control) {
    if (!control)
        return;
    if (UiWindow* window = control->GetWindow(false))
        window->Hide();
    for (uint16_t i = 0; i < control->GetChildCount(); ++i)
        KelHideWindows(control->GetChild(i));
}

const KelClassId KelZOrderControl::kClassId{"KelZOrderControl", &KelControl::kClassId};

KelZOrderControl::KelZOrderControl(KelControl* parent, KelControlList* list,
                                   KelActionHandler* owner)
    : KelControl(parent, list, owner) {}

KelZOrderControl::KelZOrderControl(KelControl* parent, KelControlList* list,
                                   KelActionHandler* owner, ResourceId id, bool read)
    : KelControl(parent, list, owner, WithClass(id, kKelZOrderClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    ResourceRecord* record = Resource();
    ResourceReader in(*record);
    const uint16_t flags = in.Word(0);
    size_t offset = 2;
    if (flags & 1) {
        const uint16_t count = in.Word(offset);
        offset += 2;
        for (uint16_t i = 0; i < count; ++i) {
            // The offset moves on by the nested record's size even when no control could be made
            // from it, so the next child is still read from its own start. The first child starts
            // at 4, after the flags and the count; if it takes 30 bytes, the second starts at 34.
            auto nested = in.Nested(offset);
            if (auto child = KelCreateNested(this, list, owner, nested))
                AddChild(std::move(child));
            offset += nested.size();
        }
    }
    record->Advance(offset);
    ReleaseResource();
}

KelZOrderControl::~KelZOrderControl() {
    // Cleared first, so that it never points to a destroyed child; the children then go from last
    // to first.
    shown_ = nullptr;
    while (!children_.empty())
        children_.pop_back();
}

std::unique_ptr<KelControl> KelZOrderControl::Create(KelControl* parent, KelControlList* list,
                                                     KelActionHandler* owner, const ResourceId& id,
                                                     bool read) {
    return std::make_unique<KelZOrderControl>(parent, list, owner, id, read);
}

void KelZOrderControl::AddChild(std::unique_ptr<KelControl> child) {
    if (!shown_)
        shown_ = child.get();
    children_.push_back(std::move(child));
}

int32_t KelZOrderControl::GetPrefSize(int axis) {
    int32_t size = 0;
    for (auto& c : children_)
        size = std::max(size, c->GetPrefSizeCached(axis));
    return KelOrDefault(size, GetResourcePrefSize(axis));
}

int32_t KelZOrderControl::GetMinSize(int axis) {
    int32_t size = 0;
    for (auto& c : children_)
        size = std::max(size, c->GetMinSizeCached(axis));
    return KelOrDefault(size, GetResourceMinSize(axis));
}

int32_t KelZOrderControl::GetMaxSize(int axis) {
    // Starts above any real limit, so maxima of 0x7fff and 200 give 200. A stack without children
    // keeps the start value.
    int32_t size = 0x7fffffff;
    for (auto& c : children_)
        size = std::min(size, c->GetMaxSizeCached(axis));
    return KelOrDefault(size, GetResourceMaxSize(axis));
}

void KelZOrderControl::Arrange(int axis, int32_t position, int32_t size) {
    if (shown_)
        shown_->SetPosSize(axis, position, size);
}

void KelZOrderControl::CreateWindows() {
    for (auto& c : children_) {
        c->CreateWindows();
        // Windows of the children behind stay out of sight until their child is shown.
        if (c.get() != shown_)
            KelHideWindows(c.get());
    }
}

void KelZOrderControl::ShowChild(KelControl* child) {
    if (!shown_ || !child)
        return;
    shown_->GetWindow(true);
    KelHideWindows(shown_);
    // The switch comes before the layout calls, because Arrange passes them to whichever child is
    // shown. Width goes before height, as a child's height may depend on its width.
    shown_ = child;
    SetPosSize(0, GetPos(0), GetSize(0));
    SetPosSize(1, GetPos(1), GetSize(1));
}
