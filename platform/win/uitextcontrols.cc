/*
 * Builds a plain label and the single-line and multi-line edit fields on QLabel, QLineEdit and
 * QPlainTextEdit. Each constructor hands UiWindow a table of functions that create the widget and
 * read or write its text. The edit fields connect their change signal while the widget is made, so
 * a user's edit reaches the primary handler. The setters fetch the widget with NativeWidget and do
 * nothing when it is null.
 */
#include "platform/win/uitextcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

UiWindowNative FixedTextNative() {
    UiWindowNative n;
    n.make = [](QWidget* parent) -> QWidget* { return new QLabel(parent); };
    n.setText = [](QWidget* w, const QString& t) { static_cast<QLabel*>(w)->setText(t); };
    n.getText = [](const QWidget* w) { return static_cast<const QLabel*>(w)->text(); };
    return n;
}

// Called before the UiWindow base is constructed, so self may only be stored in the lambdas here,
// not used.
UiWindowNative EditNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* e = new QLineEdit(parent);
        // textEdited is silent on setText, so program changes need no blocker here, unlike
        // textChanged in the multi-line field.
        QObject::connect(e, &QLineEdit::textEdited, [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        return e;
    };
    n.setText = [](QWidget* w, const QString& t) { static_cast<QLineEdit*>(w)->setText(t); };
    n.getText = [](const QWidget* w) { return static_cast<const QLineEdit*>(w)->text(); };
    return n;
}

UiWindowNative MultiLineNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* e = new QPlainTextEdit(parent);
        QObject::connect(e, &QPlainTextEdit::textChanged, [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        return e;
    };
    n.setText = [](QWidget* w, const QString& t) {
        auto* e = static_cast<QPlainTextEdit*>(w);
        QSignalBlocker quiet(e);  // only the user's changes notify
        e->setPlainText(t);
    };
    n.getText = [](const QWidget* w) {
        return static_cast<const QPlainTextEdit*>(w)->toPlainText();
    };
    return n;
}

}  // namespace

UiFixedText::UiFixedText(UiWindow* parent) : UiWindow(parent, FixedTextNative()) {
    // By default QLabel detects rich text and would interpret tags in the string; plain format
    // shows them literally.
    if (auto* l = static_cast<QLabel*>(NativeWidget(*this)))
        l->setTextFormat(Qt::PlainText);
}

void UiFixedText::SetWordBreak(bool wordBreak) {
    if (auto* l = static_cast<QLabel*>(NativeWidget(*this)))
        l->setWordWrap(wordBreak);
}

UiEdit::UiEdit(UiWindow* parent) : UiWindow(parent, EditNative(this)) {}

void UiEdit::SetReadOnly(bool readOnly) {
    if (auto* e = static_cast<QLineEdit*>(NativeWidget(*this)))
        e->setReadOnly(readOnly);
}

void UiEdit::SetMaxTextLen(uint16_t length) {
    // 0 becomes 32767, QLineEdit's own default, because a Qt limit of 0 would admit no text. A
    // limit of 10 also cuts a longer text already there.
    if (auto* e = static_cast<QLineEdit*>(NativeWidget(*this)))
        e->setMaxLength(length ? length : 32767);
}

void UiEdit::SetHiddenText(bool hidden) {
    if (auto* e = static_cast<QLineEdit*>(NativeWidget(*this)))
        e->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

bool UiEdit::IsTextHidden() const {
    const auto* e = static_cast<const QLineEdit*>(NativeWidget(*this));
    return e && e->echoMode() == QLineEdit::Password;
}

UiMultiLineEdit::UiMultiLineEdit(UiWindow* parent) : UiWindow(parent, MultiLineNative(this)) {}

void UiMultiLineEdit::SetReadOnly(bool readOnly) {
    if (auto* e = static_cast<QPlainTextEdit*>(NativeWidget(*this)))
        e->setReadOnly(readOnly);
}
