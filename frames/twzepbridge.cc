/*
 * Lets desktop objects use a TwDispatch: commands pass from the bridge to the owner, and states
 * pass back through forwarders registered with the owner as listeners. The owner is handed plain
 * pointers, so a forwarder has to be unregistered before it is freed. DisposeListeners ends the
 * link; after it the bridge may still be held but passes nothing on.
 */
#include "frames/twzepbridge.h"

namespace {

ZepRef<DeskStatusListener> AsStatusListener(const ZepRef<ZepInterface>& listener) {
    return listener ? ZepQuery<DeskStatusListener>(listener.Get(), kZepIdStatusListener) : nullptr;
}

}  // namespace

void TwZepStatusForwarder::StatusChanged(const TwFeatureState& state) {
    if (state.Disposing)
        return;  // the bridge tells the desktop itself
    DeskFeatureStateEvent event;
    // The desktop gets the bridge as source, the object it registered with, rather than the owner.
    event.Source = ZepRef<ZepInterface>(static_cast<DeskDispatch*>(bridge_));
    event.FeatureUrl = state.Url;
    // Any nonzero value is enabled: a value such as 256 must not read as disabled.
    event.Enabled = state.IsEnabled() ? 1 : 0;
    event.Requery = 0;
    state.State.ToPlatformAny(event.State);
    listener_->StatusChanged(event);
}

ZepInterface* TwZepDispatchBridge::QueryInterface(uint32_t id) {
    if (id == kZepIdDispatch) {
        DeskDispatch* face = this;
        face->Acquire();
        return face;
    }
    return ZepObject::QueryInterface(id);
}

void TwZepDispatchBridge::Dispatch(const ZepString& url, const std::vector<DeskNamedValue>&) {
    if (owner_)
        owner_->Dispatch(url);
}

TwZepStatusForwarder* TwZepDispatchBridge::FindForwarder(const ZepRef<DeskStatusListener>& listener,
                                                         bool make) {
    for (size_t i = forwarders_.size(); i-- > 0;) {
        if (forwarders_[i]->GetListener() == listener)
            return forwarders_[i].get();
    }
    if (!make)
        return nullptr;
    // Forwarders are held by pointer so that their addresses, which the owner is given, survive
    // growth of the vector.
    forwarders_.push_back(std::make_unique<TwZepStatusForwarder>(listener, this));
    return forwarders_.back().get();
}

void TwZepDispatchBridge::AddStatusListener(const ZepRef<ZepInterface>& listener,
                                            const ZepString& url) {
    ZepRef<DeskStatusListener> face = AsStatusListener(listener);
    if (!owner_ || !face)
        return;
    TwZepStatusForwarder* forwarder = FindForwarder(face, true);
    ++forwarder->useCount;
    owner_->AddStatusListener(forwarder, url);
}

void TwZepDispatchBridge::RemoveStatusListener(const ZepRef<ZepInterface>& listener,
                                               const ZepString& url) {
    ZepRef<DeskStatusListener> face = AsStatusListener(listener);
    if (!owner_ || !face)
        return;
    // A listener never added has no forwarder: nothing to remove, none is made.
    TwZepStatusForwarder* forwarder = FindForwarder(face, false);
    if (!forwarder)
        return;
    // useCount counts additions over all URLs: two additions and one removal leave 1, and the
    // forwarder stays. An empty URL drops them all at once, and the test for 0 keeps the unsigned
    // count from wrapping.
    if (url.IsEmpty() || forwarder->useCount == 0)
        forwarder->useCount = 0;
    else
        --forwarder->useCount;
    owner_->RemoveStatusListener(forwarder, url);
    if (forwarder->useCount == 0) {
        // Clears what the single removal left: a listener added for one URL but removed for
        // another reaches 0 with its first registration still in place.
        owner_->RemoveStatusListener(forwarder, {});
        for (size_t i = forwarders_.size(); i-- > 0;) {
            if (forwarders_[i].get() == forwarder) {
                forwarders_.erase(forwarders_.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }
}

void TwZepDispatchBridge::DisposeListeners() {
    // This reference keeps the bridge alive if a listener drops the last other one while being
    // told.
    ZepRef<ZepInterface> source(static_cast<DeskDispatch*>(this));
    for (size_t i = forwarders_.size(); i-- > 0;) {
        // The owner must not tell a forwarder that goes with the bridge.
        if (owner_)
            owner_->RemoveStatusListener(forwarders_[i].get(), {});
        forwarders_[i]->GetListener()->Disposing(source);
    }
    owner_ = nullptr;
}
