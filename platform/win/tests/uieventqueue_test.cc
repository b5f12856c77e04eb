/*
 * Checks how posted events are queued and run, first on a queue of its own and then through the
 * shared application object. Posting stores a callback link with an argument, and nothing runs
 * until some thread pumps; that thread then runs the handlers in posting order while holding the
 * user-interface lock. The application is one instance for all tests here, so they drain its
 * queue, restore its mode or compare against earlier counts. The remaining checks cover its
 * arguments, settings and beep counter.
 */
#include "platform/win/uieventqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/uiapplication.h"

namespace {

// Target of the handlers below. The queue pointer is needed only by a handler that posts again
// while it runs.
struct Log {
    std::vector<std::string> lines;
    UiEventQueue* queue = nullptr;
};

// The argument travels as an untyped pointer, so the tests cast away const from string literals.
// That holds only while handlers read the text, as this one does; literals outlive any queue.
long Append(void* object, void* argument) {
    static_cast<Log*>(object)->lines.push_back(static_cast<const char*>(argument));
    return 0;
}

// Posts "second" while it runs: the new event must wait until this handler has returned.
long PostsAnother(void* object, void* argument) {
    auto* log = static_cast<Log*>(object);
    log->lines.push_back(std::string(static_cast<const char*>(argument)) + " begins");
    log->queue->Post(CallbackLink{log, Append}, const_cast<char*>("second"));
    log->lines.push_back(std::string(static_cast<const char*>(argument)) + " ends");
    return 0;
}

TEST(UiEventQueue, RunsInOrderAfterTheCurrentHandler) {
    UiEventQueue queue;
    Log log;
    log.queue = &queue;
    queue.Post(CallbackLink{&log, PostsAnother}, const_cast<char*>("first"));
    queue.Post(CallbackLink{&log, Append}, const_cast<char*>("third"));
    // The first pump covers "first" and "third", which were queued when it began. "second" is
    // added during it, lands behind them and is left for the next pump, so a handler that keeps
    // posting can't keep one pump going forever.
    EXPECT_EQ(queue.Pump(), 2u) << "events posted during the pump wait for the next one";
    EXPECT_EQ(queue.Pump(), 1u);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"first begins", "first ends", "third", "second"}));
}

TEST(UiEventQueue, RemovesByIdUntilTheEventRan) {
    UiEventQueue queue;
    Log log;
    uint32_t a = queue.Post(CallbackLink{&log, Append}, const_cast<char*>("a"));
    uint32_t b = queue.Post(CallbackLink{&log, Append}, const_cast<char*>("b"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Remove reports whether the event was still waiting: true once, then false for the same id,
    // and false for "b" after it ran. Ids are nonzero here.
    EXPECT_TRUE(queue.Remove(a));
    EXPECT_FALSE(queue.Remove(a));
    queue.Pump();
    EXPECT_FALSE(queue.Remove(b)) << "already ran";
    EXPECT_EQ(log.lines, std::vector<std::string>{"b"});
}

TEST(UiApplication, EventsPostedFromAnotherThreadRunOnThePumpingThread) {
    auto& app = UiApplication::Instance();
    // Clears events left by earlier tests, which would otherwise spoil the exact count of 100
    // below.
    app.PumpUserEvents();
    struct Seen {
        std::thread::id thread;
        int count = 0;
    } seen;
    // A lambda without captures converts to the plain function pointer a link holds, so its state
    // has to come in through the object pointer.
    auto record = [](void* object, void*) -> long {
        auto* s = static_cast<Seen*>(object);
        s->thread = std::this_thread::get_id();
        ++s->count;
        return 0;
    };
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            app.PostUserEvent(CallbackLink{&seen, record}, nullptr);
    });
    // Joining first guarantees that all 100 events are queued before the pump. Only the pumping
    // thread touches the record, so its counter needs no atomic.
    poster.join();
    EXPECT_EQ(app.PumpUserEvents(), 100u);
    EXPECT_EQ(seen.count, 100);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
}

TEST(UiApplication, TheUserInterfaceLockIsRecursiveAndExcludesOtherThreads) {
    auto& app = UiApplication::Instance();
    UiLockGuard outer;
    UiLockGuard inner;  // the same thread takes it again
    // Starts as true, so false afterwards proves that the other thread tried and failed.
    std::atomic<bool> otherGotIt{true};
    std::thread other([&] { otherGotIt = app.TryAcquireUiLock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

TEST(UiApplication, PostedEventsRunUnderTheLock) {
    auto& app = UiApplication::Instance();
    std::atomic<bool> otherGotIt{true};
    auto probe = [](void* object, void*) -> long {
        auto* flag = static_cast<std::atomic<bool>*>(object);
        // The attempt needs a second thread because the lock is recursive: on the pumping thread
        // it would succeed even while held.
        std::thread other([&] {
            bool got = UiApplication::Instance().TryAcquireUiLock();
            if (got)
                UiApplication::Instance().ReleaseUiLock();
            *flag = got;
        });
        // Waiting inside the handler keeps the attempt within the time the pump holds the lock.
        other.join();
        return 0;
    };
    app.PostUserEvent(CallbackLink{&otherGotIt, probe}, nullptr);
    app.PumpUserEvents();
    EXPECT_FALSE(otherGotIt);
}

TEST(UiApplication, SettingsModeAndArguments) {
    auto& app = UiApplication::Instance();
    app.SetArguments({ZepString(u"-mode"), ZepString(u"2")});
    EXPECT_EQ(app.GetArgumentCount(), 2u);
    EXPECT_EQ(app.GetArgument(1), ZepString(u"2"));
    // Arguments count from 0, so index 2 is past the end of two and gives an empty string.
    EXPECT_EQ(app.GetArgument(2), ZepString());
    app.SetMode(kUiModeHelpIdGeneration);
    EXPECT_EQ(app.GetMode(), 2);
    app.SetMode(0);
    EXPECT_EQ(app.GetSettings().dialogFont.Family(), ZepString(u"DejaVu Sans"));
    ASSERT_TRUE(app.Script().IsEnabled()) << "scripted by default when headless";
    // The counter runs on across tests, so only the difference is checked.
    uint32_t before = app.BeepCount();
    app.Beep();
    EXPECT_EQ(app.BeepCount(), before + 1);
}

}  // namespace
