/*
 * Runs message boxes, popup menus and dialogs without a user. Answers or handlers are pushed to
 * the application's test script first; Execute then takes the next one and returns, and the script
 * keeps a line for each thing shown. With nothing pushed, message boxes and dialogs end as
 * cancelled, so a test can't hang waiting for input.
 */
#include <gtest/gtest.h>

#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uidialog.h"
#include "platform/win/uimessagebox.h"
#include "platform/win/uipopupmenu.h"

namespace {

// The script belongs to the shared application, so it is reset on both sides of each test:
// leftover answers or shown lines would otherwise leak into the next one.
class Scripted : public ::testing::Test {
  protected:
    void SetUp() override {
        script.Reset();
        ASSERT_TRUE(script.IsEnabled()) << "scripted by default when headless";
        resources = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(resources, nullptr);
    }
    void TearDown() override {
        script.Reset();
    }
    UiTestScript& script = UiApplication::Instance().Script();
    std::unique_ptr<ResourceManager> resources;
};

TEST_F(Scripted, MessageBoxesFromResourcesTakeTheScriptedAnswer) {
    UiMessageBox box(nullptr, *resources, 200);
    // The style packs two things: the button set, and a result code shifted up by four bits.
    EXPECT_EQ(box.GetStyle(), kUiMessageYesNoCancel | (kUiResultYes << 4));
    script.PushAnswer(UiModalKind::kMessageBox, kUiResultNo);
    EXPECT_EQ(box.Execute(), kUiResultNo);
    // The single pushed answer was used up by the first call. Both calls still appear in the shown
    // list.
    EXPECT_EQ(box.Execute(), kUiResultCancel) << "no answer left";
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"message: Delete the selected entries?",
                                                        "message: Delete the selected entries?"}));
    // A missing resource yields a usable box with stand-by text and an OK button instead of
    // failing.
    UiMessageBox missing(nullptr, *resources, 9999);
    EXPECT_EQ(missing.GetText(), ZepString(u"Not found"));
    EXPECT_EQ(missing.GetStyle(), kUiMessageOk);
}

TEST_F(Scripted, PopupMenusFromResources) {
    UiPopupMenu menu(*resources, 400);
    ASSERT_EQ(menu.GetItemCount(), 4u);
    EXPECT_EQ(menu.GetEntry(1).flags, kUiMenuDisabled);
    EXPECT_EQ(menu.GetEntry(2).flags, kUiMenuSeparator);
    ASSERT_NE(menu.FindItem(31), nullptr);
    EXPECT_EQ(menu.FindItem(31)->flags, kUiMenuChecked);

    // Only an enabled entry can be chosen: a disabled one, a submenu's own entry or an unknown id
    // gives 0. Entry 32 shows that the search also goes into submenus.
    struct Row {
        const char* name;
        int answer;
        uint16_t expected;
    } rows[] = {
        {"an entry", 1, 1},         {"in a submenu", 32, 32}, {"disabled", 2, 0},
        {"a submenu itself", 3, 0}, {"unknown", 77, 0},
    };
    for (const auto& row : rows) {
        script.PushAnswer(UiModalKind::kPopupMenu, row.answer);
        EXPECT_EQ(menu.Execute(nullptr, UiPoint(0, 0)), row.expected) << row.name;
    }
    // Entries are joined by bars, a separator shows as a dash, and a submenu follows its title in
    // brackets. Each Execute adds such a line, so the first one is enough.
    EXPECT_EQ(script.Shown().front(), "menu: Open|Delete|-|Sort[By date|By title]");
    EXPECT_EQ(UiPopupMenu(*resources, 401).GetItemCount(), 0u);
}

TEST_F(Scripted, DialogsRunTheirScriptedHandler) {
    UiDialog dialog(nullptr);
    dialog.SetText(u"Reminder");
    UiCheckBox check(&dialog);
    // The handler runs inside Execute, while the dialog counts as running, and the value given to
    // EndDialog becomes Execute's result. It serves one run only, so the second Execute below
    // finds none.
    script.PushDialogHandler([&](UiDialog& running) {
        EXPECT_TRUE(running.IsInExecute());
        check.Click();
        running.EndDialog(1);
    });
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_TRUE(check.IsChecked());
    EXPECT_FALSE(dialog.IsInExecute());
    EXPECT_EQ(dialog.Execute(), 0) << "no handler: cancelled";
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"dialog: Reminder", "dialog: Reminder"}));
}

}  // namespace
