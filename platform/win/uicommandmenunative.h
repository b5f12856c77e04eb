// The toolkit half of UiCommandMenu: the QActions of the items while a window shows the menu.
// Internal to the window layer.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/win/uicommandmenu.h"

struct UiCommandMenu::Native {
    std::vector<QPointer<QAction>> actions;
    // Set by the window that shows the menu: builds it anew after a submenu was replaced.
    std::function<void(UiCommandMenu&)> rebuild;
    // Set by that window too: the menu goes, the window drops what it built from it.
    std::function<void()> detach;

    void Forget();
    // Adds the items of `menu` (and its submenus) to `qmenu`, each triggering Select.
    static void Fill(QMenu& qmenu, UiCommandMenu& menu);
    void Update(const UiCommandMenu& menu, size_t position);
    void Rebuild(UiCommandMenu& menu);
};
