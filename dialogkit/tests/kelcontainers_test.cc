/*
 * Builds container controls, some by hand and some from records of the "tidetest" module, and
 * checks the sizes they report and the pixels they give their children. Record-based tests go
 * through Build, which relies on the creators registered in SetUp and on the opened module; the
 * controls enter the fixture's list, where nested ones are found by name. Tests that look at
 * windows set an owner window, create the windows, then run the horizontal pass before the
 * vertical one. Fixed has known sizes, so expected values follow from margins, stretch and limits.
 */
#include <gtest/gtest.h>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelgroupboxcontrol.h"
#include "dialogkit/kelscrollwindowcontrol.h"
#include "dialogkit/keltabcontrol.h"
#include "dialogkit/keltabpagecontrol.h"
#include "dialogkit/keltopwindowcontrol.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/kelzordercontrol.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"

namespace {

// A leaf of fixed natural sizes (preferred 50 x 20, minimum 10 x 5, no maximum) whose
// resource limits win, with a plain window.
class Fixed : public KelControl {
  public:
    Fixed(KelControl* parent, KelControlList* list) : KelControl(parent, list, nullptr) {}
    // The 450 passed to WithClass is the number SetUp registers Create under, so a child record of
    // that type is built through this constructor. With read false, neither the reading nor the
    // release takes place.
    Fixed(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
          bool read)
        : KelControl(parent, list, owner, WithClass(id, 450)) {
        if (read) {
            ReadResource(list, owner, id);
            ReleaseResource();
        }
    }
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read) {
        return std::make_unique<Fixed>(parent, list, owner, id, read);
    }
    ZepString GetClassName() const override { return ZepString(u"Fixed"); }
    int32_t GetPrefSize(int axis) override {
        // The natural size counts only while the resource leaves the value unset; a resource value
        // of 0 is a set value and wins.
        return KelOrDefault(axis == 0 ? 50 : 20, GetResourcePrefSize(axis));
    }
    int32_t GetMinSize(int axis) override {
        return KelOrDefault(axis == 0 ? 10 : 5, GetResourceMinSize(axis));
    }
    int32_t GetMaxSize(int axis) override { return KelOrDefault(max, GetResourceMaxSize(axis)); }
    std::unique_ptr<UiWindow> CreateWindow() override {
        return std::make_unique<UiWindow>(GetParentWindow());
    }
    // Applies to both axes, and a resource maximum overrides it. Set it before the first layout or
    // cached size query, because a size already cached would not follow the change.
    int32_t max = kKelUnset;
};

// Converts a length along one axis by putting it into a size whose other side is 0, then taking
// back the same side. Expected values go through it so that they hold at whatever scale the
// platform uses.
int32_t Px(int32_t logical, int axis) {
    return axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                     : KelLogicToPixel(UiSize(0, logical)).height;
}

class KelContainers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registry is static and outlives a single test, so it is emptied before the
        // registrations as well as in TearDown.
        KelCreatorRegistry::Clear();
        KelCreatorRegistry::Register(410, &KelCellControl::Create);
        KelCreatorRegistry::Register(411, &KelGroupBoxControl::Create);
        KelCreatorRegistry::Register(421, &KelTopWindowControl::Create);
        KelCreatorRegistry::Register(406, &KelTabPageControl::Create);
        KelCreatorRegistry::Register(407, &KelTabControl::Create);
        KelCreatorRegistry::Register(427, &KelZOrderControl::Create);
        KelCreatorRegistry::Register(450, &Fixed::Create);
        module = ResourceManager::OpenModule("tidetest");
        // A fatal failure in SetUp makes gtest skip the test body, so Build is not reached with a
        // null module.
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { KelCreatorRegistry::Clear(); }
    // Makes a root control without parent or action handler and reads its record at once. The
    // number picks the record and the type picks the creator, so the type must be one registered
    // in SetUp. The caller owns the result; controls nested in it are reached through the
    // fixture's list.
    std::unique_ptr<KelControl> Build(uint16_t number, uint16_t type) {
        return KelCreatorRegistry::Create(nullptr, &list, nullptr,
                                          ResourceId(number, type, module.get()), true);
    }
    // Lays the tree out at (size) inside `host`, as the dialog hosts do.
    static void Layout(KelControl& root, UiWindow& host, UiSize size) {
        // The owner window comes first because a root has no parent control to supply the window
        // its own is made in. The vertical pass comes last because it places the windows, using
        // the position and width stored by the horizontal one.
        root.SetOwnerWindow(&host);
        root.CreateWindows();
        root.SetPosSize(0, 0, size.width);
        root.SetPosSize(1, 0, size.height);
    }

    // Members are destroyed in reverse order, so the list goes before the module.
    std::unique_ptr<ResourceManager> module;
    KelControlList list;
};

TEST_F(KelContainers, CellAlignsAndStretchesItsChild) {
    // Half stretch gives the child its preferred 50 plus half of the 130 pixels left over: 50 + 65
    // = 115. Aligned to the end, it stops at 210 - 15 = 195 and so starts at 80. The centred child
    // of 50 also starts at 80, since 15 + (180 - 50) / 2 = 80; only the size tells these two rows
    // apart.
    struct Row {
        const char* name;
        int32_t stretch;
        uint8_t align;
        int32_t max;
        int32_t expectPos;
        int32_t expectSize;
    };
    // A cell from 10 to 210 with margins 5 and 15: 180 pixels for a child preferring 50.
    const Row rows[] = {
        {"no stretch, centred", 0, kKelAlignCenter, kKelUnset, 10 + 5 + (200 - 20 - 50) / 2, 50},
        {"full stretch fills", 100, kKelAlignStart, kKelUnset, 15, 180},
        {"half stretch, at the end", 50, kKelAlignEnd, kKelUnset, 210 - 15 - 115, 115},
        {"stretch stops at the maximum", 100, kKelAlignStart, 70, 15, 70},
        {"unknown alignment starts", 0, 7, kKelUnset, 15, 50},
    };
    for (const Row& row : rows) {
        KelCellControl cell(nullptr, &list, nullptr);
        auto leaf = std::make_unique<Fixed>(&cell, &list);
        leaf->max = row.max;
        // SetChild takes over the leaf, so a plain pointer is kept for the checks; it is valid as
        // long as the cell keeps this child.
        Fixed* child = leaf.get();
        cell.SetChild(std::move(leaf));
        cell.SetMargins(0, 5, 15);
        cell.SetStretch(0, row.stretch);
        cell.SetAlignment(0, row.align);
        // The horizontal pass alone is enough here: it sets the child's position and size on axis
        // 0 without an owner window.
        cell.SetPosSize(0, 10, 200);
        EXPECT_EQ(child->GetPos(0), row.expectPos) << row.name;
        EXPECT_EQ(child->GetSize(0), row.expectSize) << row.name;
    }
}

TEST_F(KelContainers, CellSizesAddMarginsAndLimitOnlyWhenAsked) {
    KelCellControl cell(nullptr, &list, nullptr);
    auto leaf = std::make_unique<Fixed>(&cell, &list);
    leaf->max = 200;
    cell.SetChild(std::move(leaf));
    cell.SetMargins(0, 3, 4);
    // Preferred 50 and minimum 10 each grow by the margins 3 + 4. The child's maximum of 200 is
    // not passed on, because the cell limits an axis only after SetMaxLimit.
    EXPECT_EQ(cell.GetPrefSizeCached(0), 57);
    EXPECT_EQ(cell.GetMinSizeCached(0), 17);
    EXPECT_EQ(cell.GetMaxSizeCached(0), kKelUnset) << "no maximum-limit flag";

    KelCellControl limited(nullptr, &list, nullptr);
    auto inner = std::make_unique<Fixed>(&limited, &list);
    inner->max = 200;
    limited.SetChild(std::move(inner));
    limited.SetMargins(0, 3, 4);
    limited.SetMaxLimit(0, true);
    limited.SetStretch(0, 50);
    // At 50 percent stretch the child's maximum of 200 is scaled to 200 * 100 / 50 = 400, and the
    // margins 3 + 4 bring it to 407.
    EXPECT_EQ(limited.GetMaxSizeCached(0), 7 + 400) << "the maximum scaled by the stretch";
    limited.SetMaxLimit(1, true);
    // A stretch of 0 cannot be used as a divisor and has its own case. The leaf's maximum of 200
    // holds on this axis too, yet the result is its preferred height of 20, with no margins set
    // here.
    limited.SetStretch(1, 0);
    EXPECT_EQ(limited.GetMaxSizeCached(1), 20) << "no stretch: the child's preferred size";

    KelCellControl empty(nullptr, &list, nullptr);
    empty.SetMaxLimit(0, true);
    EXPECT_EQ(empty.GetPrefSizeCached(0), 0);
    EXPECT_EQ(empty.GetMaxSizeCached(0), 0);
    // An unset part makes the sum unset, and so does a sum beyond the int32 range, so the addition
    // does not wrap to a negative size.
    EXPECT_EQ(KelAddSizes(5, kKelUnset), kKelUnset);
    EXPECT_EQ(KelAddSizes(5, 0x7fffffff), kKelUnset);
}

TEST_F(KelContainers, CellRecordPlacesItsChildInPixels) {
    auto root = Build(700, 410);
    ASSERT_NE(root, nullptr);
    auto* cell = dynamic_cast<KelCellControl*>(root.get());
    ASSERT_NE(cell, nullptr);
    KelControl* leaf = list.FindByName(ZepString(u"Leaf"));
    ASSERT_EQ(cell->GetCellChild(), leaf);
    UiWindow host(nullptr);
    Layout(*root, host, UiSize(300, 100));
    // The leaf is expected at 40 by 10 logical units, while the 300 by 100 given to the root is
    // already in pixels. Only the former is converted before centring.
    const int32_t w = Px(40, 0);
    const int32_t h = Px(10, 1);
    EXPECT_EQ(leaf->GetWindow(false)->GetPosPixel(), UiPoint((300 - w) / 2, (100 - h) / 2));
    EXPECT_EQ(leaf->GetWindow(false)->GetSizePixel(), UiSize(w, h));
    EXPECT_TRUE(leaf->GetWindow(false)->IsVisible());
}

TEST_F(KelContainers, StackReportsItsLargestAndSmallestSizesAndShowsOneChild) {
    auto root = Build(701, 427);
    auto* stack = dynamic_cast<KelZOrderControl*>(root.get());
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetChildCount(), 2);
    // The limits are taken per axis: the height has a maximum, while the width stays unlimited.
    EXPECT_EQ(stack->GetMaxSizeCached(1), Px(100, 1));
    EXPECT_EQ(stack->GetMaxSizeCached(0), kKelUnset);
    EXPECT_EQ(stack->GetPrefSizeCached(0), 50);
    KelControl* first = stack->GetChild(0);
    KelControl* second = stack->GetChild(1);
    EXPECT_EQ(stack->GetShownChild(), first);
    UiWindow host(nullptr);
    Layout(*root, host, UiSize(120, 60));
    EXPECT_TRUE(first->GetWindow(false)->IsVisible());
    EXPECT_FALSE(second->GetWindow(false)->IsVisible()) << "the child behind stays hidden";
    stack->ShowChild(second);
    EXPECT_FALSE(first->GetWindow(false)->IsVisible());
    EXPECT_TRUE(second->GetWindow(false)->IsVisible());
    // No layout follows ShowChild, so the newly shown child must have the stack's full 120 by 60
    // without another pass.
    EXPECT_EQ(second->GetWindow(false)->GetSizePixel(), UiSize(120, 60));

    KelZOrderControl empty(nullptr, &list, nullptr);
    // Without children the stack sets no practical upper limit and asks for no room.
    EXPECT_EQ(empty.GetMaxSizeCached(0), 0x7fffffff);
    EXPECT_EQ(empty.GetPrefSizeCached(0), 0);
}

TEST_F(KelContainers, TabControlShowsTheCurrentPageInItsPageArea) {
    auto root = Build(702, 421);
    auto* top = dynamic_cast<KelTopWindowControl*>(root.get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetTitle(), ZepString(u"Tabbed"));
    EXPECT_TRUE(top->IsHelpRoot()) << "a top window is always a help-generation root";
    auto* tabs = dynamic_cast<KelTabControl*>(list.FindByName(ZepString(u"TabControl")));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetChildCount(), 2);
    auto* general = static_cast<KelTabPageControl*>(tabs->GetChild(0));
    auto* more = static_cast<KelTabPageControl*>(tabs->GetChild(1));
    EXPECT_EQ(general->GetTitle(), ZepString(u"General"));
    EXPECT_FALSE(more->IsFixedSize());
    EXPECT_EQ(general->GetLeadingMargin(0), Px(6, 0)) << "pages of a tab control have margins";

    UiWindow host(nullptr);
    root->SetOwnerWindow(&host);
    root->CreateWindows();
    // The width is settled before the preferred height is asked for. The windows already exist by
    // then, because the width includes the border that the platform tab control puts around its
    // page area.
    const int32_t width = root->GetPrefSizeCached(0);
    root->SetPosSize(0, 0, width);
    const int32_t height = root->GetPrefSizeCached(1);
    root->SetPosSize(1, 0, height);
    UiTabControl* platform = tabs->GetTabControl();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetPageCount(), 2);
    EXPECT_EQ(platform->GetPageId(1), 2);
    const UiSize fixed = KelLogicToPixel(UiSize(260, 135));
    const UiRect area = platform->GetTabPageRect();
    // Since the page area is exactly the fixed width, the two margins of 6 lie outside the tab
    // control. The page's own margin is separate and shows up below as the x position of "A"
    // inside the page window.
    EXPECT_EQ(width, Px(6, 0) * 2 + fixed.width + (platform->GetSizePixel().width - area.width));
    EXPECT_EQ(area.width, fixed.width);
    EXPECT_EQ(area.height, fixed.height);
    EXPECT_EQ(general->GetWindow(false)->GetPosPixel(), area.TopLeft());
    EXPECT_EQ(general->GetWindow(false)->GetSizePixel(), area.Size());
    EXPECT_TRUE(general->GetWindow(false)->IsVisible());
    EXPECT_FALSE(more->GetWindow(false)->IsVisible());
    KelControl* a = list.FindByName(ZepString(u"A"));
    EXPECT_EQ(a->GetWindow(false)->GetParent(), general->GetWindow(false))
        << "a page's controls live in its window";
    EXPECT_EQ(a->GetWindow(false)->GetPosPixel().x, Px(6, 0));

    // Page ids differ from indexes: the page at index 1 has id 2. The test calls the primary
    // handler itself, passing the platform control, so that the page switch is carried out before
    // the checks.
    platform->SetCurPageId(2);
    platform->GetHandler(UiHandlerSlot::kPrimary).Call(platform);
    EXPECT_FALSE(general->GetWindow(false)->IsVisible());
    EXPECT_TRUE(more->GetWindow(false)->IsVisible());
    EXPECT_EQ(more->GetWindow(false)->GetSizePixel(), area.Size());
}

TEST_F(KelContainers, GroupBoxWithAnUnknownChildTypeStaysEmptyAndReadsOn) {
    auto root = Build(703, 411);
    auto* group = dynamic_cast<KelGroupBoxControl*>(root.get());
    ASSERT_NE(group, nullptr);
    // A child type without a registered creator yields no child, but its record must still be
    // stepped over, or the caption and margins after it would be read from the wrong place.
    EXPECT_EQ(group->GetCellChild(), nullptr);
    EXPECT_EQ(group->GetCaption(), ZepString(u"Details")) << "the fields after the child are read";
    EXPECT_EQ(group->GetLeadingMargin(0), Px(10, 0));
    EXPECT_EQ(group->GetLeadingMargin(1), Px(8, 1)) << "default top margin";
    UiWindow host(nullptr);
    Layout(*root, host, UiSize(100, 50));
    UiWindow* frame = group->GetWindow(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetText(), ZepString(u"Details"));
    // The frame is moved up by 3 pixels and made 3 taller, so its bottom edge stays at -3 + 53 =
    // 50, the height of the layout.
    EXPECT_EQ(frame->GetPosPixel(), UiPoint(0, -3));
    EXPECT_EQ(frame->GetSizePixel(), UiSize(100, 53));
}

TEST_F(KelContainers, ScrollWindowGivesItsChildThePreferredSizeOnAScrolledCanvas) {
    KelScrollWindowControl scroll(nullptr, &list, nullptr);
    auto leaf = std::make_unique<Fixed>(&scroll, &list);
    Fixed* child = leaf.get();
    scroll.SetChild(std::move(leaf));
    EXPECT_EQ(scroll.GetMinSizeCached(0), 0);
    EXPECT_EQ(scroll.GetMaxSizeCached(1), kKelUnset);
    UiWindow host(nullptr);
    // The area is smaller than the child's preferred 50 by 20 on both axes, so a child squeezed to
    // fit would show up in the next check.
    Layout(scroll, host, UiSize(30, 10));
    EXPECT_EQ(child->GetWindow(false)->GetSizePixel(), UiSize(50, 20));
    auto* window = static_cast<UiScrollWindow*>(scroll.GetWindow(false));
    EXPECT_EQ(window->GetSizePixel(), UiSize(30, 10));
    EXPECT_EQ(window->GetTotalSizePixel(), UiSize(50, 20)) << "the canvas holds the child";
}

}  // namespace
