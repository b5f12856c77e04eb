// UiEventQueue: the posted user events of the application object. Any thread may post a call
// (a CallbackLink and its argument) and remove it again by id; the user-interface thread runs
// them in posting order, each after the handler that is running when it was posted, from the
// host's event loop or, in tests, from an explicit pump.
//
//   uint32_t id = UiApplication::Instance().PostUserEvent(link, arg);
//   UiApplication::Instance().RemoveUserEvent(id);     // false once it ran
//   UiApplication::Instance().PumpUserEvents();        // tests: run what is queued now
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/base/callbacklink.h"

class UiEventQueue {
  public:
    // Called (on the posting thread, after the event is queued) whenever an event is posted,
    // so a host loop can wake up. May be empty.
    using WakeUp = std::function<void()>;

    void SetWakeUp(WakeUp wakeUp);

    // Queues the call; the id is never 0.
    uint32_t Post(CallbackLink link, void* argument);
    // Takes a queued event out; false when it already ran or was never posted.
    bool Remove(uint32_t id);
    size_t Pending() const;

    // Runs the first queued event, if any; true when one ran.
    bool RunOne();
    // Runs the events queued when it starts (events they post wait for the next pump);
    // answers how many ran.
    size_t Pump();

  private:
    struct Entry {
        uint32_t id;
        CallbackLink link;
        void* argument;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    uint32_t lastId_ = 0;
    WakeUp wakeUp_;
};
