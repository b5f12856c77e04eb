// The standalone window: the frame set inside it, history, rebinding, the side pane, keys,
// closing, and a picture of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "datastore/filelocations.h"
#include "datastore/tidecoreregistrar.h"
#include "frames/twappdispatcher.h"
#include "frames/twframeset.h"
#include "frames/twframesmodule.h"
#include "frames/twmenubinder.h"
#include "frames/twselectioncontroller.h"
#include "frames/twstandaloneframe.h"
#include "objectmodel/stringtypes.h"
#include "options/options.h"
#include "options/runningoptions.h"
#include "options/viewoptionsets.h"
#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"
#include "platform/win/uiworkwindow.h"

namespace {

namespace fs = std::filesystem;

// Runs each test on a manual clock with a new configuration folder. Time moves only when a test
// advances it, and timers fire only when it calls RunDueTimers, so delays can be checked to the
// millisecond.
class StandaloneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        dir_ = fs::temp_directory_path() / ("tw-standalone-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        TwSetConfigDir(ZepString::FromUtf8(dir_.string()));
        TwSetDataDir(ZepString::FromUtf8(dir_.string()));
        TwClearComponentFactories();
        TwFramesRegisterFactories();
    }
    void TearDown() override {
        // The shared dispatcher goes before the factories and the folder, so each test begins with
        // a new one.
        TwDestroyAppDispatcher();
        TwClearComponentFactories();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A window over a temporary copy of the default environment, without a calendar server.
    std::unique_ptr<TwStandaloneFrame> Open() {
        auto environment = std::make_unique<TwEnvironmentOptions>(true);
        environment->AssignProperties(TwGetOptions().DefaultEnvironment);
        return std::make_unique<TwStandaloneFrame>(std::move(environment), nullptr);
    }
    TwStandardFrameSet* FrameSet(TwStandaloneFrame& frame) {
        // Gives null when the window shows some other component, so callers check the result or
        // rely on a newly opened window.
        return dynamic_cast<TwStandardFrameSet*>(frame.GetComponent());
    }
    // Takes the way a menu takes: first find who answers the command, then ask for its state. A
    // command without a dispatcher counts as disabled.
    bool Enabled(TwFrame& frame, const char16_t* url) {
        TwDispatch* d = frame.GetRouteProvider().QueryDispatch({url, {}, 3});
        if (!d)
            return false;
        TwFeatureState s;
        // The URL is filled in before the question, because one dispatcher may serve many commands
        // and needs to know which is meant.
        s.Url = url;
        d->GetState(s);
        return s.IsEnabled();
    }
    fs::path dir_;
    // The clock stands before the object that installs it: members are built in this order and
    // destroyed in reverse, so the installed clock never dangles.
    ManualClock clock_;
    ScopedClock use_{clock_};
};

TEST_F(StandaloneTest, OpensWithTheFrameSetAndEmptyHistory) {
    auto frame = Open();
    TwStandardFrameSet* set = FrameSet(*frame);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(frame->GetPosition(), 0);
    EXPECT_FALSE(Enabled(*frame, u".zep:tw/back"));
    EXPECT_FALSE(Enabled(*frame, u".zep:tw/forward"));
    ASSERT_NE(frame->FindFrame(u"mainframe", 3), nullptr);
    ASSERT_NE(frame->FindFrame(u"beamer", 3), nullptr);
    // Checked before time moves; a side pane filled at once would pass the later check but fail
    // here.
    EXPECT_EQ(set->GetBeamer()->GetComponent(), nullptr);
    clock_.Advance(500);
    UiTimer::RunDueTimers();
    ASSERT_NE(set->GetBeamer()->GetComponent(), nullptr) << "the empty content comes 500 ms later";
    EXPECT_EQ(set->GetBeamer()->GetComponent()->GetClassName(), u"EmptyFormularContent");
}

TEST_F(StandaloneTest, TenContextChangesRebindOnceAndMenusFollow) {
    auto frame = Open();
    // Lets the work left over from opening finish, so that the count below starts from rest.
    clock_.Advance(300);
    UiTimer::RunDueTimers();
    const size_t before = frame->GetRebindCount();
    // The changes come 20 ms apart and due timers run after each one. If every change had its own
    // timer or rebound directly, the count would rise by more than one.
    for (int i = 0; i < 10; ++i) {
        frame->ContextChanged();
        clock_.Advance(20);
        UiTimer::RunDueTimers();
    }
    clock_.Advance(300);
    UiTimer::RunDueTimers();
    EXPECT_EQ(frame->GetRebindCount(), before + 1);
    // A rebind that found no commands would also count as one, so both bars must hold entries as
    // well.
    EXPECT_GT(frame->GetMenuBar().GetEntryCount(), 0u);
    EXPECT_GT(frame->GetToolBox().GetEntryCount(), 0u);
}

TEST_F(StandaloneTest, HistoryGoesBackAndForward) {
    auto frame = Open();
    TwFrame* main = frame->FindFrame(u"mainframe", 3);
    main->LoadComponent(u".component:tw/cmbview?a", {}, false);
    // Two loads into the window's own frame: each stores the URL it replaces.
    frame->OnUrlLoaded(u".component:tw/cmbview?a", u".component:tw/cmbview?b");
    main->LoadComponent(u".component:tw/cmbview?b", {}, false);
    frame->OnUrlLoaded(u".component:tw/cmbview?b", u".component:tw/cmbview?c");
    main->LoadComponent(u".component:tw/cmbview?c", {}, false);
    EXPECT_EQ(frame->GetPosition(), 2);
    EXPECT_TRUE(Enabled(*frame, u".zep:tw/back"));
    EXPECT_FALSE(Enabled(*frame, u".zep:tw/forward"));
    frame->Dispatch(u".zep:tw/back");
    EXPECT_EQ(frame->GetPosition(), 1);
    // Going back loads at once: no timer has run since the command.
    EXPECT_EQ(main->GetCurrentUrl(), u".component:tw/cmbview?b");
    EXPECT_TRUE(Enabled(*frame, u".zep:tw/forward"));
    frame->Dispatch(u".zep:tw/forward");
    // No load ever replaced ?c, yet forward brings it back, so the history must also keep the URL
    // that was current when going back.
    EXPECT_EQ(main->GetCurrentUrl(), u".component:tw/cmbview?c");
    frame->Dispatch(u".zep:tw/forward");  // at the end: nothing
    EXPECT_EQ(frame->GetPosition(), 2);
}

TEST_F(StandaloneTest, BeamerTogglesWithItsStateAndRunningOptions) {
    auto frame = Open();
    TwStandardFrameSet* set = FrameSet(*frame);
    // The cast is unchecked; the name of the option set stands for its type.
    auto* running =
        static_cast<TwRunningOptions*>(frame->FindOptionSet(u"RunningOptions", TwOptionSlot::kOwn));
    ASSERT_NE(running, nullptr);
    // The starting state is read, not assumed, so the test holds whether the pane is first shown
    // or hidden.
    const bool first = running->InspectorVisible;
    EXPECT_EQ(set->IsBeamerShown(), first);
    frame->GetRouteProvider().Dispatch(u".zep:tw/beamer");
    EXPECT_NE(set->IsBeamerShown(), first);
    EXPECT_NE(static_cast<bool>(running->InspectorVisible), first);
    frame->GetRouteProvider().Dispatch(u".zep:tw/beamer");
    EXPECT_EQ(set->IsBeamerShown(), first);
    // Unlike the toggle, this command only shows the pane: the result is the same from either
    // state.
    frame->GetRouteProvider().Dispatch(u".zep:tw/opendetails");
    EXPECT_TRUE(set->IsBeamerShown());
    EXPECT_TRUE(running->InspectorVisible);
}

TEST_F(StandaloneTest, DraggingTheSplitKeepsTheSidePaneHeight) {
    auto frame = Open();
    // The side pane must be shown first, otherwise there is no split bar to drag.
    frame->GetRouteProvider().Dispatch(u".zep:tw/opendetails");
    auto* running =
        static_cast<TwRunningOptions*>(frame->FindOptionSet(u"RunningOptions", TwOptionSlot::kOwn));
    auto* split = static_cast<UiSplitWindow*>(FrameSet(*frame)->GetWindow());
    // A fixed size makes the result predictable: with the bar at 300 of 600, the pane gets the
    // remaining 300 less the thickness of the bar.
    split->SetPosSizePixel(UiPoint(0, 0), UiSize(400, 600));
    split->DragBar(2, 300);
    EXPECT_EQ(running->InspectorHeight, 600 - 300 - kUiSplitBarSize);
}

// The state each item of a context menu shows after the menu was bound to the window.
std::map<std::string, bool> ShownStates(TwContextMenu& menu) {
    std::map<std::string, bool> states;
    UiCommandMenu& popup = menu.GetPopup();
    // Looks at the top level only. A submenu is represented by the command of the item that opens
    // it, such as !filters, and separators are left out.
    for (size_t i = 0; i < popup.GetItemCount(); ++i)
        if (!popup.GetItem(i).separator)
            states[popup.GetCommandAt(i).ToUtf8()] = popup.GetItem(i).enabled;
    return states;
}

TEST_F(StandaloneTest, ContextMenuFollowsTheSelectionAndKeepsItsSubmenuItems) {
    auto frame = Open();
    TwFrame* main = frame->FindFrame(u"mainframe", 3);
    // Without scripting, Execute would wait for somebody to choose an item. The switch belongs to
    // the shared application, so it is turned off again at the end.
    UiApplication::Instance().Script().Enable(true);
    {
        TwContextMenu menu(&frame->GetRouteProvider(), 258);
        // The function builds a new submenu on each call, since every item it is attached to owns
        // its own.
        TwMenuBinder::ApplyToCommandItems(menu.GetPopup(), u"!filters", [] {
            auto sub = std::make_unique<UiCommandMenu>();
            sub->InsertItem(1, u"All", u".zep:tw/templates/EventFilter/all");
            return sub;
        });
        // The states are read only after Execute, because it is what binds the menu to the
        // provider; before that the items show nothing about the window.
        menu.Execute(nullptr, UiPoint(0, 0));
        auto states = ShownStates(menu);
        EXPECT_FALSE(states[".zep:tw/edit"]) << "nothing selected";
        // The item has to keep its submenu and stay enabled through the binding, although its
        // command starts with ! and runs nothing itself.
        EXPECT_TRUE(states["!filters"]) << "the top frame accepts it";
        EXPECT_TRUE(states["!styles"]);
    }
    {
        // The selection is declared before the menu, so the menu bound to it is destroyed first.
        TwSelectionController selection(nullptr, main, u"4711\\1\\2",
                                        u"Recurring.Client.Rights.Events", u"cal", false);
        // The window's provider stack holds the main pane's once it was activated; here the
        // controller sits on the main frame, which the route reaches by its name.
        TwContextMenu menu(&main->GetRouteProvider(), 258);
        menu.Execute(nullptr, UiPoint(0, 0));
        auto states = ShownStates(menu);
        EXPECT_TRUE(states[".zep:tw/edit"]);
        EXPECT_TRUE(states[".zep:Copy"]);
        EXPECT_FALSE(states[".zep:tw/delete"]) << "no AccessMode: the item may not change";
    }
    UiApplication::Instance().Script().Enable(false);
}

TEST_F(StandaloneTest, FocusMovesThePanesProvidersOnTheWindowsStack) {
    auto frame = Open();
    TwStandardFrameSet* set = FrameSet(*frame);
    frame->GetRouteProvider().Dispatch(u".zep:tw/opendetails");
    TwFrame* main = set->GetMainFrame();
    TwFrame* beamer = set->GetBeamer();
    // A provider for exactly one command that logs its activations: on or off, with a question
    // mark when it is told not to remember. So "off?" is a passing loss of focus and "off" a final
    // one.
    struct Pane : TwDispatcher {
        TwDispatch* QueryDispatch(const TwDispatchRequest& r) override {
            return r.Url == url ? this : nullptr;
        }
        void OnActivate(bool active, bool remember) override {
            log.push_back(std::string(active ? "on" : "off") + (remember ? "" : "?"));
        }
        ZepString url;
        std::vector<std::string> log;
    } inMain, inBeamer;
    inMain.url = u".zep:tw/main";
    inBeamer.url = u".zep:tw/side";
    // Each provider goes on its own pane's stack. It can be found on the window's stack only if
    // moving the focus brings it there, which is what the test checks.
    main->GetProviderStack().Push(&inMain);
    beamer->GetProviderStack().Push(&inBeamer);
    // The window's own focus events reach the frame through its window.
    auto focus = [&](TwFrame* pane) {
        pane->GetWindow()->GrabFocus();
        // The focus change arrives as an event, so the queue has to run before the frame knows of
        // it.
        UiApplication::Instance().RunPending();
    };
    auto reaches = [&](const char16_t* url) {
        // Asks the window's own stack and not the route, since the route could reach the main pane
        // by name and hide a missing move.
        return frame->GetProviderStack().QueryDispatch({url, {}, 3}) != nullptr;
    };
    // The window is shown and activated first, as a hidden or inactive one may be refused the
    // focus.
    frame->GetWindow()->Show();
    frame->GetWorkWindow().Activate();
    focus(main);
    if (!UiHoldsFocus(*main->GetWindow()))
        GTEST_SKIP() << "this platform gives no window the focus";
    EXPECT_EQ(frame->GetActiveChild(), main);
    EXPECT_TRUE(reaches(u".zep:tw/main"));
    focus(beamer);
    EXPECT_EQ(frame->GetActiveSideChild(), beamer);
    // The side pane's providers are put on top and the main pane's stay below, so both commands
    // are found.
    EXPECT_TRUE(reaches(u".zep:tw/side"));
    EXPECT_TRUE(reaches(u".zep:tw/main")) << "the main pane's commands stay below the side pane's";
    focus(main);
    EXPECT_EQ(frame->GetActiveSideChild(), nullptr);
    // Returning to the main pane removes the side pane's providers, while the main pane's are
    // still there.
    EXPECT_FALSE(reaches(u".zep:tw/side"));
    EXPECT_TRUE(reaches(u".zep:tw/main"));
    // Leaving a pane tells it without remembering; the side pane is dropped for good.
    EXPECT_EQ(inMain.log, (std::vector<std::string>{"on", "off?", "off?", "on?"}));
    // The side pane's last entry has remember set, unlike the entries logged for the main pane
    // when it was left.
    EXPECT_EQ(inBeamer.log, (std::vector<std::string>{"on", "off?", "off"}));
    // The two providers are locals declared after the window and die before it, so they must be
    // off the stacks by then.
    main->GetProviderStack().Pop();
    beamer->GetProviderStack().Pop();
}

TEST_F(StandaloneTest, TopFrameCommandsMatchAsTheyShould) {
    auto frame = Open();
    // Commands are matched with and without arguments, and the ones starting with ! one by one:
    // !styles and !filters are taken, !columns is not. The route also covers the application's own
    // commands, such as quit.
    const struct {
        const char16_t* url;
        bool answered;
    } cases[] = {
        {u".zep:tw/ScheduleImportTasks", true},
        {u".zep:tw/ScheduleExportTasks", true},
        {u".zep:tw/cloneenvironment", true},
        {u"!styles", true},
        {u"!filters", true},
        {u".zep:tw/environment?uid=1", true},
        {u"!columns", false},
        {u".zep:tw/quit", true},
        {u".zep:tw/columnconfig", false},
    };
    // Both directions are compared, so a command that is wrongly answered fails just like one that
    // is missed.
    for (const auto& c : cases)
        EXPECT_EQ(frame->GetRouteProvider().QueryDispatch({c.url, {}, 3}) != nullptr, c.answered)
            << ZepString(c.url).ToUtf8();
}

TEST_F(StandaloneTest, TemplateItemsShowTheChosenTemplateInAFrameWithAViewName) {
    auto frame = Open();
    TwFrame* main = frame->FindFrame(u"mainframe", 3);
    // A named variable and not a literal, because TwAny is given its address.
    const ZepString chosen = u"t1";
    frame->GetViewOptionSets()->GetWorkingCopy().SetProperty(
        u"EventFilter", TwAny(&chosen, TwUStringType::Instance()));
    // Makes sure the choice really arrived in the options; otherwise a missing check mark below
    // could have two causes.
    ASSERT_EQ(frame->GetViewOptionSets()->GetOption(u"EventFilter"), chosen);
    // The URL names the option and then the template: .zep:tw/templates/EventFilter/t1.
    const ZepString url = ZepString(u".zep:tw/templates/EventFilter/") + chosen;
    auto checked = [&](TwFrame& at) {
        TwFeatureState s;
        s.Url = url;
        at.GetState(s);
        // Null means that no state was given, which is not the same as a false one; for a check
        // mark both count as not set.
        const uint8_t* b = s.GetBool();
        return b && *b;
    };
    EXPECT_FALSE(checked(*main)) << "no view name";
    // Only the view name changes between the two checks, so it alone decides whether the frame
    // reports template states.
    main->SetViewName(u"Event");
    EXPECT_TRUE(checked(*main));
    TwFeatureState other;
    other.Url = u".zep:tw/templates/EventFilter/no-such-template";
    main->GetState(other);
    // A template that does not exist gets no state at all, not an unchecked one.
    EXPECT_EQ(other.GetBool(), nullptr);
}

TEST_F(StandaloneTest, ClipboardKeysBecomeCommandsAndAreSwallowed) {
    auto frame = Open();
    struct Copy : TwDispatcher {
        TwDispatch* QueryDispatch(const TwDispatchRequest& r) override {
            return r.Url == u".zep:Copy" ? this : nullptr;
        }
        void Dispatch(const ZepString&) override { ++copies; }
        int copies = 0;
    } copy;
    // Only copying has a provider, so the paste key below finds nobody to run it.
    frame->GetProviderStack().Push(&copy);
    // A result of 1 means the key was used up and 0 that it may go on to others. The first two
    // codes differ in one modifier bit and both run the copy command, which makes the count 2 at
    // the end.
    EXPECT_EQ(frame->HandleEvent({kTwEventKeyInput, nullptr, 0x2000 | 514}), 1);
    EXPECT_EQ(frame->HandleEvent({kTwEventKeyInput, nullptr, 0x3000 | 514}), 1);
    EXPECT_EQ(frame->HandleEvent({kTwEventKeyInput, nullptr, 0x2000 | 533}), 1)
        << "no paste: swallowed";
    EXPECT_EQ(frame->HandleEvent({kTwEventKeyInput, nullptr, 0x2000 | 529}), 0);
    EXPECT_EQ(copy.copies, 2);
    frame->GetProviderStack().Pop();
}

TEST_F(StandaloneTest, ClosingOneOfTwoKeepsTheApplicationAndTheLastEndsIt) {
    // Ownership is released because closing the window destroys its frame; a smart pointer would
    // delete it a second time. The pointer must not be used after Close.
    auto* first = Open().release();
    auto* second = Open().release();
    UiApplication& app = UiApplication::Instance();
    first->GetWorkWindow().Close();
    EXPECT_FALSE(app.IsQuitting());
    second->GetWorkWindow().Close();
    EXPECT_TRUE(app.IsQuitting());
}

// A component that refuses to close until a test sets agrees, used to stop a quit halfway.
struct Stubborn final : TwComponent {
    Stubborn(TwFrame* frame) : TwComponent(frame), window(frame->GetWindow()) {}
    ZepString GetClassName() const override { return u"Stubborn"; }
    UiWindow* GetWindow() override { return &window; }
    ZepString GetUrl() const override { return u".component:tw/stubborn"; }
    bool CanClose() override { return agrees; }
    static TwComponent* Create(TwFrame* frame, const ZepString&) {
        // Remembers the newest instance without owning it, so it may be used only while its frame
        // still holds the component.
        last = new Stubborn(frame);
        return last;
    }
    static inline Stubborn* last = nullptr;
    UiWindow window;
    bool agrees = false;
};

TEST_F(StandaloneTest, QuitStopsWhenOneComponentRefusesAndClosesOnlyLiveFrames) {
    TwRegisterComponentFactory(u".component:tw/stubborn*", &Stubborn::Create);
    auto* first = Open().release();
    auto* second = Open().release();
    (void)second;
    // Loaded without delay, so the factory has run by the next line.
    first->LoadComponent(u".component:tw/stubborn", {}, false);
    ASSERT_NE(Stubborn::last, nullptr);
    // Counts the frames of the whole application, so a loss in either window would show.
    const size_t frames = TwFrame::AllFrames().size();
    TwGetAppDispatcher()->Dispatch(u".zep:tw/quit");
    EXPECT_EQ(TwFrame::AllFrames().size(), frames) << "the quit runs from the event loop";
    UiApplication::Instance().RunPending();
    // All components are asked before the first window closes. The second window would have
    // agreed, yet it has to survive the refusal in the first.
    EXPECT_EQ(TwFrame::AllFrames().size(), frames) << "one refusal: nothing closed";
    EXPECT_FALSE(UiApplication::Instance().IsQuitting());
    // The pointer is still valid because the refused quit closed nothing.
    Stubborn::last->agrees = true;
    TwGetAppDispatcher()->Dispatch(u".zep:tw/quit");
    UiApplication::Instance().RunPending();
    // Closing a window also removes the frames inside it, so the quit must not go on to frames
    // that went with an earlier one.
    EXPECT_TRUE(TwFrame::AllFrames().empty());
    EXPECT_TRUE(UiApplication::Instance().IsQuitting());
}

TEST_F(StandaloneTest, QuitChosenFromTheWindowsOwnMenuClosesIt) {
    auto* frame = Open().release();
    // Binds the menu directly instead of waiting for the delayed rebind, so that the quit item has
    // its dispatcher.
    frame->Rebind();
    UiCommandMenu& bar = frame->GetMenuBar().GetMenuBar();
    UiCommandMenu* file = bar.GetSubmenu(0);
    ASSERT_NE(file, nullptr);
    // The item count serves as "not found": it is no valid index, and the assertion after the loop
    // rejects it.
    size_t quit = file->GetItemCount();
    for (size_t i = 0; i < file->GetItemCount(); ++i)
        if (file->GetCommandAt(i) == u".zep:tw/quit")
            quit = i;
    ASSERT_LT(quit, file->GetItemCount());
    EXPECT_TRUE(file->GetItem(quit).enabled);
    file->Select(quit);  // the window, its menu bar included, goes only after this returns
    // The quit was only queued by the selection; running the queue here is what closes the window.
    UiApplication::Instance().RunPending();
    EXPECT_TRUE(TwFrame::AllFrames().empty());
    EXPECT_TRUE(UiApplication::Instance().IsQuitting());
}

TEST_F(StandaloneTest, SnapshotShowsMenuBarToolBoxAndPanes) {
    auto frame = Open();
    frame->LoadComponent(u".component:tw/cmbview?type=event", {}, false);
    // Lets the deferred content arrive, so the picture does not show panes that are still empty.
    clock_.Advance(500);
    UiTimer::RunDueTimers();
    frame->Rebind();
    frame->GetWindow()->Show();
    UiApplication::Instance().RunPending();
    // The layout comes after showing and after the pending events, so it works with the window's
    // final size.
    frame->Layout();
    // Written to the build's output folder and not the temporary one, so the picture remains after
    // the teardown.
    const fs::path png = fs::path(TIDE_TEST_OUTPUT_DIR) / "standalone.png";
    // Only the saving is checked; what the picture shows is left to whoever looks at it.
    EXPECT_TRUE(frame->GetWindow()->SaveImage(png));
}

}  // namespace
