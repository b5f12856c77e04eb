/*
 * Checks that kUiMapAppFont scales sizes and points by the measured font: 4 units across make one
 * average character width and 8 units down one text line.
 */
#include "platform/win/uivirtualdevice.h"

#include <gtest/gtest.h>

namespace {

TEST(UiVirtualDevice, DialogUnitsFollowTheDialogFont) {
    UiVirtualDevice device;
    UiCanvas& c = device.Canvas();
    int32_t average = c.GetAverageCharWidth();
    int32_t line = c.GetTextHeight();
    ASSERT_GT(average, 0);
    EXPECT_EQ(device.LogicToPixel(UiSize(40, 80)), UiSize(40, 80)) << "map mode 0 is the pixel";
    device.SetMapMode(kUiMapAppFont);
    EXPECT_EQ(device.LogicToPixel(UiSize(4, 8)), UiSize(average, line));
    // A hundredfold size must come out exactly, so nothing may be rounded per unit.
    EXPECT_EQ(device.LogicToPixel(UiSize(400, 800)), UiSize(average * 100, line * 100));
    EXPECT_EQ(device.LogicToPixel(UiPoint(-4, -8)), UiPoint(-average, -line));
    EXPECT_EQ(device.PixelToLogic(UiSize(average * 10, line * 10)), UiSize(40, 80));
    EXPECT_EQ(device.LogicToPixel(UiSize(0, 0)), UiSize(0, 0));
}

}  // namespace
