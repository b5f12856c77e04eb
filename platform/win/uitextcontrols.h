// Text controls: the fixed (static) text, the single-line and the multi-line edit field. A change
// of an edit field's text by the user calls its primary handler.
#pragma once

#include "platform/win/uiwindow.h"

class UiFixedText : public UiWindow {
  public:
    explicit UiFixedText(UiWindow* parent);
    // Breaks the text into lines at the window's width.
    void SetWordBreak(bool wordBreak);
};

class UiEdit : public UiWindow {
  public:
    explicit UiEdit(UiWindow* parent);
    void SetReadOnly(bool readOnly = true);
    // 0: no limit.
    void SetMaxTextLen(uint16_t length);
    // Shows a mark for every typed character instead of the text (passwords).
    void SetHiddenText(bool hidden = true);
    bool IsTextHidden() const;
};

class UiMultiLineEdit : public UiWindow {
  public:
    explicit UiMultiLineEdit(UiWindow* parent);
    void SetReadOnly(bool readOnly = true);
};
