/*
 * Backs a work window with a Qt main window and routes closing, menus and focus between the two. A
 * close event is refused and becomes one posted event, which later runs the close handler from the
 * event loop. Menu items become Qt actions at the same index, rebuilt through hooks left in the
 * menu's native part. Widget and window point at each other, so the destructor cuts every link
 * back to the window. The free functions work on the toolkit's whole list of top-level widgets.
 */
#include "platform/win/uiworkwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>

#include "platform/win/uiapplication.h"
#include "platform/win/uicommandmenunative.h"
#include "platform/win/uinative.h"

namespace {

class WorkWidget : public QMainWindow {
  public:
    WorkWidget(QWidget* parent, UiWorkWindow* owner) : QMainWindow(parent), owner_(owner) {
        auto* client = new QWidget(this);
        client->setAutoFillBackground(true);
        setCentralWidget(client);
    }
    void Detach() { owner_ = nullptr; }
    UiWorkWindow* Owner() const { return owner_; }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The program decides; it may delete the window, which must not happen in here.
        event->ignore();
        if (owner_)
            owner_->RequestClose();
    }

  private:
    UiWorkWindow* owner_;
};

// The owner is still being constructed when this runs, so only its pointer is stored.
UiWindowNative WorkNative(UiWorkWindow* owner) {
    UiWindowNative native;
    native.make = [owner](QWidget* parent) -> QWidget* { return new WorkWidget(parent, owner); };
    // Children go into the central widget, which Qt lays out below the menu bar.
    native.childParent = [](QWidget* widget) -> QWidget* {
        return static_cast<QMainWindow*>(widget)->centralWidget();
    };
    return native;
}

WorkWidget* Widget(const UiWorkWindow& window) {
    return static_cast<WorkWidget*>(NativeWidget(window));
}

void FillBar(QMenuBar& qbar, UiCommandMenu& bar) {
    qbar.clear();
    auto& native = bar.GetNative();
    // Actions stay parallel to items: with an item, a separator and an item, entry 1 stays null.
    native.actions.assign(bar.GetItemCount(), nullptr);
    for (size_t i = 0; i < bar.GetItemCount(); ++i) {
        const auto& item = bar.GetItem(i);
        if (item.separator)
            continue;
        QString label = ToQString(item.text);
        // Qt marks the mnemonic with an ampersand: "~File" becomes "&File".
        label.replace('~', '&');
        if (item.submenu) {
            QMenu* menu = qbar.addMenu(label);
            UiCommandMenu::Native::Fill(*menu, *item.submenu);
            native.actions[i] = menu->menuAction();
        } else {
            QAction* action = qbar.addAction(label);
            QObject::connect(action, &QAction::triggered, action, [&bar, i] { bar.Select(i); });
            native.actions[i] = action;
        }
        native.Update(bar, i);
    }
}

}  // namespace

UiWorkWindow::UiWorkWindow(UiWindow* parent, uint32_t style)
    : UiWindow(parent, WorkNative(this)), style_(style) {}

UiWorkWindow::~UiWorkWindow() {
    // The posted event carries this window's pointer and must not fire after destruction.
    if (pending_)
        UiApplication::Instance().RemoveUserEvent(pending_);
    SetMenuBar(nullptr);
    if (WorkWidget* w = Widget(*this))
        w->Detach();
}

void UiWorkWindow::SetMenuBar(UiCommandMenu* bar) {
    // The old bar's hooks go first, even when there is no widget, since they refer to this window
    // or its menu bar.
    if (bar_) {
        bar_->GetNative().rebuild = nullptr;
        bar_->GetNative().detach = nullptr;
        bar_->GetNative().Forget();
    }
    bar_ = bar;
    WorkWidget* w = Widget(*this);
    if (!w)
        return;
    QMenuBar* qbar = w->menuBar();
    qbar->clear();
    if (!bar) {
        qbar->hide();
        return;
    }
    bar->GetNative().rebuild = [qbar = QPointer<QMenuBar>(qbar)](UiCommandMenu& menu) {
        if (qbar)
            FillBar(*qbar, menu);
    };
    bar->GetNative().detach = [this] { SetMenuBar(nullptr); };
    FillBar(*qbar, *bar);
    qbar->show();
}

UiSize UiWorkWindow::GetClientSizePixel() const {
    WorkWidget* w = Widget(*this);
    if (!w)
        return UiSize();
    int32_t barHeight = 0;
    // isVisibleTo also holds before the window itself is shown. A height of 480 with a 22 pixel
    // hint gives 458.
    if (bar_ && w->menuBar()->isVisibleTo(w))
        barHeight = w->menuBar()->sizeHint().height();
    return UiSize(w->width(), std::max(0, w->height() - barHeight));
}

void UiWorkWindow::Activate() {
    if (WorkWidget* w = Widget(*this)) {
        w->raise();
        w->activateWindow();
        QApplication::processEvents();
    }
}

void UiWorkWindow::RequestClose() {
    // Repeated requests collapse into one handler run.
    if (pending_)
        return;
    pending_ = UiApplication::Instance().PostUserEvent(
        CallbackLink::To<UiWorkWindow, &UiWorkWindow::OnPosted>(this), nullptr);
}

long UiWorkWindow::OnPosted(void*) {
    // Cleared before the handler runs: it may delete this window, or request another close.
    pending_ = 0;
    return Close();
}

long UiWorkWindow::Close() {
    return close_.Call(this);
}

bool UiHoldsFocus(const UiWindow& window) {
    QWidget* widget = NativeWidget(window);
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

std::vector<UiWorkWindow*> UiWorkWindow::TopLevelWindows() {
    std::vector<UiWorkWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // WorkWidget lacks Q_OBJECT, so qobject_cast could not single it out. Detached widgets are
        // skipped.
        if (auto* work = dynamic_cast<WorkWidget*>(widget); work && work->Owner())
            windows.push_back(work->Owner());
    }
    return windows;
}

size_t UiRequestCloseTopLevelWindows() {
    size_t asked = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow()) {
            widget->close();
            // Counts requests, not closures: a WorkWidget refuses the event and stays open.
            ++asked;
        }
    }
    return asked;
}

bool UiSaveTopLevelImage(const std::filesystem::path& path) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only main windows qualify, so visible dialogs and popups are passed over. A failed save
        // also answers false.
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget))
            return widget->grab().save(QString::fromStdString(path.string()), "PNG");
    }
    return false;
}
