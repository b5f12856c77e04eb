#include "platform/win/uiframecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QTabBar>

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

QTabBar* Tabs(const UiWindow& w) {
    return static_cast<QTabBar*>(NativeWidget(w));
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
            auto* tabs = new QTabBar(parent);
            QObject::connect(tabs, &QTabBar::currentChanged, [self, tabs](int index) {
                self->GetHandler(UiHandlerSlot::kSecondary).Call(self);
                self->GetHandler(UiHandlerSlot::kPrimary).Call(self);
                self->previous_ =
                    index < 0 ? 0 : static_cast<uint16_t>(tabs->tabData(index).toUInt());
            });
            return tabs;
        };
        return n;
    }
};

UiGroupBox::UiGroupBox(UiWindow* parent) : UiWindow(parent, GroupNative()) {}

UiFixedImage::UiFixedImage(UiWindow* parent) : UiWindow(parent, ImageNative()) {}

void UiFixedImage::SetImage(const UiImage& image) {
    image_ = image;
    if (auto* label = static_cast<QLabel*>(NativeWidget(*this))) {
        label->setPixmap(image.IsNull() ? QPixmap() : QPixmap::fromImage(image.GetNative()->image));
    }
}

UiTabControl::UiTabControl(UiWindow* parent) : UiWindow(parent, UiTabControlEvents::Native(this)) {}

void UiTabControl::InsertPage(uint16_t id, const ZepString& text) {
    QTabBar* tabs = Tabs(*this);
    if (!tabs || IndexOf(tabs, id) >= 0)
        return;
    QSignalBlocker quiet(tabs);
    int index = tabs->addTab(ToQString(text));
    tabs->setTabData(index, id);
    if (tabs->count() == 1)
        previous_ = id;
}

void UiTabControl::RemovePage(uint16_t id) {
    QTabBar* tabs = Tabs(*this);
    if (!tabs)
        return;
    int index = IndexOf(tabs, id);
    if (index < 0)
        return;
    QSignalBlocker quiet(tabs);
    tabs->removeTab(index);
    previous_ = GetCurPageId();
}

uint16_t UiTabControl::GetPageCount() const {
    QTabBar* tabs = Tabs(*this);
    return tabs ? static_cast<uint16_t>(tabs->count()) : 0;
}

uint16_t UiTabControl::GetPageId(uint16_t position) const {
    QTabBar* tabs = Tabs(*this);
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
    QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(index);
    previous_ = id;
}

uint16_t UiTabControl::GetCurPageId() const {
    QTabBar* tabs = Tabs(*this);
    if (!tabs || tabs->currentIndex() < 0)
        return 0;
    return static_cast<uint16_t>(tabs->tabData(tabs->currentIndex()).toUInt());
}
