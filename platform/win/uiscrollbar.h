// UiScrollBar: a horizontal or vertical scroll bar over a range [min, max) of which a visible
// part of a given size shows. A move of the thumb by the user calls the primary handler.
#pragma once

#include <cstdint>

#include "platform/win/uiwindow.h"

class UiScrollBar : public UiWindow {
  public:
    UiScrollBar(UiWindow* parent, bool vertical);
    void SetRange(int32_t min, int32_t max);
    int32_t GetRangeMin() const;
    int32_t GetRangeMax() const;
    // The size of the visible part, also the page step.
    void SetVisibleSize(int32_t size);
    int32_t GetVisibleSize() const;
    void SetLineSize(int32_t size);
    // Clamped to [min, max - visible size].
    void SetThumbPos(int32_t position);
    int32_t GetThumbPos() const;
    // The toolkit's thickness of a scroll bar: the width of a vertical one.
    int32_t GetExtent() const;
};
