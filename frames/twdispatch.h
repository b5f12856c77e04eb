// The dispatch core. Every command travels as a command URL (".zep:tw/beamer", ".zep:Copy",
// ".component:tw/frameset?..."). A TwDispatchProvider answers which TwDispatch handles a URL;
// the TwDispatch executes it and tells status listeners the command's state (enabled, check
// mark, text). TwDispatcher is the base of every command-handling object: both faces, the
// listener list and the remembered activation. TwFrameSubProvider is the provider stack of a
// frame: views, controllers and child frames push their provider faces on it, and a query asks
// the last pushed first.
//
//   class Commands : public TwDispatcher {
//       TwDispatch* QueryDispatch(const TwDispatchRequest& r) override {
//           return r.Url == u".zep:tw/beamer" ? this : nullptr;
//       }
//       void GetState(TwFeatureState& s) override { s.State = TwAnyFromBool(shown_); }
//   };
//   stack.Push(&commands);
//   stack.Dispatch(u".zep:tw/beamer");
#pragma once

#include <cstdint>
#include <vector>

#include "objectmodel/twany.h"
#include "platform/obj/zepstring.h"

class TwZepDispatchBridge;

// Bit 1: continue at the parent when the target is not a child; bit 2: search the subtree.
inline constexpr uint16_t kTwSearchParents = 1;
inline constexpr uint16_t kTwSearchSubtree = 2;

struct TwDispatchRequest {
    ZepString Url;
    ZepString TargetName;
    uint16_t SearchFlags = kTwSearchParents | kTwSearchSubtree;
};

struct TwFeatureState {
    ZepString Url;
    uint32_t Enabled = 1;
    TwAny State;
    bool Disposing = false;

    // Any nonzero value enables, whatever its bytes.
    bool IsEnabled() const { return Enabled != 0; }
    // The State as a BOOL; null when it holds no BOOL.
    const uint8_t* GetBool() const;
};

class TwStatusListener {
  public:
    virtual ~TwStatusListener() = default;
    virtual void StatusChanged(const TwFeatureState& state) = 0;
};

class TwDispatch {
  public:
    TwDispatch() = default;
    TwDispatch(const TwDispatch&) = delete;
    TwDispatch& operator=(const TwDispatch&) = delete;
    // Releases the desktop bridge (which tells the desktop's listeners the source is gone).
    virtual ~TwDispatch();

    virtual void Dispatch(const ZepString& url) = 0;
    virtual void AddStatusListener(TwStatusListener* listener, const ZepString& url) = 0;
    virtual void RemoveStatusListener(TwStatusListener* listener, const ZepString& url) = 0;
    virtual void GetState(TwFeatureState& state) = 0;
    virtual void OnActivate(bool active, bool remember) = 0;

    // The bridge that shows this face to the desktop, made on the first request.
    TwZepDispatchBridge* GetZepBridge();
    void ReleaseZepBridge();

  private:
    TwZepDispatchBridge* bridge_ = nullptr;
};

class TwDispatchProvider {
  public:
    virtual ~TwDispatchProvider() = default;
    virtual void SetActive(bool active, bool remember);
    virtual TwDispatch* QueryDispatch(const TwDispatchRequest& request);

    // Asks QueryDispatch and dispatches `url` to the answer.
    void Dispatch(const TwDispatchRequest& request, const ZepString& url);
    void Dispatch(const ZepString& url);
};

class TwContextListener {
  public:
    virtual ~TwContextListener() = default;
    // The set of command handlers reachable here has changed.
    virtual void ContextChanged() {}
};

class TwDispatcher : public TwDispatch, public TwDispatchProvider {
  public:
    TwDispatcher() = default;
    // Sends every listener, the last first, one last state with Disposing set.
    ~TwDispatcher() override;

    void Dispatch(const ZepString& url) override;
    // Answers the listener at once (GetState), then appends the registration.
    void AddStatusListener(TwStatusListener* listener, const ZepString& url) override;
    // Every registration of the listener for `url` (an empty url: all of the listener's).
    void RemoveStatusListener(TwStatusListener* listener, const ZepString& url) override;
    void GetState(TwFeatureState& state) override;
    void OnActivate(bool active, bool remember) override;

    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    // With remember: only a change fires OnActivate, and it is remembered; without: always
    // fires, remembers nothing.
    void SetActive(bool active, bool remember) override;
    bool IsActive() const { return active_; }

    // Sends the current state to the listeners of `url` (full equality) or, when it holds a
    // '*', to every listener whose URL the pattern matches, each with its own URL.
    void NotifyStatus(const ZepString& url);
    size_t GetListenerCount() const { return listeners_.size(); }

  private:
    struct Registration {
        TwStatusListener* listener;
        ZepString url;
    };
    void Send(TwStatusListener* listener, const ZepString& url);
    std::vector<Registration> listeners_;
    bool active_ = false;
};

// The provider stack; it does not own its entries.
class TwFrameSubProvider : public TwDispatchProvider, public TwContextListener {
  public:
    explicit TwFrameSubProvider(TwContextListener* owner = nullptr) : owner_(owner) {}

    void Push(TwDispatchProvider* provider) { entries_.push_back(provider); }
    // The top entry, null when empty.
    TwDispatchProvider* Pop();
    // Pops entries until `depth` are left.
    void PopTo(size_t depth);
    size_t GetDepth() const { return entries_.size(); }
    TwDispatchProvider* GetEntry(size_t index) const { return entries_[index]; }

    void SetActive(bool active, bool remember) override;
    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    void ContextChanged() override;
    void SetOwner(TwContextListener* owner) { owner_ = owner; }

  private:
    std::vector<TwDispatchProvider*> entries_;
    TwContextListener* owner_;
};

// '*' stands for any run of characters, none included; everything else compares exactly.
bool TwWildcardMatch(std::u16string_view pattern, std::u16string_view text);
