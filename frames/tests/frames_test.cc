// Frames: deferred loads, routing, the component registry, binding a large menu bar through a
// deep provider stack, the selection controller, the standalone window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frames/twappdispatcher.h"
#include "frames/twemptycomponent.h"
#include "frames/twframe.h"
#include "frames/twframesmodule.h"
#include "frames/twmenubinder.h"
#include "frames/twselectioncontroller.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "options/registration.h"
#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"

namespace {

// A bare frame with a window of its own. It joins its parent on construction and leaves it on
// destruction, so a test must declare parents before children: locals are destroyed in reverse
// order, and each child still finds its parent alive.
class PlainFrame final : public TwFrame {
  public:
    explicit PlainFrame(TwFrame* parent = nullptr, const char16_t* name = u"")
        : TwFrame(parent, nullptr), window_(parent ? parent->GetWindow() : nullptr) {
        SetName(name);
        // Done in the body, after the window is built and the name is set, so the parent never
        // receives a half-made child.
        if (parent)
            parent->AddChild(this);
    }
    ~PlainFrame() override {
        if (GetParent())
            GetParent()->RemoveChild(this);
    }
    UiWindow* GetWindow() override { return &window_; }

  private:
    UiWindow window_;
};

// Stands in for real components: Make notes the URL it was called with and returns an empty
// component. The list is static because the factory is a plain function without an object, so each
// test has to start with it cleared.
struct Created {
    static inline std::vector<std::string> urls;
    static TwComponent* Make(TwFrame* frame, const ZepString& url) {
        urls.push_back(url.ToUtf8());
        return new TwEmptyComponent(frame, url, u"Test", u"");
    }
};

// The factory registry outlives a single test, so it is emptied on both sides. Without that,
// patterns added by one test would answer URLs in the next.
class FramesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        TwClearComponentFactories();
        // The trailing star lets one entry match the path with arguments behind it, such as
        // .component:tw/test?a.
        TwRegisterComponentFactory(u".component:tw/test*", &Created::Make);
        Created::urls.clear();
    }
    void TearDown() override { TwClearComponentFactories(); }
};

// Requests come at 0, 200 and 400 ms, and each one replaces the waiting one and restarts the 500
// ms. The loop ends at 600 ms, so the last request falls due at 900 ms, which the further 300 ms
// reach exactly.
TEST_F(FramesTest, ThreeDeferredLoadsWithin500msLoadTheLastOnce) {
    ManualClock clock;
    ScopedClock use(clock);
    PlainFrame root;
    PlainFrame main(&root, u"mainframe");
    for (auto url : {u".component:tw/test?a", u".component:tw/test?b", u".component:tw/test?c"}) {
        main.LoadComponent(url, u"mainframe", true);
        clock.Advance(200);
        UiTimer::RunDueTimers();
    }
    // The first request is 600 ms old here; had it kept its own timer, ?a would already have been
    // created.
    EXPECT_TRUE(Created::urls.empty());
    clock.Advance(300);
    UiTimer::RunDueTimers();
    EXPECT_EQ(Created::urls, (std::vector<std::string>{".component:tw/test?c"}));
    EXPECT_EQ(main.GetCurrentUrl(), u".component:tw/test?c");
    // The same URL again changes nothing.
    main.LoadComponent(u".component:tw/test?c", {}, false);
    // This load is not deferred, so an unchanged count shows that the equal URL was recognised,
    // not that a timer is still waiting.
    EXPECT_EQ(Created::urls.size(), 1u);
}

TEST_F(FramesTest, RoutingSendsFormsToTheBeamerAndTheRestToTheMainFrame) {
    PlainFrame root;
    PlainFrame main(&root, u"mainframe");
    PlainFrame beamer(&root, u"beamer");
    // The fixture's pattern covers only test URLs, so the form URL needs a factory of its own
    // before it can be routed.
    TwRegisterComponentFactory(u".component:tw/formular*", &Created::Make);
    EXPECT_EQ(root.RouteQueryDispatch({u".component:tw/formular?uid=1", {}, 3}),
              static_cast<TwDispatch*>(&beamer));
    EXPECT_EQ(root.RouteQueryDispatch({u".component:tw/test", {}, 3}),
              static_cast<TwDispatch*>(&main));
    // With no child called mainframe or beamer there is nowhere to route to, and the answer is
    // null, not the frame itself.
    PlainFrame lonely;
    EXPECT_EQ(lonely.RouteQueryDispatch({u".component:tw/test", {}, 3}), nullptr);
    EXPECT_EQ(TwIsComponentUrl(u".component:tw/none"), nullptr);
}

// The tree is root with a and b, deep below a, grand below b. Searching upwards from deep meets b
// as a sibling of a, but does not go down into b, so grand stays hidden. The subtree search from
// root does find it.
TEST_F(FramesTest, FindFrameWithParentFlagFindsAnAncestorsSiblingOnly) {
    PlainFrame root;
    PlainFrame a(&root, u"a");
    PlainFrame b(&root, u"b");
    PlainFrame deep(&a, u"deep");
    PlainFrame grand(&b, u"grand");
    EXPECT_EQ(deep.FindFrame(u"b", kTwSearchParents), &b);
    EXPECT_EQ(deep.FindFrame(u"grand", kTwSearchParents), nullptr);
    EXPECT_EQ(root.FindFrame(u"grand", kTwSearchSubtree), &grand);
}

// A provider that answers a share of the commands and forwards to nothing else.
struct Layer : TwDispatcher {
    Layer(int level, int levels) : level(level), levels(levels) {}
    // The number behind the last slash decides who answers: with 7 levels, .zep:tw/cmd/17 gives 17
    // % 7 = 3 and belongs to layer 3. The URL must end in a number, since std::stoi throws on
    // anything else.
    TwDispatch* QueryDispatch(const TwDispatchRequest& r) override {
        const std::string url = r.Url.ToUtf8();
        const int n = std::stoi(url.substr(url.rfind('/') + 1));
        return n % levels == level ? this : nullptr;
    }
    // Reads the fields at the time of the call. A test that changes them must also call
    // NotifyStatus before a bound menu shows the change.
    void GetState(TwFeatureState& s) override {
        s.Enabled = enabled ? 1 : 0;
        s.State = TwAnyFromBoolValue(checked);
    }
    void Dispatch(const ZepString&) override { ++dispatched; }
    static TwAny TwAnyFromBoolValue(bool v) {
        TwBool b = v ? 1 : 0;
        return TwAny(&b, TwBoolType::Instance());
    }
    int level, levels;
    bool enabled = true, checked = false;
    int dispatched = 0;
};

// Builds 10 menus of 20 items with commands 0 to 199. Ids run on through the whole bar: the first
// menu takes 1 and its items 2 to 21, the second menu takes 22, so no id occurs twice.
std::unique_ptr<UiCommandMenu> BigBar() {
    auto bar = std::make_unique<UiCommandMenu>();
    uint16_t id = 1;
    for (int menu = 0; menu < 10; ++menu) {
        bar->InsertItem(id++, u"Menu", {});
        auto sub = std::make_unique<UiCommandMenu>();
        for (int item = 0; item < 20; ++item) {
            const int n = menu * 20 + item;
            sub->InsertItem(id++, u"Item", ZepString::FromUtf8(".zep:tw/cmd/" + std::to_string(n)));
        }
        bar->SetSubmenuAt(static_cast<size_t>(menu), std::move(sub));
    }
    return bar;
}

TEST_F(FramesTest, LargeMenuBarThroughADeepStackDispatchesAndFollowsStates) {
    auto bar = BigBar();
    TwFrameSubProvider stack;
    std::vector<std::unique_ptr<Layer>> layers;
    for (int i = 0; i < 6; ++i) {
        layers.push_back(std::make_unique<Layer>(i, 7));  // n % 7 == 6: nobody answers
        stack.Push(layers.back().get());
    }
    // Declared after the bar, the stack and the layers, so it is destroyed first, while all it was
    // bound to still exists.
    TwMenuBinder binder(bar.get());
    binder.Bind(&stack);
    size_t unanswered = 0;
    // The remainder 6 occurs 28 times below 200 (6, 13, up to 195), which leaves 172 bound
    // entries. The ten menu titles have no command and are not counted.
    for (int n = 0; n < 200; ++n)
        unanswered += n % 7 == 6;
    EXPECT_EQ(binder.GetEntryCount(), 200u - unanswered);
    UiCommandMenu* first = bar->GetSubmenu(0);
    EXPECT_FALSE(first->GetItem(6).enabled);  // command 6: nobody handles it
    first->Select(3);
    EXPECT_EQ(layers[3]->dispatched, 1);
    layers[3]->enabled = false;
    layers[3]->checked = true;
    // Setting the fields alone leaves the menu as it was; this notification makes the binder fetch
    // the state of that one command again.
    layers[3]->NotifyStatus(u".zep:tw/cmd/3");
    EXPECT_FALSE(first->GetItem(3).enabled);
    EXPECT_TRUE(first->GetItem(3).checked);
    // The item is disabled by now, so selecting it must not reach the layer and the count stays at
    // 1.
    first->Select(3);
    EXPECT_EQ(layers[3]->dispatched, 1);
    // A dispatcher that goes takes its entries along; its items keep their state.
    const size_t before = binder.GetEntryCount();
    layers[0].reset();
    EXPECT_LT(binder.GetEntryCount(), before);
    // The remaining layers must still be able to notify after one has gone, and the binder must
    // not touch the lost entries.
    layers[1]->NotifyStatus(u".zep:tw/cmd/1");
    binder.Bind(nullptr);
    EXPECT_EQ(binder.GetEntryCount(), 0u);
    EXPECT_EQ(TwMenuBinder::FindItem(*bar, u".zep:tw/none"), 0xFFFF);
}

TEST_F(FramesTest, SelectionControllerCommandsFollowTheSelection) {
    PlainFrame root;
    struct Item {
        uint16_t mode;
        const char16_t* uid;
    };
    TwFrameSubProvider& stack = root.GetProviderStack();
    // The frame may already hold providers of its own, so depths are compared with this value and
    // not with zero.
    const size_t base = stack.GetDepth();
    auto query = [&](const char16_t* url) {
        return root.RouteQueryDispatch({url, {}, 3}) != nullptr;
    };
    auto state = [&](const char16_t* url) {
        TwFeatureState s;
        s.Url = url;
        root.RouteQueryDispatch({url, {}, 3})->GetState(s);
        return s.IsEnabled();
    };
    EXPECT_FALSE(query(u".zep:tw/edit"));
    {
        // The controller puts itself on the frame's stack when built and takes itself off when
        // destroyed. The block ends its life early, so the checks below see the stack without it.
        TwSelectionController plain(nullptr, &root, u"4711", u"Recurring.Client.Rights.Events",
                                    u"cal", false);
        EXPECT_EQ(stack.GetDepth(), base + 1);
        EXPECT_TRUE(query(u".zep:tw/edit"));
        EXPECT_TRUE(query(u".zep:Copy"));
        EXPECT_FALSE(query(u".zep:tw/delete"));  // no AccessMode: may not change
    }
    EXPECT_EQ(stack.GetDepth(), base);
    EXPECT_FALSE(query(u".zep:tw/edit"));
    // The uid holds single backslashes at run time: 4711\1\2. The two parts behind the first one
    // make it an occurrence.
    TwSelectionController occurrence(nullptr, &root, u"4711\\1\\2", u"Client.Rights.Tasks", u"cal",
                                     false);
    EXPECT_TRUE(query(u".zep:tw/edit"));
    EXPECT_TRUE(occurrence.IsOccurrence());
    EXPECT_FALSE(query(u".zep:tw/clonerecurrence"));
    TwSelectionController none(nullptr, &root, u"1", u"Other", u"cal", false);
    // Asked directly, because the occurrence controller is still on the same stack and could
    // answer a routed query in its place.
    EXPECT_EQ(none.QueryDispatch({u".zep:tw/edit", {}, 3}), nullptr) << "no item type: no form";
    (void)state;
}

TEST_F(FramesTest, FormUrlCarriesItsArguments) {
    // The whole text is compared, so the order of the arguments counts as well. The long item type
    // comes out as the short type=event.
    EXPECT_EQ(TwMakeFormUrl(u"Recurring.Client.Rights.Events", u"7", u"c", {}, true).ToUtf8(),
              ".component:tw/formular?calendaruid=c&uid=7&page=1&type=event");
}

TEST(FramesModule, RegistrationsEndWithTheModuleAndComeBackOnce) {
    // No fixture here, so the test empties the registry itself before it counts.
    TwClearComponentFactories();
    TwFramesRegisterFactories();
    EXPECT_EQ(TwComponentFactoryCount(), 5u);
    EXPECT_NE(TwIsComponentUrl(u".component:tw/users?cfg=x"), nullptr);
    TwFramesExit();
    EXPECT_EQ(TwComponentFactoryCount(), 0u);
    TwFramesRegisterFactories();
    EXPECT_EQ(TwComponentFactoryCount(), 5u) << "a restart does not append them twice";
    TwFramesExit();
}

TEST(AppDispatcher, AnswersQuitOpenAndComponentUrlsOnly) {
    TwAppDispatcher* app = TwGetAppDispatcher();
    EXPECT_NE(app->QueryDispatch({u".zep:tw/quit", {}, 3}), nullptr);
    EXPECT_EQ(app->QueryDispatch({u".zep:tw/columnconfig", {}, 3}), nullptr);
    // Lets go of the shared dispatcher so that it does not live on into later tests.
    TwDestroyAppDispatcher();
}

TEST(AutostartLink, LivesInTheAutostartFolderAndIsWrittenOnce) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tw-autostart-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // Changes the environment of the whole process, so it has to come before the first path is
    // asked for and be undone at the end.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(TwAutostartLink::Path(), folder / "autostart" / "Tidewell.url");
    EXPECT_FALSE(TwAutostartLink::Exists());
    TwAutostartLink::SetEnabled(true);
    TwAutostartLink::SetEnabled(true);
    std::ifstream in(TwAutostartLink::Path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing the full text also catches a second enabling that appends to the file.
    EXPECT_EQ(text, "[InternetShortcut]\nTitle=Tidewell\nURL=.component:tw/initialize\n");
    TwAutostartLink::SetEnabled(false);
    EXPECT_FALSE(TwAutostartLink::Exists());
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
}

}  // namespace
