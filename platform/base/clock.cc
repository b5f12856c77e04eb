/*
 * Supplies the program's time from one replaceable clock: Current answers the installed clock, or
 * the system clock when none is installed. ManualClock stands still until it is set or advanced,
 * and a mutex guards its state.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {

class SystemClock final : public Clock {
  public:
    DateTime LocalNow() const override {
        const auto now = std::chrono::system_clock::now();
        const std::time_t secs = std::chrono::system_clock::to_time_t(now);
        const auto cs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000 / 10;
        // The local-time conversion is the costly part; within one second it answers the same.
        thread_local std::time_t cachedSecs = -1;
        // The cache is per thread, so it needs no lock.
        thread_local std::tm cached{};
        if (secs != cachedSecs) {
            std::tm fresh{};
            localtime_r(&secs, &fresh);
            cached = fresh;
            cachedSecs = secs;
        }
        const std::tm& local = cached;
        // tm counts years from 1900 and months from 0. A leap second, reported as 60, is held at
        // 59.
        return DateTime{CalDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                        ClockTime(local.tm_hour, local.tm_min,
                                  local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(cs))};
    }

    uint32_t TickCount() const override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        // The count wraps after 2^32 ms, about 49.7 days; the unsigned difference of two readings
        // stays right across one wrap.
        return static_cast<uint32_t>(ms);
    }
};

SystemClock& TheSystemClock() {
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*>& Installed() {
    static std::atomic<Clock*> installed{nullptr};
    return installed;
}

}  // namespace

Clock& Clock::System() {
    return TheSystemClock();
}

Clock& Clock::Current() {
    Clock* c = Installed().load(std::memory_order_acquire);
    return c ? *c : System();
}

// Returns the clock installed before, null for none, so the caller can put it back. The clock is
// not owned and must outlive its use.
Clock* Clock::Install(Clock* clock) {
    return Installed().exchange(clock, std::memory_order_acq_rel);
}

ManualClock::ManualClock(DateTime now, uint32_t ticks) : now_(now), ticks_(ticks) {}

DateTime ManualClock::LocalNow() const {
    std::lock_guard lock(mutex_);
    return now_;
}

uint32_t ManualClock::TickCount() const {
    std::lock_guard lock(mutex_);
    return ticks_;
}

void ManualClock::SetNow(DateTime now) {
    std::lock_guard lock(mutex_);
    now_ = now;
    // The given time has no finer part than hundredths, so milliseconds left by earlier steps are
    // dropped.
    subSecondMs_ = 0;
}

void ManualClock::SetTickCount(uint32_t ticks) {
    std::lock_guard lock(mutex_);
    ticks_ = ticks;
}

// Two steps of 5 ms from a full second: the first leaves subSecondMs_ at 5, the second makes total
// 10, which gives hundredth 1 and no rest. Without subSecondMs_ both steps would be lost.
void ManualClock::Advance(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    ticks_ += milliseconds;
    // Carry in milliseconds so that many small steps add up exactly.
    const uint64_t total =
        static_cast<uint64_t>(subSecondMs_) + now_.time.Hundredths() * 10ull + milliseconds;
    const int64_t wholeSeconds = now_.TotalSeconds() + static_cast<int64_t>(total / 1000);
    const auto restMs = static_cast<uint32_t>(total % 1000);
    DateTime next = DateTime::FromTotalSeconds(wholeSeconds);
    next.time.SetHundredths(static_cast<int>(restMs / 10));
    now_ = next;
    subSecondMs_ = restMs % 10;
}
