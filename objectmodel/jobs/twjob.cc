#include "objectmodel/jobs/twjob.h"

#include <atomic>

namespace {

// The one installed queue of the process.
std::atomic<TwJobQueue*> g_jobQueue{nullptr};

}  // namespace

void TwJob::Run() {
    Execute();
    if (completion_) {
        if (TwJobOwner* owner = completion_->Get())
            owner->JobDone(*this);
    }
}

void TwSetJobQueue(TwJobQueue* queue) {
    g_jobQueue.store(queue);
}

TwJobQueue* TwGetJobQueue() {
    return g_jobQueue.load();
}

void TwPostJob(std::unique_ptr<TwJob> job) {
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
