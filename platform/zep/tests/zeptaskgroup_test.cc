// Spreading a call's work: every task runs once and Wait returns after the last, on workers
// while a reactor runs and on the caller without one; a task's exception reaches Wait.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/zep/zepreactor.h"
#include "platform/zep/zeptaskgroup.h"

namespace {

// Runs `count` tasks in a group; answers the threads they ran on.
std::set<std::thread::id> RunTasks(size_t count, std::vector<int>& hits) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    ZepTaskGroup group;
    for (size_t i = 0; i < count; ++i) {
        group.Run([&, i] {
            ++hits[i];
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
    }
    group.Wait();
    return threads;
}

TEST(ZepTaskGroup, WithoutAReactorEveryTaskRunsOnTheCaller) {
    ASSERT_EQ(ZepReactor::Running(), nullptr);
    ZepTaskGroup probe;
    EXPECT_FALSE(probe.Spreads());
    std::vector<int> hits(8, 0);
    const auto threads = RunTasks(hits.size(), hits);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(hits, std::vector<int>(8, 1));
}

TEST(ZepTaskGroup, WithAReactorTasksRunOnceEachAndWaitFollowsTheLast) {
    auto reactor = ZepReactor::Shared();
    ASSERT_NE(reactor, nullptr);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> hits(16, 0);
        RunTasks(hits.size(), hits);
        ASSERT_EQ(hits, std::vector<int>(16, 1)) << round;
    }
    // Tasks that hold each other up only finish when they run side by side.
    std::atomic<int> arrived{0};
    ZepTaskGroup group;
    ASSERT_TRUE(group.Spreads());
    group.Run([&] {
        ++arrived;
        while (arrived < 2)
            std::this_thread::yield();
    });
    ++arrived;
    while (arrived < 2)
        std::this_thread::yield();
    group.Wait();
}

TEST(ZepTaskGroup, TheFirstExceptionReachesWaitAfterEveryTaskEnded) {
    auto reactor = ZepReactor::Shared();
    std::atomic<int> ran{0};
    ZepTaskGroup group;
    group.Run([] { throw std::runtime_error("bad part"); });
    for (int i = 0; i < 4; ++i)
        group.Run([&] { ++ran; });
    EXPECT_THROW(group.Wait(), std::runtime_error);
    EXPECT_EQ(ran, 4);
    group.Run([&] { ++ran; });  // the group goes on after a failure it reported
    EXPECT_NO_THROW(group.Wait());
    EXPECT_EQ(ran, 5);
}

}  // namespace
