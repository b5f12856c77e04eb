// The posted job queue: order, jobs that cannot lock yet, cancelling, nested loop turns,
// completion notices.
#include "objectmodel/jobs/postedjobqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/uiapplication.h"

namespace {

using Log = std::vector<std::string>;

// A job that writes what happens to it; it can lock while `*free` is true.
class ScriptedJob final : public TwJob {
  public:
    ScriptedJob(Log& log, std::string name, const bool* free = nullptr)
        : log_(log), name_(std::move(name)), free_(free) {}
    ~ScriptedJob() override { log_.push_back("delete " + name_); }

    bool TryLock() override {
        log_.push_back("try " + name_);
        return !free_ || *free_;
    }
    void Unlock() override { log_.push_back("unlock " + name_); }
    void Execute() override {
        log_.push_back("run " + name_);
        if (during)
            during();
    }

    std::function<void()> during;

  private:
    Log& log_;
    std::string name_;
    const bool* free_;
};

class Owner final : public TwJobOwner {
  public:
    void JobDone(TwJob& job) override { done.push_back(&job); }
    std::vector<TwJob*> done;
    TwAliveAnchor<TwJobOwner> alive{this};
};

class PostedJobQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiApplication::Instance().PumpUserEvents();  // nothing left from elsewhere
        TwSetJobQueue(&queue);
    }
    void TearDown() override { TwSetJobQueue(nullptr); }

    ScriptedJob* Post(const std::string& name, const bool* free = nullptr) {
        auto job = std::make_unique<ScriptedJob>(log, name, free);
        ScriptedJob* raw = job.get();
        TwPostJob(std::move(job));
        return raw;
    }
    static size_t Pump() { return UiApplication::Instance().PumpUserEvents(); }
    static size_t Waiting() { return UiApplication::Instance().PendingUserEvents(); }

    Log log;
    TwPostedJobQueue queue;
};

TEST_F(PostedJobQueueTest, JobsRunOneAtATimeInPostingOrder) {
    Post("a");
    Post("b");
    EXPECT_TRUE(log.empty()) << "nothing runs before the loop turns";
    EXPECT_EQ(Waiting(), 2u);  // one event per job
    Pump();
    EXPECT_EQ(log, (Log{"try a", "run a", "unlock a", "delete a", "try b", "run b", "unlock b",
                        "delete b"}));
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_EQ(Waiting(), 0u) << "the second event found nothing to do and posted nothing";
}

TEST_F(PostedJobQueueTest, AJobThatCannotLockStaysFirstAndBlocksTheOthers) {
    bool free = false;
    Post("a", &free);
    Post("b");
    Pump();
    EXPECT_EQ(log, (Log{"try a", "try a"})) << "both events try the first job only";
    EXPECT_EQ(Waiting(), 2u) << "each handler run posts itself again";
    log.clear();
    Pump();
    EXPECT_EQ(log, (Log{"try a", "try a"}));
    Post("c");
    free = true;
    log.clear();
    Pump();
    EXPECT_EQ(log, (Log{"try a", "run a", "unlock a", "delete a", "try b", "run b", "unlock b",
                        "delete b", "try c", "run c", "unlock c", "delete c"}));
}

TEST_F(PostedJobQueueTest, CancelDeletesPendingAndUnpostedJobs) {
    ScriptedJob* a = Post("a");
    Post("b");
    TwCancelJob(a);
    EXPECT_EQ(log, (Log{"delete a"}));
    auto unposted = std::make_unique<ScriptedJob>(log, "x");
    TwCancelJob(unposted.release());  // not pending: deleted all the same
    TwCancelJob(nullptr);
    Pump();
    EXPECT_EQ(log, (Log{"delete a", "delete x", "try b", "run b", "unlock b", "delete b"}));
}

TEST_F(PostedJobQueueTest, AJobThatCancelsItselfWhileLockingLetsTheNextRunOnTheNextEvent) {
    // As container jobs do when their object is gone.
    class Vanishing final : public TwJob {
      public:
        bool TryLock() override {
            TwCancelJob(this);
            return false;
        }
        void Execute() override { ADD_FAILURE() << "a cancelled job ran"; }
    };
    TwPostJob(std::make_unique<Vanishing>());
    ASSERT_EQ(Pump(), 1u);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    Post("b");
    Pump();
    EXPECT_EQ(log, (Log{"try b", "run b", "unlock b", "delete b"}));
}

TEST_F(PostedJobQueueTest, AJobCancellingItselfWhileRunningIsDeletedOnce) {
    ScriptedJob* a = Post("a");
    a->during = [a] { TwCancelJob(a); };
    Pump();
    EXPECT_EQ(log, (Log{"try a", "run a", "unlock a", "delete a"}));
}

TEST_F(PostedJobQueueTest, ANestedLoopTurnLeavesThePendingJobsToTheOuterRun) {
    ScriptedJob* a = Post("a");
    Post("b");
    a->during = [this] {
        Post("c");
        log.push_back("nested turn ran " + std::to_string(Pump()));
        log.push_back("a ends");
    };
    Pump();
    EXPECT_EQ(log,
              (Log{"try a", "run a", "nested turn ran 2", "a ends", "unlock a", "delete a", "try b",
                   "run b", "unlock b", "delete b", "try c", "run c", "unlock c", "delete c"}));
}

TEST_F(PostedJobQueueTest, CompletionNoticeReachesALivingOwnerOnly) {
    Owner owner;
    ScriptedJob* a = Post("a");
    a->SetCompletionLink(owner.alive.Token());
    Pump();
    ASSERT_EQ(owner.done.size(), 1u);
    EXPECT_EQ(owner.done[0], a);
    EXPECT_EQ(owner.alive.Token()->GetCount(), 1u) << "the deleted job released its link";

    auto gone = std::make_unique<Owner>();
    Post("b")->SetCompletionLink(gone->alive.Token());
    gone.reset();
    Pump();  // the token outlives its owner and says so
    EXPECT_EQ(log.back(), "delete b");
}

TEST(PostedJobQueue, ADestroyedQueueTakesBackItsEvents) {
    Log log;
    {
        TwPostedJobQueue queue;
        TwSetJobQueue(&queue);
        TwPostJob(std::make_unique<ScriptedJob>(log, "a"));
        TwSetJobQueue(nullptr);
    }
    EXPECT_EQ(log, (Log{"delete a"}));
    EXPECT_EQ(UiApplication::Instance().PumpUserEvents(), 0u);
}

TEST(PostedJobQueue, WithoutAQueueJobsAreDropped) {
    Log log;
    TwSetJobQueue(nullptr);
    TwPostJob(std::make_unique<ScriptedJob>(log, "a"));
    TwCancelJob(new ScriptedJob(log, "b"));
    EXPECT_EQ(log, (Log{"delete a", "delete b"}));
}

// A queue whose Add takes a while and notes whether its owner had already taken it away.
class SlowQueue final : public TwJobQueue {
  public:
    void Add(std::unique_ptr<TwJob> job) override {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        addedAfterReplaced = replaced.load();
        jobs.push_back(std::move(job));
    }
    void Remove(TwJob*) override {}

    std::atomic<bool> entered{false};
    std::atomic<bool> replaced{false};
    bool addedAfterReplaced = false;
    std::vector<std::unique_ptr<TwJob>> jobs;
};

TEST(JobQueueTest, ReplacingTheQueueWaitsForAPostFromAnotherThread) {
    Log log;
    SlowQueue queue;
    TwSetJobQueue(&queue);
    std::thread poster([&] { TwPostJob(std::make_unique<ScriptedJob>(log, "late")); });
    while (!queue.entered)
        std::this_thread::yield();
    // Once this returns the owner may destroy the queue: no post may still be going into it.
    TwSetJobQueue(nullptr);
    queue.replaced = true;
    poster.join();
    EXPECT_FALSE(queue.addedAfterReplaced);
    EXPECT_EQ(queue.jobs.size(), 1u);
}

}  // namespace
