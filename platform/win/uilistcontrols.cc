/*
 * Builds a Qt list or combo box for each window and translates between Qt's int rows and 16-bit
 * entry positions. The make callbacks connect the widget's signals to the window's primary and
 * secondary handlers through UiCallGuarded, which stops a handler's exception before it reaches
 * Qt. Entry operations fetch the widget at each call and leave early when it is gone. Removing,
 * clearing and selecting from code block the widget's signals, so that these calls do not come
 * back as user changes.
 */
#include "platform/win/uilistcontrols.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

QListWidget* List(const UiWindow& w) {
    return static_cast<QListWidget*>(NativeWidget(w));
}

// A combo box window may be given the height of its open list: the field keeps its natural
// height at the top, the list opens to the window's height, and the rest of the window is
// neither drawn nor hit, so controls below stay usable.
class ComboHost : public QWidget {
  public:
    explicit ComboHost(QWidget* parent) : QWidget(parent), combo(new QComboBox(this)) {}
    QComboBox* combo;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int field = std::min(height(), combo->sizeHint().height());
        combo->setGeometry(0, 0, width(), field);
        // The field's height stands in for a row's height, and one row is taken off for the field
        // itself: a window 120 high with a field of 24 gives 120 / 24 - 1 = 4 rows. A window no
        // taller than its field would give 0 and is raised to 1; a field of height 0 must not
        // reach the division.
        const int rows = field > 0 ? std::max(1, height() / field - 1) : 1;
        combo->setMaxVisibleItems(rows);
        setMask(QRegion(combo->geometry()));
    }
};

// The cast is unchecked: `w` must be a host made by ComboNative.
QComboBox* ComboOf(const QWidget* w) {
    return static_cast<const ComboHost*>(w)->combo;
}

QComboBox* Combo(const UiWindow& w) {
    QWidget* host = NativeWidget(w);
    return host ? ComboOf(host) : nullptr;
}

// Where a sorted list takes `text`: before the first entry that sorts after it.
template <class Texts>
int SortedRow(const Texts& textAt, int count, const QString& text) {
    for (int row = 0; row < count; ++row) {
        // Only a strictly greater entry stops the scan, so equal texts stay in the order they were
        // added: "b" added to a, b, c gets row 2. The result is in order only if the rows already
        // were.
        if (QString::localeAwareCompare(textAt(row), text) > 0)
            return row;
    }
    return count;
}

// Qt answers -1 for no row.
uint16_t Position(int row) {
    return row < 0 ? kUiListNoSelection : static_cast<uint16_t>(row);
}

// The handler is looked up when the signal arrives, so one set after the widget was made is still
// called. The lambdas hold `self` as a plain pointer, so the window must be alive whenever the
// widget can emit.
UiWindowNative ListNative(UiWindow* self) {
    UiWindowNative n;
    n.make = [self](QWidget* parent) -> QWidget* {
        auto* list = new QListWidget(parent);
        QObject::connect(list, &QListWidget::itemSelectionChanged, [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kSecondary), self);
        });
        return list;
    };
    return n;
}

UiWindowNative ComboNative(UiWindow* self, bool editable) {
    UiWindowNative n;
    n.make = [self, editable](QWidget* parent) -> QWidget* {
        auto* host = new ComboHost(parent);
        QComboBox* combo = host->combo;
        combo->setEditable(editable);
        // Without this, Qt would add the typed text to the entries when Return is pressed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Qt emits activated for the user's picks only, also when the same entry is picked again;
        // setCurrentIndex does not emit it.
        QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), [self] {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        // Only an editable combo box has a line edit; lineEdit() is null otherwise.
        if (editable) {
            QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, [self] {
                UiCallGuarded(self->GetHandler(UiHandlerSlot::kSecondary), self);
            });
        }
        return host;
    };
    n.setText = [](QWidget* w, const QString& t) {
        QComboBox* combo = ComboOf(w);
        if (combo->isEditable()) {
            combo->setEditText(t);
        } else {
            // A text that is not among the entries gives index -1, which leaves nothing selected.
            combo->setCurrentIndex(combo->findText(t));
        }
    };
    n.getText = [](const QWidget* w) { return ComboOf(w)->currentText(); };
    return n;
}

}  // namespace

UiListBox::UiListBox(UiWindow* parent) : UiWindow(parent, ListNative(this)) {}

uint16_t UiListBox::InsertEntry(const ZepString& text, uint16_t position) {
    QListWidget* list = List(*this);
    if (!list)
        return kUiListNoSelection;
    // A position past the end is treated as an append: 7 in a list of 3 entries becomes row 3.
    // Only kUiListAppend itself takes the sorted path below, so an explicit position wins over
    // sorting.
    int row = position == kUiListAppend || position > list->count() ? list->count() : position;
    if (sorted_ && position == kUiListAppend)
        row = SortedRow([list](int r) { return list->item(r)->text(); }, list->count(),
                        ToQString(text));
    list->insertItem(row, ToQString(text));
    return static_cast<uint16_t>(row);
}

void UiListBox::RemoveEntry(uint16_t position) {
    if (QListWidget* list = List(*this); list && position < list->count()) {
        QSignalBlocker quiet(list);
        delete list->takeItem(position);  // the toolkit hands the item over
    }
}

void UiListBox::Clear() {
    if (QListWidget* list = List(*this)) {
        QSignalBlocker quiet(list);
        list->clear();
    }
}

uint16_t UiListBox::GetEntryCount() const {
    QListWidget* list = List(*this);
    return list ? static_cast<uint16_t>(list->count()) : 0;
}

ZepString UiListBox::GetEntry(uint16_t position) const {
    QListWidget* list = List(*this);
    if (!list || position >= list->count())
        return {};
    return FromQString(list->item(position)->text());
}

void UiListBox::SelectEntryPos(uint16_t position, bool select) {
    QListWidget* list = List(*this);
    if (!list || position >= list->count())
        return;
    QSignalBlocker quiet(list);  // only the user's changes notify
    if (select) {
        // Making the row current also selects it; in the list's default single selection mode this
        // replaces the earlier selection.
        list->setCurrentRow(position);
    } else {
        list->item(position)->setSelected(false);
    }
}

uint16_t UiListBox::GetSelectEntryPos() const {
    QListWidget* list = List(*this);
    if (!list)
        return kUiListNoSelection;
    // Asks for the selected items and not the current row, because an entry deselected by
    // SelectEntryPos can remain current.
    auto selected = list->selectedItems();
    return selected.isEmpty() ? kUiListNoSelection : Position(list->row(selected.front()));
}

UiComboBox::UiComboBox(UiWindow* parent, bool editable)
    : UiWindow(parent, ComboNative(this, editable)) {}

uint16_t UiComboBox::InsertEntry(const ZepString& text, uint16_t position) {
    QComboBox* combo = Combo(*this);
    if (!combo)
        return kUiListNoSelection;
    int row = position == kUiListAppend || position > combo->count() ? combo->count() : position;
    if (sorted_ && position == kUiListAppend)
        row = SortedRow([combo](int r) { return combo->itemText(r); }, combo->count(),
                        ToQString(text));
    // Qt makes the first entry put into an empty combo box current, so even an insertion can
    // change the selection; the blocker keeps that quiet.
    QSignalBlocker quiet(combo);
    combo->insertItem(row, ToQString(text));
    return static_cast<uint16_t>(row);
}

void UiComboBox::RemoveEntry(uint16_t position) {
    if (QComboBox* combo = Combo(*this); combo && position < combo->count()) {
        QSignalBlocker quiet(combo);
        combo->removeItem(position);
    }
}

void UiComboBox::Clear() {
    if (QComboBox* combo = Combo(*this)) {
        QSignalBlocker quiet(combo);
        combo->clear();
    }
}

uint16_t UiComboBox::GetEntryCount() const {
    QComboBox* combo = Combo(*this);
    return combo ? static_cast<uint16_t>(combo->count()) : 0;
}

ZepString UiComboBox::GetEntry(uint16_t position) const {
    QComboBox* combo = Combo(*this);
    if (!combo || position >= combo->count())
        return {};
    return FromQString(combo->itemText(position));
}

void UiComboBox::SelectEntryPos(uint16_t position) {
    QComboBox* combo = Combo(*this);
    if (!combo || position >= combo->count())
        return;
    QSignalBlocker quiet(combo);
    combo->setCurrentIndex(position);
}

uint16_t UiComboBox::GetSelectEntryPos() const {
    QComboBox* combo = Combo(*this);
    return combo ? Position(combo->currentIndex()) : kUiListNoSelection;
}

// The separator is stored before the early return, so a repeated call can change it without
// reconnecting: the pick handler below reads separator_ at each pick. The test against
// multiEntries_ keeps the handlers from being connected twice, which would append every picked
// entry twice.
void UiComboBox::SetMultiEntries(bool on, char16_t separator) {
    separator_ = separator;
    QComboBox* combo = Combo(*this);
    if (!combo || !combo->isEditable() || on == multiEntries_)
        return;
    multiEntries_ = on;
    if (!on) {
        // Drops every receiver of these two signals. The window's own handlers hang on activated
        // and returnPressed and stay connected.
        QObject::disconnect(combo, &QComboBox::textActivated, nullptr, nullptr);
        QObject::disconnect(combo->lineEdit(), &QLineEdit::textEdited, nullptr, nullptr);
        return;
    }
    // A picked entry joins what is already typed instead of replacing it.
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited,
                     [combo] { combo->setProperty("typed", combo->currentText()); });
    // By now Qt has put the picked entry into the field, so the earlier text has to come from the
    // "typed" property. With "a" typed and ';' as separator, picking "b" gives "a;b". The result
    // is stored again because setEditText does not emit textEdited; picking "c" next then gives
    // "a;b;c".
    QObject::connect(combo, &QComboBox::textActivated, [this, combo](const QString& picked) {
        QString typed = combo->property("typed").toString().trimmed();
        QString text = typed.isEmpty() ? picked : typed + QChar(separator_) + picked;
        combo->setEditText(text);
        combo->setProperty("typed", text);
    });
}
