/*
 * Builds a KelVToolBoxControl directly, without a resource record, and checks the UiToolBox it
 * creates: one line per item and the first item checked. Owner window, items and selection link
 * are set before CreateWindows, because the box takes its items when it is made. Selections stores
 * the argument of the selection events, which lets the test compare it with the box after a click.
 */
#include <gtest/gtest.h>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelvtoolboxcontrol.h"
#include "platform/win/uitoolbox.h"

namespace {

struct Selections {
    long OnSelect(void* box) {
        boxes.push_back(static_cast<UiToolBox*>(box));
        return 0;
    }
    std::vector<UiToolBox*> boxes;
};

TEST(KelVToolBox, OneCheckableItemPerLineFirstChecked) {
    KelControlList list;
    UiWindow host(nullptr);
    Selections selections;
    KelVToolBoxControl pages(nullptr, &list, nullptr);
    pages.SetOwnerWindow(&host);
    for (const char16_t* title : {u"General", u"Colours", u"Reminders"})
        pages.AddItem(ZepString(title));
    pages.SetSelectionLink(CallbackLink::To<Selections, &Selections::OnSelect>(&selections));
    pages.CreateWindows();
    UiToolBox* box = pages.GetToolBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(pages.WindowCarriesHelpId());
    ASSERT_EQ(box->GetItemCount(), 3);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(box->GetItemId(i), i + 1);
        EXPECT_EQ(box->GetItemLine(i + 1), i) << "one item per line";
    }
    EXPECT_TRUE(box->IsItemChecked(1));
    EXPECT_FALSE(box->IsItemChecked(2));

    box->Click(3);
    ASSERT_EQ(selections.boxes.size(), 1u);
    EXPECT_EQ(selections.boxes[0], box) << "the tool box is the event's argument";
    EXPECT_EQ(box->GetCurItemId(), 3);
    EXPECT_FALSE(box->IsItemChecked(3)) << "checking is the page switcher's";

    // The three cached sizes agree on both axes, so the control asks for one fixed size; its
    // height is that of the box at three lines.
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(pages.GetPrefSizeCached(axis), pages.GetMinSizeCached(axis));
        EXPECT_EQ(pages.GetMaxSizeCached(axis), pages.GetMinSizeCached(axis));
    }
    EXPECT_EQ(pages.GetMinSizeCached(1), box->CalcWindowSizePixel(3).height);
    EXPECT_GT(box->CalcWindowSizePixel(3).height, box->CalcWindowSizePixel(1).height);

    pages.AddItem(ZepString(u"Late"));
    EXPECT_EQ(box->GetItemCount(), 3) << "items added after the window do not reach it";
}

TEST(KelVToolBox, WithoutItemsAnEmptyBox) {
    KelControlList list;
    UiWindow host(nullptr);
    KelVToolBoxControl pages(nullptr, &list, nullptr);
    pages.SetOwnerWindow(&host);
    // Has to stay ahead of GetToolBox: this test never calls CreateWindows, so the box exists
    // through this query alone.
    const int32_t height = pages.GetMinSizeCached(1);
    ASSERT_NE(pages.GetToolBox(), nullptr) << "asking for the size makes the window";
    EXPECT_EQ(height, pages.GetToolBox()->CalcWindowSizePixel(0).height);
    EXPECT_EQ(pages.GetToolBox()->GetItemCount(), 0);
}

}  // namespace
