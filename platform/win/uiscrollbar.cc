/*
 * Keeps its state in the QScrollBar and translates between two ideas of a range. Refit writes Qt's
 * page step and limits together, and the getters compute the range back from them, so SetRange and
 * SetVisibleSize each read the other's value before writing. A user's move goes from Qt's action
 * signal to the primary handler. Without a native widget the setters do nothing and the getters
 * answer 0.
 */
#include "platform/win/uiscrollbar.h"

#include <QScrollBar>
#include <algorithm>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

QScrollBar* Bar(const UiWindow& w) {
    return static_cast<QScrollBar*>(NativeWidget(w));
}

UiWindowNative BarNative(UiWindow* self, bool vertical) {
    UiWindowNative n;
    n.make = [self, vertical](QWidget* parent) -> QWidget* {
        auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent);
        // Qt sends this signal for user actions and not for setValue, so SetThumbPos doesn't call
        // the handler.
        QObject::connect(bar, &QScrollBar::actionTriggered, [self](int) {
            UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
        });
        return bar;
    };
    return n;
}

// The toolkit's maximum is the largest thumb position; ours is the end of the range.
void Refit(QScrollBar* bar, int32_t min, int32_t max, int32_t visible) {
    QSignalBlocker quiet(bar);
    bar->setPageStep(std::max(1, visible));
    // With a range of 0 to 100 and 20 visible, Qt's maximum is 80, and GetRangeMax gives 80 + 20 =
    // 100.
    bar->setRange(min, std::max(min, max - visible));
}

}  // namespace

// The base isn't built yet when BarNative gets this pointer, so BarNative may only store it in its
// lambdas.
UiScrollBar::UiScrollBar(UiWindow* parent, bool vertical)
    : UiWindow(parent, BarNative(this, vertical)) {}

void UiScrollBar::SetRange(int32_t min, int32_t max) {
    if (QScrollBar* bar = Bar(*this))
        Refit(bar, min, std::max(min, max), bar->pageStep());
}

int32_t UiScrollBar::GetRangeMin() const {
    QScrollBar* bar = Bar(*this);
    return bar ? bar->minimum() : 0;
}

int32_t UiScrollBar::GetRangeMax() const {
    QScrollBar* bar = Bar(*this);
    return bar ? bar->maximum() + bar->pageStep() : 0;
}

void UiScrollBar::SetVisibleSize(int32_t size) {
    if (QScrollBar* bar = Bar(*this))
        Refit(bar, bar->minimum(), GetRangeMax(), size);
}

int32_t UiScrollBar::GetVisibleSize() const {
    QScrollBar* bar = Bar(*this);
    return bar ? bar->pageStep() : 0;
}

void UiScrollBar::SetLineSize(int32_t size) {
    if (QScrollBar* bar = Bar(*this))
        bar->setSingleStep(std::max(1, size));
}

void UiScrollBar::SetThumbPos(int32_t position) {
    if (QScrollBar* bar = Bar(*this)) {
        QSignalBlocker quiet(bar);
        bar->setValue(position);
    }
}

int32_t UiScrollBar::GetThumbPos() const {
    QScrollBar* bar = Bar(*this);
    // The slider position: the handler runs on the toolkit's action signal, before the
    // toolkit's value catches up with the user's move.
    return bar ? bar->sliderPosition() : 0;
}

int32_t UiScrollBar::GetExtent() const {
    QScrollBar* bar = Bar(*this);
    if (!bar)
        return 0;
    // The preferred size, not the current geometry, so the answer doesn't depend on layout.
    const QSize hint = bar->sizeHint();
    return bar->orientation() == Qt::Vertical ? hint.width() : hint.height();
}
