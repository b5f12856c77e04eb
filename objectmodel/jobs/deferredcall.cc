/*
 * Delivers a handler call later, through a posted user event or a zero-timeout timer; both end in
 * OnEvent and then Call. Post stores the newest argument and drops an event still waiting, so
 * repeated posts lead to one call with the last argument. The event id and argument are guarded
 * only once EnableLock has made the mutex, so it must run before other threads post.
 */
#include "objectmodel/jobs/deferredcall.h"

#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"

namespace {

// Holds the deferred call's lock, when it has one.
class MaybeLock {
  public:
    explicit MaybeLock(const std::unique_ptr<std::mutex>& lock) : lock_(lock.get()) {
        if (lock_)
            lock_->lock();
    }
    ~MaybeLock() {
        if (lock_)
            lock_->unlock();
    }
    MaybeLock(const MaybeLock&) = delete;
    MaybeLock& operator=(const MaybeLock&) = delete;

  private:
    std::mutex* lock_;
};

}  // namespace

TwDeferredCall::TwDeferredCall(CallbackLink handler) : handler_(handler) {}

TwDeferredCall::~TwDeferredCall() {
    RemovePending();
    timer_.reset();
    if (running_ && deletedFlag_)
        *deletedFlag_ = true;
}

void TwDeferredCall::RemovePending() {
    MaybeLock guard(lock_);
    RemovePendingLocked();
}

// The caller must already hold the lock, as std::mutex cannot be taken twice by one thread. An id
// of 0 means that no event is posted.
void TwDeferredCall::RemovePendingLocked() {
    if (pendingId_ != 0)
        UiApplication::Instance().RemoveUserEvent(pendingId_);
    pendingId_ = 0;
}

void TwDeferredCall::Post(void* argument, bool useTimer) {
    if (!handler_.IsSet())
        return;
    const CallbackLink event = CallbackLink::To<TwDeferredCall, &TwDeferredCall::OnEvent>(this);
    {
        // One hold for the whole exchange, so that posts from two threads leave one event.
        MaybeLock guard(lock_);
        argument_ = argument;
        RemovePendingLocked();
        if (!useTimer)
            pendingId_ = UiApplication::Instance().PostUserEvent(event, nullptr);
    }
    if (timer_)
        timer_->Stop();
    if (useTimer) {
        if (!timer_) {
            timer_ = std::make_unique<UiTimer>();
            timer_->SetTimeout(0);
            timer_->SetTimeoutHandler(event);
        }
        timer_->Start();
    }
}

void TwDeferredCall::CallNow() {
    Cancel();
    Call();
}

void TwDeferredCall::Cancel() {
    RemovePending();
    if (timer_)
        timer_->Stop();
}

void TwDeferredCall::EnableLock() {
    if (!lock_)
        lock_ = std::make_unique<std::mutex>();
}

bool TwDeferredCall::IsPending() const {
    MaybeLock guard(lock_);
    return pendingId_ != 0 || (timer_ && timer_->IsActive());
}

long TwDeferredCall::OnEvent(void*) {
    {
        MaybeLock guard(lock_);
        pendingId_ = 0;
    }
    Call();
    return 0;
}

void TwDeferredCall::Call() {
    bool deleted = false;
    bool* outer = deletedFlag_;  // a call made from inside the handler (CallNow) nests
    deletedFlag_ = &deleted;
    running_ = true;
    void* argument;
    {
        // The argument is copied and the lock released before the handler runs, so that the
        // handler can post or cancel again without a deadlock.
        MaybeLock guard(lock_);
        argument = argument_;
    }
    handler_.Call(argument);
    // The handler deleted this object, and the destructor set the local flag. Members are gone, so
    // only locals are used, and an enclosing Call is told through its own flag.
    if (deleted) {
        if (outer)
            *outer = true;
        return;
    }
    deletedFlag_ = outer;
    running_ = outer != nullptr;
}
