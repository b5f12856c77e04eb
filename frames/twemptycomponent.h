// TwEmptyComponent: the least component, a blank window that shows one line of text. It
// stands for the components that are not built yet: the empty side-pane content
// (".component:tw/noselection"), the combined view, the item form and the users browser.
#pragma once

#include <memory>

#include "frames/twcomponent.h"
#include "platform/win/uiwindow.h"

class TwEmptyComponent final : public TwComponent {
  public:
    TwEmptyComponent(TwFrame* frame, const ZepString& url, ZepString className, ZepString text);
    ZepString GetClassName() const override { return className_; }
    UiWindow* GetWindow() override { return window_.get(); }
    ZepString GetUrl() const override { return url_; }

    static TwComponent* CreateNoSelection(TwFrame* frame, const ZepString& url);
    static TwComponent* CreateCombinedView(TwFrame* frame, const ZepString& url);
    static TwComponent* CreateForm(TwFrame* frame, const ZepString& url);
    static TwComponent* CreateUsers(TwFrame* frame, const ZepString& url);

  private:
    ZepString url_;
    ZepString className_;
    std::unique_ptr<UiWindow> window_;
};
