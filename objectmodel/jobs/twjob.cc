#include "objectmodel/jobs/twjob.h"

#include <atomic>
#include <mutex>

namespace {

// The one installed queue of the process.
std::atomic<TwJobQueue*> g_jobQueue{nullptr};
// Held while a job goes into the queue, so that once a queue is replaced no post from another
// thread (a one-way call's listener) still reaches it: its owner may destroy it next.
std::mutex g_postMutex;

}  // namespace

void TwJob::Run() {
    Execute();
    if (completion_) {
        if (TwJobOwner* owner = completion_->Get())
            owner->JobDone(*this);
    }
}

void TwSetJobQueue(TwJobQueue* queue) {
    std::lock_guard lock(g_postMutex);
    g_jobQueue.store(queue);
}

TwJobQueue* TwGetJobQueue() {
    return g_jobQueue.load();
}

void TwPostJob(std::unique_ptr<TwJob> job) {
    std::lock_guard lock(g_postMutex);
    if (TwJobQueue* queue = TwGetJobQueue())
        queue->Add(std::move(job));
}

void TwCancelJob(TwJob* job) {
    if (TwJobQueue* queue = TwGetJobQueue()) {
        queue->Remove(job);
        return;
    }
    std::unique_ptr<TwJob> owned(job);
}
