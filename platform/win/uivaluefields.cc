#include "platform/win/uivaluefields.h"

#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

#include "platform/win/uinative.h"

namespace {

QSpinBox* Spin(const UiWindow& w) {
    return static_cast<QSpinBox*>(NativeWidget(w));
}

QTimeEdit* TimeEdit(const UiWindow& w) {
    return static_cast<QTimeEdit*>(NativeWidget(w));
}

UiWindowNative NumericNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* spin = new QSpinBox(parent);
        spin->setRange(INT32_MIN, INT32_MAX);
        QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged),
                         [self] { self->GetHandler(UiHandlerSlot::kPrimary).Call(self); });
        return spin;
    };
    return n;
}

UiWindowNative TimeNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* edit = new QTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        QObject::connect(edit, &QTimeEdit::timeChanged,
                         [self] { self->GetHandler(UiHandlerSlot::kPrimary).Call(self); });
        return edit;
    };
    return n;
}

}  // namespace

UiNumericField::UiNumericField(UiWindow* parent) : UiWindow(parent, NumericNative(this)) {}

void UiNumericField::SetMin(int32_t min) {
    if (QSpinBox* spin = Spin(*this)) {
        QSignalBlocker quiet(spin);
        spin->setMinimum(min);
    }
}

void UiNumericField::SetMax(int32_t max) {
    if (QSpinBox* spin = Spin(*this)) {
        QSignalBlocker quiet(spin);
        spin->setMaximum(max);
    }
}

void UiNumericField::SetValue(int32_t value) {
    if (QSpinBox* spin = Spin(*this)) {
        QSignalBlocker quiet(spin);
        spin->setValue(value);
    }
}

int32_t UiNumericField::GetValue() const {
    QSpinBox* spin = Spin(*this);
    return spin ? spin->value() : 0;
}

UiTimeField::UiTimeField(UiWindow* parent) : UiWindow(parent, TimeNative(this)) {}

void UiTimeField::SetTime(ClockTime time) {
    if (QTimeEdit* edit = TimeEdit(*this)) {
        QSignalBlocker quiet(edit);
        int hours = time.Hours() >= 24 ? 23 : time.Hours();
        int minutes = time.Hours() >= 24 ? 59 : time.Minutes();
        edit->setTime(QTime(hours, minutes));
    }
}

ClockTime UiTimeField::GetTime() const {
    QTimeEdit* edit = TimeEdit(*this);
    if (!edit)
        return ClockTime();
    QTime t = edit->time();
    return ClockTime(t.hour(), t.minute());
}
