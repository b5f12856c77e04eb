// UiSplitWindow: a window that stacks its items from top to bottom, each a child window of
// its own, with a bar between two items that the user drags to change the fixed size of the
// item below it. An item has either a fixed size (pixels) or a relative size: the items of
// relative size share the room the fixed ones leave, in proportion. After a drag the split
// handler is called with the window.
//
//   UiSplitWindow split(&frame);
//   split.InsertItem(1, &main, 100, kUiSplitRelative);
//   split.InsertItem(2, &side, 155, kUiSplitFixed);
//   split.GetItemSize(2);      // 155 until the user drags the bar
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/uiwindow.h"

inline constexpr uint16_t kUiSplitFixed = 0;
inline constexpr uint16_t kUiSplitRelative = 1;
inline constexpr int32_t kUiSplitBarSize = 5;

class UiSplitWindow : public UiWindow {
  public:
    explicit UiSplitWindow(UiWindow* parent);

    // Appends the item (the window is not owned); an id already present changes nothing.
    void InsertItem(uint16_t id, UiWindow* window, int32_t size, uint16_t kind);
    void RemoveItem(uint16_t id);
    bool IsItem(uint16_t id) const;
    size_t GetItemCount() const { return items_.size(); }
    // The size given or dragged; 0 for an unknown id.
    int32_t GetItemSize(uint16_t id) const;
    void SetItemSize(uint16_t id, int32_t size);

    void SetSplitHandler(CallbackLink handler) { split_ = handler; }
    // Moves the bar above the item `id` to `y` as the user's drag would.
    void DragBar(uint16_t id, int32_t y);

    void Resize() override;
    void Paint(UiCanvas& canvas, const UiRect& area) override;
    void MouseButtonDown(const UiMouseEvent& event) override;
    void Tracking(const UiTrackingEvent& event) override;

  private:
    struct Item {
        uint16_t id;
        UiWindow* window;
        int32_t size;
        uint16_t kind;
        int32_t top = 0;  // laid out
        int32_t height = 0;
    };
    void Layout();
    Item* Find(uint16_t id);

    std::vector<Item> items_;
    CallbackLink split_;
    uint16_t dragging_ = 0;
};
