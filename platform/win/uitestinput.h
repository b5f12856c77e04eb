// UiTestInput: input for tests, delivered through the toolkit exactly as a person's would be,
// so the event mapping (codes, modifiers, buttons, tracking, notification) is what is tested.
//
//   UiTestInput::Click(view, UiPoint(10, 20));
//   UiTestInput::Key(view, kUiKeyReturn | kUiKeyShift);
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/uitypes.h"

class UiWindow;

namespace UiTestInput {

void MouseDown(UiWindow& window, UiPoint at, uint16_t button = kUiMouseLeft,
               uint16_t modifiers = 0);
void MouseUp(UiWindow& window, UiPoint at, uint16_t button = kUiMouseLeft, uint16_t modifiers = 0);
// Moves with `buttons` held.
void MouseMove(UiWindow& window, UiPoint at, uint16_t buttons = 0, uint16_t modifiers = 0);
void Click(UiWindow& window, UiPoint at, uint16_t button = kUiMouseLeft);
// A key press; `code` is a kUiKey* code with modifier bits, `character` the typed character.
void Key(UiWindow& window, uint16_t code, char32_t character = 0);
// A composition of an input method that ends in `text`.
void ComposedText(UiWindow& window, std::u16string_view text);

}  // namespace UiTestInput
