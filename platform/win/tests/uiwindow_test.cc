/*
 * Tests windows and controls by sending them simulated input, toolkit drop events and paint
 * requests, then checking logs, state or the pixels of a saved PNG. Most input tests use Probe
 * windows that share one log, so the order of calls across a parent chain can be compared as a
 * list of strings. Ancestors see input through Notify before the target's own callback runs, and
 * may consume it. Other tests cover lifetime, handlers that throw, and drag and drop.
 */
#include "platform/win/uiwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uinative.h"
#include "platform/win/uitestinput.h"
#include "platform/win/uitextcontrols.h"

namespace {

// A window that draws a grid of 20-pixel cells with hour labels, as a time grid does.
class GridWindow : public UiWindow {
  public:
    using UiWindow::UiWindow;
    // Later drawing covers earlier drawing, so the background comes first, then the grid, the
    // labels and last the event box.
    void Paint(UiCanvas& c, const UiRect&) override {
        UiSize size = c.GetOutputSizePixel();
        c.SetFillColor(kUiWhite);
        // Without a line colour the background rectangle gets no border of its own.
        c.SetLineColor(UiColor::None());
        c.DrawRect(UiRect(UiPoint(0, 0), size));
        c.SetLineColor(UiColor(160, 160, 160));
        for (int x = 0; x < size.width; x += 40)
            c.DrawLine(UiPoint(x, 0), UiPoint(x, size.height - 1));
        for (int y = 0; y < size.height; y += 20)
            c.DrawLine(UiPoint(0, y), UiPoint(size.width - 1, y));
        c.SetTextColor(kUiBlack);
        c.SetFont(UiFont::Standard().WithBold(true));
        c.DrawText(UiPoint(4, 3), u"09:00");
        c.SetFont(UiFont::Standard());
        c.DrawText(UiPoint(4, 23), u"10:00");
        c.SetFillColor(UiColor(255, 230, 140));
        c.SetLineColor(UiColor(120, 90, 0));
        // Covers x 44 to 157 and y 21 to 59, which leaves the grid lines at x 40 and 160 and at y
        // 20 and 60 visible around it.
        UiRect event(UiPoint(44, 21), UiSize(114, 39));
        c.DrawRect(event);
        c.DrawTextInRect(UiRect(UiPoint(48, 24), UiSize(106, 33)),
                         u"Planning meeting in the big room", kUiTextWordBreak);
    }
};

TEST(UiWindow, RendersAGridWithTextToPngAndRecordsTheSameOperations) {
    GridWindow grid(nullptr);
    grid.SetPosSizePixel(UiPoint(0, 0), UiSize(200, 100));
    grid.Show();
    std::vector<std::string> painted;
    auto path = std::filesystem::path(TIDE_TEST_OUTPUT_DIR) / "grid_window.png";
    ASSERT_TRUE(grid.SaveImage(path, &painted));

    // Painting into an image and recording without one must give the same list of operations, so
    // tests can rely on the recording alone.
    std::vector<std::string> recorded = grid.RecordPaint();
    EXPECT_EQ(painted, recorded);
    ASSERT_GE(recorded.size(), 10u);
    // Entries 0 to 3 are the fill colour, the line colour, the background rectangle and the grid's
    // line colour. Entry 4 is therefore the first vertical line, which ends at y 99 in a window
    // 100 pixels high.
    EXPECT_EQ(recorded[4], "line 0,0 0,99");
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "text 4,3 \"09:00\""), recorded.end());

    QImage image(QString::fromStdString(path.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 200);
    // x 40 is a vertical line, and y 70 lies below the event box and between the horizontal lines
    // at 60 and 80.
    EXPECT_EQ(image.pixelColor(40, 70), QColor(160, 160, 160)) << "a grid line";
    // A horizontal grid line runs through y 40, so the fill colour here also shows that the box
    // was painted over the grid.
    EXPECT_EQ(image.pixelColor(100, 40), QColor(255, 230, 140)) << "inside the event, off the text";
    bool inked = false;  // the label has dark pixels in its cell
    // Looks for any dark pixel because the exact glyph shapes depend on the font. The limit of 100
    // keeps the grid's grey of 160 from counting as ink.
    for (int x = 4; x < 40 && !inked; ++x)
        for (int y = 3; y < 17 && !inked; ++y)
            inked = image.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(inked);
}

// Notes every callback and what its ancestors were offered.
class Probe : public UiWindow {
  public:
    // The log belongs to the test and is shared by its probes, so it must outlive them.
    Probe(UiWindow* parent, std::vector<std::string>* log) : UiWindow(parent), log_(log) {}
    void MouseButtonDown(const UiMouseEvent& e) override {
        log_->push_back("down " + std::to_string(e.position.x) + "," +
                        std::to_string(e.position.y) + " b" + std::to_string(e.buttons) + " m" +
                        std::to_string(e.modifiers));
        // Tracking begins inside the press callback, so the moves that follow already go to
        // Tracking.
        if (trackOnDown)
            StartTracking();
    }
    void MouseButtonUp(const UiMouseEvent&) override { log_->push_back("up"); }
    void KeyInput(const UiKeyEvent& e) override {
        log_->push_back("key " + std::to_string(e.code) + " " + std::to_string(int(e.character)));
    }
    void Tracking(const UiTrackingEvent& e) override {
        log_->push_back(std::string(e.ended ? "track end " : "track ") +
                        std::to_string(e.mouse.position.x));
    }
    long Notify(const UiNotifyEvent& e) override {
        // A window's own input also passes through its Notify. Leaving that out keeps the log to
        // what ancestors were offered.
        if (e.window != this)
            log_->push_back("notify " + std::to_string(e.id));
        return consume;
    }
    bool trackOnDown = false;
    // Returned by Notify: 0 lets the input go on to its target, while a value such as 1 consumes
    // it.
    long consume = 0;

  private:
    std::vector<std::string>* log_;
};

TEST(UiWindow, MapsToolkitInputToTheLayersCodes) {
    std::vector<std::string> log;
    Probe parent(nullptr, &log);
    Probe child(&parent, &log);
    parent.SetPosSizePixel(UiPoint(0, 0), UiSize(100, 100));
    child.SetPosSizePixel(UiPoint(10, 10), UiSize(50, 50));
    parent.Show();
    child.Show();
    // Drops whatever creating and showing the windows has logged, so only the input below is
    // compared.
    log.clear();

    UiTestInput::MouseDown(child, UiPoint(5, 6), kUiMouseRight, kUiKeyShift | kUiKeyMod1);
    UiTestInput::Key(child, kUiKeyReturn | kUiKeyShift);
    UiTestInput::Key(child, kUiKeyA + 2, u'c');
    UiTestInput::Key(child, kUiKeyPageDown);
    // Notify ids are 1 for a press and 4 for a key. Modifiers 12288 are 0x3000, the Shift and Mod1
    // bits together. A key code keeps its modifier bits, as Return with Shift shows, and a key
    // without text reports character 0. The third key is kUiKeyA + 2, code 514, with 99 for the
    // letter c.
    EXPECT_EQ(log,
              (std::vector<std::string>{"notify 1", "down 5,6 b4 m12288", "notify 4",
                                        "key " + std::to_string(kUiKeyReturn | kUiKeyShift) + " 0",
                                        "notify 4", "key 514 99", "notify 4", "key 1031 0"}));

    log.clear();
    parent.consume = 1;
    UiTestInput::Click(child, UiPoint(1, 1));
    // A click is a press and a release. Both are offered to the parent, and neither reaches the
    // child's callbacks.
    EXPECT_EQ(log, (std::vector<std::string>{"notify 1", "notify 2"}))
        << "the parent consumed them";
}

TEST(UiWindow, InputAControlLeavesTravelsToTheParentAndReachesAncestorsOnce) {
    std::vector<std::string> log;
    Probe top(nullptr, &log);
    Probe middle(&top, &log);
    UiFixedText label(&middle);
    label.SetText(u"Subject:");
    top.SetPosSizePixel(UiPoint(0, 0), UiSize(200, 100));
    middle.SetPosSizePixel(UiPoint(10, 10), UiSize(150, 80));
    label.SetPosSizePixel(UiPoint(20, 30), UiSize(60, 20));
    top.Show();
    middle.Show();
    label.Show();
    log.clear();

    // The label sits at 20,30 inside middle, so a click at 3,4 in the label arrives there as
    // 23,34. If the forwarded input were offered again as middle's own, top would log one more
    // notify for each event.
    UiTestInput::Click(label, UiPoint(3, 4));
    UiTestInput::Key(label, kUiKeyF1 + 1);
    const std::string f2 = "key " + std::to_string(kUiKeyF1 + 1) + " 0";
    // Each ancestor's Notify sees the label's input once; the parent's own callbacks then
    // take it, at the parent's coordinates.
    EXPECT_EQ(log, (std::vector<std::string>{"notify 1", "notify 1", "down 23,34 b1 m0", "notify 2",
                                             "notify 2", "up", "notify 4", "notify 4", f2}));

    // The same input sent straight to middle must still be offered to top once. Whatever
    // suppresses the second offer for forwarded input may not last into the next event.
    log.clear();
    UiTestInput::Click(middle, UiPoint(23, 34));
    UiTestInput::Key(middle, kUiKeyF1 + 1);
    EXPECT_EQ(log, (std::vector<std::string>{"notify 1", "down 23,34 b1 m0", "notify 2", "up",
                                             "notify 4", f2}))
        << "the parent's own input, right after, is offered as ever";
}

TEST(UiWindow, KeysAndComposedInputDeliverWholeCharacters) {
    std::vector<std::string> log;
    Probe parent(nullptr, &log);
    Probe view(&parent, &log);
    parent.Show();
    view.Show();
    log.clear();

    // The character lies outside the 16-bit range and takes two UTF-16 units, but must arrive as
    // the single code point 128512. Key code 0 stands for text without a key.
    UiTestInput::Key(view, 0, U'\U0001F600');
    UiTestInput::ComposedText(view, u"\u00e9");
    // Composed text is delivered one code point at a time: 119070 from its surrogate pair, then
    // the letter e as 101 and the combining accent as 769, which are not merged.
    UiTestInput::ComposedText(view, u"\U0001D11Ee\u0301");
    EXPECT_EQ(log, (std::vector<std::string>{"notify 4", "key 0 128512", "notify 4", "key 0 233",
                                             "notify 4", "key 0 119070", "notify 4", "key 0 101",
                                             "notify 4", "key 0 769"}));

    // A toolkit control takes the composed text itself; Notify still sees it.
    UiEdit edit(&parent);
    edit.Show();
    log.clear();
    UiTestInput::ComposedText(edit, u"\u00fc\U0001F600");
    EXPECT_EQ(edit.GetText(), ZepString(u"\u00fc\U0001F600"));
    // Two characters give two offers to the parent. No key entry follows, because the edit keeps
    // the text and nothing travels up.
    EXPECT_EQ(log, (std::vector<std::string>{"notify 4", "notify 4"}));
}

TEST(UiWindow, TrackingTakesTheMovesUntilRelease) {
    std::vector<std::string> log;
    Probe view(nullptr, &log);
    view.SetPosSizePixel(UiPoint(0, 0), UiSize(100, 100));
    view.Show();
    view.trackOnDown = true;
    UiTestInput::MouseDown(view, UiPoint(10, 10));
    UiTestInput::MouseMove(view, UiPoint(20, 10), kUiMouseLeft);
    UiTestInput::MouseMove(view, UiPoint(30, 10), kUiMouseLeft);
    UiTestInput::MouseUp(view, UiPoint(35, 10));
    // While tracking, the release arrives as the ended Tracking call and not as MouseButtonUp, so
    // the log has no "up".
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,10 b1 m0", "track 20", "track 30",
                                             "track end 35"}));
    // The release ends tracking by itself; the view never asks for it.
    EXPECT_FALSE(view.IsTracking());
}

TEST(UiWindow, TreeVisibilityEnablingAndLifetime) {
    UiWindow top(nullptr);
    // Held on the heap so that it can be destroyed before the button, which is its child but lives
    // on the stack.
    auto middle = std::make_unique<UiWindow>(&top);
    UiPushButton button(middle.get(), UiPushButtonKind::kOk);
    UiWindow other(nullptr);
    EXPECT_TRUE(top.IsWindowOrChild(&button));
    // A window counts as part of its own tree.
    EXPECT_TRUE(middle->IsWindowOrChild(middle.get()));
    EXPECT_FALSE(top.IsWindowOrChild(&other));
    EXPECT_FALSE(button.IsWindowOrChild(&top));

    button.SetPosSizePixel(UiPoint(3, 4), UiSize(60, 20));
    EXPECT_EQ(button.GetPosPixel(), UiPoint(3, 4));
    EXPECT_EQ(button.GetSizePixel(), UiSize(60, 20));
    button.SetText(u"OK");
    EXPECT_EQ(button.GetText(), ZepString(u"OK"));

    middle->Enable(false);
    EXPECT_FALSE(button.IsEnabled()) << "disabled with its parent";
    middle->Enable(true);
    EXPECT_TRUE(button.IsEnabled());

    button.Hide();
    EXPECT_FALSE(button.IsVisible());

    middle.reset();  // the button's toolkit window goes with its parent's
    EXPECT_EQ(button.GetParent(), nullptr);
    EXPECT_FALSE(top.IsWindowOrChild(&button));
    button.Show();  // inert, but safe
    // The caption set earlier went with the toolkit window, so the button answers with an empty
    // string.
    EXPECT_EQ(button.GetText(), ZepString());
}

// A window whose callbacks throw, as a handler does when its connection drops mid-click.
class Thrower : public UiWindow {
  public:
    using UiWindow::UiWindow;
    void Paint(UiCanvas&, const UiRect&) override { Fail("paint"); }
    void MouseButtonDown(const UiMouseEvent&) override { Fail("down"); }
    void KeyInput(const UiKeyEvent&) override { Fail("key"); }
    void Resize() override { Fail("resize"); }
    long OnClick(void*) {
        Fail("click");
        return 0;
    }
    bool armed = true;
    std::vector<std::string> ran;

  private:
    void Fail(const char* what) {
        // The call is noted before the throw, so a failed callback still shows up in ran.
        ran.push_back(what);
        if (armed)
            throw std::runtime_error("connection dropped");
    }
};

// Exceptions may not unwind through the toolkit's event dispatch. Each callback is therefore cut
// off at the dispatch, and the application counts the failure.
TEST(UiWindow, AnExceptionFromAHandlerStopsAtTheToolkitsDispatch) {
    Thrower view(nullptr);
    view.SetPosSizePixel(UiPoint(0, 0), UiSize(80, 60));
    UiPushButton button(&view, UiPushButtonKind::kPlain);
    button.SetPosSizePixel(UiPoint(40, 30), UiSize(30, 20));
    button.SetHandler(UiHandlerSlot::kPrimary, CallbackLink::To<Thrower, &Thrower::OnClick>(&view));
    button.Show();
    view.Show();
    const auto path = std::filesystem::path(TIDE_TEST_OUTPUT_DIR) / "throwing_window.png";
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    // Each name equals the text its callback passes to Fail, so it doubles as the expected entry
    // in ran. The resize case grows the width by one on each run, 80 to 81 to 82, because setting
    // the same size again would change nothing.
    const Case cases[] = {
        {"down", [&] { UiTestInput::MouseDown(view, UiPoint(5, 5)); }},
        {"key", [&] { UiTestInput::Key(view, kUiKeyA, u'a'); }},
        {"paint", [&] { view.SaveImage(path); }},
        {"click", [&] { UiTestInput::Click(button, UiPoint(5, 5)); }},
        {"resize",
         [&] { view.SetPosSizePixel(UiPoint(0, 0), UiSize(view.GetSizePixel().width + 1, 60)); }},
    };
    auto& app = UiApplication::Instance();
    for (const Case& c : cases) {
        view.armed = true;
        view.ran.clear();
        // The counter belongs to the one application of the process and is not reset here, so each
        // case compares with its own starting value.
        const uint32_t failed = app.FailedHandlerCount();
        EXPECT_NO_THROW(c.input()) << c.name;
        EXPECT_EQ(app.FailedHandlerCount(), failed + 1) << c.name;
        // The second run does not throw. It shows that the failed first run left the window able
        // to receive the same input.
        view.armed = false;
        EXPECT_NO_THROW(c.input()) << c.name;
        EXPECT_EQ(view.ran, (std::vector<std::string>{c.name, c.name}))
            << c.name << ": the window still takes its events";
    }
}

TEST(UiControls, ClicksAndEditsCallThePrimaryHandler) {
    struct Counter {
        int clicks = 0;
        void* last = nullptr;
        long OnEvent(void* window) {
            ++clicks;
            last = window;
            return 0;
        }
    } counter;
    UiWindow top(nullptr);
    UiCheckBox check(&top);
    check.SetHandler(UiHandlerSlot::kPrimary,
                     CallbackLink::To<Counter, &Counter::OnEvent>(&counter));
    check.Click();
    EXPECT_TRUE(check.IsChecked());
    EXPECT_EQ(counter.clicks, 1);
    // The handler's argument is the control that called it, so one handler can serve several
    // controls.
    EXPECT_EQ(counter.last, &check);

    UiRadioButton a(&top), b(&top);
    a.Check();
    b.Check();
    EXPECT_FALSE(a.IsChecked()) << "one group per parent";

    UiEdit edit(&top);
    edit.SetHandler(UiHandlerSlot::kPrimary,
                    CallbackLink::To<Counter, &Counter::OnEvent>(&counter));
    edit.SetText(u"set by the program");
    EXPECT_EQ(counter.clicks, 1) << "only the user's edits notify";
    edit.Show();
    top.Show();
    edit.GrabFocus();
    // Typing counts as a user's edit, so it calls the handler, and the letter lands behind the
    // text set by the program.
    UiTestInput::Key(edit, kUiKeyA, u'a');
    EXPECT_EQ(counter.clicks, 2);
    EXPECT_EQ(edit.GetText(), ZepString(u"set by the programa"));

    UiFixedText label(&top);
    label.SetText(u"Subject:");
    EXPECT_EQ(label.GetText(), ZepString(u"Subject:"));
}

}  // namespace

namespace {

// Keeps a copy of the last offered and the last dropped event, and answers with the action it
// would perform.
class DropTarget : public UiWindow {
  public:
    using UiWindow::UiWindow;
    uint8_t AcceptDrop(const UiDropEvent& e) override {
        offered = e;
        // Takes the drop only when the source allows a move; 0 refuses it.
        return (e.allowedActions & kUiDropMove) ? kUiDropMove : 0;
    }
    uint8_t ExecuteDrop(const UiDropEvent& e) override {
        dropped = e;
        return kUiDropMove;
    }
    UiDropEvent offered, dropped;
};

TEST(UiWindow, DropsOfferTheirFormatsAndActions) {
    DropTarget target(nullptr);
    target.SetPosSizePixel(UiPoint(0, 0), UiSize(100, 100));
    target.EnableDrop();
    target.Show();
    QWidget* widget = NativeWidget(target);
    QMimeData mime;
    mime.setData(QStringLiteral("ScheduleItem"), QByteArray("type=event&uid=1"));
    QDragEnterEvent enter(QPoint(5, 7), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    // Delivered straight to the native widget and handled before the call returns, so no real drag
    // or event loop is needed.
    QApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The source allows both copy and move. The target's answer has to become the toolkit's drop
    // action, so that the source learns the data was moved.
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    EXPECT_EQ(target.offered.position, UiPoint(5, 7));
    EXPECT_EQ(target.offered.allowedActions, kUiDropCopy | kUiDropMove);
    QDropEvent drop(QPointF(9, 9), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Stops the test here if the data is missing, since the next lines index into it. The MIME
    // format name becomes the first part of the entry and its bytes the second.
    ASSERT_EQ(target.dropped.data.size(), 1u);
    EXPECT_EQ(target.dropped.data[0].first, ZepString(u"ScheduleItem"));
    EXPECT_EQ(target.dropped.data[0].second, "type=event&uid=1");
}

}  // namespace

namespace {

TEST(UiWindow, RendersStockControlsToPng) {
    UiWindow form(nullptr);
    form.SetPosSizePixel(UiPoint(0, 0), UiSize(260, 110));
    form.SetBackground(UiColor(212, 208, 200));
    UiFixedText label(&form);
    label.SetText(u"Subject:");
    label.SetPosSizePixel(UiPoint(8, 12), UiSize(60, 18));
    UiEdit edit(&form);
    edit.SetText(u"Planning meeting");
    edit.SetPosSizePixel(UiPoint(72, 8), UiSize(180, 24));
    UiCheckBox check(&form);
    check.SetText(u"Private");
    check.Check();
    check.SetPosSizePixel(UiPoint(72, 40), UiSize(120, 20));
    UiPushButton ok(&form, UiPushButtonKind::kOk);
    ok.SetText(u"OK");
    ok.SetPosSizePixel(UiPoint(100, 74), UiSize(72, 26));
    UiPushButton cancel(&form, UiPushButtonKind::kCancel);
    cancel.SetText(u"Cancel");
    cancel.SetPosSizePixel(UiPoint(180, 74), UiSize(72, 26));
    form.Show();
    auto path = std::filesystem::path(TIDE_TEST_OUTPUT_DIR) / "controls_window.png";
    ASSERT_TRUE(form.SaveImage(path));
    QImage image(QString::fromStdString(path.string()));
    EXPECT_EQ(image.size(), QSize(260, 110));
    // The point 2,100 is clear of every control: the label starts at x 8 and the OK button at x
    // 100.
    EXPECT_EQ(image.pixelColor(2, 100), QColor(212, 208, 200)) << "the form's background";
}

}  // namespace
