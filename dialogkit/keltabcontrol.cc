/*
 * Shows one page at a time inside a platform tab window whose tabs match the page list by
 * position. Sizes come from asking the pages and adding the room the platform takes around them,
 * measured on the real window. Layout runs horizontally first, because the vertical measurement
 * uses the laid-out width. Pages must be added before the window is created, since tabs are
 * inserted only then. Choosing a tab calls back into the control, which attaches the new page and
 * repeats both layout passes.
 */
#include "dialogkit/keltabcontrol.h"

#include <algorithm>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/keltabpagecontrol.h"
#include "dialogkit/kelunits.h"

const KelClassId KelTabControl::kClassId{"KelTabControl", &KelControl::kClassId};

KelTabControl::KelTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelControl(parent, list, owner) {
    SetWindowHelpId(true);
}

KelTabControl::KelTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                             ResourceId id, bool read)
    : KelControl(parent, list, owner, WithClass(id, kKelTabControlClass)) {
    SetWindowHelpId(true);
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
            auto nested = in.Nested(offset);
            std::unique_ptr<KelControl> child = KelCreateNested(this, list, owner, nested);
            // Only pages can be tabs; anything else is dropped.
            if (child && child->IsA(&KelTabPageControl::kClassId))
                pages_.emplace_back(static_cast<KelTabPageControl*>(child.release()));
            // A dropped child still advances the offset, or the next record would be read from the
            // wrong place.
            offset += nested.size();
        }
    }
    record->Advance(offset);
    ReleaseResource();
}

KelTabControl::~KelTabControl() {
    // The platform control goes first (it calls this control back): the page windows inside
    // it go with it.
    DestroyWindow();
    while (!pages_.empty())
        pages_.pop_back();
}

std::unique_ptr<KelControl> KelTabControl::Create(KelControl* parent, KelControlList* list,
                                                  KelActionHandler* owner, const ResourceId& id,
                                                  bool read) {
    return std::make_unique<KelTabControl>(parent, list, owner, id, read);
}

KelControl* KelTabControl::GetChild(uint16_t index) const {
    return index < pages_.size() ? pages_[index].get() : nullptr;
}

void KelTabControl::AddPage(std::unique_ptr<KelTabPageControl> page) {
    pages_.push_back(std::move(page));
}

// Measures by trial: the window is really resized to a probe size, and what the page area does not
// get is the decoration. With a probe width of 10 and a page area 4 wide, that is 6. The window is
// left at the probe size.
int32_t KelTabControl::Decoration(int axis) {
    UiTabControl* tabs = static_cast<UiTabControl*>(GetWindow(true));
    if (!tabs)
        return 0;
    const UiSize size(axis == 0 ? 10 : GetSize(0), 50);
    tabs->SetPosSizePixel(tabs->GetPosPixel(), size);
    const UiRect area = tabs->GetTabPageRect();
    return axis == 0 ? size.width - area.width : size.height - area.height;
}

int32_t KelTabControl::GetPrefSize(int axis) {
    int32_t size = 0;
    for (auto& p : pages_)
        size = std::max(size, p->GetPrefSizeCached(axis));
    return KelOrDefault(size + Decoration(axis), GetResourcePrefSize(axis));
}

int32_t KelTabControl::GetMinSize(int axis) {
    int32_t size = 0;
    for (auto& p : pages_)
        size = std::max(size, p->GetMinSizeCached(axis));
    return KelOrDefault(size + Decoration(axis), GetResourceMinSize(axis));
}

int32_t KelTabControl::GetMaxSize(int axis) {
    int32_t size = 0x7fffffff;
    for (auto& p : pages_)
        size = std::min(size, p->GetMaxSizeCached(axis));
    return KelOrDefault(KelAddSizes(size, Decoration(axis)), GetResourceMaxSize(axis));
}

std::unique_ptr<UiWindow> KelTabControl::CreateWindow() {
    // The base version is named on purpose: the override asks for this control's own window, which
    // is only being made here.
    auto tabs = std::make_unique<UiTabControl>(KelControl::GetParentWindow());
    for (size_t i = 0; i < pages_.size(); ++i)
        tabs->InsertPage(static_cast<uint16_t>(i + 1), pages_[i]->GetTitle());
    tabs->SetHandler(UiHandlerSlot::kPrimary,
                     CallbackLink::To<KelTabControl, &KelTabControl::OnActivatePage>(this));
    return tabs;
}

UiWindow* KelTabControl::GetParentWindow() const {
    return const_cast<KelTabControl*>(this)->GetWindow(true);
}

void KelTabControl::CreateWindows() {
    // The tab window has to exist first, as the pages' windows are made inside it.
    KelControl::CreateWindows();
    for (auto& p : pages_)
        p->CreateWindows();
}

KelTabPageControl* KelTabControl::CurrentPage() const {
    UiTabControl* tabs = GetTabControl();
    if (!tabs)
        return nullptr;
    const uint16_t id = tabs->GetCurPageId();
    // Page id 2 means pages_[1]; id 0 or one past the last page gives null.
    return id >= 1 && id <= pages_.size() ? pages_[id - 1].get() : nullptr;
}

void KelTabControl::Arrange(int axis, int32_t position, int32_t size) {
    KelControl::Arrange(axis, position, size);
    UiTabControl* tabs = static_cast<UiTabControl*>(GetWindow(true));
    if (!tabs)
        return;
    // The new width must be set before the page area is read, or the area would still match the
    // old width.
    if (axis == 0)
        tabs->SetPosSizePixel(tabs->GetPosPixel(), UiSize(size, tabs->GetSizePixel().height));
    const UiRect area = tabs->GetTabPageRect();
    if (axis == 1) {
        // Only the current page gets a height; another page gets its own once it is chosen.
        if (KelTabPageControl* page = CurrentPage()) {
            page->SetPosSize(1, 0, area.height);
            tabs->SetTabPage(tabs->GetCurPageId(), page->GetWindow(true));
        }
        return;
    }
    for (size_t i = pages_.size(); i-- > 0;)
        pages_[i]->SetPosSize(0, 0, area.width);
}

long KelTabControl::OnActivatePage(void*) {
    if (KelTabPageControl* page = CurrentPage())
        GetTabControl()->SetTabPage(GetTabControl()->GetCurPageId(), page->GetWindow(true));
    // Position and size stay the same; the calls serve to lay out the newly chosen page, width
    // before height.
    SetPosSize(0, GetPos(0), GetSize(0));
    SetPosSize(1, GetPos(1), GetSize(1));
    return 0;
}
