/*
 * Builds group boxes, lines, images, a scrolling window and a tab control on Qt widgets; each
 * passes UiWindow a set of functions that make the widget and, where needed, redirect its text or
 * child windows. The tab control keeps page ids as tab data and maps them to windows, of which
 * ShowCurrentPage shows the current one and hides the others. A tab change by the user calls the
 * handlers, while changes made by the program block the tab bar's signals and update previous_ and
 * the shown page directly.
 */
#include "platform/win/uiframecontrols.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabBar>
#include <algorithm>

#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

UiWindowNative GroupNative() {
    UiWindowNative n;
    n.make = [](QWidget* parent) -> QWidget* { return new QGroupBox(parent); };
    n.setText = [](QWidget* w, const QString& t) { static_cast<QGroupBox*>(w)->setTitle(t); };
    n.getText = [](const QWidget* w) { return static_cast<const QGroupBox*>(w)->title(); };
    return n;
}

UiWindowNative ImageNative() {
    UiWindowNative n;
    n.make = [](QWidget* parent) -> QWidget* { return new QLabel(parent); };
    return n;
}

// The tab control's widget: the row of tabs over a framed page area.
class TabHost : public QWidget {
  public:
    explicit TabHost(QWidget* parent)
        : QWidget(parent), pane(new QFrame(this)), bar(new QTabBar(this)) {
        pane->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        pane->lower();
    }
    // A bar without tabs takes no height, so the page area then fills the control.
    int BarHeight() const { return bar->count() ? bar->sizeHint().height() : 0; }
    // At 200 by 100 with a 24-pixel bar, the page area starts at (2, 26) and measures 196 by 72.
    // The clamps keep a very small control from giving negative sizes.
    QRect PageRect() const {
        constexpr int kFrame = 2;
        int top = BarHeight();
        return QRect(kFrame, top + kFrame, std::max(0, width() - 2 * kFrame),
                     std::max(0, height() - top - 2 * kFrame));
    }
    // Needed after tabs come or go as well as on a resize, since the bar's height can change while
    // the control's size does not.
    void Place() {
        int top = BarHeight();
        bar->setGeometry(0, 0, width(), top);
        pane->setGeometry(0, top, width(), std::max(0, height() - top));
    }

    QFrame* pane;
    QTabBar* bar;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Place();
    }
};

// The cast is unchecked, so only a UiTabControl may be passed; a null widget stays null.
TabHost* Host(const UiWindow& w) {
    return static_cast<TabHost*>(NativeWidget(w));
}

QTabBar* Tabs(const UiWindow& w) {
    TabHost* host = Host(w);
    return host ? host->bar : nullptr;
}

QScrollArea* Scroll(const UiWindow& w) {
    return static_cast<QScrollArea*>(NativeWidget(w));
}

UiWindowNative LineNative(bool vertical) {
    UiWindowNative n;
    n.make = [vertical](QWidget* parent) -> QWidget* {
        auto* line = new QFrame(parent);
        line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    return n;
}

UiWindowNative ScrollNative() {
    UiWindowNative n;
    n.make = [](QWidget* parent) -> QWidget* {
        auto* area = new QScrollArea(parent);
        area->setFrameShape(QFrame::NoFrame);
        // The canvas keeps the size given to it instead of following the viewport;
        // SetTotalSizePixel and FitChildren rely on this.
        area->setWidgetResizable(false);
        area->setWidget(new QWidget);
        return area;
    };
    // Child controls go on the canvas, so they scroll with it.
    n.childParent = [](QWidget* w) { return static_cast<QScrollArea*>(w)->widget(); };
    return n;
}

int IndexOf(const QTabBar* tabs, uint16_t id) {
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabData(i).toUInt() == id)
            return i;
    }
    return -1;
}

}  // namespace

struct UiTabControlEvents {
    static UiWindowNative Native(UiTabControl* self) {
        UiWindowNative n;
        n.make = [self](QWidget* parent) -> QWidget* {
            auto* host = new TabHost(parent);
            QTabBar* tabs = host->bar;
            QObject::connect(tabs, &QTabBar::currentChanged, [self, tabs](int index) {
                // The page is switched before the handlers run, so they find the new one shown.
                // previous_ changes only after both calls, so while they run it still holds the id
                // of the page just left.
                self->ShowCurrentPage();
                UiCallGuarded(self->GetHandler(UiHandlerSlot::kSecondary), self);
                UiCallGuarded(self->GetHandler(UiHandlerSlot::kPrimary), self);
                self->previous_ =
                    index < 0 ? 0 : static_cast<uint16_t>(tabs->tabData(index).toUInt());
            });
            return host;
        };
        return n;
    }
};

// The frame lies behind the controls it surrounds, which are its siblings.
UiGroupBox::UiGroupBox(UiWindow* parent) : UiWindow(parent, GroupNative()) {
    if (QWidget* w = NativeWidget(*this))
        w->lower();
}

UiFixedLine::UiFixedLine(UiWindow* parent, bool vertical)
    : UiWindow(parent, LineNative(vertical)) {}

UiScrollWindow::UiScrollWindow(UiWindow* parent) : UiWindow(parent, ScrollNative()) {}

void UiScrollWindow::SetVisibleSizePixel(UiSize size) {
    if (QScrollArea* area = Scroll(*this))
        area->resize(size.width, size.height);
}

void UiScrollWindow::SetTotalSizePixel(UiSize size) {
    if (QScrollArea* area = Scroll(*this))
        area->widget()->resize(size.width, size.height);
}

UiSize UiScrollWindow::GetTotalSizePixel() const {
    QScrollArea* area = Scroll(*this);
    return area ? UiSize(area->widget()->width(), area->widget()->height()) : UiSize();
}

void UiScrollWindow::FitChildren() {
    QScrollArea* area = Scroll(*this);
    if (!area)
        return;
    QWidget* canvas = area->widget();
    // Hidden children count too: they are placed before they are shown.
    QRect children;
    for (QWidget* child : canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children = children.united(child->geometry());
    // Grows the canvas but never shrinks it. QRect::right() is the last pixel inside, hence the 1:
    // a child at x 10 with width 50 has right() 59 and needs 60. Without children the sum is 0 and
    // the size stays.
    canvas->resize(std::max(canvas->width(), children.right() + 1),
                   std::max(canvas->height(), children.bottom() + 1));
}

UiFixedImage::UiFixedImage(UiWindow* parent) : UiWindow(parent, ImageNative()) {}

void UiFixedImage::SetImage(const UiImage& image) {
    image_ = image;
    if (auto* label = static_cast<QLabel*>(NativeWidget(*this))) {
        // A null image clears the label.
        label->setPixmap(image.IsNull() ? QPixmap() : QPixmap::fromImage(image.GetNative()->image));
    }
}

UiTabControl::UiTabControl(UiWindow* parent) : UiWindow(parent, UiTabControlEvents::Native(this)) {}

void UiTabControl::InsertPage(uint16_t id, const ZepString& text) {
    QTabBar* tabs = Tabs(*this);
    if (!tabs || IndexOf(tabs, id) >= 0)
        return;
    // addTab makes the first tab current and would signal that before its id is stored, so signals
    // are blocked and previous_ is set by hand.
    QSignalBlocker quiet(tabs);
    int index = tabs->addTab(ToQString(text));
    tabs->setTabData(index, id);
    if (tabs->count() == 1)
        previous_ = id;
    Host(*this)->Place();
}

void UiTabControl::RemovePage(uint16_t id) {
    QTabBar* tabs = Tabs(*this);
    if (!tabs)
        return;
    int index = IndexOf(tabs, id);
    if (index < 0)
        return;
    // Removing the current tab makes Qt pick another one. With the signal blocked no handler runs,
    // so previous_ and the shown page are brought up to date below; once the last tab is gone the
    // id is 0.
    QSignalBlocker quiet(tabs);
    tabs->removeTab(index);
    previous_ = GetCurPageId();
    pages_.erase(id);
    Host(*this)->Place();
    ShowCurrentPage();
}

uint16_t UiTabControl::GetPageCount() const {
    QTabBar* tabs = Tabs(*this);
    return tabs ? static_cast<uint16_t>(tabs->count()) : 0;
}

uint16_t UiTabControl::GetPageId(uint16_t position) const {
    QTabBar* tabs = Tabs(*this);
    // 0 means no such page, as in GetCurPageId, so a page inserted with id 0 could not be told
    // from none.
    if (!tabs || position >= tabs->count())
        return 0;
    return static_cast<uint16_t>(tabs->tabData(position).toUInt());
}

void UiTabControl::SetCurPageId(uint16_t id) {
    QTabBar* tabs = Tabs(*this);
    if (!tabs)
        return;
    int index = IndexOf(tabs, id);
    if (index < 0)
        return;
    // Unlike a click, this calls no handler.
    QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(index);
    previous_ = id;
    ShowCurrentPage();
}

uint16_t UiTabControl::GetCurPageId() const {
    QTabBar* tabs = Tabs(*this);
    if (!tabs || tabs->currentIndex() < 0)
        return 0;
    return static_cast<uint16_t>(tabs->tabData(tabs->currentIndex()).toUInt());
}

UiRect UiTabControl::GetTabPageRect() const {
    TabHost* host = Host(*this);
    return host ? FromQRect(host->PageRect()) : UiRect();
}

void UiTabControl::SetTabPage(uint16_t id, UiWindow* page) {
    if (page)
        pages_[id] = page;
    else
        pages_.erase(id);
    // The window may belong to the current tab or to another, so it is shown or hidden at once.
    ShowCurrentPage();
}

UiWindow* UiTabControl::GetTabPage(uint16_t id) const {
    auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second;
}

void UiTabControl::ShowCurrentPage() {
    const uint16_t current = GetCurPageId();
    const UiRect area = GetTabPageRect();
    for (auto& [id, page] : pages_) {
        if (id != current) {
            page->Hide();
            continue;
        }
        // Only the position is changed; the page keeps its own size.
        if (page->GetPosPixel() != area.TopLeft())
            page->SetPosSizePixel(area.TopLeft(), page->GetSizePixel());
        page->Show();
    }
}
