#include "platform/zep/zeptaskgroup.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/zep/zepreactor.h"

// The group's own queue: a worker takes one task from it, so that a task a worker has not yet
// reached can still be run by Wait, and a worker that comes late finds nothing and leaves.
struct ZepTaskGroup::State {
    std::mutex mutex;
    std::condition_variable done;
    std::deque<std::function<void()>> queued;
    size_t running = 0;
    std::exception_ptr failure;

    // Runs one queued task, if any is left; false when none was.
    bool RunOne(std::unique_lock<std::mutex>& lock) {
        if (queued.empty())
            return false;
        std::function<void()> task = std::move(queued.front());
        queued.pop_front();
        ++running;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
        task = nullptr;  // what it held goes before the group hears it ended
        lock.lock();
        if (thrown && !failure)
            failure = thrown;
        if (--running == 0 && queued.empty())
            done.notify_all();
        return true;
    }
};

ZepTaskGroup::ZepTaskGroup() : state_(std::make_shared<State>()), reactor_(ZepReactor::Running()) {}

ZepTaskGroup::~ZepTaskGroup() {
    try {
        Wait();
    } catch (...) {
    }
}

void ZepTaskGroup::Run(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->queued.push_back(std::move(task));
    }
    if (reactor_) {
        reactor_->Post(
            [state = state_] {
                std::unique_lock lock(state->mutex);
                state->RunOne(lock);
            },
            true);
    }
}

void ZepTaskGroup::Wait() {
    std::unique_lock lock(state_->mutex);
    while (state_->RunOne(lock)) {
    }
    state_->done.wait(lock, [&] { return state_->running == 0 && state_->queued.empty(); });
    if (std::exception_ptr failure = std::exchange(state_->failure, nullptr))
        std::rethrow_exception(failure);
}
