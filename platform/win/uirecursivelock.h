// UiRecursiveLock: the user-interface lock. Recursive for its owner thread, and able to let go
// of every level at once (ReleaseAll) and take them back (Reacquire), which an event loop does
// around its waits so that other threads get in while it sleeps, however deeply nested the
// loop (a modal dialog inside a handler) is.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class UiRecursiveLock {
  public:
    void Acquire() {
        mutex_.lock();
        Entered();
    }
    bool TryAcquire() {
        if (!mutex_.try_lock())
            return false;
        Entered();
        return true;
    }
    void Release() {
        if (--depth_ == 0)
            owner_.store(std::thread::id());
        mutex_.unlock();
    }
    bool IsHeldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }
    // Lets go of every level this thread holds; answers how many (0 when it holds none).
    uint32_t ReleaseAll() {
        if (!IsHeldByThisThread())
            return 0;
        uint32_t levels = depth_;
        for (uint32_t i = 0; i < levels; ++i)
            Release();
        return levels;
    }
    void Reacquire(uint32_t levels) {
        for (uint32_t i = 0; i < levels; ++i)
            Acquire();
    }

  private:
    void Entered() {
        if (depth_++ == 0)
            owner_.store(std::this_thread::get_id());
    }
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0;  // changed only by the owner, under the mutex
};
