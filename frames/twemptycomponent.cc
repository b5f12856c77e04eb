/*
 * Fills a frame with a window that shows one fixed line of text. The four create functions fit
 * TwComponentCreator and differ in class name and text; the frame takes over the returned object
 * in AttachWindow. AcceptUrl keeps its refusing default, so a different URL leads to a new
 * component.
 */
#include "frames/twemptycomponent.h"

#include "frames/twframe.h"

namespace {

// Sets neither its size nor its visibility; TwFrame::AttachWindow does both.
class TextWindow final : public UiWindow {
  public:
    TextWindow(UiWindow* parent, ZepString text) : UiWindow(parent), text_(std::move(text)) {
        SetBackground(UiColor(255, 255, 255));
    }
    void Paint(UiCanvas& canvas, const UiRect&) override {
        canvas.SetTextColor(UiColor(96, 96, 96));
        canvas.DrawText(UiPoint(12, 10), text_);
    }

  private:
    ZepString text_;
};

}  // namespace

TwEmptyComponent::TwEmptyComponent(TwFrame* frame, const ZepString& url, ZepString className,
                                   ZepString text)
    : TwComponent(frame), url_(url), className_(std::move(className)) {
    // A child of the frame's window but owned here, so it goes when the component goes.
    window_ = std::make_unique<TextWindow>(frame->GetWindow(), std::move(text));
}

TwComponent* TwEmptyComponent::CreateNoSelection(TwFrame* frame, const ZepString& url) {
    return new TwEmptyComponent(frame, url, u"EmptyFormularContent", u"No item selected.");
}

TwComponent* TwEmptyComponent::CreateCombinedView(TwFrame* frame, const ZepString& url) {
    return new TwEmptyComponent(frame, url, u"CombinedView",
                                u"The day, week and month views are not built yet.");
}

TwComponent* TwEmptyComponent::CreateForm(TwFrame* frame, const ZepString& url) {
    return new TwEmptyComponent(frame, url, u"Formular", u"Item forms are not built yet.");
}

TwComponent* TwEmptyComponent::CreateUsers(TwFrame* frame, const ZepString& url) {
    return new TwEmptyComponent(frame, url, u"UsersBrowser",
                                u"The users browser is not built yet.");
}
