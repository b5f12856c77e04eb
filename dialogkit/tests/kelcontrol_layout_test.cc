/*
 * Checks what controls share whatever their kind: cached sizes, the two layout passes, window
 * creation, help keys, searches, event dispatch and the order of destruction. Box turns record
 * text into a tree of test controls, which enter the fixture's list and use its host as owner
 * window. GetWindow(false) only reports a window that exists, while GetWindow(true) makes it on
 * demand, so the choice between them decides what a test proves. The creator and help id
 * registries outlast each test and are cleared before and after it.
 */
#include <gtest/gtest.h>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/tests/testcontrols.h"
#include "dialogkit/twhelpidregistry.h"
#include "platform/win/uiwindow.h"

namespace {

// A control made in a test body is a local, so it is destroyed before TearDown runs and before the
// fixture's list, host window and record bytes go.
class KelLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterTestCreators();
        TwHelpIdRegistry::Instance().Clear();
    }
    void TearDown() override {
        KelCreatorRegistry::Clear();
        TwHelpIdRegistry::Instance().Clear();
    }

    // A box record holding the given child records.
    std::unique_ptr<KelTestBox> Box(const std::string& common,
                                    const std::vector<std::string>& children) {
        // The word after the control block is the number of child records that follow, so it is
        // taken from the list and cannot disagree with it. One button, for example, gives: control
        // { name "Root" } word 1 child 430 { ... }.
        std::string fields = "control { " + common + " } word " + std::to_string(children.size());
        for (const auto& c : children)
            fields += " child " + c;
        // The bytes are kept in the fixture and so outlive the returned box. A second call in the
        // same test replaces them.
        record = Record(kTestBoxClass, fields);
        auto box = std::make_unique<KelTestBox>(nullptr, &list, nullptr,
                                                ResourceId::Nested(record, kTestBoxClass), true);
        box->SetOwnerWindow(&host);
        return box;
    }
    void Layout(KelControl& root) {
        // The order matters: the vertical pass places the windows and needs the horizontal
        // position and size already stored.
        root.SetPosSize(0, 0, 200);
        root.SetPosSize(1, 0, 100);
    }

    KelControlList list;
    UiWindow host{nullptr};
    std::vector<uint8_t> record;
};

TEST_F(KelLayout, SizeNegotiationCachesAndResourceLimitsWin) {
    KelTestLeaf bare(nullptr, &list, nullptr);
    for (int axis = 0; axis < 2; ++axis) {
        // The qualified call skips the leaf's override and reaches the base answer, which is unset
        // when there is no resource value.
        EXPECT_EQ(bare.KelControl::GetPrefSize(axis), kKelUnset);
        EXPECT_EQ(bare.GetMinSizeCached(axis), kKelUnset);
        EXPECT_EQ(bare.GetMaxSizeCached(axis), kKelUnset);
    }
    EXPECT_EQ(bare.GetPrefSizeCached(0), 33) << "natural size without a resource value";

    // Only the height is given in the record, so the width must still come from the leaf's natural
    // 33.
    auto rec = Record(kTestLeafClass, "control { prefheight 16 }");
    KelTestLeaf sized(nullptr, &list, nullptr, ResourceId::Nested(rec, kTestLeafClass), true);
    EXPECT_EQ(sized.GetPrefSizeCached(1), Px(16, 1)) << "the resource value wins";
    EXPECT_EQ(sized.GetPrefSizeCached(1), Px(16, 1));
    EXPECT_EQ(sized.GetPrefSizeCached(0), 33);
    // The height was queried twice above, yet the virtual method ran once; the second answer came
    // from the cache.
    EXPECT_EQ(sized.prefAsked[1], 1) << "asked once per axis";
    EXPECT_EQ(sized.prefAsked[0], 1);
    // A changed natural size stays unseen until the cache is cleared, so code that alters what a
    // control prefers must call ClearCachedSizes before the next layout.
    sized.natural = 40;
    EXPECT_EQ(sized.GetPrefSizeCached(0), 33);
    sized.ClearCachedSizes();
    EXPECT_EQ(sized.GetPrefSizeCached(0), 40);
    EXPECT_EQ(KelOrDefault(5, kKelUnset), 5);
    // Zero is a real value and replaces the default; only kKelUnset lets the default through.
    EXPECT_EQ(KelOrDefault(5, 0), 0);
}

TEST_F(KelLayout, WindowsArePlacedInTheVerticalPass) {
    auto box = Box("name \"Root\"", {"430 { control { name \"Ok\" } }"});
    auto* button = box->children[0].get();
    // Axis 0 only stores position 10 and size 200. The pass for axis 1 makes the missing window
    // and applies both pairs together, giving position (10, 20) and size 200 by 100.
    box->SetPosSize(0, 10, 200);
    EXPECT_EQ(box->GetWindow(false), nullptr) << "nothing happens for axis 0";
    box->SetPosSize(1, 20, 100);
    UiWindow* window = box->GetWindow(false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetPosPixel(), UiPoint(10, 20));
    EXPECT_EQ(window->GetSizePixel(), UiSize(200, 100));
    EXPECT_TRUE(window->IsVisible());
    ASSERT_NE(button->GetWindow(false), nullptr);
    EXPECT_EQ(button->GetWindow(false)->GetSizePixel(), UiSize(100, 50));
    // A control without a parent takes the owner window as the parent of its own window, while the
    // button is made inside the box's window.
    EXPECT_EQ(box->KelControl::GetParentWindow(), &host) << "the owner window of the root";
    EXPECT_EQ(button->GetWindow(false)->GetParent(), window) << "made inside its parent's window";
}

TEST_F(KelLayout, HiddenControlsGetNoWindowFromArranging) {
    auto box = Box("", {"410 { control { name \"Hidden\" hidden } }"});
    box->SetOwnerWindow(&host);
    // A leaf has no window of its own kind; use a hidden button instead.
    auto rec = Record(kTestButtonClass, "control { name \"B\" hidden }");
    KelTestButton hidden(box.get(), &list, nullptr, ResourceId::Nested(rec, kTestButtonClass),
                         true);
    // Arranging makes windows on demand for visible controls, but for a hidden one it makes none.
    Layout(hidden);
    EXPECT_EQ(hidden.GetWindow(false), nullptr);
    EXPECT_EQ(hidden.created, 0);
    // Asking for the windows explicitly does make one, even for a hidden control. Once it exists,
    // each vertical pass applies the hidden state again, undoing the Show below, without making a
    // second window.
    hidden.CreateWindows();
    ASSERT_NE(hidden.GetWindow(false), nullptr);
    hidden.GetWindow(false)->Show();
    Layout(hidden);
    EXPECT_FALSE(hidden.GetWindow(false)->IsVisible()) << "the vertical pass hides it";
    EXPECT_EQ(hidden.created, 1);
}

TEST_F(KelLayout, DisabledControlsAreDisabledAgainAtEveryVerticalPass) {
    auto rec = Record(kTestButtonClass, "control { disabled }");
    KelTestButton button(nullptr, &list, nullptr, ResourceId::Nested(rec, kTestButtonClass), true);
    button.SetOwnerWindow(&host);
    Layout(button);
    EXPECT_FALSE(button.GetWindow(false)->IsEnabled());
    // Enable changes the window but not the disabled state read from the record, so the change
    // lasts only until the next layout.
    button.Enable(true);
    EXPECT_TRUE(button.GetWindow(false)->IsEnabled());
    Layout(button);
    EXPECT_FALSE(button.GetWindow(false)->IsEnabled());
}

TEST_F(KelLayout, CreateWindowsTakesTheCreateWithList) {
    auto box = Box("", {"430 { control { name \"A\" createwith { \"B\" \"Nobody\" } } }",
                        "430 { control { name \"B\" } }", "430 { control { name \"C\" } }"});
    // The qualified call runs the base version on "A" alone. It makes the window of "A" and of the
    // controls its createwith list names; "Nobody" matches no control and is passed over, and "C"
    // is not listed and stays without a window.
    box->children[0]->KelControl::CreateWindows();
    EXPECT_NE(box->children[0]->GetWindow(false), nullptr);
    EXPECT_NE(box->children[1]->GetWindow(false), nullptr);
    EXPECT_EQ(box->children[2]->GetWindow(false), nullptr);
}

TEST_F(KelLayout, HandlersReachThePlatformControl) {
    struct Clicks {
        int count = 0;
        long OnClick(void*) {
            ++count;
            return 1;
        }
    } clicks;
    KelTestButton button(nullptr, &list, nullptr);
    button.SetOwnerWindow(&host);
    // The link is set while the button has no window yet, so it has to be kept and handed to the
    // platform control when GetWindow(true) makes it.
    button.SetPrimaryHandler(CallbackLink::To<Clicks, &Clicks::OnClick>(&clicks));
    auto* platform = static_cast<UiPushButton*>(button.GetWindow(true));
    platform->Click();
    EXPECT_EQ(clicks.count, 1);
}

TEST_F(KelLayout, HelpKeys) {
    // Root { Box(flagged "Details") { Subject, unnamed }, Box "Plain" { A } }
    auto box =
        Box("name \"Root\"",
            {"420 { control { name \"Details\" helpname } word 2 "
             "child 430 { control { name \"Subject\" } } child 430 { control { } } }",
             "420 { control { name \"Plain\" } word 1 child 430 { control { name \"A\" } } }"});
    // A key starts with the root's name, adds the bare name of each flagged container on the way
    // down, and ends with the control's own class and name. "Subject" thus gives
    // Root/Details/KelTestButton(Subject). "Plain" is not flagged and leaves no trace in the key
    // of "A", and a control without a name leaves its last part empty, so the key ends in a slash.
    auto* details = static_cast<KelTestBox*>(box->children[0].get());
    auto* plain = static_cast<KelTestBox*>(box->children[1].get());
    struct Row {
        const char* name;
        KelControl* control;
        const char16_t* key;
    } rows[] = {
        {"root", box.get(), u"Root"},
        {"flagged container", details, u"Root/KelTestBox(Details)"},
        {"below a flagged container", details->children[0].get(),
         u"Root/Details/KelTestButton(Subject)"},
        {"unnamed", details->children[1].get(), u"Root/Details/"},
        {"below an unflagged container", plain->children[0].get(), u"Root/KelTestButton(A)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.control->GetHelpKey(), ZepString(row.key)) << row.name;

    // The entry is added before the window is first made, so that its id can be found by key and
    // put on the window. A key without an entry leaves the id at 0.
    TwHelpIdRegistry::Instance().AddEntry(u"Root/Details/KelTestButton(Subject)", 4711);
    UiWindow* subject = details->children[0]->GetWindow(true);
    EXPECT_EQ(subject->GetHelpId(), 4711);
    EXPECT_EQ(subject->GetSmartHelpId(), 4711);
    EXPECT_EQ(plain->children[0]->GetWindow(true)->GetHelpId(), 0) << "unknown key";
    EXPECT_EQ(box->GetWindow(true)->GetHelpId(), 0) << "the box puts no help ids";
}

TEST_F(KelLayout, FindDescendantInnermostAndDispatch) {
    auto box =
        Box("name \"Root\"",
            {"420 { control { name \"Inner\" } word 1 child 430 { control { name \"Deep\" } } }",
             "430 { control { name \"Deep\" } }"});
    auto* inner = static_cast<KelTestBox*>(box->children[0].get());
    KelControl* deepInside = inner->children[0].get();
    KelControl* deepDirect = box->children[1].get();
    // "Inner" comes first and holds a "Deep" of its own, so a plain depth-first walk would return
    // that one. The direct children are compared before the search goes deeper.
    EXPECT_EQ(box->FindDescendant(u"Deep"), deepDirect) << "direct children first";
    EXPECT_EQ(box->FindDescendant(u"Inner"), inner);
    EXPECT_EQ(box->FindDescendant(u"Root"), nullptr) << "never the control itself";
    EXPECT_EQ(inner->FindDescendant(u"Deep"), deepInside);

    box->CreateWindows();
    UiWindow* deepWindow = deepInside->GetWindow(false);
    KelControl* found = nullptr;
    EXPECT_TRUE(box->FindInnermost(deepWindow, found));
    EXPECT_EQ(found, deepInside);
    UiWindow stranger(nullptr);
    // A failed search also resets the result: found still held the inner button from the call
    // before.
    EXPECT_FALSE(box->FindInnermost(&stranger, found));
    EXPECT_EQ(found, nullptr);

    struct Handler {
        int calls = 0;
        long answer = 1;
        long On(void* event) {
            ++calls;
            return static_cast<UiNotifyEvent*>(event)->id == kUiEventCommand ? answer : 0;
        }
    } handler;
    // The link sits on the inner button only, while events are handed to the root, so a call
    // proves that the root found the control by the event's window.
    deepInside->SetNotifyLink(CallbackLink::To<Handler, &Handler::On>(&handler));
    EXPECT_EQ(box->DispatchNotify(UiNotifyEvent{deepWindow, kUiEventCommand, nullptr}), 1);
    handler.answer = 7;
    EXPECT_EQ(box->DispatchNotify(UiNotifyEvent{deepWindow, kUiEventCommand, nullptr}), 1)
        << "nonzero is 1";
    // Notifications and events use separate links, so the one set above is not called here.
    EXPECT_EQ(box->DispatchEvent(UiNotifyEvent{deepWindow, kUiEventCommand, nullptr}), 0)
        << "no event link";
    EXPECT_EQ(box->DispatchNotify(UiNotifyEvent{nullptr, kUiEventCommand, nullptr}), 0);
    // Only the first two dispatches reached the handler; the missing event link and the null
    // window both returned 0 without a call.
    EXPECT_EQ(handler.calls, 2);

    // A container that drops one child and puts another in its place (a swapped page or
    // cell) still routes the events of the others and of the new one.
    box->children[1] = std::make_unique<KelTestButton>(box.get(), &list, nullptr);
    KelControl* replacement = box->children[1].get();
    replacement->CreateWindows();
    EXPECT_TRUE(box->FindInnermost(deepWindow, found));
    EXPECT_EQ(found, deepInside);
    EXPECT_EQ(box->DispatchNotify(UiNotifyEvent{deepWindow, kUiEventCommand, nullptr}), 1);
    EXPECT_EQ(handler.calls, 3);
    EXPECT_TRUE(box->FindInnermost(replacement->GetWindow(false), found));
    EXPECT_EQ(found, replacement);
    // A child moved under another parent leaves its first one's routing.
    auto moved = std::move(box->children[0]);
    // The move left an empty pointer in the vector, which is erased before the box is searched
    // again. The moved control stays alive in the local variable, so the search is checked against
    // a former child that still exists.
    box->children.erase(box->children.begin());
    moved->SetParent(nullptr);
    EXPECT_EQ(moved->GetParent(), nullptr);
    EXPECT_TRUE(box->FindInnermost(replacement->GetWindow(false), found));
    EXPECT_EQ(found, replacement);
}

// A child record's control that, as it goes, looks for its parent's window: code that runs
// while a control's children are destroyed (a lookup by window, a focus change) does so.
class TeardownProbe : public KelControl {
  public:
    // Reading here, as the other test controls do, lets the probe be made from a child record
    // through the registry.
    TeardownProbe(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                  bool read)
        : KelControl(parent, list, owner, WithClass(id, 440)) {
        if (read) {
            ReadResource(list, owner, id);
            ReleaseResource();
        }
    }
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read) {
        return std::make_unique<TeardownProbe>(parent, list, owner, id, read);
    }
    // Runs while the parent is being destroyed. It needs the parent's window and the parent's list
    // entry to be still there, and it leaves the results untouched if there is no parent or no
    // window.
    ~TeardownProbe() override {
        UiWindow* window = GetParent() ? GetParent()->GetWindow(false) : nullptr;
        if (!window)
            return;
        seen = window->GetText();
        found = GetControlList()->FindByWindow(window) == GetParent();
    }
    ZepString GetClassName() const override { return ZepString(u"TeardownProbe"); }

    // The results are static because the probe is already gone when the test reads them.
    static inline ZepString seen;
    static inline bool found = false;
};

TEST_F(KelLayout, AControlsWindowLivesWhileItsChildrenGo) {
    // The creator must be known before the button is built, since the child record is turned into
    // a control while the button reads its own. TearDown removes it again.
    KelCreatorRegistry::Register(440, &TeardownProbe::Create);
    record = Record(kTestButtonClass, "control { name \"OK\" child 440 { control { } } }");
    auto button = std::make_unique<KelTestButton>(
        nullptr, &list, nullptr, ResourceId::Nested(record, kTestButtonClass), true);
    button->SetOwnerWindow(&host);
    ASSERT_NE(dynamic_cast<TeardownProbe*>(button->GetResourceChild()), nullptr);
    button->GetWindow(true)->SetText(u"OK");
    // The results are reset so that the values checked below can only come from the destruction
    // that follows. The window's text, set above, proves that the probe saw this very window.
    TeardownProbe::seen = ZepString();
    TeardownProbe::found = false;
    button.reset();
    EXPECT_EQ(TeardownProbe::seen, ZepString(u"OK"));
    EXPECT_TRUE(TeardownProbe::found);
    // Both the button and its child have taken themselves off the list.
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(KelLayout, ControlListOrderAndLookups) {
    auto box =
        Box("name \"Root\"", {"430 { control { name \"X\" } }", "430 { control { name \"Y\" } }",
                              "430 { control { name \"X\" } }"});
    // The box enters the list before its children, so the order is Root, X, Y, X.
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.FindByName(u"X"), box->children[2].get()) << "from the end";
    // The second argument continues a search: it starts just before the given control and goes on
    // towards the front, so the first "X" is found next.
    EXPECT_EQ(list.FindByName(u"X", box->children[2].get()), box->children[0].get());
    EXPECT_EQ(list.FindByName(u"Nobody"), nullptr);
    box->CreateWindows();
    EXPECT_EQ(list.FindByWindow(box->children[1]->GetWindow(false)), box->children[1].get());
    box.reset();
    // Destroying the root destroys its children too, and each of the four leaves the list.
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
