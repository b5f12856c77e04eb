/*
 * Keeps a text engine, its view and a scroll bar in step as the window or the text changes size.
 * Resize runs Layout, which sets the view's areas and the engine's paper size; the engine reports
 * height changes to OnStatus, which calls Resize again, so laying_ and again_ turn that recursion
 * into a bounded loop. OnScroll turns the thumb's percentage into a view position, while Layout
 * and OnStatus turn the position back into a percentage.
 */
#include "dialogkit/kelrichtextwindow.h"

#include <algorithm>

namespace {

constexpr int kRefMapMode = 10;
constexpr uint16_t kTabKey = 1282;
// The thumb runs over percentages of the scrollable range.
constexpr int32_t kThumbRange = 100;
constexpr int32_t kThumbPage = 10;
// Text-height changes during one layout may ask for another; a few suffice to settle.
constexpr int kMaxRelayouts = 4;

int32_t Height(const UiRect& r) {
    return r.height;
}

}  // namespace

KelRichTextWindow::KelRichTextWindow(UiWindow* parent, uint32_t style)
    : UiWindow(parent), style_(style) {
    scrollBar_ = std::make_unique<UiScrollBar>(this, true);
    scrollBar_->SetHandler(UiHandlerSlot::kPrimary,
                           CallbackLink::To<KelRichTextWindow, &KelRichTextWindow::OnScroll>(this));
    scrollBar_->Hide();
    scrollBar_->SetPosSizePixel(UiPoint(0, 0), UiSize(scrollBar_->GetExtent(), 10));

    engine_ = std::make_unique<PextEditEngine>();
    engine_->SetRefMapMode(kRefMapMode);
    engine_->SetStatusHandler(
        CallbackLink::To<KelRichTextWindow, &KelRichTextWindow::OnStatus>(this));
    engine_->SetPaperSize(UiSize(10, 10));
    engine_->SetDefaultFont(GetControlFont());
    engine_->SetText(ZepString());

    view_ = std::make_unique<PextEditView>(*engine_, this);
    const UiColor white(0xff, 0xff, 0xff);
    view_->SetBackground(white);
    SetBackground(white);
    view_->SetOutputArea(UiRect(UiPoint(0, 0), engine_->GetPaperSize()));
    view_->SetVisibleArea(UiRect(UiPoint(0, 0), engine_->GetPaperSize()));
    view_->Refresh();

    // The range is one page longer than 100, so that with a visible part of 10 the thumb's last
    // position is 110 - 10 = 100 percent.
    scrollBar_->SetRange(0, kThumbRange + kThumbPage);
    scrollBar_->SetVisibleSize(kThumbPage);
    Show();
}

KelRichTextWindow::~KelRichTextWindow() {
    scrollBar_.reset();
    engine_.reset();
    view_.reset();
}

void KelRichTextWindow::SetText(const ZepString& text) {
    engine_->SetText(text);
}

ZepString KelRichTextWindow::GetText() const {
    return engine_->GetText();
}

uint32_t KelRichTextWindow::GetControlWord() const {
    return engine_->GetControlWord();
}

void KelRichTextWindow::SetControlWord(uint32_t word) {
    engine_->SetControlWord(word);
}

int32_t KelRichTextWindow::ScrollRange() const {
    // Zero when the text just fits and negative when it is shorter: a text 300 high in an area of
    // 100 gives 200, one 60 high gives -40.
    return engine_->GetTextHeight() - Height(view_->GetOutputArea());
}

void KelRichTextWindow::Resize() {
    if (!view_)
        return;  // during construction
    // A layout changes the formatting width, whose notification asks for another layout:
    // that one runs after this one instead of inside it.
    if (laying_) {
        again_ = true;
        return;
    }
    laying_ = true;
    for (int i = 0; i < kMaxRelayouts; ++i) {
        // Cleared before each pass, so that only a request raised during this Layout leads to
        // another one.
        again_ = false;
        Layout();
        if (!again_)
            break;
    }
    laying_ = false;
}

void KelRichTextWindow::Layout() {
    const UiSize size = GetOutputSizePixel();
    const int32_t w = size.width, h = size.height;
    auto place = [&](int32_t width) {
        // The origin is kept and only the size changes, so a new layout does not lose the scrolled
        // position.
        const UiRect output = view_->GetOutputArea();
        view_->SetOutputArea(UiRect(UiPoint(output.left, output.top), UiSize(width, h)));
        const UiRect placed = view_->GetOutputArea();
        view_->SetVisibleArea(UiRect(UiPoint(placed.left, placed.top), UiSize(width, h)));
        view_->Refresh();
    };
    place(w);
    // A text exactly as high as the window counts as fitting. Nothing is left to scroll then, so
    // the visible area goes back to the origin.
    if (engine_->GetTextHeight() <= h) {
        scrollBar_->Hide();
        view_->SetVisibleArea(UiRect(UiPoint(0, 0), UiSize(w, h)));
        view_->Refresh();
        engine_->SetPaperSize(UiSize(w, h));
        return;
    }
    const int32_t barWidth = scrollBar_->GetSizePixel().width;
    const int32_t narrow = w - barWidth;
    place(narrow);
    scrollBar_->SetPosSizePixel(UiPoint(narrow, 0), UiSize(barWidth, h));
    const auto top = static_cast<uint32_t>(view_->GetOutputArea().top);
    // Multiplying before dividing keeps the percentage in whole numbers: top 50 in a range of 200
    // gives 5000 / 200 = 25, where dividing first would give 0.
    scrollBar_->SetThumbPos(
        static_cast<int32_t>(top * 100u / static_cast<uint32_t>(ScrollRange())));
    scrollBar_->Show();
    // A height change reported from here finds laying_ set and only marks another pass.
    engine_->SetPaperSize(UiSize(narrow, h));
}

long KelRichTextWindow::OnScroll(void*) {
    if (!view_)
        return 0;
    // A negative range counts as 0, which makes the start of the text the target. With a range of
    // 200 and the thumb at 25 the target is 50; from top 80 the view is then scrolled by 30, a
    // positive amount meaning back towards the start.
    const int32_t range = std::max(0, ScrollRange());
    const auto target = static_cast<int32_t>(
        static_cast<uint32_t>(range) * static_cast<uint32_t>(scrollBar_->GetThumbPos()) / 100u);
    view_->Scroll(0, view_->GetOutputArea().top - target);
    return 0;
}

long KelRichTextWindow::OnStatus(void* status) {
    const auto* s = static_cast<const PextStatus*>(status);
    // The engine gets this handler, and its first text, before the constructor makes the view, so
    // a notification may come while view_ is still null.
    if (!view_ || !s)
        return 0;
    if (!(s->flags & (kPextStatusHeightChanged | kPextStatusCursorOut)))
        return 0;
    // Keeps the division below from meeting a zero or negative range.
    if (ScrollRange() > 0) {
        const auto top = static_cast<uint32_t>(std::max(0, view_->GetOutputArea().top));
        scrollBar_->SetThumbPos(
            static_cast<int32_t>(top * 100u / static_cast<uint32_t>(ScrollRange())));
    }
    Resize();
    return 0;
}

void KelRichTextWindow::Paint(UiCanvas& canvas, const UiRect& area) {
    // The scroll bar is a child window and paints itself.
    view_->Paint(canvas, area);
}

void KelRichTextWindow::KeyInput(const UiKeyEvent& event) {
    if ((event.code & kUiKeyCodeMask) == kTabKey) {
        UiWindow::KeyInput(event);
        return;
    }
    // The view types UTF-16 units: a character beyond them goes in as its two halves.
    if (event.character > 0xffff) {
        // U+1F600 gives the offset 0xF600, whose upper bits (0x3D) make 0xD83D and whose lower ten
        // bits (0x200) make 0xDE00.
        const char32_t offset = event.character - 0x10000;
        UiKeyEvent high = event;
        high.character = 0xd800 + (offset >> 10);
        UiKeyEvent low{0, static_cast<char32_t>(0xdc00 + (offset & 0x3ff)), event.repeat};
        // If the view refuses the first half, the second is not offered, and the window's own
        // handling gets the whole character.
        if (!view_->KeyInput(high) || !view_->KeyInput(low))
            UiWindow::KeyInput(event);
        return;
    }
    if (!view_->KeyInput(event))
        UiWindow::KeyInput(event);
}

void KelRichTextWindow::MouseButtonDown(const UiMouseEvent& event) {
    // Focus is taken before the view sees the click, so it moves here even when the view does not
    // use the click.
    GrabFocus();
    if (!view_->MouseButtonDown(event))
        UiWindow::MouseButtonDown(event);
}

void KelRichTextWindow::MouseButtonUp(const UiMouseEvent& event) {
    if (!view_->MouseButtonUp(event))
        UiWindow::MouseButtonUp(event);
}

void KelRichTextWindow::MouseMove(const UiMouseEvent& event) {
    if (!view_->MouseMove(event))
        UiWindow::MouseMove(event);
}
