// The frame loader, the task frame in a desktop frame and the controller the desktop holds.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include "datastore/calendardatabase.h"
#include "datastore/filelocations.h"
#include "datastore/tidecoreregistrar.h"
#include "datastore/twcalendarserver.h"
#include "frames/twappdispatcher.h"
#include "frames/twframeloader.h"
#include "frames/twframesmodule.h"
#include "frames/twstandaloneframe.h"
#include "frames/twtaskframe.h"
#include "frames/twzepbridge.h"
#include "frames/twzepcontroller.h"
#include "objectmodel/storagecontainer.h"
#include "options/options.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uifiledialog.h"
#include "platform/win/uiwindow.h"

namespace {

namespace fs = std::filesystem;

// A desktop frame: a container window, the dispatches it answers, what it was given.
class FakeFrame final : public ZepObject, public DeskFrame, public DeskComponent {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override {
        // The pointer is converted to the requested base before it is returned. With several bases
        // each may sit at its own address, and the caller reads the result as the face the id
        // names. Acquire gives the caller a reference of its own.
        if (id == kZepIdDeskFrame) {
            DeskFrame* f = this;
            f->Acquire();
            return f;
        }
        if (id == kZepIdComponent) {
            DeskComponent* f = this;
            f->Acquire();
            return f;
        }
        return ZepObject::QueryInterface(id);
    }
    UiWindow* GetContainerWindow() override { return &container; }
    // Answers every query, whatever the URL, with the one recorder. A test can therefore see what
    // was asked for in queries and what was then sent in dispatched.
    ZepRef<DeskDispatch> QueryDispatch(const ZepString& url, const ZepString& target,
                                       uint32_t flags) override {
        // Stored as url@target/flags, for example .component:tw/cmbview@mainframe/9; an empty URL
        // leaves the text starting with @.
        queries.push_back(url.ToUtf8() + "@" + target.ToUtf8() + "/" + std::to_string(flags));
        return ZepRef<DeskDispatch>(recorder.Get());
    }
    // The controller is held by reference, the window only by plain pointer. Deleting the window
    // does not reset that pointer, so a test must not use it afterwards.
    void SetComponent(UiWindow* w, const ZepRef<ZepInterface>& c) override {
        window = w;
        controller = c;
    }
    void ContextChanged() override { ++changes; }
    void AddEventListener(const ZepRef<DeskEventListener>& l) override { listeners.push_back(l); }
    void RemoveEventListener(const ZepRef<DeskEventListener>& l) override {
        std::erase(listeners, l);
    }
    // Walks over a copy because a listener may remove itself while it is told, which would
    // invalidate the iteration over the member. The copied references also keep each listener
    // alive during its call.
    void Dispose() {
        auto copy = listeners;
        for (auto& l : copy)
            l->Disposing();
    }

    struct Recorder final : ZepObject, DeskDispatch {
        ZEP_OBJECT_FACES
        ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
        void Dispatch(const ZepString& url, const std::vector<DeskNamedValue>& args) override {
            // Keeps only the name of the first argument, separated by a blank; without arguments
            // the URL stands alone.
            dispatched.push_back(url.ToUtf8() + (args.empty() ? "" : " " + args[0].Name.ToUtf8()));
        }
        void AddStatusListener(const ZepRef<ZepInterface>&, const ZepString&) override {}
        void RemoveStatusListener(const ZepRef<ZepInterface>&, const ZepString&) override {}
        std::vector<std::string> dispatched;
    };

    UiWindow container{nullptr};
    ZepRef<Recorder> recorder = ZepRef<Recorder>::Make();
    std::vector<std::string> queries;
    UiWindow* window = nullptr;
    ZepRef<ZepInterface> controller;
    std::vector<ZepRef<DeskEventListener>> listeners;
    int changes = 0;
};

// Counts instead of setting flags, so a load reported twice would show.
struct Outcome final : ZepObject, DeskLoadListener {
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
    void LoadFinished(const ZepRef<ZepInterface>&) override { ++finished; }
    void LoadCancelled(const ZepRef<ZepInterface>&) override { ++cancelled; }
    int finished = 0, cancelled = 0;
};

// Each test gets a new folder for configuration and data, the real component factories, and
// scripted dialogs in place of ones that wait for a user.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        dir_ = fs::temp_directory_path() / ("tw-loader-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // Both directories point into the temporary folder, so settings and calendars of the
        // person running the tests stay untouched.
        TwSetConfigDir(ZepString::FromUtf8(dir_.string()));
        TwSetDataDir(ZepString::FromUtf8(dir_.string()));
        TwClearComponentFactories();
        TwFramesRegisterFactories();
        UiApplication::Instance().Script().Enable(true);
    }
    void TearDown() override {
        // Answers a test did not use up are dropped here, or the next test's first dialog would
        // receive them.
        UiApplication::Instance().Script().Reset();
        UiApplication::Instance().Script().Enable(false);
        TwClearComponentFactories();
        // With an error code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    // Counted references, because the loader and the task frame are handed references to these
    // objects too.
    ZepRef<FakeFrame> frame_ = ZepRef<FakeFrame>::Make();
    ZepRef<Outcome> outcome_ = ZepRef<Outcome>::Make();
};

TEST(LoaderUrls, AcceptedByArgumentsNotByText) {
    // The rows pair each accepted form with near misses: an empty component name stays refused
    // even with cfg, and cfg must be an argument's own name, not part of another name or of a
    // value.
    const struct {
        const char16_t* url;
        bool accepted;
    } cases[] = {
        {u".component:tw/cmbview", true},
        {u".component:tw/cmbview?cfg=standard", true},
        {u".component:tw/formular?calendaruid=anna&uid=1", true},
        {u".component:tw/initialize", false},
        {u".component:tw/", false},
        {u".component:tw/?cfg=1", false},
        {u".component:tX/cmbview?cfg=1", false},
        {u".component:tw/cmbview?xcfg=1", false},  // the text "cfg=" inside another name
        {u".component:tw/cmbview?title=cfg=1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TwLoaderAcceptsUrl(c.url), c.accepted) << ZepString(c.url).ToUtf8();
    EXPECT_TRUE(TwIsViewUrl(u".component:tw/formular?uid=1"));
    // The view is recognised by the component's name, so the same word in an argument does not
    // count.
    EXPECT_FALSE(TwIsViewUrl(u".component:tw/users?x=formular"));
}

TEST_F(LoaderTest, UnknownEnvironmentOrUnconfiguredServerCancels) {
    auto loader = ZepRef<TwFrameLoader>::Make();
    // An environment name that is not configured cancels the load without a scripted answer being
    // needed.
    loader->Load(ZepRef<DeskFrame>(frame_.Get()), u".component:tw/cmbview?cfg=nosuch", {},
                 ZepRef<DeskLoadListener>(outcome_.Get()));
    EXPECT_EQ(outcome_->cancelled, 1);
    // The answer has to be queued before Load, because the message box is modal and is answered
    // inside that call.
    UiApplication::Instance().Script().PushAnswer(UiModalKind::kMessageBox, 1);
    loader->Load(ZepRef<DeskFrame>(frame_.Get()),
                 u".component:tw/cmbview?cfg=standard&serveruid=127.0.0.1:4000", {},
                 ZepRef<DeskLoadListener>(outcome_.Get()));
    EXPECT_EQ(outcome_->cancelled, 2) << "a server address is no configured entry";
    // Neither attempt may hand a window to the desktop; a cancelled load leaves the frame as it
    // was.
    EXPECT_EQ(frame_->window, nullptr);
}

TEST_F(LoaderTest, TaskFrameInTheDesktopFrameAndItsController) {
    auto loader = ZepRef<TwFrameLoader>::Make();
    loader->Load(ZepRef<DeskFrame>(frame_.Get()),
                 u".component:tw/users?cfg=standard&calendaruid=anna", {},
                 ZepRef<DeskLoadListener>(outcome_.Get()));
    // The outcome and the window are asserted, since everything below dereferences what a finished
    // load leaves in the frame.
    ASSERT_EQ(outcome_->finished, 1);
    ASSERT_NE(frame_->window, nullptr);
    ASSERT_EQ(frame_->listeners.size(), 1u) << "the task frame follows the desktop frame";
    // The desktop holds the controller as a plain interface; its two roles are asked for
    // separately and both are kept past the end of the window.
    ZepRef<DeskController> controller =
        ZepQuery<DeskController>(frame_->controller.Get(), kZepIdController);
    ASSERT_TRUE(controller);
    ZepRef<DeskWindowServices> services =
        ZepQuery<DeskWindowServices>(frame_->controller.Get(), kZepIdWindowServices);
    ASSERT_TRUE(services);
    EXPECT_TRUE(services->GetPrintContext());
    EXPECT_TRUE(services->GetUIConfiguration());
    EXPECT_FALSE(services->CreateDataService()) << "no calendar connection";
    // The target is nonsense on purpose: the URL alone decides whether the controller answers.
    ZepRef<DeskDispatch> close = controller->QueryDispatch(u".zep:tw/close", u"anything", 0);
    ASSERT_TRUE(close);
    close->Dispatch(u".zep:tw/close", {});
    // Closing is left to the desktop: the task frame's command turns into .zep:CloseFrame on the
    // frame that contains it.
    EXPECT_EQ(frame_->recorder->dispatched.back(), ".zep:CloseFrame");
    // The answers keep the length and order of the requests. A command nobody handles leaves a
    // null in its place, and a repeated one is answered each time.
    auto answers = controller->QueryDispatches(
        {{u".zep:tw/close", {}, 0}, {u".zep:nobody", {}, 0}, {u".zep:tw/close", {}, 0}});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[0] && answers[2]);
    EXPECT_FALSE(answers[1]);
    // The desktop lets go of the window: the task frame goes, the controller answers nothing.
    delete frame_->window;
    // The controller outlives the window through the reference held here, so it has to notice that
    // its task frame has gone.
    EXPECT_FALSE(controller->QueryDispatch(u".zep:tw/close", {}, 0));
    EXPECT_FALSE(services->GetUIConfiguration()) << "the window is gone";
    EXPECT_TRUE(services->GetPrintContext()) << "needs no window";
    // The task frame must sign off when it is destroyed, or the desktop would later call a dead
    // listener.
    EXPECT_TRUE(frame_->listeners.empty());
    controller->Dispose();
    // The last query has an empty URL, the target _tool:_menubar and the flags 0.
    EXPECT_EQ(frame_->queries.back(), "@_tool:_menubar/0");
}

TEST_F(LoaderTest, TaskFrameLoadsThroughTheDesktopAndStopsWhenItIsDisposed) {
    // Built without the loader, so the test owns the task frame and deletes it at the end.
    auto* task = new TwTaskFrame(&frame_->container, nullptr, &TwGetOptions().DefaultEnvironment,
                                 nullptr, ZepRef<DeskFrame>(frame_.Get()));
    task->LoadComponent(u".component:tw/cmbview", u"mainframe", true);
    // The load is asked to be deferred, yet the query is there at once: inside a desktop it is
    // passed on and no component is created here.
    EXPECT_EQ(frame_->queries.back(), ".component:tw/cmbview@mainframe/9");
    EXPECT_EQ(frame_->recorder->dispatched.back(), ".component:tw/cmbview Referer");
    frame_->Dispose();
    // Taken after Dispose, so that queries made during it are not counted against the calls below.
    const size_t before = frame_->queries.size();
    task->LoadComponent(u".component:tw/cmbview", {}, false);
    task->Dispatch(u".zep:tw/close");
    EXPECT_EQ(frame_->queries.size(), before);
    delete task;
}

TEST_F(LoaderTest, ImportPutsTheChosenFilesObjectsIntoTheWindowsCalendar) {
    // The calendar file is put in place before anything asks for the local calendar server.
    fs::copy_file(TIDE_DEFCAL_FIXTURE, dir_ / "defcal.txt");
    {
        // The window works on a copy of the default environment and owns it, so nothing done here
        // reaches the shared options.
        auto environment = std::make_unique<TwEnvironmentOptions>(true);
        environment->AssignProperties(TwGetOptions().DefaultEnvironment);
        TwStandaloneFrame window(std::move(environment), TwGetLocalCalendarServer());
        ASSERT_TRUE(window.GetConnection());
        const size_t zones = TwGetLocalCalendarDatabase()->GetTimeZones().GetCount();
        const fs::path file = dir_ / "zones.txt";
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the import reads it.
        std::ofstream(file) << "Begin:TimeZones\nUid:tokyo\nDescription:Tokyo\nEnd:TimeZones\n";
        UiFileDialog::SetScriptedPath(file);
        auto& script = UiApplication::Instance().Script();
        // The path is the same for both attempts and only the answer differs: 0 cancels, 1
        // accepts. Each dialog takes one answer.
        script.PushAnswer(UiModalKind::kFileDialog, 0);
        EXPECT_FALSE(window.ImportTextObjects()) << "cancelled";
        script.PushAnswer(UiModalKind::kFileDialog, 1);
        // The second attempt goes through the command, which covers the way from the URL to the
        // import as well.
        window.Dispatch(u".zep:tw/import");
        EXPECT_EQ(TwGetLocalCalendarDatabase()->GetTimeZones().GetCount(), zones + 1);
    }
    // Comes after the inner block, because the window with its calendar connection must be gone
    // before the servers are released.
    TwReleaseCalendarServers();
}

}  // namespace
