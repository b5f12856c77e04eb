// TwPostedJobQueue: the job queue of the module. Each Add posts one user event; the event
// handler runs the pending jobs in order, each once its TryLock succeeds. A job that cannot
// lock stays first, the handler posts itself again and stops, so later jobs never overtake
// it. While a job runs, a nested turn of the event loop (a modal dialog inside the job) finds
// the handler busy and leaves the pending jobs to the outer run.
//
//   TwPostedJobQueue queue;
//   TwSetJobQueue(&queue);
//   TwPostJob(std::make_unique<CopyJob>(...));
//   UiApplication::Instance().PumpUserEvents();     // tests: the next turn of the loop
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "objectmodel/jobs/twjob.h"

class TwPostedJobQueue : public TwJobQueue {
  public:
    TwPostedJobQueue() = default;
    // Deletes the pending jobs and takes back its posted events.
    ~TwPostedJobQueue();
    TwPostedJobQueue(const TwPostedJobQueue&) = delete;
    TwPostedJobQueue& operator=(const TwPostedJobQueue&) = delete;

    void Add(std::unique_ptr<TwJob> job) override;
    // The job running right now is deleted when its run is over.
    void Remove(TwJob* job) override;

    size_t GetPendingCount() const { return pending_.size(); }

  private:
    void PostHandler();
    long OnUserEvent(void* serial);
    void RunPending();

    std::vector<std::unique_ptr<TwJob>> pending_;
    TwJob* running_ = nullptr;
    // Posted events not yet run, by the serial their argument carries.
    std::map<uintptr_t, uint32_t> posted_;
    uintptr_t nextSerial_ = 1;
};
