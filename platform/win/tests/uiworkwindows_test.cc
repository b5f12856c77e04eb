// The window layer's command menus, command tool boxes, work window and split window.
#include <gtest/gtest.h>

#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uicommandmenu.h"
#include "platform/win/uicommandtoolbox.h"
#include "platform/win/uisplitwindow.h"
#include "platform/win/uiworkwindow.h"

namespace {

// Collects what the menu, tool box and close handlers report. Each select handler gets the sending
// object as its argument and reads the chosen id from it during the call.
struct Chosen {
    long OnSelect(void* menu) {
        ids.push_back(static_cast<UiCommandMenu*>(menu)->GetCurItemId());
        return 1;
    }
    long OnClick(void* box) {
        ids.push_back(static_cast<UiCommandToolBox*>(box)->GetCurItemId());
        return 1;
    }
    long OnClose(void*) {
        ++closes;
        return 1;
    }
    std::vector<uint16_t> ids;
    int closes = 0;
};

TEST(UiCommandMenu, ResourceMenuBarCarriesCommandsAndSubmenus) {
    auto module = ResourceManager::OpenModule("tw505");
    ASSERT_TRUE(module);
    UiCommandMenu bar(*module, 304);
    ASSERT_GE(bar.GetItemCount(), 3u);
    UiCommandMenu* file = bar.GetSubmenu(0);
    ASSERT_NE(file, nullptr);
    bool quit = false;
    // Searches by command and not by position, so the menu's items may be reordered in the
    // resource.
    for (size_t i = 0; i < file->GetItemCount(); ++i)
        quit = quit || file->GetCommandAt(i) == u".zep:tw/quit";
    EXPECT_TRUE(quit);
}

TEST(UiCommandMenu, SelectionReachesTheRootsHandlerUnlessDisabled) {
    UiCommandMenu bar;
    bar.InsertItem(1, u"File", u"!file");
    auto sub = std::make_unique<UiCommandMenu>();
    sub->InsertItem(10, u"Open", u".zep:tw/open");
    sub->InsertItem(11, u"Close", u"", u".zep:tw/close");
    // The submenu now belongs to the bar, so it is reached through GetSubmenu from here on.
    bar.SetSubmenuAt(0, std::move(sub));
    Chosen chosen;
    bar.SetSelectHandler(CallbackLink::To<Chosen, &Chosen::OnSelect>(&chosen));
    // Only the bar has a handler, so a choice in the submenu must find its way up to it. Of the
    // three Select calls, only this one may report.
    bar.GetSubmenu(0)->Select(1);
    bar.GetSubmenu(0)->EnableItemAt(0, false);
    bar.GetSubmenu(0)->Select(0);
    bar.Select(0);  // carries a submenu
    EXPECT_EQ(chosen.ids, (std::vector<uint16_t>{11}));
    EXPECT_EQ(bar.GetSubmenu(0)->GetCommandAt(1), u".zep:tw/close");
}

TEST(UiCommandMenu, ScriptedPopupSelectsTheAnsweredItem) {
    auto& script = UiApplication::Instance().Script();
    script.Enable(true);
    UiCommandMenu menu;
    menu.InsertItem(7, u"Copy", u".zep:Copy");
    Chosen chosen;
    menu.SetSelectHandler(CallbackLink::To<Chosen, &Chosen::OnSelect>(&chosen));
    // The answer must be queued before Execute, which takes item 7 from the script instead of
    // waiting for a user.
    script.PushAnswer(UiModalKind::kPopupMenu, 7);
    menu.Execute(nullptr, UiPoint(0, 0));
    script.Enable(false);
    EXPECT_EQ(chosen.ids, (std::vector<uint16_t>{7}));
}

TEST(UiCommandToolBox, ResourceBoxClicksAndWraps) {
    auto module = ResourceManager::OpenModule("tw505");
    ASSERT_TRUE(module);
    UiWorkWindow window(nullptr, 5472);
    UiCommandToolBox box(&window, *module, 305);
    ASSERT_GE(box.GetItemCount(), 3u);
    Chosen chosen;
    box.SetSelectHandler(CallbackLink::To<Chosen, &Chosen::OnClick>(&chosen));
    box.Click(0);
    box.EnableItemAt(0, false);
    // The item is disabled now, so this click adds no id.
    box.Click(0);
    EXPECT_EQ(chosen.ids.size(), 1u);
    // A narrower box can never need fewer lines than a wider one.
    EXPECT_GE(box.GetLineCount(40), box.GetLineCount(4000));
    EXPECT_GT(box.CalcHeightPixel(4000), 0);
}

TEST(UiWorkWindow, CloseRequestRunsTheHandlerFromTheLoop) {
    Chosen chosen;
    UiWorkWindow window(nullptr, 5472);
    UiCommandMenu bar;
    bar.InsertItem(1, u"File", u"!file");
    window.SetMenuBar(&bar);
    window.SetCloseHandler(CallbackLink::To<Chosen, &Chosen::OnClose>(&chosen));
    window.RequestClose();
    window.RequestClose();  // one pending request
    // RequestClose only queues the call, so the handler cannot destroy the window under its
    // caller. RunPending delivers it.
    EXPECT_EQ(chosen.closes, 0);
    UiApplication::Instance().RunPending();
    EXPECT_EQ(chosen.closes, 1);
    EXPECT_EQ(UiWorkWindow::TopLevelWindows(), (std::vector<UiWorkWindow*>{&window}));
    // The window is handed a plain pointer, and bar is destroyed before window, so the bar is
    // detached first.
    window.SetMenuBar(nullptr);
}

TEST(UiSplitWindow, FixedItemKeepsItsSizeAndDragChangesIt) {
    UiWindow parent(nullptr);
    UiSplitWindow split(&parent);
    UiWindow main(&split), side(&split);
    split.SetPosSizePixel(UiPoint(0, 0), UiSize(300, 400));
    split.InsertItem(1, &main, 100, kUiSplitRelative);
    split.InsertItem(2, &side, 155, kUiSplitFixed);
    EXPECT_EQ(side.GetSizePixel().height, 155);
    // The relative item takes what the fixed item and the bar leave over.
    EXPECT_EQ(main.GetSizePixel().height, 400 - 155 - kUiSplitBarSize);
    split.DragBar(2, 200);
    // The bar's new position is 200, and item 2 gets the space behind it.
    EXPECT_EQ(split.GetItemSize(2), 400 - 200 - kUiSplitBarSize);
    split.RemoveItem(2);
    // Removing the item gives back both its size and its bar.
    EXPECT_EQ(main.GetSizePixel().height, 400);
}

}  // namespace
