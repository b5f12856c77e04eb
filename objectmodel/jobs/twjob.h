// TwJob: deferred work that runs later on the user-interface thread, one job at a time, from
// the one process-wide job queue (TwJobQueue, installed with TwSetJobQueue at module start).
// A job first tries to lock what it works on; while it cannot, it stays first in the queue
// and blocks the jobs behind it. Once it runs, the queue unlocks and deletes it.
//
// A job may carry a completion link: the alive token of an owner waiting for it, told through
// TwJobOwner::JobDone after the job's work when the owner still exists.
//
//   class GoOnline : public TwJob { void Execute() override { ... } };
//   TwPostJob(std::make_unique<GoOnline>());
#pragma once

#include <memory>

#include "objectmodel/alivetoken.h"

class TwJob;

// Whoever waits for jobs it posted.
class TwJobOwner {
  public:
    virtual void JobDone(TwJob& job) = 0;

  protected:
    ~TwJobOwner() = default;
};

class TwJob {
  public:
    TwJob() = default;
    TwJob(const TwJob&) = delete;
    TwJob& operator=(const TwJob&) = delete;
    // Releases the completion link.
    virtual ~TwJob() = default;

    // Whether the job can run now; true by default. A job whose subject has vanished cancels
    // itself here (TwCancelJob deletes it) and answers false without touching itself again.
    virtual bool TryLock() { return true; }
    virtual void Unlock() {}
    virtual void Execute() = 0;

    // Execute, then JobDone on the owner of the completion link while that owner exists.
    void Run();

    void SetCompletionLink(TwRef<TwAliveToken<TwJobOwner>> link) { completion_ = std::move(link); }

  private:
    TwRef<TwAliveToken<TwJobOwner>> completion_;
};

// The process-wide queue. Add takes the job over; Remove takes it out when it is pending and
// deletes it in any case (the caller gives up a job that was never added).
class TwJobQueue {
  public:
    virtual void Add(std::unique_ptr<TwJob> job) = 0;
    virtual void Remove(TwJob* job) = 0;

  protected:
    ~TwJobQueue() = default;
};

// Installs the queue (null: none); the caller keeps it alive while installed.
void TwSetJobQueue(TwJobQueue* queue);
TwJobQueue* TwGetJobQueue();
// Hands the job to the installed queue; without a queue the job is dropped.
void TwPostJob(std::unique_ptr<TwJob> job);
// Takes the job out of the installed queue and deletes it; without a queue it is deleted.
void TwCancelJob(TwJob* job);
