/*
 * Stacks the items in list order and recomputes every position in Layout whenever an item, a size
 * or the window changes. The bar above an item takes that item's id during a drag: MouseButtonDown
 * finds it, Tracking follows the mouse, and DragBar turns the position into a new fixed size, lays
 * out again and calls the split handler. The bars are not windows; they are the gaps Layout
 * leaves, which Paint fills and MouseButtonDown tests.
 */
#include "platform/win/uisplitwindow.h"

#include <algorithm>

UiSplitWindow::UiSplitWindow(UiWindow* parent) : UiWindow(parent) {}

void UiSplitWindow::InsertItem(uint16_t id, UiWindow* window, int32_t size, uint16_t kind) {
    if (IsItem(id))
        return;
    items_.push_back(Item{id, window, std::max(0, size), kind});
    if (window)
        window->Show();
    Layout();
}

void UiSplitWindow::RemoveItem(uint16_t id) {
    auto it =
        std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
    if (it == items_.end())
        return;
    // The window is only hidden; it still belongs to the caller.
    if (it->window)
        it->window->Hide();
    items_.erase(it);
    Layout();
}

bool UiSplitWindow::IsItem(uint16_t id) const {
    return std::any_of(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
}

UiSplitWindow::Item* UiSplitWindow::Find(uint16_t id) {
    for (Item& item : items_)
        if (item.id == id)
            return &item;
    return nullptr;
}

int32_t UiSplitWindow::GetItemSize(uint16_t id) const {
    for (const Item& item : items_)
        if (item.id == id)
            return item.size;
    return 0;
}

void UiSplitWindow::SetItemSize(uint16_t id, int32_t size) {
    if (Item* item = Find(id)) {
        item->size = std::max(0, size);
        Layout();
    }
}

void UiSplitWindow::Resize() {
    Layout();
}

// For a height of 400 with a relative item of 100 above a fixed one of 155, the bar takes 5 and
// the room is 400 - 5 - 155 = 240. The relative item gets 240 * 100 / 100 = 240, and the fixed one
// starts at 245. The size of a relative item is only a weight and is never overwritten here.
void UiSplitWindow::Layout() {
    const UiSize area = GetOutputSizePixel();
    const int32_t bars =
        items_.empty() ? 0 : static_cast<int32_t>(items_.size() - 1) * kUiSplitBarSize;
    int32_t fixed = 0;
    int32_t weights = 0;
    for (const Item& item : items_) {
        if (item.kind == kUiSplitFixed)
            fixed += item.size;
        else
            weights += item.size;
    }
    const int32_t room = std::max(0, area.height - bars - fixed);
    int32_t y = 0;
    int32_t shared = 0;
    for (Item& item : items_) {
        int32_t height = item.size;
        if (item.kind != kUiSplitFixed) {
            height = weights > 0 ? room * item.size / weights : 0;
            shared += height;
        }
        item.top = y;
        // Items that no longer fit are cut at the bottom edge, down to height 0, while their
        // stored size stays for when the window grows.
        item.height = std::min(height, std::max(0, area.height - y));
        if (item.window)
            item.window->SetPosSizePixel(UiPoint(0, item.top), UiSize(area.width, item.height));
        y += item.height + kUiSplitBarSize;
    }
    (void)shared;
}

void UiSplitWindow::Paint(UiCanvas& canvas, const UiRect&) {
    canvas.SetLineColor(UiColor::None());
    canvas.SetFillColor(UiColor(212, 208, 200));
    const int32_t width = GetOutputSizePixel().width;
    for (size_t i = 1; i < items_.size(); ++i)
        canvas.DrawRect(
            UiRect(UiPoint(0, items_[i].top - kUiSplitBarSize), UiSize(width, kUiSplitBarSize)));
}

void UiSplitWindow::MouseButtonDown(const UiMouseEvent& event) {
    for (size_t i = 1; i < items_.size(); ++i) {
        const int32_t barTop = items_[i].top - kUiSplitBarSize;
        if (event.position.y >= barTop && event.position.y < items_[i].top) {
            // 0 means no drag is under way, so an item to be dragged needs another id.
            dragging_ = items_[i].id;
            StartTracking();
            return;
        }
    }
}

void UiSplitWindow::Tracking(const UiTrackingEvent& event) {
    if (!dragging_)
        return;
    // A cancelled drag keeps the size reached so far.
    if (event.cancelled) {
        dragging_ = 0;
        return;
    }
    const uint16_t id = dragging_;
    if (event.ended)
        dragging_ = 0;
    DragBar(id, event.mouse.position.y);
}

void UiSplitWindow::DragBar(uint16_t id, int32_t y) {
    Item* item = Find(id);
    if (!item || item->kind != kUiSplitFixed)
        return;
    const int32_t height = GetOutputSizePixel().height;
    // The size is measured from the window's bottom edge: at height 400, y = 200 gives 400 - 200 -
    // 5 = 195, and y = 420 gives -25, clamped to 0.
    item->size = std::clamp(height - y - kUiSplitBarSize, 0, std::max(0, height - kUiSplitBarSize));
    Layout();
    Invalidate();
    // Runs on each tracking step, not just when the button is released.
    split_.Call(this);
}
