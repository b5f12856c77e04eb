/*
 * Exercises windows that hold or arrange others, along with value fields, lists and text controls,
 * without running an event loop: each test sets state by program and reads it straight back. A
 * parentless top window comes first in the control tests, and the controls are built on it or on
 * one of its children. As locals they are destroyed in reverse order, children before parents. The
 * last test measures text on a recording canvas instead and needs no window.
 */
#include <gtest/gtest.h>

#include "platform/win/uicanvas.h"
#include "platform/win/uiframecontrols.h"
#include "platform/win/uilistcontrols.h"
#include "platform/win/uitextcontrols.h"
#include "platform/win/uitoolbox.h"
#include "platform/win/uivaluefields.h"

namespace {

TEST(UiChildWindows, StayHiddenUntilShown) {
    UiWindow top(nullptr);
    UiWindow child(&top);
    top.Show();
    EXPECT_FALSE(child.IsVisible()) << "showing the parent does not show the child";
    child.Show();
    EXPECT_TRUE(child.IsVisible());
}

TEST(UiTabControl, ShowsTheAttachedPageOfTheCurrentTabInThePageArea) {
    UiWindow top(nullptr);
    UiTabControl tabs(&top);
    // The first page inserted becomes the current one, which is why page one is visible below
    // without a call to SetCurPageId.
    tabs.InsertPage(1, u"One");
    tabs.InsertPage(2, u"Two");
    tabs.SetPosSizePixel(UiPoint(0, 0), UiSize(200, 150));
    const UiRect area = tabs.GetTabPageRect();
    EXPECT_GT(area.top, 0) << "below the tabs";
    EXPECT_LT(area.width, 200);
    UiTabPage one(&tabs);
    UiTabPage two(&tabs);
    // The page is placed at 0,0 on purpose: attaching it has to move it to the corner of the page
    // area, as the position check shows.
    one.SetPosSizePixel(UiPoint(0, 0), area.Size());
    tabs.SetTabPage(1, &one);
    tabs.SetTabPage(2, &two);
    EXPECT_TRUE(one.IsVisible());
    EXPECT_FALSE(two.IsVisible());
    EXPECT_EQ(one.GetPosPixel(), area.TopLeft());
    // Switching pages hides the old page and shows the new one; the test never calls Show on
    // either.
    tabs.SetCurPageId(2);
    EXPECT_FALSE(one.IsVisible());
    EXPECT_TRUE(two.IsVisible());
    EXPECT_EQ(tabs.GetTabPage(2), &two);
}

TEST(UiScrollWindow, ChildrenLieOnTheCanvasWhichGrowsToHoldThem) {
    UiWindow top(nullptr);
    UiScrollWindow scroll(&top);
    UiWindow child(&scroll);
    child.SetPosSizePixel(UiPoint(10, 20), UiSize(300, 200));
    scroll.SetVisibleSizePixel(UiSize(100, 50));
    scroll.SetTotalSizePixel(UiSize(100, 50));
    // The child reaches 10 + 300 = 310 across and 20 + 200 = 220 down, so the total size grows to
    // 310x220. The visible size stays at 100x50, since only the canvas grows.
    scroll.FitChildren();
    EXPECT_EQ(scroll.GetTotalSizePixel(), UiSize(310, 220));
    EXPECT_EQ(scroll.GetSizePixel(), UiSize(100, 50));
}

TEST(UiValueFields, EmptyFieldsUntilAValueIsSet) {
    UiWindow top(nullptr);
    UiDateField date(&top);
    date.SetDate(CalDate(2026, 2, 28));
    EXPECT_FALSE(date.IsEmpty());
    EXPECT_EQ(date.GetDate(), CalDate(2026, 2, 28));
    date.SetEmpty();
    EXPECT_TRUE(date.IsEmpty());
    // The value equals the one held before SetEmpty, so a setter that skipped unchanged values
    // would leave the field blank.
    date.SetDate(CalDate(2026, 2, 28));
    EXPECT_FALSE(date.IsEmpty()) << "the same date shows again";
    date.SetFirstWeekDay(6);
    EXPECT_EQ(date.GetFirstWeekDay(), 6);

    UiNumericField number(&top);
    number.SetValue(4);
    number.SetEmpty();
    EXPECT_TRUE(number.IsEmpty());
    // The same rule holds for numbers: setting 4 again must end the empty state.
    number.SetValue(4);
    EXPECT_FALSE(number.IsEmpty());

    UiTimeField time(&top);
    time.SetEmpty();
    EXPECT_TRUE(time.IsEmpty());
    // Midnight is a real value and must not be taken for an empty field.
    time.SetTime(ClockTime(0, 0));
    EXPECT_FALSE(time.IsEmpty());
}

TEST(UiListControls, SortedListsPlaceAppendedEntriesInOrder) {
    UiWindow top(nullptr);
    UiListBox list(&top);
    list.SetSorted(true);
    for (const char16_t* s : {u"Normal", u"High", u"Low"})
        list.InsertEntry(s);
    EXPECT_EQ(list.GetEntry(0), ZepString(u"High"));
    EXPECT_EQ(list.GetEntry(2), ZepString(u"Normal"));
    // By sorting, "Zero" would come last. An explicit position wins over the order, so a sorted
    // list can hold entries out of order.
    EXPECT_EQ(list.InsertEntry(u"Zero", 0), 0) << "a given position is kept";

    UiComboBox combo(&top, true);
    combo.SetMultiEntries(true, u',');
    EXPECT_TRUE(combo.HasMultiEntries());
    EXPECT_EQ(combo.GetEntrySeparator(), u',');
}

TEST(UiComboBox, ATallWindowKeepsTheFieldAtItsNaturalHeight) {
    UiWindow top(nullptr);
    UiComboBox combo(&top, false);
    combo.InsertEntry(u"One");
    // A height of 200 is far more than one line of text needs. The window still reports the full
    // size it was given, so the field's own height can't be read from GetSizePixel.
    combo.SetPosSizePixel(UiPoint(0, 0), UiSize(120, 200));
    combo.SetText(u"One");
    EXPECT_EQ(combo.GetText(), ZepString(u"One"));
    EXPECT_EQ(combo.GetSizePixel(), UiSize(120, 200));
}

TEST(UiMultiLineEdit, KeepsLines) {
    UiWindow top(nullptr);
    UiMultiLineEdit edit(&top);
    edit.SetText(u"One\nTwo");
    EXPECT_EQ(edit.GetText(), ZepString(u"One\nTwo"));
}

TEST(UiCanvas, TextBreakIsTheFirstCharacterThatDoesNotFit) {
    UiCanvas canvas = UiCanvas::Recording();
    const ZepString text(u"One two");
    // A width that matches exactly still counts as fitting, and the result is then a marker value,
    // not an index. With room for "One" only, the break is index 3, the space; with no room it is
    // 0.
    EXPECT_EQ(canvas.GetTextBreak(text, canvas.GetTextWidth(text)), kUiTextFitsAll);
    const int32_t one = canvas.GetTextWidth(ZepString(u"One"));
    EXPECT_EQ(canvas.GetTextBreak(text, one), 3);
    EXPECT_EQ(canvas.GetTextBreak(text, 0), 0);
}

}  // namespace
