// The active timers of the application, ordered by nothing in particular (there are few):
// the application object owns one and wakes its event loop for the earliest deadline.
// Internal to the window layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class UiTimer;

class UiTimerSchedule {
  public:
    // Told whenever the earliest deadline may have changed.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    void Start(UiTimer& timer);
    void Stop(UiTimer& timer);
    size_t RunDue();
    int64_t MillisecondsToNext() const;

  private:
    std::vector<UiTimer*> active_;
    uint64_t serial_ = 0;
    std::function<void()> changed_;
};
