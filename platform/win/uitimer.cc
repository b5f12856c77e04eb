/*
 * Implements one-shot timers over a single schedule reached through the application object.
 * UiTimer's methods forward to that schedule, which keeps raw pointers to the active timers and
 * writes their private state. RunDue picks the due timers one at a time and stops each before its
 * handler runs, so a handler can start its timer again.
 */
#include "platform/win/uitimer.h"

#include <algorithm>
#include <limits>

#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimerschedule.h"

namespace {

// Signed distance from `now` to `deadline`, correct across the tick count's wrap-around.
int32_t Until(uint32_t deadline, uint32_t now) {
    // The unsigned difference wraps: deadline 5 at now 0xFFFFFFFB gives 10. The sign is right only
    // for distances below 2^31 ms, about 24 days.
    return static_cast<int32_t>(deadline - now);
}

}  // namespace

UiTimer::UiTimer() = default;

UiTimer::~UiTimer() {
    // The schedule holds a raw pointer, so an active timer has to leave it before it dies.
    if (active_)
        Stop();
}

void UiTimer::Start() {
    UiApplication::Instance().Timers().Start(*this);
}

void UiTimer::Stop() {
    UiApplication::Instance().Timers().Stop(*this);
}

size_t UiTimer::RunDueTimers() {
    return UiApplication::Instance().Timers().RunDue();
}

int64_t UiTimer::MillisecondsToNextDeadline() {
    return UiApplication::Instance().Timers().MillisecondsToNext();
}

void UiTimerSchedule::Start(UiTimer& timer) {
    timer.deadline_ = TickCount() + timer.timeout_;
    // A restart gets a new serial too, which keeps it out of a RunDue round already under way.
    timer.startSerial_ = ++serial_;
    if (!timer.active_) {
        timer.active_ = true;
        active_.push_back(&timer);
    }
    if (changed_)
        changed_();
}

void UiTimerSchedule::Stop(UiTimer& timer) {
    if (!timer.active_)
        return;
    timer.active_ = false;
    active_.erase(std::remove(active_.begin(), active_.end(), &timer), active_.end());
    if (changed_)
        changed_();
}

size_t UiTimerSchedule::RunDue() {
    // Only timers started before this call fire now: a handler that restarts its timer with a
    // time-out of 0 waits for the next round instead of looping here.
    const uint64_t round = serial_;
    size_t fired = 0;
    while (true) {
        // Clock and list are read afresh on every pass, since a handler takes time and may change
        // active_ by starting or stopping timers.
        uint32_t now = TickCount();
        UiTimer* next = nullptr;
        for (UiTimer* t : active_) {
            if (t->startSerial_ > round || Until(t->deadline_, now) > 0)
                continue;
            if (!next || Until(t->deadline_, next->deadline_) < 0)
                next = t;
        }
        if (!next)
            break;
        Stop(*next);
        ++fired;
        next->handler_.Call(next);
    }
    return fired;
}

int64_t UiTimerSchedule::MillisecondsToNext() const {
    if (active_.empty())
        return -1;
    uint32_t now = TickCount();
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const UiTimer* t : active_)
        best = std::min<int64_t>(best, Until(t->deadline_, now));
    return std::max<int64_t>(best, 0);
}
