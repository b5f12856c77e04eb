/*
 * Lays out checkable tool buttons in lines and reports clicks on them. The entries of the native
 * BoxWidget are the only record of items and breaks, in display order; the queries walk this list
 * and both insertions end with a new layout. A click, by the user or through Click, restores the
 * button's check state, stores the id in current_ and then calls the primary handler.
 */
#include "platform/win/uitoolbox.h"

#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

constexpr int kBorder = 2;

// Buttons are children of the BoxWidget, so Qt deletes them with it; the pointer here does not
// own.
struct Entry {
    QToolButton* button = nullptr;  // null for a line break
    uint16_t id = 0;
};

class BoxWidget : public QWidget {
  public:
    using QWidget::QWidget;
    std::vector<Entry> entries;

    // All items share one cell size, the largest hint in each dimension: hints of 40x20 and 60x18
    // give 60x20. Without buttons the result is 0x0.
    QSize ItemSize() const {
        QSize size(0, 0);
        for (const Entry& e : entries) {
            if (e.button)
                size = size.expandedTo(e.button->sizeHint());
        }
        return size;
    }
    // Recomputes every position from the entries. With 60x20 cells, the first button after one
    // break starts at x 2, y 22.
    void Place() {
        QSize item = ItemSize();
        int line = 0;
        int column = 0;
        for (const Entry& e : entries) {
            if (!e.button) {
                ++line;
                column = 0;
                continue;
            }
            e.button->setGeometry(kBorder + column * item.width(), kBorder + line * item.height(),
                                  std::max(item.width(), width() - 2 * kBorder), item.height());
            ++column;
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Place();
    }
};

BoxWidget* Box(const UiWindow& w) {
    return static_cast<BoxWidget*>(NativeWidget(w));
}

// Positions here count breaks, unlike those of GetItemId: after item, break, item, the last item
// is at 2 here and at 1 there. Positions past the end append.
size_t Index(const BoxWidget* box, uint16_t position) {
    return position == kUiToolBoxAppend ? box->entries.size()
                                        : std::min<size_t>(position, box->entries.size());
}

QToolButton* Button(const BoxWidget* box, uint16_t id) {
    for (const Entry& e : box->entries) {
        if (e.button && e.id == id)
            return e.button;
    }
    return nullptr;
}

}  // namespace

struct UiToolBoxEvents {
    static UiWindowNative Native() {
        UiWindowNative n;
        n.make = [](QWidget* parent) -> QWidget* { return new BoxWidget(parent); };
        return n;
    }
    // current_ is set first so that the handler can read it with GetCurItemId.
    static void Clicked(UiToolBox* self, uint16_t id) {
        self->current_ = id;
        UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
    }
};

UiToolBox::UiToolBox(UiWindow* parent) : UiWindow(parent, UiToolBoxEvents::Native()) {}

void UiToolBox::InsertItem(uint16_t id, const ZepString& text, uint16_t position) {
    BoxWidget* box = Box(*this);
    if (!box)
        return;
    auto* button = new QToolButton(box);
    button->setText(ToQString(text));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The program decides what is checked: a click selects, it does not toggle.
    QObject::connect(button, &QToolButton::clicked, [this, button, id](bool checked) {
        // A checkable button has already flipped when clicked arrives with the new state, so
        // negating it puts the old state back. setChecked does not emit clicked, so this does not
        // recurse.
        button->setChecked(!checked);
        UiToolBoxEvents::Clicked(this, id);
    });
    box->entries.insert(box->entries.begin() + static_cast<std::ptrdiff_t>(Index(box, position)),
                        Entry{button, id});
    // A child added to a parent that is already visible stays hidden until shown.
    button->show();
    Relayout();
}

void UiToolBox::InsertBreak(uint16_t position) {
    if (BoxWidget* box = Box(*this)) {
        box->entries.insert(
            box->entries.begin() + static_cast<std::ptrdiff_t>(Index(box, position)), Entry{});
        Relayout();
    }
}

uint16_t UiToolBox::GetItemCount() const {
    BoxWidget* box = Box(*this);
    if (!box)
        return 0;
    return static_cast<uint16_t>(std::count_if(box->entries.begin(), box->entries.end(),
                                               [](const Entry& e) { return e.button != nullptr; }));
}

uint16_t UiToolBox::GetItemId(uint16_t position) const {
    BoxWidget* box = Box(*this);
    if (!box)
        return 0;
    uint16_t at = 0;
    for (const Entry& e : box->entries) {
        if (!e.button)
            continue;
        if (at++ == position)
            return e.id;
    }
    return 0;
}

// Counts the breaks before the item. An unknown id gives 0, the same as the first line.
uint16_t UiToolBox::GetItemLine(uint16_t id) const {
    BoxWidget* box = Box(*this);
    uint16_t line = 0;
    if (!box)
        return 0;
    for (const Entry& e : box->entries) {
        if (!e.button)
            ++line;
        else if (e.id == id)
            return line;
    }
    return 0;
}

void UiToolBox::CheckItem(uint16_t id, bool check) {
    if (BoxWidget* box = Box(*this)) {
        if (QToolButton* b = Button(box, id))
            b->setChecked(check);
    }
}

bool UiToolBox::IsItemChecked(uint16_t id) const {
    BoxWidget* box = Box(*this);
    QToolButton* b = box ? Button(box, id) : nullptr;
    return b && b->isChecked();
}

// Uses the button's own click, so the lambda connected in InsertItem runs as for the mouse; Qt
// ignores it on a disabled button.
void UiToolBox::Click(uint16_t id) {
    BoxWidget* box = Box(*this);
    if (QToolButton* b = box ? Button(box, id) : nullptr)
        b->click();
}

UiSize UiToolBox::CalcWindowSizePixel(uint16_t lines) const {
    BoxWidget* box = Box(*this);
    QSize item = box ? box->ItemSize() : QSize();
    // With no buttons yet the cell height is 0, so a temporary button supplies one. For 60x20
    // cells, 2 lines need 64 by 44.
    if (item.height() == 0)
        item.setHeight(QToolButton().sizeHint().height());
    return UiSize(item.width() + 2 * kBorder, lines * item.height() + 2 * kBorder);
}

void UiToolBox::Relayout() {
    if (BoxWidget* box = Box(*this))
        box->Place();
}
