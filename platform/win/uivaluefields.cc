/*
 * Implements number, time and date fields on Qt spin boxes. Such a box always holds a value, so
 * emptiness is kept apart, as a property on the widget plus a cleared line edit, while the old
 * value stays. Setting a value or typing removes the mark. Qt's change signals also fire for
 * program changes, so the value setters block the widget's signals to keep those from the primary
 * handler.
 */
#include "platform/win/uivaluefields.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

// An empty field shows nothing until a value is set or typed; its value stays as it was.
constexpr const char* kEmpty = "tideEmpty";

// The line edit is found as a child because lineEdit() is protected. clear() does not emit
// textEdited, so the mark set just before survives WatchTyping's handler.
void Empty(QAbstractSpinBox* box) {
    QSignalBlocker quiet(box);
    box->setProperty(kEmpty, true);
    if (QLineEdit* line = box->findChild<QLineEdit*>())
        line->clear();
}

void Filled(QAbstractSpinBox* box) {
    box->setProperty(kEmpty, false);
}

// Typing fills an emptied field again.
void WatchTyping(QAbstractSpinBox* box) {
    if (QLineEdit* line = box->findChild<QLineEdit*>())
        QObject::connect(line, &QLineEdit::textEdited, [box] { Filled(box); });
}

// A missing widget counts as empty. The text check catches a field the user has blanked by
// deleting, since that typing has removed the mark.
bool IsEmptyBox(const QAbstractSpinBox* box) {
    return !box || box->property(kEmpty).toBool() || box->text().trimmed().isEmpty();
}

// Decides what Qt does when editing ends on unacceptable text: strict returns to the last valid
// value, otherwise the nearest valid one is taken.
void Strict(QAbstractSpinBox* box, bool strict) {
    box->setCorrectionMode(strict ? QAbstractSpinBox::CorrectToPreviousValue
                                  : QAbstractSpinBox::CorrectToNearestValue);
}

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
        // QSpinBox starts with 0 to 99; the full 32-bit range applies until SetMin or SetMax
        // narrows it.
        spin->setRange(INT32_MIN, INT32_MAX);
        QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        WatchTyping(spin);
        return spin;
    };
    return n;
}

UiWindowNative TimeNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* edit = new QTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        QObject::connect(edit, &QTimeEdit::timeChanged, [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        WatchTyping(edit);
        return edit;
    };
    return n;
}

QDateEdit* DateEdit(const UiWindow& w) {
    return static_cast<QDateEdit*>(NativeWidget(w));
}

UiWindowNative DateNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* edit = new QDateEdit(parent);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setMinimumDate(QDate(1, 1, 1));
        QObject::connect(edit, &QDateEdit::dateChanged, [self, edit] {
            // A day picked in the calendar emits no textEdited, so the mark is removed here,
            // before the handler can ask IsEmpty.
            Filled(edit);
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        WatchTyping(edit);
        return edit;
    };
    return n;
}

}  // namespace

UiNumericField::UiNumericField(UiWindow* parent) : UiWindow(parent, NumericNative(this)) {}

// Qt moves the value into the new range: a 5 becomes 10 after SetMin(10). The blocker keeps this
// adjustment from reaching the handler.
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

// The blank case writes back spin->value(), not the argument, so the text shows the clamped
// number: with a maximum of 100, SetValue(500) shows 100.
void UiNumericField::SetValue(int32_t value) {
    if (QSpinBox* spin = Spin(*this)) {
        QSignalBlocker quiet(spin);
        Filled(spin);
        spin->setValue(value);
        // An emptied field holding this value already would stay blank.
        if (QLineEdit* line = spin->findChild<QLineEdit*>(); line && line->text().isEmpty())
            line->setText(QString::number(spin->value()));
    }
}

// Still gives the kept number while the field is empty, so ask IsEmpty first where blank matters;
// 0 without a widget.
int32_t UiNumericField::GetValue() const {
    QSpinBox* spin = Spin(*this);
    return spin ? spin->value() : 0;
}

void UiNumericField::SetEmpty() {
    if (QSpinBox* spin = Spin(*this))
        Empty(spin);
}

bool UiNumericField::IsEmpty() const {
    return IsEmptyBox(Spin(*this));
}

void UiNumericField::SetStrictFormat(bool strict) {
    if (QSpinBox* spin = Spin(*this))
        Strict(spin, strict);
}

UiTimeField::UiTimeField(UiWindow* parent) : UiWindow(parent, TimeNative(this)) {}

void UiTimeField::SetTime(ClockTime time) {
    if (QTimeEdit* edit = TimeEdit(*this)) {
        QSignalBlocker quiet(edit);
        // QTime has no hour 24 and Qt ignores an invalid time, hence the cap.
        int hours = time.Hours() >= 24 ? 23 : time.Hours();
        int minutes = time.Hours() >= 24 ? 59 : time.Minutes();
        Filled(edit);
        // Setting the time an emptied field already holds would not show it again.
        edit->setTime(QTime(hours, minutes).addSecs(60));
        // The step of one minute is a real change even from 23:59, where addSecs wraps to 00:00;
        // the blocker hides both changes.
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

void UiTimeField::SetEmpty() {
    if (QTimeEdit* edit = TimeEdit(*this))
        Empty(edit);
}

bool UiTimeField::IsEmpty() const {
    return IsEmptyBox(TimeEdit(*this));
}

void UiTimeField::SetStrictFormat(bool strict) {
    if (QTimeEdit* edit = TimeEdit(*this))
        Strict(edit, strict);
}

UiDateField::UiDateField(UiWindow* parent) : UiWindow(parent, DateNative(this)) {}

void UiDateField::SetDate(CalDate date) {
    if (QDateEdit* edit = DateEdit(*this)) {
        QSignalBlocker quiet(edit);
        QDate d(date.Year(), date.Month(), date.Day());
        Filled(edit);
        // Setting the value an emptied field already holds would not show it again.
        edit->setDate(d.addDays(1));
        // The neighbouring day is only a detour: for 2024-02-28 the field passes through
        // 2024-02-29 and ends on the 28th.
        edit->setDate(d);
    }
}

CalDate UiDateField::GetDate() const {
    QDateEdit* edit = DateEdit(*this);
    if (!edit)
        return CalDate();
    QDate d = edit->date();
    return CalDate(d.year(), d.month(), d.day());
}

void UiDateField::SetEmpty() {
    if (QDateEdit* edit = DateEdit(*this))
        Empty(edit);
}

bool UiDateField::IsEmpty() const {
    return IsEmptyBox(DateEdit(*this));
}

void UiDateField::SetStrictFormat(bool strict) {
    if (QDateEdit* edit = DateEdit(*this))
        Strict(edit, strict);
}

void UiDateField::SetDropDown(bool dropDown) {
    if (QDateEdit* edit = DateEdit(*this))
        edit->setCalendarPopup(dropDown);
}

// calendarWidget() is null while the drop-down is off, so the call is then ignored;
// SetDropDown(true) has to come first.
void UiDateField::SetShowWeekNumbers(bool show) {
    QDateEdit* edit = DateEdit(*this);
    if (QCalendarWidget* calendar = edit ? edit->calendarWidget() : nullptr)
        calendar->setVerticalHeaderFormat(show ? QCalendarWidget::ISOWeekNumbers
                                               : QCalendarWidget::NoVerticalHeader);
}

// Qt counts Monday as 1 to Sunday as 7: day 6 gives 7, and 7 wraps to 1, Monday.
void UiDateField::SetFirstWeekDay(uint16_t day) {
    QDateEdit* edit = DateEdit(*this);
    if (QCalendarWidget* calendar = edit ? edit->calendarWidget() : nullptr)
        calendar->setFirstDayOfWeek(static_cast<Qt::DayOfWeek>(day % 7 + 1));
}

// Undoes the offset of SetFirstWeekDay; 0 means Monday or that there is no calendar.
uint16_t UiDateField::GetFirstWeekDay() const {
    QDateEdit* edit = DateEdit(*this);
    QCalendarWidget* calendar = edit ? edit->calendarWidget() : nullptr;
    return calendar ? static_cast<uint16_t>(static_cast<int>(calendar->firstDayOfWeek()) - 1) : 0;
}
