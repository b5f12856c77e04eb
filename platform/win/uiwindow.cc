/*
 * Binds each UiWindow to a Qt widget and turns the widget's events into the window's callbacks. An
 * event filter translates mouse, key, focus and resize events, offers them to Notify up the parent
 * chain, then calls the window's own virtual; drags skip Notify, and painting arrives through the
 * host widget's paintEvent. Input that a control leaves to Qt is marked on the parent window, so
 * that Notify does not see it twice. Qt may delete a widget together with its parent, so the
 * widget is held by a QPointer and the methods check it for null.
 */
#include "platform/win/uiwindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/win/uiapplication.h"
#include "platform/win/uiguard.h"
#include "platform/win/uinative.h"

namespace {

// Buttons other than these three are dropped, so pressing an extra side button still makes an
// event, with no button flag set.
uint16_t Buttons(Qt::MouseButtons b) {
    uint16_t out = 0;
    if (b & Qt::LeftButton)
        out |= kUiMouseLeft;
    if (b & Qt::MiddleButton)
        out |= kUiMouseMiddle;
    if (b & Qt::RightButton)
        out |= kUiMouseRight;
    return out;
}

uint16_t Modifiers(Qt::KeyboardModifiers m) {
    uint16_t out = 0;
    if (m & Qt::ShiftModifier)
        out |= kUiKeyShift;
    if (m & Qt::ControlModifier)
        out |= kUiKeyMod1;
    if (m & Qt::AltModifier)
        out |= kUiKeyMod2;
    return out;
}

// The range cases rely on both key sets numbering digits, letters and function keys consecutively.
// A result of 0 means the key has no code here; Handle then reports just its character, if it
// types one.
uint16_t KeyCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint16_t>(kUiKey0 + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<uint16_t>(kUiKeyA + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<uint16_t>(kUiKeyF1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Down:
            return kUiKeyDown;
        case Qt::Key_Up:
            return kUiKeyUp;
        case Qt::Key_Left:
            return kUiKeyLeft;
        case Qt::Key_Right:
            return kUiKeyRight;
        case Qt::Key_Home:
            return kUiKeyHome;
        case Qt::Key_End:
            return kUiKeyEnd;
        case Qt::Key_PageUp:
            return kUiKeyPageUp;
        case Qt::Key_PageDown:
            return kUiKeyPageDown;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kUiKeyReturn;
        case Qt::Key_Escape:
            return kUiKeyEscape;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Backtab. Both map to one code, and Shift is still visible in the
        // modifiers.
        case Qt::Key_Backtab:
            return kUiKeyTab;
        case Qt::Key_Backspace:
            return kUiKeyBackspace;
        case Qt::Key_Space:
            return kUiKeySpace;
        case Qt::Key_Insert:
            return kUiKeyInsert;
        case Qt::Key_Delete:
            return kUiKeyDelete;
        default:
            return 0;
    }
}

// The printable characters of a text, by code point: a character beyond the 16-bit range is
// one character, not two halves.
std::vector<char32_t> Characters(const QString& text) {
    std::vector<char32_t> out;
    for (char32_t c : text.toUcs4()) {
        if (QChar::isPrint(c))
            out.push_back(c);
    }
    return out;
}

// Builds the neutral mouse event. `buttonChanged` selects the button that caused the event, which
// a release needs because the held set no longer contains it; a move has no such button, so it
// passes false and reports the held ones.
UiMouseEvent Mouse(const QMouseEvent& e, bool buttonChanged) {
    UiMouseEvent m;
    QPoint p = e.position().toPoint();
    m.position = UiPoint(p.x(), p.y());
    // Moves and releases also report 1; only the second press of a double click reports 2.
    m.clicks = e.type() == QEvent::MouseButtonDblClick ? 2 : 1;
    m.buttons = Buttons(buttonChanged ? Qt::MouseButtons(e.button()) : e.buttons());
    m.modifiers = Modifiers(e.modifiers());
    return m;
}

// Gathers position, actions and the bytes of every offered format. This runs for each drag move
// too, not only for the final drop.
UiDropEvent Drop(const QDropEvent& e) {
    UiDropEvent d;
    QPoint p = e.position().toPoint();
    d.position = UiPoint(p.x(), p.y());
    auto action = [](Qt::DropAction a) -> uint8_t {
        // Whatever is neither move nor link counts as copy, including an ignore action.
        return a == Qt::MoveAction ? kUiDropMove : a == Qt::LinkAction ? kUiDropLink : kUiDropCopy;
    };
    d.action = action(e.proposedAction());
    Qt::DropActions allowed = e.possibleActions();
    d.allowedActions = static_cast<uint8_t>(((allowed & Qt::MoveAction) ? kUiDropMove : 0) |
                                            ((allowed & Qt::CopyAction) ? kUiDropCopy : 0) |
                                            ((allowed & Qt::LinkAction) ? kUiDropLink : 0));
    if (const QMimeData* mime = e.mimeData()) {
        for (const QString& format : mime->formats()) {
            QByteArray bytes = mime->data(format);
            // The length is passed explicitly so that binary data with zero bytes is kept whole.
            d.data.emplace_back(FromQString(format),
                                std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
        }
    }
    return d;
}

// The reverse of the mapping in Drop. A value that is not exactly move or link, such as several
// flags combined, becomes a copy.
Qt::DropAction ToQtAction(uint8_t action) {
    return action == kUiDropMove   ? Qt::MoveAction
           : action == kUiDropLink ? Qt::LinkAction
                                   : Qt::CopyAction;
}

// Accepts a drag or drop with the action the window chose, or refuses it (action 0).
void AnswerDrop(QDropEvent& event, uint8_t action) {
    if (action) {
        event.setDropAction(ToQtAction(action));
        event.accept();
    } else {
        event.ignore();
    }
}

}  // namespace

// The widget of a window that the program paints.
class HostWidget : public QWidget {
  public:
    HostWidget(QWidget* parent, UiWindow* owner) : QWidget(parent), owner_(owner) {
        // Without tracking, Qt sends moves only while a button is held, and MouseMove would miss
        // plain hovering.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Composed input (accents, input methods) reaches the window as characters.
        setAttribute(Qt::WA_InputMethodEnabled);
    }
    // ~UiWindow calls this before deleting the widget, so a late paint finds no owner and draws
    // nothing.
    void Detach() { owner_ = nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The window has handled these through its callbacks: they do not travel on to the parent.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }

  private:
    UiWindow* owner_;
};

namespace {

// What tells one piece of input from another: the toolkit hands input a widget leaves to its
// parent widget (a copy of a mouse event, the same key event), keeping these.
struct InputMark {
    QEvent::Type type = QEvent::None;
    quint64 timestamp = 0;
    QPointF global;
    int key = 0;      // the button for mouse input
    int buttons = 0;  // the modifiers for key input
    bool repeat = false;
    QString text;
    friend bool operator==(const InputMark&, const InputMark&) = default;
};

// Valid for key presses and mouse events only, since any other type would be cast to QMouseEvent.
// The global position is used because the local one is rewritten to the parent's coordinates when
// Qt hands the event on.
InputMark MarkOf(const QEvent& e) {
    InputMark mark;
    mark.type = e.type();
    if (e.type() == QEvent::KeyPress) {
        const auto& k = static_cast<const QKeyEvent&>(e);
        mark.timestamp = k.timestamp();
        mark.key = k.key();
        mark.buttons = static_cast<int>(k.modifiers());
        mark.repeat = k.isAutoRepeat();
        mark.text = k.text();
    } else {
        const auto& m = static_cast<const QMouseEvent&>(e);
        mark.timestamp = m.timestamp();
        mark.global = m.globalPosition();
        mark.key = static_cast<int>(m.button());
        mark.buttons = static_cast<int>(m.buttons());
    }
    return mark;
}

}  // namespace

// The toolkit side of a window, kept out of the header so that users of UiWindow need no Qt types.
struct UiWindow::Impl {
    QPointer<QWidget> widget;
    std::unique_ptr<QObject> filter;
    // Kept after creation because childParent, setText and getText are consulted later; each of
    // these may be empty.
    UiWindowNative native;
    // Borrowed from the caller of SaveImage and non-null only while it grabs the widget.
    std::vector<std::string>* recording = nullptr;
    // A window the program paints takes all of its input; a control class may leave some.
    bool takesAllInput = false;
    // The input a child window left unhandled: the toolkit brings it here next.
    std::optional<InputMark> passedOn;
};

struct UiWindow::Events {
    // Null when the widget was deleted along with its parent, or while no Impl exists yet.
    static QWidget* Widget(const UiWindow& w) { return w.impl_ ? w.impl_->widget.data() : nullptr; }
    // A control may keep its children in an inner widget, which its childParent hook names;
    // otherwise they go directly into the window's widget.
    static QWidget* ChildParent(const UiWindow& w) {
        QWidget* widget = Widget(w);
        return widget && w.impl_->native.childParent ? w.impl_->native.childParent(widget) : widget;
    }

    // Offers the event to Notify up the parent chain; true when one consumed it.
    static bool Offer(UiWindow& w, uint16_t id, const void* data) {
        // The event keeps the originating window at every level, so an ancestor can tell which
        // control it came from.
        UiNotifyEvent event{&w, id, data};
        for (UiWindow* at = &w; at; at = at->parent_) {
            if (at->Notify(event))
                return true;
        }
        return false;
    }

    static void Paint(UiWindow& w, QPainter& painter, const QRect& area) {
        // The canvas covers the whole widget, while `area` is just the part Qt asked to repaint.
        QSize size = Widget(w)->size();
        UiCanvas canvas =
            MakePainterCanvas(&painter, UiSize(size.width(), size.height()), w.impl_->recording);
        w.Paint(canvas, FromQRect(area));
    }

    // Whether `e` is input a child window left unhandled: its ancestors' Notify saw it then.
    static bool TakePassedOn(UiWindow& w, const QEvent& e) {
        // The mark is cleared whether it matches or not. If Qt never forwards a click left by a
        // label, the parent's next own event differs from the mark and is offered to Notify
        // normally.
        std::optional<InputMark> mark = std::exchange(w.impl_->passedOn, std::nullopt);
        return mark && *mark == MarkOf(e);
    }
    // After the window's own callback: a control class may leave the input to its widget's
    // parent, which the toolkit offers it to next.
    static void PassOn(UiWindow& w, const QEvent& e) {
        // Windows that take all input set no mark, since HostWidget accepts these events. If the
        // parent is itself a control that leaves input, its own Handle marks the next parent, so
        // the mark climbs with the event.
        if (!w.impl_->takesAllInput && w.parent_)
            w.parent_->impl_->passedOn = MarkOf(e);
    }
    // Offers input to Notify unless the window's ancestors saw it already as a child's.
    static bool OfferInput(UiWindow& w, bool passedOn, uint16_t id, const void* data) {
        // Only Notify is skipped for passed-on input; the caller still runs the window's own
        // callback.
        return !passedOn && Offer(w, id, data);
    }

    // The central dispatch, called by the event filter. True stops the event before the widget
    // sees it; false lets the widget's own handler run after the callback, which a toolkit control
    // needs to react to clicks and keys.
    static bool Handle(UiWindow& w, QEvent* e) {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                // Every input case takes the mark first, even where tracking returns early, so
                // that no old mark is left for a later event.
                const bool passedOn = TakePassedOn(w, *e);
                UiMouseEvent m = Mouse(*static_cast<QMouseEvent*>(e), true);
                if (OfferInput(w, passedOn, kUiEventMouseButtonDown, &m))
                    return true;
                w.MouseButtonDown(m);
                PassOn(w, *e);
                return false;
            }
            case QEvent::MouseButtonRelease: {
                const bool passedOn = TakePassedOn(w, *e);
                UiMouseEvent m = Mouse(*static_cast<QMouseEvent*>(e), true);
                // The release that ends tracking goes to Tracking alone; neither Notify nor
                // MouseButtonUp sees it. Tracking is ended before the callback, so a callback that
                // calls StartTracking again keeps its new tracking.
                if (w.tracking_) {
                    UiTrackingEvent t{m, true, false};
                    w.EndTracking();
                    w.Tracking(t);
                    return true;
                }
                if (OfferInput(w, passedOn, kUiEventMouseButtonUp, &m))
                    return true;
                w.MouseButtonUp(m);
                PassOn(w, *e);
                return false;
            }
            case QEvent::MouseMove: {
                const bool passedOn = TakePassedOn(w, *e);
                UiMouseEvent m = Mouse(*static_cast<QMouseEvent*>(e), false);
                // While tracking is on, moves bypass both Notify and MouseMove.
                if (w.tracking_) {
                    w.Tracking(UiTrackingEvent{m, false, false});
                    return true;
                }
                if (OfferInput(w, passedOn, kUiEventMouseMove, &m))
                    return true;
                w.MouseMove(m);
                PassOn(w, *e);
                return false;
            }
            case QEvent::KeyPress: {
                const bool passedOn = TakePassedOn(w, *e);
                auto* k = static_cast<QKeyEvent*>(e);
                uint16_t code = KeyCode(k->key());
                // Escape cancels tracking. The callback gets an empty mouse event with both flags
                // set, whereas a normal release sets just the first.
                if (w.tracking_ && code == kUiKeyEscape) {
                    w.EndTracking();
                    w.Tracking(UiTrackingEvent{{}, true, true});
                    return true;
                }
                // A key may type several characters (a dead key that found no partner): the
                // first carries the key, the others follow as characters alone.
                std::vector<char32_t> typed = Characters(k->text());
                // Keys without text, such as arrows, still need one event, with character 0.
                if (typed.empty())
                    typed.push_back(0);
                for (size_t i = 0; i < typed.size(); ++i) {
                    UiKeyEvent key;
                    // Modifiers are merged only into a known key code, so code 0 reliably means
                    // that no key is named. If a dead key and X yield two characters, the first
                    // event carries the code of X and the second has code 0.
                    if (i == 0 && code)
                        key.code = static_cast<uint16_t>(code | Modifiers(k->modifiers()));
                    key.character = typed[i];
                    key.repeat = k->isAutoRepeat() ? 1 : 0;
                    // Consuming one character also drops the rest of this key press and keeps the
                    // key from the widget.
                    if (OfferInput(w, passedOn, kUiEventKeyInput, &key))
                        return true;
                    w.KeyInput(key);
                }
                PassOn(w, *e);
                return false;
            }
            case QEvent::InputMethod: {
                // Composed input arrives as a finished text: one character event per
                // character. A toolkit control still takes the text unless Notify consumed
                // some of it.
                bool consumed = false;
                // While a composition is still in progress the commit string is empty, so the loop
                // does nothing and a control receives the event to show its own preview.
                for (char32_t c : Characters(static_cast<QInputMethodEvent*>(e)->commitString())) {
                    UiKeyEvent key;
                    key.character = c;
                    if (Offer(w, kUiEventKeyInput, &key)) {
                        consumed = true;
                    } else {
                        w.KeyInput(key);
                    }
                }
                return consumed || w.impl_->takesAllInput;
            }
            // Focus and resize events always continue to the widget, which must update its own
            // state. A nonzero Notify suppresses only the window's callback.
            case QEvent::FocusIn:
                if (!Offer(w, kUiEventGetFocus, nullptr))
                    w.GetFocus();
                return false;
            case QEvent::FocusOut:
                if (!Offer(w, kUiEventLoseFocus, nullptr))
                    w.LoseFocus();
                return false;
            case QEvent::Resize:
                if (!Offer(w, kUiEventResize, nullptr))
                    w.Resize();
                return false;
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. The
                // window is asked again on each move and can change its answer with the position.
                auto* d = static_cast<QDragMoveEvent*>(e);
                AnswerDrop(*d, w.AcceptDrop(Drop(*d)));
                return true;
            }
            case QEvent::Drop: {
                auto* d = static_cast<QDropEvent*>(e);
                AnswerDrop(*d, w.ExecuteDrop(Drop(*d)));
                return true;
            }
            default:
                return false;
        }
    }
};

// Painting does not pass through the event filter, so it needs its own guard to keep exceptions
// out of Qt.
void HostWidget::paintEvent(QPaintEvent* event) {
    if (!owner_)
        return;
    QPainter painter(this);
    UiRunGuarded("a window's Paint",
                 [&] { UiWindow::Events::Paint(*owner_, painter, event->rect()); });
}

namespace {

// The event filter installed on each window's widget. Impl owns it and it has no Qt parent;
// ~UiWindow removes it from the widget while the filter still exists.
class Forwarder : public QObject {
  public:
    explicit Forwarder(UiWindow* owner) : owner_(owner) {}
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = true;  // an event whose handler threw goes no further
        UiRunGuarded("a window's event handler",
                     [&] { handled = UiWindow::Events::Handle(*owner_, event); });
        return handled;
    }

  private:
    UiWindow* owner_;
};

}  // namespace

QWidget* NativeWidget(const UiWindow& window) {
    return UiWindow::Events::Widget(window);
}

// Makes a window the program paints, over a HostWidget. The flag is set last because Create is
// what allocates impl_.
UiWindow::UiWindow(UiWindow* parent) : parent_(parent) {
    UiWindowNative native;
    native.make = [this](QWidget* parentWidget) -> QWidget* {
        return new HostWidget(parentWidget, this);
    };
    Create(native);
    impl_->takesAllInput = true;
}

// For controls takesAllInput stays false, so unhandled input is marked for the parent.
UiWindow::UiWindow(UiWindow* parent, const UiWindowNative& native) : parent_(parent) {
    Create(native);
}

void UiWindow::Create(const UiWindowNative& native) {
    // Called for its effect alone: Qt requires its application object to exist before a widget is
    // made.
    UiApplication::Instance();
    impl_ = std::make_unique<Impl>();
    impl_->native = native;
    if (parent_)
        parent_->children_.push_back(this);
    // Null for a top-level window, and also when the parent's widget is already gone; the new
    // widget then becomes a top-level one.
    QWidget* parentWidget = parent_ ? Events::ChildParent(*parent_) : nullptr;
    // Qt owns a child widget through its parent; a top-level one is deleted by ~UiWindow.
    impl_->widget = native.make(parentWidget);
    // A child window stays hidden until it is shown, even when its parent is shown.
    if (parentWidget)
        impl_->widget->hide();
    // Installed last, so events sent while the widget is being made do not reach the callbacks of
    // a window still under construction.
    impl_->filter = std::make_unique<Forwarder>(this);
    impl_->widget->installEventFilter(impl_->filter.get());
}

// Child objects are not owned: they are cut loose here, and their widgets die with this one, which
// sets their QPointers to null. Leaving the parent's list keeps the parent from using a dangling
// pointer.
UiWindow::~UiWindow() {
    for (UiWindow* child : children_)
        child->parent_ = nullptr;
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Skipped when Qt has already deleted the widget with its parent, which avoids a double
    // delete.
    if (QWidget* w = impl_->widget.data()) {
        // The filter goes before the delete because Qt may send events while destroying a widget,
        // and by now the derived class's part of this window no longer exists.
        w->removeEventFilter(impl_->filter.get());
        if (auto* host = dynamic_cast<HostWidget*>(w))
            host->Detach();
        delete w;  // the toolkit's ownership: a widget leaves its parent when deleted
    }
}

void UiWindow::Paint(UiCanvas&, const UiRect&) {}
void UiWindow::MouseButtonDown(const UiMouseEvent&) {}
void UiWindow::MouseButtonUp(const UiMouseEvent&) {}
void UiWindow::MouseMove(const UiMouseEvent&) {}
void UiWindow::KeyInput(const UiKeyEvent&) {}
void UiWindow::Resize() {}
void UiWindow::GetFocus() {}
void UiWindow::LoseFocus() {}
void UiWindow::Tracking(const UiTrackingEvent&) {}
// Answering 0 makes AnswerDrop ignore the drag, so a window accepts drops only if it overrides
// this.
uint8_t UiWindow::AcceptDrop(const UiDropEvent&) {
    return 0;
}
uint8_t UiWindow::ExecuteDrop(const UiDropEvent&) {
    return 0;
}
// 0 lets the event climb to the next ancestor and finally reach the window's own callback.
long UiWindow::Notify(const UiNotifyEvent&) {
    return 0;
}

// Climbs from `window` towards the root. A window counts as inside itself, and null gives false.
bool UiWindow::IsWindowOrChild(const UiWindow* window) const {
    for (const UiWindow* at = window; at; at = at->parent_) {
        if (at == this)
            return true;
    }
    return false;
}

void UiWindow::Show(bool show) {
    if (QWidget* w = Events::Widget(*this))
        w->setVisible(show);
}

// Tells whether the window itself was hidden, not whether it is on screen: a shown child of a
// hidden parent counts as visible.
bool UiWindow::IsVisible() const {
    QWidget* w = Events::Widget(*this);
    return w && !w->isHidden();
}

void UiWindow::Enable(bool enable, bool children) {
    QWidget* w = Events::Widget(*this);
    if (!w)
        return;
    // The toolkit's enabled state always covers the children: a disabled window's children
    // are disabled with it. Without `children`, enabling leaves explicitly disabled children so.
    w->setEnabled(enable);
    // Disabling needs no recursion, since Qt covers the children. Enabling does, to lift a
    // disabled state set on a child itself, so a child disabled on its own comes back too.
    if (children && enable) {
        for (UiWindow* child : children_)
            child->Enable(true, true);
    }
}

// False as well when just an ancestor is disabled, because Qt passes that state down.
bool UiWindow::IsEnabled() const {
    QWidget* w = Events::Widget(*this);
    return w && w->isEnabled();
}

void UiWindow::SetPosSizePixel(UiPoint position, UiSize size) {
    if (QWidget* w = Events::Widget(*this))
        w->setGeometry(position.x, position.y, size.width, size.height);
}

UiPoint UiWindow::GetPosPixel() const {
    QWidget* w = Events::Widget(*this);
    return w ? UiPoint(w->x(), w->y()) : UiPoint();
}

UiSize UiWindow::GetSizePixel() const {
    QWidget* w = Events::Widget(*this);
    return w ? UiSize(w->width(), w->height()) : UiSize();
}

// The toolkit's geometry is the client area already, so the output area is the widget's size.
void UiWindow::SetOutputSizePixel(UiSize size) {
    if (QWidget* w = Events::Widget(*this))
        w->resize(size.width, size.height);
}

UiSize UiWindow::GetOutputSizePixel() const {
    return GetSizePixel();
}

void UiWindow::SetMinOutputSizePixel(UiSize size) {
    if (QWidget* w = Events::Widget(*this))
        w->setMinimumSize(size.width, size.height);
}

UiSize UiWindow::GetMinOutputSizePixel() const {
    QWidget* w = Events::Widget(*this);
    return w ? UiSize(w->minimumWidth(), w->minimumHeight()) : UiSize();
}

// Schedules a paint for later; several calls before the event loop runs are merged into one.
// Update, by contrast, paints before it returns.
void UiWindow::Invalidate() {
    if (QWidget* w = Events::Widget(*this))
        w->update();
}

void UiWindow::Invalidate(const UiRect& rect) {
    if (QWidget* w = Events::Widget(*this))
        w->update(ToQRect(rect));
}

void UiWindow::Update() {
    if (QWidget* w = Events::Widget(*this))
        w->repaint();
}

void UiWindow::SetText(const ZepString& text) {
    QWidget* w = Events::Widget(*this);
    if (!w)
        return;
    // Controls supply hooks for their label or content; without one the text is the widget's
    // window title. GetText chooses in the same way, so both hooks should be given together.
    if (impl_->native.setText) {
        impl_->native.setText(w, ToQString(text));
    } else {
        w->setWindowTitle(ToQString(text));
    }
}

ZepString UiWindow::GetText() const {
    QWidget* w = Events::Widget(*this);
    if (!w)
        return {};
    return FromQString(impl_->native.getText ? impl_->native.getText(w) : w->windowTitle());
}

int32_t UiWindow::GetTextWidth(const ZepString& text) const {
    QWidget* w = Events::Widget(*this);
    return w ? w->fontMetrics().horizontalAdvance(ToQString(text)) : 0;
}

void UiWindow::SetControlFont(const UiFont& font) {
    if (QWidget* w = Events::Widget(*this))
        w->setFont(ToQFont(font));
}

UiFont UiWindow::GetControlFont() const {
    QWidget* w = Events::Widget(*this);
    if (!w)
        return UiFont::Standard();
    QFont f = w->font();
    // Qt answers -1 for the pixel size of a font set in points, so 12 is used for such a font.
    return UiFont(FromQString(f.family()), f.pixelSize() > 0 ? f.pixelSize() : 12)
        .WithBold(f.bold())
        .WithItalic(f.italic());
}

void UiWindow::SetBackground(UiColor color) {
    QWidget* w = Events::Widget(*this);
    if (!w)
        return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(palette);
    // With no colour the fill is switched off, and a child window shows its parent's background.
    w->setAutoFillBackground(!color.none);
}

// The flag is set even when the widget is not visible. Qt can grab the mouse only for a visible
// widget, so in that case tracking follows just the events that reach the window by themselves.
void UiWindow::StartTracking() {
    tracking_ = true;
    QWidget* w = Events::Widget(*this);
    if (w && w->isVisible())
        w->grabMouse();
}

// Harmless when tracking is already off. It does not call Tracking itself; Handle does that for a
// release or Escape, so a program that ends tracking directly gets no final callback.
void UiWindow::EndTracking() {
    if (!tracking_)
        return;
    tracking_ = false;
    QWidget* w = Events::Widget(*this);
    // Another widget may have taken the grab since, and it must keep it.
    if (w && QWidget::mouseGrabber() == w)
        w->releaseMouse();
}

void UiWindow::GrabFocus() {
    if (QWidget* w = Events::Widget(*this))
        w->setFocus(Qt::OtherFocusReason);
}

bool UiWindow::HasFocus() const {
    QWidget* w = Events::Widget(*this);
    return w && w->hasFocus();
}

// Qt delivers drags only to widgets that accept drops, so AcceptDrop and ExecuteDrop are not
// called for this window until this is on.
void UiWindow::EnableDrop(bool enable) {
    if (QWidget* w = Events::Widget(*this))
        w->setAcceptDrops(enable);
}

bool UiWindow::SaveImage(const std::filesystem::path& path, std::vector<std::string>* operations) {
    QWidget* w = Events::Widget(*this);
    if (!w)
        return false;
    // grab() paints synchronously through paintEvent, which hands this pointer to the canvas.
    // Children have their own Impl, so their drawing reaches the image but not the list. The
    // pointer is cleared at once so that later paints do not write to the caller's vector.
    impl_->recording = operations;
    QPixmap pixmap = w->grab();
    impl_->recording = nullptr;
    return pixmap.save(QString::fromStdString(path.string()), "PNG");
}

// Calls Paint directly, outside the guard used for Qt's events, so an exception from it reaches
// the caller.
std::vector<std::string> UiWindow::RecordPaint() {
    UiSize size = GetSizePixel();
    UiCanvas canvas = UiCanvas::Recording(size);
    Paint(canvas, UiRect(UiPoint(0, 0), size));
    return canvas.Recorded();
}
