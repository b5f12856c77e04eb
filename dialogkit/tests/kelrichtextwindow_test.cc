/*
 * Drives a multi-line text field inside a shown host window and checks how text height, scroll
 * bar, paper width and view position depend on one another. The fixture builds a 200 x 80 field,
 * and the tests then set text, move the thumb, or send key and mouse events straight to the
 * field's handlers. Results are read back through the field's engine, view and scroll bar. The
 * last test leaves the fixture's field alone and goes through the control that wraps such a
 * window, exchanging strings as typed values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/keleditenginecontrol.h"
#include "dialogkit/kelrichtextwindow.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "platform/win/uiapplication.h"

namespace {

// Builds paragraphs with a known count: Lines(3) gives "Line A", "Line B" and "Line C" joined by
// newlines. The letter starts again at A after 26 lines, and a count of 0 gives an empty text.
ZepString Lines(int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        // The break goes before a line, not after it, so the text has no empty last paragraph that
        // would add to its height.
        if (i)
            text += u'\n';
        text += u"Line ";
        text += static_cast<char16_t>(u'A' + i % 26);
    }
    return ZepString(text);
}

class KelRichText : public ::testing::Test {
  protected:
    void SetUp() override {
        UiApplication::Instance();
        host = std::make_unique<UiWindow>(nullptr);
        host->SetPosSizePixel(UiPoint(0, 0), UiSize(400, 300));
        host->Show();
        field = std::make_unique<KelRichTextWindow>(host.get(), 0x80000108);
        field->SetPosSizePixel(UiPoint(0, 0), UiSize(kWidth, kHeight));
        // Called by hand so that the layout matches the 200 x 80 size before a test body runs.
        field->Resize();
    }
    void TearDown() override {
        // The field was created with the host as its parent, so it has to go first.
        field.reset();
        host.reset();
    }
    // Measured on the live bar, so the expected widths hold whatever width the platform gives it.
    int32_t BarWidth() const { return field->GetScrollBar().GetSizePixel().width; }
    int32_t VisibleHeight() const { return field->GetView().GetOutputArea().height; }

    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 80;
    std::unique_ptr<UiWindow> host;
    std::unique_ptr<KelRichTextWindow> field;
};

TEST_F(KelRichText, TextThatFitsUsesTheFullWidthWithoutAScrollBar) {
    field->SetText(u"Agenda");
    EXPECT_FALSE(field->GetScrollBar().IsVisible());
    EXPECT_EQ(field->GetEngine().GetPaperSize(), UiSize(kWidth, kHeight));
    EXPECT_EQ(field->GetView().GetOutputArea(), UiRect(UiPoint(0, 0), UiSize(kWidth, kHeight)));
    EXPECT_EQ(field->GetText(), ZepString(u"Agenda"));
}

TEST_F(KelRichText, TallTextShowsTheScrollBarUntilItFitsAgain) {
    field->SetText(Lines(30));
    ASSERT_GT(field->GetEngine().GetTextHeight(), kHeight);
    // With a width of 0 the checks below would compare against the full width and prove nothing
    // about the room left for the bar.
    ASSERT_GT(BarWidth(), 0);
    EXPECT_TRUE(field->GetScrollBar().IsVisible());
    EXPECT_EQ(field->GetScrollBar().GetPosPixel(), UiPoint(kWidth - BarWidth(), 0));
    EXPECT_EQ(field->GetScrollBar().GetSizePixel().height, kHeight);
    EXPECT_EQ(field->GetEngine().GetPaperSize(), UiSize(kWidth - BarWidth(), kHeight));
    EXPECT_EQ(field->GetView().GetOutputArea().width, kWidth - BarWidth());
    // For a person to look at: the text beside its scroll bar.
    EXPECT_TRUE(host->SaveImage(std::filesystem::path(TIDE_TEST_OUTPUT_DIR) / "rich_text.png"));

    // Scrolled down, then the text shrinks until it fits: back to the top at full width.
    field->GetScrollBar().SetThumbPos(50);
    // The handler gets a null argument, so it has to take the position from the bar itself. The
    // top of the output area is the scroll offset into the text.
    field->OnScroll(nullptr);
    EXPECT_GT(field->GetView().GetOutputArea().top, 0);
    field->SetText(Lines(2));
    EXPECT_FALSE(field->GetScrollBar().IsVisible());
    EXPECT_EQ(field->GetView().GetVisibleArea().top, 0);
    EXPECT_EQ(field->GetView().GetOutputArea().top, 0);
    EXPECT_EQ(field->GetEngine().GetPaperSize(), UiSize(kWidth, kHeight));
}

TEST_F(KelRichText, TheThumbIsAPercentageOfTheScrollableRange) {
    // Add lines until the text is at least twice the visible height.
    int lines = 2;
    // The first pass sets three lines. Growing the text until it is tall enough keeps the test
    // independent of the font's line height.
    do
        field->SetText(Lines(++lines));
    while (field->GetEngine().GetTextHeight() < 2 * kHeight);
    // The range is the part of the text that does not fit. If the text is 170 high and 80 are
    // visible, the range is 90, and a thumb of 100 puts the top at 90.
    const int32_t range = field->GetEngine().GetTextHeight() - VisibleHeight();
    ASSERT_GT(range, 0);

    field->GetScrollBar().SetThumbPos(100);
    field->OnScroll(nullptr);
    EXPECT_EQ(field->GetView().GetOutputArea().top, range) << "scrolled to the end";
    field->Resize();
    EXPECT_EQ(field->GetScrollBar().GetThumbPos(), 100);
    EXPECT_EQ(field->GetView().GetOutputArea().top, range) << "a resize keeps the place";

    field->GetScrollBar().SetThumbPos(0);
    field->OnScroll(nullptr);
    EXPECT_EQ(field->GetView().GetOutputArea().top, 0);
    field->Resize();
    EXPECT_EQ(field->GetScrollBar().GetThumbPos(), 0);
}

TEST_F(KelRichText, TheTabKeyNeverReachesTheViewOtherKeysDo) {
    struct Row {
        const char* name;
        UiKeyEvent key;
        const char16_t* expect;
    };
    // The rows build on one another: the expected text is the whole content after that key, and
    // the next row starts from it, so their order matters. The last two rows use a character that
    // takes two UTF-16 units, and one backspace has to remove both.
    const Row rows[] = {
        {"a letter is typed", {static_cast<uint16_t>(kUiKeyA), u'a', 0}, u"a"},
        {"tab passes by", {kUiKeyTab, u'\t', 0}, u"a"},
        {"shift tab passes by", {static_cast<uint16_t>(kUiKeyTab | kUiKeyShift), u'\t', 0}, u"a"},
        {"return splits the paragraph", {kUiKeyReturn, u'\r', 0}, u"a\n"},
        {"backspace joins it again", {kUiKeyBackspace, 0, 0}, u"a"},
        {"a character beyond 16 bits goes in whole", {0, U'\U0001F600', 0}, u"a\U0001F600"},
        {"and comes out whole", {kUiKeyBackspace, 0, 0}, u"a"},
    };
    for (const Row& row : rows) {
        field->KeyInput(row.key);
        EXPECT_EQ(field->GetText(), ZepString(row.expect)) << row.name;
    }
    // The view itself would take the tab.
    EXPECT_TRUE(field->GetView().KeyInput(UiKeyEvent{kUiKeyTab, u'\t', 0}));
    EXPECT_EQ(field->GetText(), ZepString(u"a\t"));
}

TEST_F(KelRichText, AClickPlacesTheCursorWhereTheTextIsTyped) {
    field->SetText(u"ab");
    UiMouseEvent click;
    // The left edge lies before the first letter, so typing there must give "xab" and not "abx".
    click.position = UiPoint(0, 1);
    click.buttons = kUiMouseLeft;
    field->MouseButtonDown(click);
    field->MouseButtonUp(click);
    field->KeyInput(UiKeyEvent{static_cast<uint16_t>(kUiKeyA + 23), u'x', 0});
    EXPECT_EQ(field->GetText(), ZepString(u"xab"));
}

TEST_F(KelRichText, TheFieldControlExchangesItsTextAsAString) {
    KelControlList list;
    KelEditEngineControl control(nullptr, &list, nullptr);
    control.SetOwnerWindow(host.get());
    ZepString text(u"Agenda\nMinutes");
    TwAny in;
    // The value travels with its type, and the same type object is needed to read it back below.
    in.SetValue(&text, TwUStringType::Instance());
    control.SetValue(nullptr, in);
    auto* window = dynamic_cast<KelRichTextWindow*>(control.GetWindow(false));
    ASSERT_NE(window, nullptr);
    // The same style the fixture passes by hand, so the tests above exercise the kind of window
    // this control creates.
    EXPECT_EQ(window->GetStyle(), 0x80000108u);
    EXPECT_EQ(window->GetText(), text);
    window->SetText(u"Done");
    TwAny out;
    control.GetValue(out, nullptr);
    const ZepString* got = out.As<ZepString>(TwUStringType::Instance());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, ZepString(u"Done"));
}

}  // namespace
