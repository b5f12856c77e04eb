// The toolkit's event loop drains the same posted-event queue and fires the same timers as
// the explicit pump, and lets other threads take the user-interface lock while it waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"

namespace {

struct Loop {
    std::vector<std::string> log;
    std::atomic<bool> running{false};
    std::atomic<bool> timerFired{false};
    long First(void*) {
        log.push_back("first");
        running = true;
        return 0;
    }
    long Timer(void*) {
        log.push_back("timer");
        timerFired = true;
        return 0;
    }
    long Quit(void*) {
        log.push_back("quit");
        UiApplication::Instance().Quit();
        return 0;
    }
};

TEST(UiEventLoop, RunsPostedEventsAndTimersAndReleasesTheLockWhileWaiting) {
    auto& app = UiApplication::Instance();
    app.PumpUserEvents();
    Loop loop;
    UiTimer timer;
    timer.SetTimeout(20);
    timer.SetTimeoutHandler(CallbackLink::To<Loop, &Loop::Timer>(&loop));
    timer.Start();
    app.PostUserEvent(CallbackLink::To<Loop, &Loop::First>(&loop), nullptr);

    std::atomic<bool> lockTaken{false};
    std::thread other([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Once the timer has fired the loop waits with nothing to do: take the lock it let go of.
        while (!(loop.running && loop.timerFired) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (std::chrono::steady_clock::now() < deadline) {
            if (app.TryAcquireUiLock()) {
                lockTaken = true;
                app.ReleaseUiLock();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app.PostUserEvent(CallbackLink::To<Loop, &Loop::Quit>(&loop), nullptr);
    });
    app.Execute();
    other.join();
    EXPECT_TRUE(lockTaken);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"first", "timer", "quit"}));
    EXPECT_TRUE(app.TryAcquireUiLock()) << "the loop gave the lock back on return";
    app.ReleaseUiLock();
}

}  // namespace

#include <QEventLoop>

namespace {

struct Nested {
    QEventLoop* inner = nullptr;
    std::atomic<bool> innerRunning{false};
    std::atomic<bool> lockTaken{false};
    long RunInner(void*) {
        // A handler that runs a loop of its own, as a modal dialog does, while it holds the lock.
        QEventLoop loop;
        inner = &loop;
        innerRunning = true;
        loop.exec();
        inner = nullptr;
        UiApplication::Instance().Quit();
        return 0;
    }
    long EndInner(void*) {
        if (inner)
            inner->quit();
        return 0;
    }
};

TEST(UiEventLoop, NestedLoopsLetGoOfEveryLevelOfTheLockWhileWaiting) {
    auto& app = UiApplication::Instance();
    app.PumpUserEvents();
    Nested nested;
    app.PostUserEvent(CallbackLink::To<Nested, &Nested::RunInner>(&nested), nullptr);
    std::thread other([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!nested.innerRunning && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (std::chrono::steady_clock::now() < deadline) {
            if (app.TryAcquireUiLock()) {
                nested.lockTaken = true;
                app.ReleaseUiLock();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app.PostUserEvent(CallbackLink::To<Nested, &Nested::EndInner>(&nested), nullptr);
    });
    app.Execute();
    other.join();
    EXPECT_TRUE(nested.lockTaken);
}

}  // namespace
