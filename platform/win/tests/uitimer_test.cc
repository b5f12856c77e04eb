/*
 * Drives UiTimer from a ManualClock, so no test waits for real time. Each test starts its timers,
 * moves the clock by hand and then lets due handlers run through RunDueTimers, or through the
 * application's RunPending. The handlers record the tick or a tag, which shows when and in what
 * order they ran.
 */
#include "platform/win/uitimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"

namespace {

struct Fired {
    std::vector<uint32_t> ticks;
    UiTimer* restart = nullptr;
    long OnTimer(void*) {
        // The tick is noted before the restart, and the restart happens while RunDueTimers is
        // still working through its round.
        ticks.push_back(TickCount());
        if (restart)
            restart->Start();
        return 0;
    }
};

class UiTimerTest : public ::testing::Test {
  protected:
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}, 1000};
    // Declared after clock, so the scope ends before the clock it refers to is destroyed.
    ScopedClock use{clock};
};

TEST_F(UiTimerTest, RestartedOneShotFiresOnceAfterTheLastStart) {
    Fired fired;
    UiTimer timer;
    timer.SetTimeout(500);
    timer.SetTimeoutHandler(CallbackLink::To<Fired, &Fired::OnTimer>(&fired));
    // Starts at ticks 1000, 1300 and 1600 put the deadline at 1500, 1800 and 2100. The checks come
    // at 1300, 1600 and 1900, each before the current deadline.
    for (int i = 0; i < 3; ++i) {
        timer.Start();
        clock.Advance(300);
        EXPECT_EQ(UiTimer::RunDueTimers(), 0u) << "restart " << i;
    }
    // Last start at tick 1600: due at 2100; the clock is at 1900.
    clock.Advance(199);
    EXPECT_EQ(UiTimer::RunDueTimers(), 0u);
    clock.Advance(1);
    EXPECT_EQ(UiTimer::RunDueTimers(), 1u);
    EXPECT_EQ(fired.ticks, std::vector<uint32_t>{2100});
    EXPECT_FALSE(timer.IsActive());
    clock.Advance(5000);
    EXPECT_EQ(UiTimer::RunDueTimers(), 0u) << "one-shot";
}

TEST_F(UiTimerTest, DueTimersFireInDeadlineOrderAndStopWorks) {
    std::vector<int> order;
    struct Tagged {
        std::vector<int>* order;
        int tag;
        long OnTimer(void*) {
            order->push_back(tag);
            return 0;
        }
    } a{&order, 1}, b{&order, 2}, c{&order, 3};
    UiTimer ta, tb, tc;
    ta.SetTimeout(300);
    tb.SetTimeout(100);
    tc.SetTimeout(200);
    ta.SetTimeoutHandler(CallbackLink::To<Tagged, &Tagged::OnTimer>(&a));
    tb.SetTimeoutHandler(CallbackLink::To<Tagged, &Tagged::OnTimer>(&b));
    tc.SetTimeoutHandler(CallbackLink::To<Tagged, &Tagged::OnTimer>(&c));
    ta.Start();
    tb.Start();
    tc.Start();
    EXPECT_EQ(UiTimer::MillisecondsToNextDeadline(), 100);
    tc.Stop();
    clock.Advance(1000);
    EXPECT_EQ(UiTimer::RunDueTimers(), 2u);
    // Both remaining timers are overdue in one round: tag 2 was due after 100 ms and tag 1 after
    // 300, whatever the order of the starts.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(UiTimer::MillisecondsToNextDeadline(), -1);
}

TEST_F(UiTimerTest, AHandlerRestartingWithZeroTimeoutWaitsForTheNextRound) {
    Fired fired;
    UiTimer timer;
    timer.SetTimeout(0);
    fired.restart = &timer;
    timer.SetTimeoutHandler(CallbackLink::To<Fired, &Fired::OnTimer>(&fired));
    timer.Start();
    EXPECT_EQ(UiTimer::RunDueTimers(), 1u);
    // The clock has not moved, so the restarted timer is due at once. One firing per round keeps
    // such a handler from holding RunDueTimers in an endless loop.
    EXPECT_EQ(UiTimer::RunDueTimers(), 1u);
    // The handler has started the timer again, so it is still pending here.
    timer.Stop();
}

TEST_F(UiTimerTest, DeadlinesSurviveTheTickCountWrapping) {
    clock.SetTickCount(0xffffff00u);
    Fired fired;
    UiTimer timer;
    timer.SetTimeout(0x200);
    timer.SetTimeoutHandler(CallbackLink::To<Fired, &Fired::OnTimer>(&fired));
    timer.Start();
    // The deadline 0xffffff00 + 0x200 wraps to 0x100. The clock now reads 0xff, one tick early,
    // although it started from a far larger number.
    clock.Advance(0x1ff);
    EXPECT_EQ(UiTimer::RunDueTimers(), 0u);
    clock.Advance(1);
    EXPECT_EQ(UiTimer::RunDueTimers(), 1u);
}

TEST_F(UiTimerTest, RunPendingFiresTimersThenPostedEvents) {
    auto& app = UiApplication::Instance();
    std::vector<std::string> log;
    struct Step {
        std::vector<std::string>* log;
        const char* name;
        long Run(void*) {
            log->push_back(name);
            return 0;
        }
    } timerStep{&log, "timer"}, eventStep{&log, "event"};
    UiTimer timer;
    timer.SetTimeout(10);
    timer.SetTimeoutHandler(CallbackLink::To<Step, &Step::Run>(&timerStep));
    timer.Start();
    app.PostUserEvent(CallbackLink::To<Step, &Step::Run>(&eventStep), nullptr);
    clock.Advance(10);
    // The event was posted before the timer came due, yet the timer runs first. The result counts
    // both kinds together.
    EXPECT_EQ(app.RunPending(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "event"}));
}

}  // namespace
