/*
 * Keeps a list of command items and the tool buttons that show them. items_ and native_->buttons
 * run in parallel: both gain one entry per insertion, so one position serves for both, and a null
 * button marks a separator or a box without a widget. A button's click goes to Click, which
 * records the item's id and then calls the selection handler. Flow does the wrapping both for
 * measuring and for placing, so line counts agree with the layout.
 */
#include "platform/win/uicommandtoolbox.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"
#include "platform/win/uicommandmenu.h"
#include "platform/win/uinative.h"

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kSeparatorWidth = 8;

UiWindowNative BoxNative() {
    UiWindowNative native;
    native.make = [](QWidget* parent) -> QWidget* {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setAutoFillBackground(true);
        return frame;
    };
    return native;
}

}  // namespace

struct UiCommandToolBox::Native {
    // One per item; null for separators.
    std::vector<QPointer<QToolButton>> buttons;
};

UiCommandToolBox::UiCommandToolBox(UiWindow* parent)
    : UiWindow(parent, BoxNative()), native_(std::make_unique<Native>()) {}

UiCommandToolBox::UiCommandToolBox(UiWindow* parent, const ResourceManager& resources,
                                   uint16_t number)
    : UiCommandToolBox(parent) {
    auto record = resources.Find(kResourceTypeCommandToolBox, number);
    if (record.empty())
        return;
    try {
        ResourceRecord r(ResourceId::Nested(record, kResourceTypeCommandToolBox));
        ResourceReader in(r);
        const uint16_t count = in.Word(0);
        size_t offset = 2;
        for (uint16_t i = 0; i < count; ++i) {
            // Each read moves offset on to the next entry; the first one follows the two-byte
            // count.
            const UiCommandEntry e = UiReadCommandEntry(in, offset);
            if (e.flags & kUiCommandItemSeparator)
                InsertSeparator();
            else
                InsertItem(e.id, e.text, e.command, e.alt);
        }
    } catch (const ResourceError&) {
        // A record that breaks off midway may have inserted items already. Their buttons are
        // children of the box and would stay on it if only the vectors were cleared, so they are
        // deleted first.
        for (auto& button : native_->buttons)
            delete button.data();
        native_->buttons.clear();
        items_.clear();
    }
}

UiCommandToolBox::~UiCommandToolBox() = default;

void UiCommandToolBox::InsertItem(uint16_t id, ZepString text, ZepString command,
                                  ZepString altCommand) {
    Item item;
    item.id = id;
    item.text = std::move(text);
    item.command = std::move(command);
    item.altCommand = std::move(altCommand);
    QToolButton* button = nullptr;
    if (QWidget* box = NativeWidget(*this)) {
        button = new QToolButton(box);
        button->setText(ToQString(item.text));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The position stays right because items are only appended, or cleared together with their
        // buttons. The button is also the connection's context, so deleting it ends the
        // connection.
        const size_t position = items_.size();
        QObject::connect(button, &QToolButton::clicked, button,
                         [this, position] { Click(position); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
    }
    items_.push_back(std::move(item));
    native_->buttons.push_back(button);
    Relayout();
}

void UiCommandToolBox::InsertSeparator() {
    Item item;
    item.separator = true;
    items_.push_back(std::move(item));
    native_->buttons.push_back(nullptr);
    Relayout();
}

// The reference points into items_, so it holds only until the next insertion.
const ZepString& UiCommandToolBox::GetCommandAt(size_t position) const {
    const Item& item = items_[position];
    return item.command.IsEmpty() ? item.altCommand : item.command;
}

void UiCommandToolBox::EnableItemAt(size_t position, bool enable) {
    items_[position].enabled = enable;
    if (QToolButton* button = native_->buttons[position])
        button->setEnabled(enable);
}

void UiCommandToolBox::CheckItemAt(size_t position, bool check) {
    items_[position].checked = check;
    if (QToolButton* button = native_->buttons[position]) {
        // setChecked has no effect on a button that is not checkable, so this comes first.
        button->setCheckable(check);
        button->setChecked(check);
    }
}

void UiCommandToolBox::Click(size_t position) {
    const Item& item = items_[position];
    if (item.separator || !item.enabled)
        return;
    // Set before the call, because the handler asks GetCurItemId which item was chosen.
    current_ = item.id;
    select_.Call(this);
}

namespace {

// Lays the buttons out in lines of `width`; answers the lines used.
template <class Place>
uint16_t Flow(const std::vector<QPointer<QToolButton>>& buttons, int32_t width, Place place) {
    int32_t x = kMargin;
    int32_t y = kMargin;
    int32_t lineHeight = 0;
    uint16_t lines = buttons.empty() ? 0 : 1;
    for (const auto& button : buttons) {
        const QSize hint = button ? button->sizeHint() : QSize(kSeparatorWidth, 0);
        // The first item of a line is never wrapped, so a button wider than the box still gets a
        // place. With width 100 and three 40-pixel buttons, x goes 2, 42, 82; the third would end
        // at 122, past 98, and so starts the second line.
        if (x > kMargin && x + hint.width() > width - kMargin) {
            x = kMargin;
            y += lineHeight;
            lineHeight = 0;
            ++lines;
        }
        if (button)
            place(button.data(), x, y, hint);
        x += hint.width();
        lineHeight = std::max(lineHeight, hint.height());
    }
    return lines;
}

int32_t ButtonHeight(const std::vector<QPointer<QToolButton>>& buttons) {
    int32_t height = 0;
    for (const auto& button : buttons)
        if (button)
            height = std::max(height, button->sizeHint().height());
    return height;
}

}  // namespace

uint16_t UiCommandToolBox::GetLineCount(int32_t width) const {
    return Flow(native_->buttons, width, [](QToolButton*, int32_t, int32_t, const QSize&) {});
}

int32_t UiCommandToolBox::CalcHeightPixel(int32_t width) const {
    const uint16_t lines = std::max<uint16_t>(1, GetLineCount(width));
    // Takes the tallest button for every line, so the result is never less than Flow needs. Two
    // lines of 24-pixel buttons give 2 * 24 + 4 = 52; an empty box counts as one line of 20 and
    // gives 24.
    return lines * std::max(ButtonHeight(native_->buttons), 20) + 2 * kMargin;
}

void UiCommandToolBox::Resize() {
    Relayout();
}

void UiCommandToolBox::Relayout() {
    const int32_t width = GetOutputSizePixel().width;
    Flow(native_->buttons, width, [](QToolButton* b, int32_t x, int32_t y, const QSize& hint) {
        b->setGeometry(x, y, hint.width(), hint.height());
    });
}
