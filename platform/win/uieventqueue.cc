/*
 * Holds calls posted from any thread and runs them in order, with one mutex guarding the entries,
 * the last id and the wake-up. Neither handlers nor the wake-up are called under the lock, so they
 * may call back into the queue.
 */
#include "platform/win/uieventqueue.h"

#include <algorithm>

void UiEventQueue::SetWakeUp(WakeUp wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

uint32_t UiEventQueue::Post(CallbackLink link, void* argument) {
    WakeUp wake;
    uint32_t id;
    {
        std::lock_guard lock(mutex_);
        id = ++lastId_;
        // Zero is skipped when the counter wraps.
        if (id == 0)
            id = ++lastId_;
        entries_.push_back({id, link, argument});
        wake = wakeUp_;
    }
    if (wake)
        wake();
    return id;
}

bool UiEventQueue::Remove(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

size_t UiEventQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool UiEventQueue::RunOne() {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty())
            return false;
        // Taken out before the call, so Remove answers false for an event that is already running.
        entry = entries_.front();
        entries_.pop_front();
    }
    entry.link.Call(entry.argument);
    return true;
}

size_t UiEventQueue::Pump() {
    uint32_t last;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty())
            return 0;
        last = entries_.back().id;
    }
    size_t ran = 0;
    while (true) {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            // Ids grow with posting order (until they wrap after 2^32 posts), so everything
            // queued up to `last` is at the front.
            if (entries_.empty())
                break;
            entry = entries_.front();
            // The signed difference also works across the wrap: with last 0xFFFFFFFF the next id
            // is 1, the difference is 2 and the loop stops. Comparing ids instead of counting
            // entries stays right when a handler removes queued events.
            if (static_cast<int32_t>(entry.id - last) > 0)
                break;
            entries_.pop_front();
        }
        entry.link.Call(entry.argument);
        ++ran;
    }
    return ran;
}
