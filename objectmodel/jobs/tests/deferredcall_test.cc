// Deferred calls: one call per post however often it is posted, timer and event forms,
// cancelling, destruction from inside the handler and with a call pending, posts from
// another thread.
#include "objectmodel/jobs/deferredcall.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"

namespace {

struct Target {
    std::vector<long> arguments;
    std::vector<std::thread::id> threads;
    std::unique_ptr<TwDeferredCall>* destroyInside = nullptr;

    long Handle(void* argument) {
        arguments.push_back(reinterpret_cast<long>(argument));
        threads.push_back(std::this_thread::get_id());
        if (destroyInside)
            destroyInside->reset();
        return 0;
    }
};

void* Arg(long n) {
    return reinterpret_cast<void*>(n);
}

class DeferredCallTest : public ::testing::Test {
  protected:
    void SetUp() override { UiApplication::Instance().RunPending(); }
    static size_t Turn() { return UiApplication::Instance().RunPending(); }

    ManualClock clock;
    ScopedClock use{clock};
    Target target;
    CallbackLink link = CallbackLink::To<Target, &Target::Handle>(&target);
};

TEST_F(DeferredCallTest, PostedTwiceBeforeTheLoopTurnsCallsOnceWithTheSecondArgument) {
    for (bool useTimer : {false, true}) {
        SCOPED_TRACE(useTimer ? "timer" : "user event");
        target.arguments.clear();
        TwDeferredCall call(link);
        call.Post(Arg(1), useTimer);
        call.Post(Arg(2), useTimer);
        EXPECT_TRUE(call.IsPending());
        EXPECT_TRUE(target.arguments.empty());
        Turn();
        Turn();
        EXPECT_EQ(target.arguments, (std::vector<long>{2}));
        EXPECT_FALSE(call.IsPending());
    }
}

TEST_F(DeferredCallTest, ANewPostReplacesThePendingOneOfTheOtherForm) {
    TwDeferredCall call(link);
    call.Post(Arg(1), true);
    call.Post(Arg(2), false);
    Turn();
    call.Post(Arg(3), false);
    call.Post(Arg(4), true);
    Turn();
    Turn();
    EXPECT_EQ(target.arguments, (std::vector<long>{2, 4}));
}

TEST_F(DeferredCallTest, CancelAndCallNow) {
    TwDeferredCall call(link);
    call.Post(Arg(1), false);
    call.Cancel();
    call.Post(Arg(2), true);
    call.Cancel();
    Turn();
    EXPECT_TRUE(target.arguments.empty());
    call.Post(Arg(3), false);
    call.CallNow();
    EXPECT_EQ(target.arguments, (std::vector<long>{3}));
    Turn();
    EXPECT_EQ(target.arguments, (std::vector<long>{3})) << "the pending call was dropped";
}

TEST_F(DeferredCallTest, WithoutAHandlerNothingIsPosted) {
    TwDeferredCall call;
    call.Post(Arg(1), false);
    EXPECT_FALSE(call.IsPending());
    EXPECT_EQ(UiApplication::Instance().PendingUserEvents(), 0u);
}

TEST_F(DeferredCallTest, DestroyedInsideItsOwnHandler) {
    for (bool useTimer : {false, true}) {
        auto call = std::make_unique<TwDeferredCall>(link);
        target.destroyInside = &call;
        call->Post(Arg(5), useTimer);
        Turn();
        EXPECT_EQ(call, nullptr);
    }
    EXPECT_EQ(target.arguments, (std::vector<long>{5, 5}));
}

TEST_F(DeferredCallTest, DestroyedWithACallPendingNeverCalls) {
    for (bool useTimer : {false, true}) {
        auto call = std::make_unique<TwDeferredCall>(link);
        call->Post(Arg(1), useTimer);
        call.reset();
        Turn();
    }
    EXPECT_TRUE(target.arguments.empty());
    EXPECT_EQ(UiApplication::Instance().PendingUserEvents(), 0u);
}

TEST_F(DeferredCallTest, PostsFromAnotherThreadRunOnThePumpingThread) {
    TwDeferredCall call(link);
    call.EnableLock();
    std::thread poster([&] {
        for (long i = 1; i <= 100; ++i)
            call.Post(Arg(i), false);
    });
    poster.join();
    Turn();
    EXPECT_EQ(target.arguments, (std::vector<long>{100}));
    ASSERT_EQ(target.threads.size(), 1u);
    EXPECT_EQ(target.threads[0], std::this_thread::get_id());
}

TEST_F(DeferredCallTest, PostsFromTwoThreadsAtOnceLeaveOneCall) {
    TwDeferredCall call(link);
    call.EnableLock();
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                call.Post(Arg(7), false);
        });
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(UiApplication::Instance().PendingUserEvents(), 1u);
    Turn();
    EXPECT_EQ(target.arguments, (std::vector<long>{7}));
}

}  // namespace
