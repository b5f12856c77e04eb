/*
 * Finds the handler of a command URL and tells listeners about command states. A provider's
 * Dispatch queries for a handler and then calls it; a frame's provider stack answers by walking
 * its entries from the top. TwDispatcher asks GetState afresh for each ordinary message, so a
 * derived class changes what listeners see by overriding that method. Listeners and stack entries
 * are plain pointers that their owners must take out in time.
 */
#include "frames/twdispatch.h"

#include "frames/twzepbridge.h"
#include "objectmodel/numerictypes.h"

const uint8_t* TwFeatureState::GetBool() const {
    return State.As<uint8_t>(TwBoolType::Instance());
}

TwDispatch::~TwDispatch() {
    ReleaseZepBridge();
}

TwZepDispatchBridge* TwDispatch::GetZepBridge() {
    if (!bridge_) {
        bridge_ = new TwZepDispatchBridge(this);
        // This reference is the dispatch object's own; ReleaseZepBridge gives it back.
        bridge_->Acquire();
    }
    return bridge_;
}

void TwDispatch::ReleaseZepBridge() {
    if (!bridge_)
        return;
    TwZepDispatchBridge* bridge = bridge_;
    // Cleared first, so a nested call made while the listeners are told finds nothing left to
    // release.
    bridge_ = nullptr;
    bridge->DisposeListeners();
    bridge->Release();
}

void TwDispatchProvider::SetActive(bool, bool) {}

TwDispatch* TwDispatchProvider::QueryDispatch(const TwDispatchRequest&) {
    return nullptr;
}

void TwDispatchProvider::Dispatch(const TwDispatchRequest& request, const ZepString& url) {
    // A command without a handler is dropped silently.
    if (TwDispatch* dispatch = QueryDispatch(request))
        dispatch->Dispatch(url);
}

void TwDispatchProvider::Dispatch(const ZepString& url) {
    Dispatch(TwDispatchRequest{url, {}, kTwSearchParents | kTwSearchSubtree}, url);
}

TwDispatcher::~TwDispatcher() {
    // Done here and not left to the base destructor, where the command methods would be pure
    // virtual again.
    ReleaseZepBridge();
    // Walk by index: a listener may drop other registrations while it is told.
    while (!listeners_.empty()) {
        // Taken off the list before the listener runs, so its own removals cannot disturb this
        // entry. GetState is not asked, since the derived part is already gone.
        Registration last = std::move(listeners_.back());
        listeners_.pop_back();
        TwFeatureState state;
        state.Url = last.url;
        state.Disposing = true;
        last.listener->StatusChanged(state);
    }
}

void TwDispatcher::Dispatch(const ZepString&) {}

void TwDispatcher::Send(TwStatusListener* listener, const ZepString& url) {
    TwFeatureState state;
    state.Url = url;
    GetState(state);
    listener->StatusChanged(state);
}

void TwDispatcher::AddStatusListener(TwStatusListener* listener, const ZepString& url) {
    if (!listener)
        return;
    // The entry copies the URL before outside code runs, and joins the list only after the first
    // answer.
    Registration entry{listener, url};
    Send(listener, url);
    listeners_.push_back(std::move(entry));
}

void TwDispatcher::RemoveStatusListener(TwStatusListener* listener, const ZepString& url) {
    // Backwards, so that erasing does not shift entries still to be checked.
    for (size_t i = listeners_.size(); i-- > 0;) {
        if (listeners_[i].listener == listener && (url.IsEmpty() || listeners_[i].url == url))
            listeners_.erase(listeners_.begin() + static_cast<ptrdiff_t>(i));
    }
}

void TwDispatcher::GetState(TwFeatureState& state) {
    state.Enabled = 1;
    state.State = TwAny();
}

void TwDispatcher::OnActivate(bool, bool) {}

TwDispatch* TwDispatcher::QueryDispatch(const TwDispatchRequest&) {
    return nullptr;
}

void TwDispatcher::SetActive(bool active, bool remember) {
    if (remember) {
        if (active_ == active)
            return;
        active_ = active;
    }
    OnActivate(active, remember);
}

void TwDispatcher::NotifyStatus(const ZepString& url) {
    const bool pattern = url.View().find(u'*') != std::u16string_view::npos;
    // If three are registered and the listener at index 2 removes two, index 1 is skipped and
    // index 0 is still checked.
    for (size_t i = listeners_.size(); i-- > 0;) {
        if (i >= listeners_.size())
            continue;  // a listener removed registrations while it was told
        // A copy, because Send uses the URL while the listener may erase the entry or move the
        // vector.
        const Registration entry = listeners_[i];
        const bool match =
            pattern ? TwWildcardMatch(url.View(), entry.url.View()) : entry.url == url;
        if (match)
            Send(entry.listener, entry.url);
    }
}

TwDispatchProvider* TwFrameSubProvider::Pop() {
    if (entries_.empty())
        return nullptr;
    TwDispatchProvider* top = entries_.back();
    entries_.pop_back();
    return top;
}

void TwFrameSubProvider::PopTo(size_t depth) {
    while (entries_.size() > depth)
        entries_.pop_back();
}

void TwFrameSubProvider::SetActive(bool active, bool remember) {
    for (size_t i = entries_.size(); i-- > 0;) {
        // An entry may pop others while it is activated, so the index is tested again.
        if (i < entries_.size())
            entries_[i]->SetActive(active, remember);
    }
}

TwDispatch* TwFrameSubProvider::QueryDispatch(const TwDispatchRequest& request) {
    for (size_t i = entries_.size(); i-- > 0;) {
        if (TwDispatch* answer = entries_[i]->QueryDispatch(request))
            return answer;
    }
    return nullptr;
}

void TwFrameSubProvider::ContextChanged() {
    if (owner_)
        owner_->ContextChanged();
}

bool TwWildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    // Greedy with one backtrack point: linear in practice.
    size_t p = 0, t = 0, star = std::u16string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::u16string_view::npos) {
            // Lets the last '*' swallow one more character and tries again. For "a*c" on "abcc"
            // the star first takes "b", the match ends one character early, then it takes "bc" and
            // the final "c" fits.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match nothing: "frameset*" also accepts "frameset".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
