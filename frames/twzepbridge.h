// TwZepDispatchBridge: the desktop's dispatch face of one TwDispatch, made on demand. It
// forwards the desktop's dispatch calls and relays the dispatcher's status to each desktop
// status listener through one TwZepStatusForwarder per listener.
#pragma once

#include <memory>
#include <vector>

#include "frames/twdispatch.h"
#include "platform/desk/deskframe.h"

class TwZepDispatchBridge;

class TwZepStatusForwarder final : public TwStatusListener {
  public:
    TwZepStatusForwarder(ZepRef<DeskStatusListener> listener, TwZepDispatchBridge* bridge)
        : listener_(std::move(listener)), bridge_(bridge) {}
    void StatusChanged(const TwFeatureState& state) override;

    const ZepRef<DeskStatusListener>& GetListener() const { return listener_; }
    uint32_t useCount = 0;

  private:
    ZepRef<DeskStatusListener> listener_;
    TwZepDispatchBridge* bridge_;
};

class TwZepDispatchBridge final : public ZepObject, public DeskDispatch {
  public:
    explicit TwZepDispatchBridge(TwDispatch* owner) : owner_(owner) {}
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;

    void Dispatch(const ZepString& url, const std::vector<DeskNamedValue>& arguments) override;
    void AddStatusListener(const ZepRef<ZepInterface>& listener, const ZepString& url) override;
    void RemoveStatusListener(const ZepRef<ZepInterface>& listener, const ZepString& url) override;

    // The listener's forwarder; with `make`, a new one when it has none.
    TwZepStatusForwarder* FindForwarder(const ZepRef<DeskStatusListener>& listener, bool make);
    // Tells every listener, the last first, that the source is gone; forgets the owner.
    void DisposeListeners();
    size_t GetForwarderCount() const { return forwarders_.size(); }
    DeskDispatch* GetFace() { return this; }

  private:
    ~TwZepDispatchBridge() override = default;
    TwDispatch* owner_;
    std::vector<std::unique_ptr<TwZepStatusForwarder>> forwarders_;
};
