/*
 * Wraps Qt's buttons as UiWindows. ButtonNative gives the base class the functions that make the
 * widget and carry its text; the other methods reach that widget again through NativeWidget. The
 * checked and default states live in the widget alone, so without one the setters do nothing and
 * IsChecked answers false.
 */
#include "platform/win/uibuttons.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

template <class Button>
UiWindowNative ButtonNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* b = new Button(parent);
        // The handler is looked up at each click, so one set after the widget was made still runs.
        QObject::connect(b, &QAbstractButton::clicked, [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        return b;
    };
    n.setText = [](QWidget* w, const QString& t) { static_cast<QAbstractButton*>(w)->setText(t); };
    n.getText = [](const QWidget* w) { return static_cast<const QAbstractButton*>(w)->text(); };
    return n;
}

QAbstractButton* Button(const UiWindow& w) {
    return static_cast<QAbstractButton*>(NativeWidget(w));
}

}  // namespace

UiPushButton::UiPushButton(UiWindow* parent, UiPushButtonKind kind)
    : UiWindow(parent, ButtonNative<QPushButton>(this)), kind_(kind) {
    if (kind == UiPushButtonKind::kOk)
        SetDefault(true);
}

void UiPushButton::SetDefault(bool isDefault) {
    if (auto* b = static_cast<QPushButton*>(NativeWidget(*this)))
        b->setDefault(isDefault);
}

void UiPushButton::Click() {
    if (auto* b = Button(*this))
        b->click();
}

UiCheckBox::UiCheckBox(UiWindow* parent) : UiWindow(parent, ButtonNative<QCheckBox>(this)) {}

// Qt's setChecked emits no clicked signal, so unlike Click this does not run the primary handler.
void UiCheckBox::Check(bool checked) {
    if (auto* b = Button(*this))
        b->setChecked(checked);
}

bool UiCheckBox::IsChecked() const {
    auto* b = Button(*this);
    return b && b->isChecked();
}

void UiCheckBox::Click() {
    if (auto* b = Button(*this))
        b->click();
}

UiRadioButton::UiRadioButton(UiWindow* parent)
    : UiWindow(parent, ButtonNative<QRadioButton>(this)) {}

// Qt refuses to uncheck the checked button of a group; it clears when another is checked.
void UiRadioButton::Check(bool checked) {
    if (auto* b = Button(*this))
        b->setChecked(checked);
}

bool UiRadioButton::IsChecked() const {
    auto* b = Button(*this);
    return b && b->isChecked();
}

void UiRadioButton::Click() {
    if (auto* b = Button(*this))
        b->click();
}
