#include "objectmodel/jobs/postedjobqueue.h"

#include <algorithm>

#include "platform/win/uiapplication.h"

namespace {

// Set while a handler run is in progress: the run of any queue, as nested loops turn for all.
bool g_handlerBusy = false;

}  // namespace

TwPostedJobQueue::~TwPostedJobQueue() {
    for (const auto& [serial, id] : posted_)
        UiApplication::Instance().RemoveUserEvent(id);
}

void TwPostedJobQueue::Add(std::unique_ptr<TwJob> job) {
    if (!job)
        return;
    pending_.push_back(std::move(job));
    PostHandler();
}

void TwPostedJobQueue::Remove(TwJob* job) {
    if (!job)
        return;
    if (job == running_)
        return;  // RunPending deletes it once its run is over
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [job](const std::unique_ptr<TwJob>& p) { return p.get() == job; });
    if (it != pending_.end()) {
        pending_.erase(it);  // deletes it
        return;
    }
    std::unique_ptr<TwJob> owned(job);
}

void TwPostedJobQueue::PostHandler() {
    const uintptr_t serial = nextSerial_++;
    const uint32_t id = UiApplication::Instance().PostUserEvent(
        CallbackLink::To<TwPostedJobQueue, &TwPostedJobQueue::OnUserEvent>(this),
        reinterpret_cast<void*>(serial));
    posted_.emplace(serial, id);
}

long TwPostedJobQueue::OnUserEvent(void* serial) {
    posted_.erase(reinterpret_cast<uintptr_t>(serial));
    if (g_handlerBusy)
        return 0;  // a job's work turned the loop; the outer run goes on with the rest
    // Cleared however the run ends (a job's exception passes through to the loop).
    struct Busy {
        TwJob*& running;
        Busy(TwJob*& r) : running(r) { g_handlerBusy = true; }
        ~Busy() {
            g_handlerBusy = false;
            running = nullptr;
        }
    } busy(running_);
    RunPending();
    return 0;
}

void TwPostedJobQueue::RunPending() {
    while (!pending_.empty()) {
        TwJob* job = pending_.front().get();
        if (!job->TryLock()) {
            // It stays first (or has cancelled itself and is gone): try again next turn.
            PostHandler();
            return;
        }
        std::unique_ptr<TwJob> owned = std::move(pending_.front());
        pending_.erase(pending_.begin());
        running_ = job;
        job->Run();
        job->Unlock();
        running_ = nullptr;
    }
}
