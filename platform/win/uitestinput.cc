/*
 * Builds Qt input events from the program's own codes and sends them straight to a window's native
 * widget. Mouse calls all go through SendMouse, while Key and ComposedText build their own events.
 * Delivery is synchronous, so the window's handlers have run by the time a call returns, and it
 * doesn't depend on which widget has the focus. A window without a native widget gets nothing, and
 * the caller isn't told.
 */
#include "platform/win/uitestinput.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/win/uinative.h"
#include "platform/win/uiwindow.h"

namespace {

// Each piece of input gets a time of its own, as a person's does.
quint64 NextTimestamp() {
    static quint64 last = 0;
    return ++last;
}

Qt::MouseButtons ToQtButtons(uint16_t b) {
    Qt::MouseButtons out;
    if (b & kUiMouseLeft)
        out |= Qt::LeftButton;
    if (b & kUiMouseMiddle)
        out |= Qt::MiddleButton;
    if (b & kUiMouseRight)
        out |= Qt::RightButton;
    return out;
}

// Mouse and key input share these bits: kUiKeyMod1 becomes Control and kUiKeyMod2 becomes Alt.
Qt::KeyboardModifiers ToQtModifiers(uint16_t m) {
    Qt::KeyboardModifiers out;
    if (m & kUiKeyShift)
        out |= Qt::ShiftModifier;
    if (m & kUiKeyMod1)
        out |= Qt::ControlModifier;
    if (m & kUiKeyMod2)
        out |= Qt::AltModifier;
    return out;
}

// Drops the modifier bits, then maps digits, letters and function keys by offset, since Qt numbers
// each of these groups consecutively: kUiKeyA + 2 gives Key_A + 2, which is Key_C. A code not
// covered becomes Key_unknown, and Key still sends it with its text.
int ToQtKey(uint16_t code) {
    code &= kUiKeyCodeMask;
    if (code >= kUiKey0 && code < kUiKey0 + 10)
        return Qt::Key_0 + (code - kUiKey0);
    if (code >= kUiKeyA && code < kUiKeyA + 26)
        return Qt::Key_A + (code - kUiKeyA);
    if (code >= kUiKeyF1 && code < kUiKeyF1 + 24)
        return Qt::Key_F1 + (code - kUiKeyF1);
    switch (code) {
        case kUiKeyDown:
            return Qt::Key_Down;
        case kUiKeyUp:
            return Qt::Key_Up;
        case kUiKeyLeft:
            return Qt::Key_Left;
        case kUiKeyRight:
            return Qt::Key_Right;
        case kUiKeyHome:
            return Qt::Key_Home;
        case kUiKeyEnd:
            return Qt::Key_End;
        case kUiKeyPageUp:
            return Qt::Key_PageUp;
        case kUiKeyPageDown:
            return Qt::Key_PageDown;
        case kUiKeyReturn:
            return Qt::Key_Return;
        case kUiKeyEscape:
            return Qt::Key_Escape;
        case kUiKeyTab:
            return Qt::Key_Tab;
        case kUiKeyBackspace:
            return Qt::Key_Backspace;
        case kUiKeySpace:
            return Qt::Key_Space;
        case kUiKeyInsert:
            return Qt::Key_Insert;
        case kUiKeyDelete:
            return Qt::Key_Delete;
        default:
            return Qt::Key_unknown;
    }
}

void SendMouse(UiWindow& window, QEvent::Type type, UiPoint at, uint16_t button, uint16_t buttons,
               uint16_t modifiers) {
    QWidget* w = NativeWidget(window);
    if (!w)
        return;
    QPointF local(at.x, at.y);
    // Qt wants the button that changed and the buttons now held as separate values. The cast names
    // a real button only when one bit is set; a move passes 0, which is NoButton.
    QMouseEvent event(type, local, w->mapToGlobal(local), Qt::MouseButton(int(ToQtButtons(button))),
                      ToQtButtons(buttons), ToQtModifiers(modifiers));
    event.setTimestamp(NextTimestamp());
    QApplication::sendEvent(w, &event);
}

}  // namespace

namespace UiTestInput {

void MouseDown(UiWindow& window, UiPoint at, uint16_t button, uint16_t modifiers) {
    SendMouse(window, QEvent::MouseButtonPress, at, button, button, modifiers);
}

void MouseUp(UiWindow& window, UiPoint at, uint16_t button, uint16_t modifiers) {
    // The held buttons are 0 because Qt leaves the released button out of that state.
    SendMouse(window, QEvent::MouseButtonRelease, at, button, 0, modifiers);
}

void MouseMove(UiWindow& window, UiPoint at, uint16_t buttons, uint16_t modifiers) {
    SendMouse(window, QEvent::MouseMove, at, 0, buttons, modifiers);
}

void Click(UiWindow& window, UiPoint at, uint16_t button) {
    // The window must survive its own press handler, because the release looks up its widget
    // again.
    MouseDown(window, at, button);
    MouseUp(window, at, button);
}

// Sends a press without a release. The code carries key and modifiers together, so it goes to both
// converters, while the typed text comes only from the character: Shift with kUiKeyA types nothing
// unless the character is given too.
void Key(UiWindow& window, uint16_t code, char32_t character) {
    QWidget* w = NativeWidget(window);
    if (!w)
        return;
    // A character above U+FFFF becomes a surrogate pair, so the text can hold two units.
    QString text = character ? QString::fromUcs4(&character, 1) : QString();
    QKeyEvent event(QEvent::KeyPress, ToQtKey(code), ToQtModifiers(code), text);
    event.setTimestamp(NextTimestamp());
    QApplication::sendEvent(w, &event);
}

void ComposedText(UiWindow& window, std::u16string_view text) {
    QWidget* w = NativeWidget(window);
    if (!w)
        return;
    // The composition shows its text as it grows, then commits it.
    const QString committed(reinterpret_cast<const QChar*>(text.data()),
                            static_cast<qsizetype>(text.size()));
    QInputMethodEvent preedit(committed, {});
    QApplication::sendEvent(w, &preedit);
    // Its preedit text is empty, so the commit also ends the composition shown by the first event.
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(w, &commit);
}

}  // namespace UiTestInput
