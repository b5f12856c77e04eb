// UiToolBox: a box of checkable items arranged in lines. Items are appended by id; a line
// break starts the next line. A click on an item makes it the current item and calls the
// primary handler (the selection handler) with the tool box as argument; the program checks
// and unchecks items itself.
//
//   UiToolBox box(&dialog);
//   box.SetLineCount(2);
//   box.InsertItem(1, u"General");
//   box.InsertBreak();
//   box.InsertItem(2, u"Colours");
//   box.CheckItem(1);
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/uiwindow.h"

inline constexpr uint16_t kUiToolBoxAppend = 0xffff;

class UiToolBox : public UiWindow {
  public:
    explicit UiToolBox(UiWindow* parent);

    void SetLineCount(uint16_t lines) { lines_ = lines; }
    uint16_t GetLineCount() const { return lines_; }
    void InsertItem(uint16_t id, const ZepString& text, uint16_t position = kUiToolBoxAppend);
    void InsertBreak(uint16_t position = kUiToolBoxAppend);
    uint16_t GetItemCount() const;
    // The id of the item at `position` (breaks do not count); 0 when none.
    uint16_t GetItemId(uint16_t position) const;
    // The line an item lies on, from 0.
    uint16_t GetItemLine(uint16_t id) const;
    void CheckItem(uint16_t id, bool check = true);
    bool IsItemChecked(uint16_t id) const;
    // The item clicked last, while the selection handler runs; 0 before any click.
    uint16_t GetCurItemId() const { return current_; }
    // Clicks an item as the user would.
    void Click(uint16_t id);
    // The size the box needs to show its items on `lines` lines.
    UiSize CalcWindowSizePixel(uint16_t lines) const;

  private:
    friend struct UiToolBoxEvents;
    void Relayout();

    uint16_t lines_ = 1;
    uint16_t current_ = 0;
};
