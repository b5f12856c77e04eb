#include "platform/win/uiapplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "platform/win/uiguard.h"

namespace {

const QEvent::Type kRunPostedEvent = static_cast<QEvent::Type>(QEvent::User + 0x1e5);

// Lives on the user-interface thread: turns the toolkit's wake-ups into runs of the posted
// events and the due timers.
class Driver : public QObject {
  public:
    Driver(UiApplication& app, UiEventQueue& queue) : app_(app), queue_(queue) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            UiRunGuarded("a timer", [this] {
                UiLockGuard ui;
                app_.Timers().RunDue();
            });
            Rearm();
        });
    }

    void Rearm() {
        int64_t ms = app_.Timers().MillisecondsToNext();
        if (ms < 0) {
            timer_.stop();
        } else {
            timer_.start(static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
        }
    }

  protected:
    void customEvent(QEvent* event) override {
        if (event->type() != kRunPostedEvent)
            return;
        UiRunGuarded("a posted event", [this] {
            UiLockGuard ui;
            queue_.RunOne();
        });
    }

  private:
    UiApplication& app_;
    UiEventQueue& queue_;
    QTimer timer_;
};

// The toolkit keeps references to the arguments it was made with for its whole life.
int g_argc = 1;
char g_program[] = "tidewell";
char* g_argv[] = {g_program, nullptr};

}  // namespace

struct UiApplication::Host {
    std::unique_ptr<QApplication> ownApp;
    std::unique_ptr<Driver> driver;
    uint32_t releasedLevels = 0;  // levels of the lock let go of while the loop waits
};

UiApplication& UiApplication::Instance() {
    // Never destroyed: the toolkit application must outlive every window and static of the
    // process, and tearing it down during exit crashes inside the toolkit.
    alignas(UiApplication) static unsigned char storage[sizeof(UiApplication)];
    static UiApplication* app = ::new (storage) UiApplication();
    return *app;
}

UiApplication::UiApplication() : host_(std::make_unique<Host>()) {
    if (!QCoreApplication::instance())
        host_->ownApp = std::make_unique<QApplication>(g_argc, g_argv);
    // Headless, nobody could answer a modal: scripted answers are the default there.
    script_.Enable(QGuiApplication::platformName() == QLatin1String("offscreen"));
    host_->driver = std::make_unique<Driver>(*this, events_);
    Driver* driver = host_->driver.get();
    events_.SetWakeUp(
        [driver] { QCoreApplication::postEvent(driver, new QEvent(kRunPostedEvent)); });
    timers_.SetChanged([driver] { driver->Rearm(); });
}

// The process's instance is never destroyed (see Instance); this is for completeness only.
UiApplication::~UiApplication() {
    events_.SetWakeUp({});
    timers_.SetChanged({});
    host_->driver.reset();
    host_->ownApp.reset();
}

ZepString UiApplication::GetArgument(size_t index) const {
    return index < arguments_.size() ? arguments_[index] : ZepString();
}

uint32_t UiApplication::PostUserEvent(CallbackLink link, void* argument) {
    return events_.Post(link, argument);
}

bool UiApplication::RemoveUserEvent(uint32_t id) {
    return events_.Remove(id);
}

size_t UiApplication::PumpUserEvents() {
    UiLockGuard ui;
    return events_.Pump();
}

size_t UiApplication::RunPending() {
    UiLockGuard ui;
    size_t ran = timers_.RunDue();
    return ran + events_.Pump();
}

int UiApplication::Execute() {
    quitting_ = false;
    UiLockGuard ui;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection blocking, awake;
    if (dispatcher) {
        blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (host_->releasedLevels == 0)
                host_->releasedLevels = uiLock_.ReleaseAll();
        });
        awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            uint32_t levels = std::exchange(host_->releasedLevels, 0);
            uiLock_.Reacquire(levels);
        });
    }
    int code = QCoreApplication::exec();
    QObject::disconnect(blocking);
    QObject::disconnect(awake);
    uiLock_.Reacquire(std::exchange(host_->releasedLevels, 0));
    return code;
}

void UiApplication::Quit() {
    quitting_ = true;
    QCoreApplication::quit();
}

void UiApplication::Beep() {
    ++beeps_;
    if (!script_.IsEnabled())
        QApplication::beep();
}

void UiReportFailedHandler(const char* where) noexcept {
    ++UiApplication::Instance().failedHandlers_;
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "uncaught exception in %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "uncaught exception in %s\n", where);
    }
}

void UiLockCallback(int operation) {
    if (operation == 0) {
        UiApplication::Instance().AcquireUiLock();
    } else {
        UiApplication::Instance().ReleaseUiLock();
    }
}
