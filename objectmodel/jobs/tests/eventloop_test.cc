// Under the toolkit's own event loop: posted jobs and deferred calls run on the loop's thread,
// after the handler that posted them, including a call posted from another thread while the
// loop waits.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "objectmodel/jobs/deferredcall.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"

namespace {

struct Scene {
    std::vector<std::string> log;
    std::thread::id loopThread;
    TwDeferredCall fromOutside{CallbackLink::To<Scene, &Scene::Outside>(this)};
    std::thread poster;

    long Outside(void*) {
        log.push_back(std::this_thread::get_id() == loopThread ? "outside call on the loop"
                                                               : "outside call elsewhere");
        UiApplication::Instance().Quit();
        return 0;
    }
    long Watchdog(void*) {
        log.push_back("watchdog");
        UiApplication::Instance().Quit();
        return 0;
    }
};

class Step : public TwJob {
  public:
    Step(Scene& scene, std::string name, bool last)
        : scene_(scene), name_(std::move(name)), last_(last) {}
    void Execute() override {
        scene_.log.push_back(name_);
        if (last_) {
            // The loop is running: post from another thread, which only the loop can pick up.
            Scene* scene = &scene_;  // the job is gone by the time the thread runs
            scene_.poster = std::thread([scene] { scene->fromOutside.Post(nullptr, false); });
        }
    }

  private:
    Scene& scene_;
    std::string name_;
    bool last_;
};

TEST(JobsUnderTheEventLoop, JobsAndCallsRunOnTheLoopThread) {
    auto& app = UiApplication::Instance();
    app.RunPending();
    Scene scene;
    scene.loopThread = std::this_thread::get_id();
    scene.fromOutside.EnableLock();
    TwPostedJobQueue queue;
    TwSetJobQueue(&queue);
    UiTimer watchdog;
    watchdog.SetTimeout(10'000);
    watchdog.SetTimeoutHandler(CallbackLink::To<Scene, &Scene::Watchdog>(&scene));
    watchdog.Start();

    TwPostJob(std::make_unique<Step>(scene, "first job", false));
    TwPostJob(std::make_unique<Step>(scene, "second job", true));
    app.Execute();
    scene.poster.join();
    TwSetJobQueue(nullptr);
    EXPECT_EQ(scene.log,
              (std::vector<std::string>{"first job", "second job", "outside call on the loop"}));
}

}  // namespace
