// UiApplication: the one application object of the process. It owns the toolkit
// application (created on first use when the host has not made one), the style settings, the
// application mode and program arguments, the posted user events, the active timers, the
// recursive user-interface lock and the test script for modal answers.
//
// Threads: the first call of Instance() makes the user-interface thread (the toolkit
// application lives there); everything but PostUserEvent, RemoveUserEvent and the lock runs
// on that thread. Whoever works on user-interface objects from another thread holds
// the lock (the remote component runtime does so through UiLockCallback). The event loop
// (Execute) holds it while it handles events and lets go of every level of it while it waits,
// nested loops of modal dialogs included; posted events and timers always run with it held.
//
//   auto& app = UiApplication::Instance();
//   app.PostUserEvent(CallbackLink::To<Job, &Job::Run>(&job), nullptr);
//   app.PumpUserEvents();                 // tests: what the event loop would do
//   { UiLockGuard ui; ... }               // on another thread
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/callbacklink.h"
#include "platform/obj/zepstring.h"
#include "platform/win/uieventqueue.h"
#include "platform/win/uirecursivelock.h"
#include "platform/win/uiscript.h"
#include "platform/win/uisettings.h"
#include "platform/win/uitimerschedule.h"

// The application mode in which the host asks for the help-id generation run.
inline constexpr uint16_t kUiModeHelpIdGeneration = 2;

class UiApplication {
  public:
    static UiApplication& Instance();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

    const UiSettings& GetSettings() const { return settings_; }
    void SetSettings(const UiSettings& settings) { settings_ = settings; }

    uint16_t GetMode() const { return mode_; }
    void SetMode(uint16_t mode) { mode_ = mode; }

    void SetArguments(std::vector<ZepString> arguments) { arguments_ = std::move(arguments); }
    size_t GetArgumentCount() const { return arguments_.size(); }
    // Empty past the last.
    ZepString GetArgument(size_t index) const;

    // Posted user events (any thread).
    uint32_t PostUserEvent(CallbackLink link, void* argument);
    bool RemoveUserEvent(uint32_t id);
    // Runs the events queued now, under the lock; answers how many ran.
    size_t PumpUserEvents();
    // Due timers, then queued events: one turn of the event loop without waiting.
    size_t RunPending();
    size_t PendingUserEvents() const { return events_.Pending(); }

    // The recursive user-interface lock.
    void AcquireUiLock() { uiLock_.Acquire(); }
    void ReleaseUiLock() { uiLock_.Release(); }
    bool TryAcquireUiLock() { return uiLock_.TryAcquire(); }
    // Lets go of every level this thread holds, answering how many; takes them back.
    uint32_t ReleaseAllUiLock() { return uiLock_.ReleaseAll(); }
    // Whether the calling thread is the user-interface thread.
    bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }
    void ReacquireUiLock(uint32_t levels) { uiLock_.Reacquire(levels); }

    // Runs the toolkit's event loop until Quit; answers its exit code.
    int Execute();
    void Quit();
    bool IsQuitting() const { return quitting_; }

    void Beep();
    uint32_t BeepCount() const { return beeps_; }

    // How many exceptions handlers have let go into the toolkit's dispatch (reported and
    // stopped there).
    uint32_t FailedHandlerCount() const { return failedHandlers_; }

    UiTestScript& Script() { return script_; }
    UiTimerSchedule& Timers() { return timers_; }

  private:
    std::thread::id uiThread_ = std::this_thread::get_id();
    struct Host;
    friend void UiReportFailedHandler(const char* where) noexcept;
    UiApplication();
    ~UiApplication();

    UiSettings settings_;
    uint16_t mode_ = 0;
    std::vector<ZepString> arguments_;
    UiEventQueue events_;
    UiTimerSchedule timers_;
    UiRecursiveLock uiLock_;
    UiTestScript script_;
    bool quitting_ = false;
    uint32_t beeps_ = 0;
    uint32_t failedHandlers_ = 0;
    std::unique_ptr<Host> host_;
};

// The lock callback for runtimes that call in from other threads: 0 acquires, 1 releases.
void UiLockCallback(int operation);

class UiLockGuard {
  public:
    UiLockGuard() { UiApplication::Instance().AcquireUiLock(); }
    ~UiLockGuard() { UiApplication::Instance().ReleaseUiLock(); }
    UiLockGuard(const UiLockGuard&) = delete;
    UiLockGuard& operator=(const UiLockGuard&) = delete;
};
