// Command binding of menus, context menus and tool boxes. A binder asks a provider for the
// dispatcher of every item's command, registers as status listener there so the item's
// enabled state and check mark follow the dispatcher's GetState, disables items nobody
// handles, and dispatches an item's command when the user chooses it. Items get help ids by
// their command.
//
//   TwMenuBarBinder bar(304);
//   bar.Bind(&frame.GetRouteProvider());   // every Bind starts from scratch
//   TwContextMenu menu(&root.GetRouteProvider(), 258);
//   menu.Execute(window, position);
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "frames/twdispatch.h"
#include "platform/win/uicommandmenu.h"
#include "platform/win/uicommandtoolbox.h"

class TwMenuBinder : public TwStatusListener {
  public:
    // Binds `menu` (not owned).
    explicit TwMenuBinder(UiCommandMenu* menu);
    // Unbinds first.
    ~TwMenuBinder() override;

    void StatusChanged(const TwFeatureState& state) override;
    // Drops every registration, then binds the whole menu tree to `provider` (none: unbound).
    // A tree changed later (a submenu attached) is bound again before it is shown.
    virtual void Bind(TwDispatchProvider* provider);

    UiCommandMenu* GetMenu() const { return menu_; }
    size_t GetEntryCount() const { return entries_.size(); }

    // Attaches `popup` as submenu of every item whose command equals `url`.
    static void ApplyToCommandItems(UiCommandMenu& menu, const ZepString& url,
                                    const std::function<std::unique_ptr<UiCommandMenu>()>& popup);
    // The id of the first item with that command, submenus searched; 0xFFFF when none.
    static uint16_t FindItem(const UiCommandMenu& menu, const ZepString& url);
    static void AssignHelpIds(UiCommandMenu& menu);

  protected:
    void SetMenu(UiCommandMenu* menu);

  private:
    struct Entry {
        ZepString url;
        TwDispatch* dispatch;
    };
    void Walk(UiCommandMenu& menu, TwDispatchProvider& provider);
    void IndexItems(UiCommandMenu& menu);
    long OnSelect(void* menu);

    std::vector<Entry> entries_;
    UiCommandMenu* menu_;
    // The items of the tree by command, made at every Bind: states reach their items at once.
    std::unordered_map<ZepString, std::vector<std::pair<UiCommandMenu*, size_t>>> items_;
};

// The binder of a menu bar built from a command-menu resource; it owns the bar.
class TwMenuBarBinder : public TwMenuBinder {
  public:
    explicit TwMenuBarBinder(uint16_t resource);
    ~TwMenuBarBinder() override;
    UiCommandMenu& GetMenuBar() { return *bar_; }

  private:
    std::unique_ptr<UiCommandMenu> bar_;
};

// A popup menu from a command-menu resource, bound only while it is executed.
class TwContextMenu : public TwMenuBinder {
  public:
    TwContextMenu(TwDispatchProvider* provider, uint16_t resource);
    ~TwContextMenu() override;
    UiCommandMenu& GetPopup() { return *popup_; }
    void Execute(UiWindow* window, UiPoint position);

  private:
    std::unique_ptr<UiCommandMenu> popup_;
    TwDispatchProvider* provider_;
};

// A tool box built from a tool-box resource under a parent window, with its binder.
class TwToolBox : public TwStatusListener {
  public:
    TwToolBox(UiWindow* parent, uint16_t resource);
    ~TwToolBox() override;
    void StatusChanged(const TwFeatureState& state) override;
    void Bind(TwDispatchProvider* provider);
    UiCommandToolBox& GetBox() { return *box_; }
    size_t GetEntryCount() const { return entries_.size(); }

  private:
    struct Entry {
        ZepString url;
        TwDispatch* dispatch;
    };
    long OnSelect(void* box);
    std::vector<Entry> entries_;
    std::unique_ptr<UiCommandToolBox> box_;
};
