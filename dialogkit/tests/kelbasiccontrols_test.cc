/*
 * Checks the basic dialog controls against records from a test module and, for some, against
 * controls made in code. The fixture registers types and factories, builds controls by record
 * number and type, and holds the list, the action handler and the host window they share. Tests
 * then ask for sizes, click platform windows or pass values through the list, and compare the
 * results with dialog units converted to pixels or with text measured on a virtual device.
 */
#include <gtest/gtest.h>

#include <map>

#include "dialogkit/kelactionhandler.h"
#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelchoicecontrols.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelfixedtextcontrol.h"
#include "dialogkit/kelpushbuttoncontrol.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/kelvalueaccess.h"
#include "dialogkit/kelzordercontrol.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uivirtualdevice.h"

namespace {

// Keeps the reported names in order of arrival, so a test can check both how many came and which.
struct Actions : KelActionHandler {
    void HandleAction(const ZepString& name) override { seen.push_back(name); }
    std::vector<ZepString> seen;
};

// Values by property name.
struct MapAccess : KelValueAccess {
    // A name that is not in the map leaves the value alone, as the base class promises its
    // callers.
    void GetValue(const ZepString& name, TwAny& value) override {
        if (auto it = values.find(name); it != values.end())
            value = it->second;
    }
    void SetValue(const ZepString& name, const TwAny& value) override { values[name] = value; }
    std::map<ZepString, TwAny> values;
};

TwAny Bool(bool on) {
    TwBool b = on ? 1 : 0;
    return TwAny(&b, TwBoolType::Instance());
}
TwAny UInt16(uint16_t n) {
    return TwAny(&n, TwUInt16Type::Instance());
}
TwAny Text(const char16_t* s) {
    ZepString t(s);
    return TwAny(&t, TwUStringType::Instance());
}

class KelBasicControls : public ::testing::Test {
  protected:
    // The registry is emptied before the factories are registered, so each test starts from the
    // same set whatever ran before it.
    void SetUp() override {
        TwRegisterBaseTypes();
        KelCreatorRegistry::Clear();
        TwRegisterFactories();
        module = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { KelCreatorRegistry::Clear(); }
    // Makes a control through the registry, as a dialog would, and hands it over as the expected
    // class. Ownership moves from the base pointer to the typed one. A control of another class
    // fails the test and gives null, which is why callers check the result before using it.
    template <class T>
    std::unique_ptr<T> Build(uint16_t number, uint16_t type) {
        auto control = KelCreatorRegistry::Create(nullptr, &list, &actions,
                                                  ResourceId(number, type, module.get()), true);
        auto* typed = dynamic_cast<T*>(control.get());
        EXPECT_NE(typed, nullptr);
        control.release();
        return std::unique_ptr<T>(typed);
    }
    template <class T>
    T* Named(const char16_t* name) {
        return dynamic_cast<T*>(list.FindByName(ZepString(name)));
    }
    // Follows the order a host uses: owner window, then child windows, then axis 0, then axis 1.
    // Controls that place their window on the second axis need the first to be set.
    void Place(KelControl& root, UiSize size) {
        root.SetOwnerWindow(&host);
        root.CreateWindows();
        root.SetPosSize(0, 0, size.width);
        root.SetPosSize(1, 0, size.height);
    }

    std::unique_ptr<ResourceManager> module;
    KelControlList list;
    Actions actions;
    UiWindow host{nullptr};
};

// Runs four records through the same checks. A button's name and its kind are separate: "Apply" is
// of the OK kind but reports its own name. The help button is the one that must not reach the
// action handler.
TEST_F(KelBasicControls, PushButtonsAreNamedByKindAndReportTheirName) {
    struct Row {
        uint16_t record;
        const char16_t* name;
        UiPushButtonKind kind;
        bool reports;
    };
    const Row rows[] = {
        {711, u"!Ok", UiPushButtonKind::kOk, true},
        {712, u"Apply", UiPushButtonKind::kOk, true},
        {713, u"!Cancel", UiPushButtonKind::kCancel, true},
        {714, u"!Help", UiPushButtonKind::kHelp, false},
    };
    for (const Row& row : rows) {
        actions.seen.clear();
        auto button = Build<KelPushButtonControl>(row.record, 413);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->GetName(), ZepString(row.name)) << row.record;
        auto* platform = static_cast<UiPushButton*>(button->GetWindow(true));
        EXPECT_EQ(platform->GetKind(), row.kind) << row.record;
        platform->Click();
        EXPECT_EQ(actions.seen.size(), row.reports ? 1u : 0u) << row.record;
        // The second condition keeps a missing report from indexing an empty list; the count check
        // above has already failed by then.
        if (row.reports && !actions.seen.empty()) {
            EXPECT_EQ(actions.seen[0], ZepString(row.name));
        }
    }
    auto ok = Build<KelPushButtonControl>(711, 413);
    UiWindow* window = ok->GetWindow(true);
    EXPECT_EQ(window->GetText(), ZepString(u"OK"));
    // The minimum is the text width plus 2 pixels, while the preferred width is 40 units because
    // "OK" needs less than that. The height is capped at 14 units and the width has no cap.
    EXPECT_EQ(ok->GetMinSizeCached(0), window->GetTextWidth(ZepString(u"OK")) + 2);
    EXPECT_EQ(ok->GetPrefSizeCached(0), KelPx(40, 0)) << "at least 40 units wide";
    EXPECT_EQ(ok->GetMaxSizeCached(1), KelPx(14, 1));
    EXPECT_EQ(ok->GetMaxSizeCached(0), kKelUnset);
}

// A line may have any length but a fixed thickness: along its direction the range is 0 to unset,
// across it minimum and maximum are both 6 units. The vertical line swaps the axes.
TEST_F(KelBasicControls, FixedLinesAreSixUnitsAcross) {
    auto horizontal = Build<KelFixedLineControl>(715, 425);
    auto vertical = Build<KelFixedLineControl>(716, 425);
    ASSERT_TRUE(horizontal && vertical);
    EXPECT_EQ(horizontal->GetMinSizeCached(0), 0);
    EXPECT_EQ(horizontal->GetMaxSizeCached(0), kKelUnset);
    EXPECT_EQ(horizontal->GetMinSizeCached(1), KelPx(6, 1));
    EXPECT_EQ(horizontal->GetMaxSizeCached(1), KelPx(6, 1));
    EXPECT_TRUE(vertical->IsVertical());
    EXPECT_EQ(vertical->GetMinSizeCached(1), 0);
    EXPECT_EQ(vertical->GetMaxSizeCached(1), kKelUnset);
    EXPECT_EQ(vertical->GetMinSizeCached(0), KelPx(6, 0));
    EXPECT_FALSE(horizontal->WindowCarriesHelpId());
}

TEST_F(KelBasicControls, FixedTextCountsLinesAtItsWidth) {
    const UiFont font = UiFont::Standard();
    UiVirtualDevice device;
    device.SetFont(font);
    // Widths are measured, not written down, so the rows hold for whatever standard font the
    // machine has.
    const int32_t one = device.Canvas().GetTextWidth(ZepString(u"One"));
    const int32_t both = device.Canvas().GetTextWidth(ZepString(u"One two"));
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t width;
        int32_t lines;
    };
    // The second width lies halfway between "One" and "One two": at 20 and 44 pixels it would be
    // 32, so the first word fits, the whole does not, and two lines result. A newline breaks even
    // with 50 pixels to spare. Text without a separator stays on one line however narrow, and
    // empty text still counts as one.
    const Row rows[] = {
        {"fits", u"One two", both + 5, 1},
        {"breaks at the space", u"One two", (one + both) / 2, 2},
        {"a newline breaks first", u"One\ntwo", both + 50, 2},
        {"nothing fits, no separator", u"Onetwo", 1, 1},
        {"empty", u"", 0, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KelCountTextLines(ZepString(row.text), row.width, font), row.lines) << row.name;
}

TEST_F(KelBasicControls, FixedTextSizesFollowTheTextAndItsWordBreak) {
    auto wrapped = Build<KelFixedTextControl>(717, 401);
    auto plain = Build<KelFixedTextControl>(718, 401);
    ASSERT_TRUE(wrapped && plain);
    EXPECT_TRUE(wrapped->HasWordBreak());
    EXPECT_TRUE(wrapped->HasEmphasis());
    EXPECT_EQ(plain->GetName(), ZepString(u"After")) << "the font record is passed over";
    EXPECT_FALSE(plain->WindowCarriesHelpId());
    UiWindow* label = wrapped->GetWindow(true);
    EXPECT_TRUE(label->GetControlFont().IsBold());
    // Makes the window, since the font is read below through GetWindow(false), which does not
    // create one.
    plain->GetWindow(true);

    UiVirtualDevice device;
    device.SetFont(plain->GetWindow(false)->GetControlFont());
    const int32_t line = device.Canvas().GetTextHeight();
    EXPECT_EQ(plain->GetMinSizeCached(0), device.Canvas().GetTextWidth(ZepString(u"Label")) + 1);
    EXPECT_EQ(plain->GetMaxSizeCached(1), KelPx(10, 1));
    EXPECT_EQ(wrapped->GetMinSizeCached(0), 0);
    EXPECT_EQ(wrapped->GetMaxSizeCached(0), kKelUnset);

    // At 10000 pixels the text fits on one line, and that height is then cached. Narrowing the
    // control to between "One" and "One two" does not measure again; setting the text does, and
    // the same width now gives two lines.
    wrapped->SetPosSize(0, 0, 10000);
    EXPECT_EQ(wrapped->GetMinSizeCached(1), line);
    UiVirtualDevice bold;
    bold.SetFont(label->GetControlFont());
    wrapped->SetPosSize(0, 0,
                        (bold.Canvas().GetTextWidth(ZepString(u"One")) +
                         bold.Canvas().GetTextWidth(ZepString(u"One two"))) /
                            2);
    EXPECT_EQ(wrapped->GetMinSizeCached(1), line) << "cached until the text changes";
    wrapped->SetValue(nullptr, Text(u"One two"));
    EXPECT_EQ(wrapped->GetMinSizeCached(1), 2 * line) << "a new text is measured again";
    TwAny value;
    wrapped->GetValue(value, nullptr);
    EXPECT_TRUE(value.Equals(Text(u"One two")));
    // Without word break the minimum stays that of "Label" plus 1 pixel, even though the new text
    // is longer.
    plain->SetValue(nullptr, Text(u"Much longer label"));
    EXPECT_EQ(plain->GetMinSizeCached(0), device.Canvas().GetTextWidth(ZepString(u"Label")) + 1)
        << "without word break the sizes stay";
}

// Follows one dialog through making, loading, clicking and storing. The check box "Remind"
// switches the edit field "Lead", and three radio buttons share the name "Level", so a single
// value stands for the whole group.
TEST_F(KelBasicControls, CheckBoxAndRadioButtonsExchangeValuesAndEnable) {
    auto root = Build<KelCellControl>(719, 410);
    ASSERT_TRUE(root);
    Place(*root, UiSize(200, 30));
    auto* remind = Named<KelCheckBoxControl>(u"Remind");
    auto* lead = Named<KelEditControl>(u"Lead");
    ASSERT_TRUE(remind && lead);
    EXPECT_FALSE(lead->GetWindow(false)->IsEnabled()) << "applied when the box was made";

    MapAccess access;
    access.values[ZepString(u"Remind")] = Bool(true);
    access.values[ZepString(u"Lead")] = Text(u"15 minutes");
    access.values[ZepString(u"Level")] = UInt16(2);
    list.LoadValues(access);
    EXPECT_TRUE(lead->GetWindow(false)->IsEnabled());
    EXPECT_EQ(lead->GetWindow(false)->GetText(), ZepString(u"15 minutes"));
    // Passing a control as second argument continues the search after it. The first match is the
    // button with value 2, so the variable low holds it only for a moment; the third match is the
    // one that starts the group.
    auto* low = static_cast<KelRadioButtonControl*>(list.FindByName(ZepString(u"Level")));
    ASSERT_NE(low, nullptr);
    KelRadioButtonControl* high = low;
    auto* normal = static_cast<KelRadioButtonControl*>(list.FindByName(ZepString(u"Level"), high));
    low = static_cast<KelRadioButtonControl*>(list.FindByName(ZepString(u"Level"), normal));
    EXPECT_EQ(high->GetButtonValue(), 2);
    EXPECT_TRUE(high->GetState());
    EXPECT_FALSE(low->GetState());
    EXPECT_TRUE(low->IsGroupStart());

    // Loading checked the box, so this click clears it and the field is disabled again.
    static_cast<UiCheckBox*>(remind->GetWindow(false))->Click();
    EXPECT_FALSE(lead->GetWindow(false)->IsEnabled()) << "unchecking disables the field";
    static_cast<UiRadioButton*>(low->GetWindow(false))->Click();
    list.StoreValues(access);
    // Three buttons store under one name, yet the result must be 0, the value of the button just
    // clicked, and not something written by an unchecked one.
    EXPECT_TRUE(access.values[ZepString(u"Level")].Equals(UInt16(0)))
        << "the checked button's value wins whatever the order";
    EXPECT_TRUE(access.values[ZepString(u"Remind")].Equals(Bool(false)));

    // The text "2" looks like the value of another button, but its type is not UInt16, so the
    // clicked button stays checked.
    access.values[ZepString(u"Level")] = Text(u"2");
    list.LoadValues(access);
    EXPECT_TRUE(low->GetState()) << "a value of another type changes nothing";
}

// A button whose record gives no value of its own acts like a check box and exchanges a Bool
// instead of a number.
TEST_F(KelBasicControls, RadioButtonWithoutValueExchangesBool) {
    auto alone = Build<KelRadioButtonControl>(720, 415);
    ASSERT_TRUE(alone);
    alone->GetWindow(true);
    alone->SetValue(nullptr, Bool(true));
    TwAny value;
    alone->GetValue(value, nullptr);
    EXPECT_TRUE(value.Equals(Bool(true)));
}

struct Clicks {
    long OnClick(void*) {
        ++count;
        return 0;
    }
    int count = 0;
};

// The link is set before the window is made, and a single click must reach it exactly once.
TEST_F(KelBasicControls, RadioButtonClickLinkReplacesTheBuiltInReaction) {
    auto alone = Build<KelRadioButtonControl>(720, 415);
    Clicks clicks;
    alone->SetClickLink(CallbackLink::To<Clicks, &Clicks::OnClick>(&clicks));
    alone->SetOwnerWindow(&host);
    static_cast<UiRadioButton*>(alone->GetWindow(true))->Click();
    EXPECT_EQ(clicks.count, 1);
}

// The user pointer is the test's counter, raised on each call, so the test can tell how often a
// window was made.
std::unique_ptr<UiWindow> MakeSwatch(UiWindow* parent, void* user) {
    ++*static_cast<int*>(user);
    return std::make_unique<UiWindow>(parent);
}

TEST_F(KelBasicControls, GenericControlTakesItsWindowFromTheDialog) {
    // A control without a maker must also survive being laid out on both axes with no window to
    // move.
    KelGenericControl empty(nullptr, &list, nullptr);
    empty.SetOwnerWindow(&host);
    EXPECT_EQ(empty.GetWindow(true), nullptr) << "no creation function, no window";
    empty.SetPosSize(0, 0, 10);
    empty.SetPosSize(1, 0, 10);

    int made = 0;
    KelGenericControl colours(nullptr, &list, nullptr);
    colours.SetOwnerWindow(&host);
    colours.SetWindowMaker(&MakeSwatch, &made);
    UiWindow* window = colours.GetWindow(true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), &host);
    EXPECT_EQ(made, 1);
    // No record was read here, so every size is unset, and the window's own size does not step in.
    EXPECT_EQ(colours.GetPrefSizeCached(0), kKelUnset) << "sizes come from the record only";
}

// These fields are made without records, so the sizes are the built-in ones. A single line is
// fixed at 12 units high; a multi-line field prefers 32 and may grow without limit.
TEST_F(KelBasicControls, EditFieldsSizeByLines) {
    KelEditControl single(nullptr, &list, nullptr);
    KelEditControl multi(nullptr, &list, nullptr);
    multi.SetMultiLine(true);
    EXPECT_EQ(single.GetPrefSizeCached(1), KelPx(12, 1));
    EXPECT_EQ(single.GetMaxSizeCached(1), KelPx(12, 1));
    EXPECT_EQ(multi.GetPrefSizeCached(1), KelPx(32, 1));
    EXPECT_EQ(multi.GetMaxSizeCached(1), kKelUnset);
    EXPECT_EQ(single.GetMinSizeCached(0), KelPx(30, 0));
    single.SetOwnerWindow(&host);
    single.GetWindow(true);
    single.SetValue(nullptr, Text(u"Room 2"));
    TwAny value;
    single.GetValue(value, nullptr);
    EXPECT_TRUE(value.Equals(Text(u"Room 2")));
}

}  // namespace
