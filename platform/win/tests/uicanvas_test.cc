/*
 * Checks drawing through UiCanvas in two ways: a recording canvas turns each call into a line of
 * text to compare, and an offscreen image lets single pixels be read back after real drawing.
 * Colours, clip and font are state of the canvas, so each check depends on the setters run before
 * it, and Push and Pop bracket temporary changes. The last test goes below the canvas and asks Qt
 * which font the standard font really resolves to.
 */
#include "platform/win/uicanvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/resourcemanager.h"
#include "platform/win/uiimage.h"

namespace {

TEST(UiCanvas, RecordsEveryOperation) {
    UiCanvas c = UiCanvas::Recording(UiSize(100, 50));
    c.SetLineColor(UiColor(255, 0, 0));
    c.SetFillColor(UiColor::None());
    c.DrawLine(UiPoint(0, 0), UiPoint(99, 0));
    c.DrawRect(UiRect(UiPoint(1, 2), UiSize(30, 20)));
    const UiPoint triangle[] = {{0, 0}, {10, 0}, {5, 5}};
    c.Push();
    c.SetClipPolygon(triangle);
    c.SetRasterOp(UiRasterOp::kInvert);
    // The text goes in as UTF-16 and is recorded as UTF-8, so the single unit 00e9 becomes the two
    // bytes c3 a9 in the expected line.
    c.DrawText(UiPoint(4, 2), u"Caf\u00e9");
    c.Pop();
    // The flag is recorded as its plain number, the 32 between the size and the text, so changing
    // the constant's value changes this log.
    c.DrawTextInRect(UiRect(UiPoint(0, 0), UiSize(40, 12)), u"Long text", kUiTextEllipsis);
    EXPECT_EQ(c.Recorded(), (std::vector<std::string>{
                                "linecolor #ff0000",
                                "fillcolor none",
                                "line 0,0 99,0",
                                "rect 1,2 30x20",
                                "push",
                                "clip polygon 0,0 10,0 5,5",
                                "raster invert",
                                "text 4,2 \"Caf\xc3\xa9\"",
                                "pop",
                                "textrect 0,0 40x12 32 \"Long text\"",
                            }));
}

TEST(UiCanvas, MeasuresWithTheFixedTestFont) {
    UiCanvas c = UiCanvas::Recording();
    EXPECT_EQ(c.GetFont().Family(), ZepString(u"DejaVu Sans"));
    int32_t narrow = c.GetTextWidth(u"iiii");
    int32_t wide = c.GetTextWidth(u"WWWW");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    int32_t height = c.GetTextHeight();
    EXPECT_GE(height, 12);
    c.SetFont(UiFont::Standard().Scaled(200).WithBold(true));
    // The bound leaves room for rounding in font metrics: with a height of 14 it is 21, while a
    // font scaled to 200 percent should come near 28.
    EXPECT_GT(c.GetTextHeight(), height * 3 / 2);
    EXPECT_GT(c.GetTextWidth(u"WWWW"), wide);
}

TEST(UiOffscreenImage, LinesFillsInversionAndClipping) {
    UiOffscreenImage image(UiSize(40, 40), kUiWhite);
    UiCanvas& c = image.Canvas();
    c.SetLineColor(kUiBlack);
    c.SetFillColor(UiColor(0, 0, 255));
    // Position 10 with size 10 covers pixels 10 to 19. The outline takes the outermost of these
    // and the fill the rest, so 15,15 is blue and 20,20 stays untouched.
    c.DrawRect(UiRect(UiPoint(10, 10), UiSize(10, 10)));
    EXPECT_EQ(image.PixelAt(UiPoint(10, 10)), kUiBlack) << "outline inside the rectangle";
    EXPECT_EQ(image.PixelAt(UiPoint(19, 19)), kUiBlack);
    EXPECT_EQ(image.PixelAt(UiPoint(20, 20)), kUiWhite) << "nothing beyond the inclusive edge";
    EXPECT_EQ(image.PixelAt(UiPoint(15, 15)), UiColor(0, 0, 255));

    c.Invert(UiRect(UiPoint(0, 0), UiSize(5, 5)));
    EXPECT_EQ(image.PixelAt(UiPoint(2, 2)), kUiBlack);
    c.Invert(UiRect(UiPoint(0, 0), UiSize(5, 5)));
    EXPECT_EQ(image.PixelAt(UiPoint(2, 2)), kUiWhite) << "inverting twice restores";

    c.Push();
    // The clip covers x from 30 to 39 and the rectangle below x from 25 to 34, so only 30 to 34
    // may be painted. With no line colour there is no outline, and the fill reaches the edges.
    c.SetClipRect(UiRect(UiPoint(30, 0), UiSize(10, 40)));
    c.SetFillColor(UiColor(255, 0, 0));
    c.SetLineColor(UiColor::None());
    c.DrawRect(UiRect(UiPoint(25, 25), UiSize(10, 10)));
    c.Pop();
    EXPECT_EQ(image.PixelAt(UiPoint(27, 27)), kUiWhite) << "clipped away";
    EXPECT_EQ(image.PixelAt(UiPoint(32, 27)), UiColor(255, 0, 0));
    // A 3x3 rectangle has a single inner pixel, 26,1. It lies outside the old clip, so blue there
    // needs both the clip lifted and the earlier fill colour back.
    c.DrawRect(UiRect(UiPoint(25, 0), UiSize(3, 3)));
    EXPECT_EQ(image.PixelAt(UiPoint(26, 1)), UiColor(0, 0, 255)) << "Pop restored clip and colours";
}

TEST(UiOffscreenImage, DrawsImagesFromResources) {
    auto test = ResourceManager::OpenModule("tidetest");
    ASSERT_NE(test, nullptr);
    UiImage checker = UiImage::FromResource(*test, 300);
    ASSERT_FALSE(checker.IsNull());
    EXPECT_EQ(checker.GetSizePixel(), UiSize(8, 8));
    // An unknown id and undecodable bytes both give a null image rather than an error, so callers
    // have to ask IsNull.
    EXPECT_TRUE(UiImage::FromResource(*test, 999).IsNull());
    const uint8_t garbage[] = {1, 2, 3};
    EXPECT_TRUE(UiImage::FromPng(garbage).IsNull());
    UiOffscreenImage image(UiSize(20, 20));
    // Drawn at 2,2, the image puts its own pixel 0,0 there, and 6,2 shows its pixel 4,0, which has
    // the other colour.
    image.Canvas().DrawImage(UiPoint(2, 2), checker);
    EXPECT_EQ(image.PixelAt(UiPoint(2, 2)), UiColor(0x20, 0x60, 0xc0));
    EXPECT_EQ(image.PixelAt(UiPoint(6, 2)), UiColor(0xf0, 0xd0, 0x30));
}

}  // namespace

#include <QFontInfo>

#include "platform/win/uinative.h"

namespace {

TEST(UiFont, TheStandardFontResolvesToDejaVuSans) {
    // Qt can only resolve fonts once its application object exists, so this call has to come
    // before QFontInfo. The canvas itself is thrown away.
    UiCanvas::Recording();  // the toolkit is up
    QFontInfo info(ToQFont(UiFont::Standard()));
    EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans")) << "install fonts-dejavu-core";
    EXPECT_EQ(info.pixelSize(), 12);
    // 150 percent of 12 pixels is 18. Scaled and WithBold return new fonts, which is why the
    // standard font is still not bold below.
    UiFont bold = UiFont::Standard().Scaled(150).WithBold(true);
    EXPECT_EQ(bold.PixelHeight(), 18);
    EXPECT_TRUE(bold.IsBold());
    EXPECT_FALSE(UiFont::Standard().IsBold()) << "copies leave the original";
}

}  // namespace
