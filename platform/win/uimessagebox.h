// UiMessageBox: a modal message with a set of buttons, usually from a message-box resource
// (a style word, then the text). Execute answers the button chosen (kUiResult*); with the test
// script enabled it takes the next scripted answer instead (kUiResultCancel without one) and
// notes "message: <text>".
//
//   UiMessageBox box(&window, *tw, 3000);
//   if (box.Execute() == kUiResultYes) ...
#pragma once

#include <cstdint>

#include "platform/obj/zepstring.h"

class ResourceManager;
class UiWindow;

// Style: buttons in bits 0-3, the default button's result in bits 4-7, the icon in bits 8-11.
inline constexpr uint16_t kUiMessageOk = 0;
inline constexpr uint16_t kUiMessageOkCancel = 1;
inline constexpr uint16_t kUiMessageYesNo = 2;
inline constexpr uint16_t kUiMessageYesNoCancel = 3;
inline constexpr uint16_t kUiMessageRetryCancel = 4;
inline constexpr uint16_t kUiMessageIconInfo = 0x100;
inline constexpr uint16_t kUiMessageIconWarning = 0x200;
inline constexpr uint16_t kUiMessageIconError = 0x300;
inline constexpr uint16_t kUiMessageIconQuery = 0x400;

inline constexpr int16_t kUiResultCancel = 0;
inline constexpr int16_t kUiResultOk = 1;
inline constexpr int16_t kUiResultYes = 2;
inline constexpr int16_t kUiResultNo = 3;
inline constexpr int16_t kUiResultRetry = 4;

class UiMessageBox {
  public:
    UiMessageBox(UiWindow* parent, uint16_t style, ZepString text);
    // From a message-box resource; a missing or damaged one shows "Not found" with OK.
    UiMessageBox(UiWindow* parent, const ResourceManager& resources, uint16_t number);

    uint16_t GetStyle() const { return style_; }
    const ZepString& GetText() const { return text_; }
    void SetText(ZepString text) { text_ = std::move(text); }
    int16_t Execute();

  private:
    UiWindow* parent_;
    uint16_t style_;
    ZepString text_;
};
