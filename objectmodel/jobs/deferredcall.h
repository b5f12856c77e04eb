// TwDeferredCall: arranges exactly one later call of a handler on the user-interface thread,
// from a posted user event or from a zero-delay timer. A new Post replaces the pending one
// (the handler then sees the newest argument); Cancel drops it; CallNow calls at once. The
// object may be destroyed from inside its own handler, and destroying it with a call pending
// means the handler is never called.
//
//   class View { long Relayout(void* why); TwDeferredCall relayout_{
//       CallbackLink::To<View, &View::Relayout>(this)}; };
//   relayout_.Post(nullptr, false);     // twice before the loop turns: one call
//
// Posts may come from other threads once EnableLock has been called (timer posts may not).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/base/callbacklink.h"

class UiTimer;

class TwDeferredCall {
  public:
    // The handler's object is the target passed to it; its argument that of the last Post.
    explicit TwDeferredCall(CallbackLink handler = {});
    ~TwDeferredCall();
    TwDeferredCall(const TwDeferredCall&) = delete;
    TwDeferredCall& operator=(const TwDeferredCall&) = delete;

    void SetHandler(CallbackLink handler) { handler_ = handler; }

    // Keeps the argument and arranges the call, replacing a pending one; nothing without a
    // handler.
    void Post(void* argument, bool useTimer);
    // Cancel, then the call with the kept argument.
    void CallNow();
    void Cancel();
    // Makes the lock that lets other threads post.
    void EnableLock();

    bool IsPending() const;
    bool IsRunning() const { return running_; }

  private:
    long OnEvent(void* unused);
    void Call();
    // Takes back the pending user event, if any.
    void RemovePending();
    void RemovePendingLocked();

    CallbackLink handler_;
    uint32_t pendingId_ = 0;
    std::unique_ptr<UiTimer> timer_;
    bool running_ = false;
    bool* deletedFlag_ = nullptr;
    void* argument_ = nullptr;
    std::unique_ptr<std::mutex> lock_;
};
