// Components and the component registry. A component is a window with its own logic that a
// frame shows (the frame set, the empty side-pane content, ...), addressed by a component URL
// (".component:tw/frameset", ".component:tw/cmbview?type=event&cfg=..."). The registry maps
// URL patterns ('*' wildcards) to create functions; lookups run from the last registration to
// the first, so a later pattern shadows an earlier one.
//
//   TwRegisterComponentFactory(u".component:tw/frameset*", &CreateFrameSet);
//   if (TwComponentFactory* f = TwIsComponentUrl(url)) f->Load(frame, url);
#pragma once

#include "objectmodel/alivetoken.h"
#include "platform/obj/zepstring.h"

class TwFrame;
class UiWindow;

class TwComponent {
  public:
    explicit TwComponent(TwFrame* owner) : owner_(owner) {}
    virtual ~TwComponent() = default;
    TwComponent(const TwComponent&) = delete;
    TwComponent& operator=(const TwComponent&) = delete;

    // The class name without its two-letter prefix ("StandardFrameSet").
    virtual ZepString GetClassName() const = 0;
    virtual UiWindow* GetWindow() = 0;
    // Asked before the frame destroys the component.
    virtual bool CanClose() { return true; }
    // A component that can show `url` without being made anew adopts it and answers true.
    virtual bool AcceptUrl(const ZepString&) { return false; }
    virtual ZepString GetUrl() const = 0;

    TwFrame* GetOwner() const { return owner_; }
    const TwRef<TwAliveToken<TwComponent>>& GetAliveToken() const { return alive_.Token(); }

  private:
    TwAliveAnchor<TwComponent> alive_{this};
    TwFrame* owner_;
};

using TwComponentCreator = TwComponent* (*)(TwFrame* frame, const ZepString& url);

class TwComponentFactory {
  public:
    TwComponentFactory(ZepString pattern, TwComponentCreator create)
        : pattern_(std::move(pattern)), create_(create) {}
    virtual ~TwComponentFactory() = default;

    // Puts the component for `url` into `frame`: nothing when the frame shows the URL already;
    // else the hosted component adopts it, or is released (when it agrees) and replaced.
    virtual void Load(TwFrame* frame, const ZepString& url);
    const ZepString& GetPattern() const { return pattern_; }

  private:
    ZepString pattern_;
    TwComponentCreator create_;
};

void TwRegisterComponentFactory(const ZepString& pattern, TwComponentCreator create);
// The entry whose pattern matches `url`, the last registered first; null when none.
TwComponentFactory* TwIsComponentUrl(const ZepString& url);
// Module end: a later start registers the patterns anew instead of appending them again.
void TwClearComponentFactories();
size_t TwComponentFactoryCount();
