// UiTimer: a one-shot timer of the window layer. Start arms it for its time-out from now
// (restarting a running timer moves its deadline); when the deadline passes, the timer stops
// and calls its handler once with itself as argument. Deadlines are tick counts of the current
// Clock, so tests install a ManualClock, advance it and call RunDueTimers(); in the host the
// application's event loop wakes up for the earliest deadline.
//
//   UiTimer timer;
//   timer.SetTimeout(500);
//   timer.SetTimeoutHandler(CallbackLink::To<View, &View::OnTimer>(this));
//   timer.Start();
//   clock.Advance(500);
//   UiTimer::RunDueTimers();       // View::OnTimer(&timer)
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/callbacklink.h"

class UiTimer {
  public:
    UiTimer();
    ~UiTimer();
    UiTimer(const UiTimer&) = delete;
    UiTimer& operator=(const UiTimer&) = delete;

    void SetTimeout(uint32_t milliseconds) { timeout_ = milliseconds; }
    uint32_t GetTimeout() const { return timeout_; }
    void SetTimeoutHandler(CallbackLink handler) { handler_ = handler; }
    const CallbackLink& GetTimeoutHandler() const { return handler_; }

    void Start();
    void Stop();
    bool IsActive() const { return active_; }

    // Fires, in deadline order, every timer whose deadline has passed and that was started
    // before this call; answers how many fired. Runs on the user-interface thread.
    static size_t RunDueTimers();
    // Milliseconds until the earliest deadline (0 when one is due), or -1 with none active.
    static int64_t MillisecondsToNextDeadline();

  private:
    friend class UiTimerSchedule;
    uint32_t timeout_ = 0;
    CallbackLink handler_;
    bool active_ = false;
    uint32_t deadline_ = 0;
    uint64_t startSerial_ = 0;
};
