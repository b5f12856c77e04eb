/*
 * Drives list, scroll, tab and value controls and checks both their state and when they notify.
 * Changes made by the program must leave the handlers silent in the list and tab tests, which a
 * shared recorder attached to both handler slots proves by its empty log. The scroll bar is also
 * moved through its native Qt widget, to reach the path a user's action takes.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include <vector>

#include "platform/base/resourcemanager.h"
#include "platform/win/uiframecontrols.h"
#include "platform/win/uilistcontrols.h"
#include "platform/win/uinative.h"
#include "platform/win/uiscrollbar.h"
#include "platform/win/uivaluefields.h"

namespace {

// Logs which handler slot ran. Attach hands the window a raw pointer to this object, so the
// recorder is declared before the control and outlives it.
struct Calls {
    std::vector<std::string> log;
    long Primary(void*) {
        log.push_back("primary");
        return 0;
    }
    long Secondary(void*) {
        log.push_back("secondary");
        return 0;
    }
    void Attach(UiWindow& w) {
        w.SetHandler(UiHandlerSlot::kPrimary, CallbackLink::To<Calls, &Calls::Primary>(this));
        w.SetHandler(UiHandlerSlot::kSecondary, CallbackLink::To<Calls, &Calls::Secondary>(this));
    }
};

TEST(UiListControls, EntriesSelectionAndQuietProgramChanges) {
    UiWindow top(nullptr);
    Calls calls;
    UiListBox list(&top);
    calls.Attach(list);
    EXPECT_EQ(list.InsertEntry(u"Weekly"), 0);
    // Inserting at 0 moves "Weekly" to 1. Position 99 is past the end, so "Yearly" is appended,
    // and the return value is the place it really got, 2.
    EXPECT_EQ(list.InsertEntry(u"Daily", 0), 0);
    EXPECT_EQ(list.InsertEntry(u"Yearly", 99), 2);
    EXPECT_EQ(list.GetEntryCount(), 3);
    EXPECT_EQ(list.GetEntry(1), ZepString(u"Weekly"));
    // Reading past the end gives an empty string rather than failing.
    EXPECT_EQ(list.GetEntry(7), ZepString());
    EXPECT_EQ(list.GetSelectEntryPos(), kUiListNoSelection);
    list.SelectEntryPos(2);
    EXPECT_EQ(list.GetSelectEntryPos(), 2);
    list.RemoveEntry(0);
    EXPECT_EQ(list.GetEntry(0), ZepString(u"Weekly"));
    EXPECT_TRUE(calls.log.empty()) << "the program's changes do not notify";

    UiComboBox combo(&top, false);
    combo.InsertEntry(u"Low");
    combo.InsertEntry(u"High");
    combo.SelectEntryPos(1);
    EXPECT_EQ(combo.GetSelectEntryPos(), 1);
    EXPECT_EQ(combo.GetText(), ZepString(u"High"));
    // Setting text equal to an entry also selects that entry, so text and selection stay in step
    // even though "High" was selected before.
    combo.SetText(u"Low");
    EXPECT_EQ(combo.GetSelectEntryPos(), 0);
    UiComboBox editable(&top, true);
    editable.SetText(u"free text");
    EXPECT_EQ(editable.GetText(), ZepString(u"free text"));
}

TEST(UiScrollBar, RangeVisibleSizeAndClampedThumb) {
    UiWindow top(nullptr);
    UiScrollBar bar(&top, true);
    bar.SetRange(0, 1440);
    bar.SetVisibleSize(600);
    EXPECT_EQ(bar.GetRangeMin(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 1440);
    EXPECT_EQ(bar.GetVisibleSize(), 600);
    bar.SetThumbPos(1000);
    // The largest thumb position is the range end less the visible size: 1440 - 600 = 840. A
    // request for 1000 is cut to that.
    EXPECT_EQ(bar.GetThumbPos(), 840) << "the visible part stays inside the range";
    bar.SetThumbPos(-5);
    EXPECT_EQ(bar.GetThumbPos(), 0);
}

TEST(UiScrollBar, TheHandlerSeesTheThumbWhereTheUserMovedIt) {
    UiWindow top(nullptr);
    UiScrollBar bar(&top, true);
    bar.SetRange(0, 1440);
    bar.SetVisibleSize(600);
    // The link passes its stored object first and the notifying window second. The position is
    // read inside the handler, so a bar that updated it only afterwards would yield the old value.
    struct Seen {
        static long Note(void* object, void* window) {
            *static_cast<int32_t*>(object) = static_cast<UiScrollBar*>(window)->GetThumbPos();
            return 0;
        }
    };
    // No position in the range is -1, so this value would show that the handler never ran.
    int32_t seen = -1;
    bar.SetHandler(UiHandlerSlot::kPrimary, CallbackLink{&seen, &Seen::Note});
    // Triggers the native action for a page step, which here equals the visible size, and so takes
    // the thumb from 0 to 600.
    static_cast<QScrollBar*>(NativeWidget(bar))->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(seen, 600) << "one page down, already during the handler";
    EXPECT_EQ(bar.GetThumbPos(), 600);
}

TEST(UiFrameControls, TabPagesAndTheirHandlers) {
    UiWindow top(nullptr);
    Calls calls;
    UiTabControl tabs(&top);
    calls.Attach(tabs);
    tabs.InsertPage(10, u"General");
    tabs.InsertPage(20, u"Reminder");
    // Id 20 is already in use, so this insertion is ignored and the count stays at 2.
    tabs.InsertPage(20, u"Twice");
    EXPECT_EQ(tabs.GetPageCount(), 2);
    EXPECT_EQ(tabs.GetCurPageId(), 10);
    EXPECT_EQ(tabs.GetPageId(1), 20);
    tabs.SetCurPageId(20);
    EXPECT_EQ(tabs.GetCurPageId(), 20);
    EXPECT_TRUE(calls.log.empty());
    // Removing the current page has to leave a valid one current, here the remaining page 10.
    tabs.RemovePage(20);
    EXPECT_EQ(tabs.GetCurPageId(), 10);

    UiGroupBox group(&top);
    group.SetText(u"Reminder");
    EXPECT_EQ(group.GetText(), ZepString(u"Reminder"));
    auto test = ResourceManager::OpenModule("tidetest");
    ASSERT_NE(test, nullptr);
    UiFixedImage image(&top);
    image.SetImage(UiImage::FromResource(*test, 300));
    EXPECT_EQ(image.GetImage().GetSizePixel(), UiSize(8, 8));
}

TEST(UiValueFields, NumbersAndTimes) {
    UiWindow top(nullptr);
    UiNumericField number(&top);
    number.SetMin(0);
    number.SetMax(100);
    // Values are clamped to the limits instead of refused, so 250 becomes 100.
    number.SetValue(250);
    EXPECT_EQ(number.GetValue(), 100);
    number.SetValue(15);
    EXPECT_EQ(number.GetValue(), 15);
    UiTimeField time(&top);
    time.SetTime(ClockTime(9, 30, 15));
    // The field works in whole minutes: 9:30:15 reads back as 9:30, and the end of the day becomes
    // 23:59, the last minute it can hold.
    EXPECT_EQ(time.GetTime(), ClockTime(9, 30));
    time.SetTime(ClockTime::EndOfDay());
    EXPECT_EQ(time.GetTime(), ClockTime(23, 59));
}

}  // namespace
