/*
 * Keeps the process-wide list of URL patterns and swaps the component of a frame. A lookup yields
 * a factory, whose Load lets the hosted component take the URL or releases it and attaches a new
 * one. Each factory is held through its own pointer, so the addresses handed out survive growth of
 * the list and end when it is cleared.
 */
#include "frames/twcomponent.h"

#include <memory>
#include <vector>

#include "frames/twdispatch.h"
#include "frames/twframe.h"

namespace {

std::vector<std::unique_ptr<TwComponentFactory>>& Factories() {
    static std::vector<std::unique_ptr<TwComponentFactory>> factories;
    return factories;
}

}  // namespace

void TwRegisterComponentFactory(const ZepString& pattern, TwComponentCreator create) {
    Factories().push_back(std::make_unique<TwComponentFactory>(pattern, create));
}

TwComponentFactory* TwIsComponentUrl(const ZepString& url) {
    auto& factories = Factories();
    for (size_t i = factories.size(); i-- > 0;) {
        if (TwWildcardMatch(factories[i]->GetPattern().View(), url.View()))
            return factories[i].get();
    }
    return nullptr;
}

void TwClearComponentFactories() {
    Factories().clear();
}

size_t TwComponentFactoryCount() {
    return Factories().size();
}

void TwComponentFactory::Load(TwFrame* frame, const ZepString& url) {
    if (url == frame->GetCurrentUrl())
        return;
    frame->StopLoadTimer();
    TwComponent* hosted = frame->GetComponent();
    // Copied before the release below can destroy the component that holds it.
    const ZepString oldUrl = hosted ? hosted->GetUrl() : ZepString();
    if (!hosted || !hosted->AcceptUrl(url)) {
        if (!frame->ReleaseComponent())
            return;  // the component refused to close and keeps its place
        frame->SetOwnOptions(nullptr);
        frame->AttachWindow(create_ ? create_(frame, url) : nullptr);
    }
    frame->OnUrlLoaded(oldUrl, url);
}
