// List controls: the list box and the combo box, lists of text entries by position. A change
// of the selection by the user calls the primary handler; a double click on a list box entry
// (or Return in a combo box's field) the secondary one.
//
//   UiListBox list(&dialog);
//   list.InsertEntry(u"Daily");
//   list.SelectEntryPos(0);
#pragma once

#include <cstdint>

#include "platform/win/uiwindow.h"

inline constexpr uint16_t kUiListAppend = 0xffff;  // InsertEntry at the end
inline constexpr uint16_t kUiListNoSelection = 0xffff;

class UiListBox : public UiWindow {
  public:
    explicit UiListBox(UiWindow* parent);
    // Answers the position the entry got.
    uint16_t InsertEntry(const ZepString& text, uint16_t position = kUiListAppend);
    void RemoveEntry(uint16_t position);
    void Clear();
    uint16_t GetEntryCount() const;
    ZepString GetEntry(uint16_t position) const;
    void SelectEntryPos(uint16_t position, bool select = true);
    uint16_t GetSelectEntryPos() const;
    // Entries appended from now on go to their place in text order.
    void SetSorted(bool sorted) { sorted_ = sorted; }

  private:
    bool sorted_ = false;
};

class UiComboBox : public UiWindow {
  public:
    // An editable combo box takes any text; a drop-down list only its entries.
    UiComboBox(UiWindow* parent, bool editable);
    uint16_t InsertEntry(const ZepString& text, uint16_t position = kUiListAppend);
    void RemoveEntry(uint16_t position);
    void Clear();
    uint16_t GetEntryCount() const;
    ZepString GetEntry(uint16_t position) const;
    void SelectEntryPos(uint16_t position);
    uint16_t GetSelectEntryPos() const;
    void SetSorted(bool sorted) { sorted_ = sorted; }
    // An editable combo box that collects several entries: a picked entry is appended to the
    // typed text after `separator`.
    void SetMultiEntries(bool on, char16_t separator);
    bool HasMultiEntries() const { return multiEntries_; }
    char16_t GetEntrySeparator() const { return separator_; }

  private:
    bool sorted_ = false;
    bool multiEntries_ = false;
    char16_t separator_ = u';';
};
