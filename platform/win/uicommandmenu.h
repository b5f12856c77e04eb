// UiCommandMenu: a menu whose items carry command strings, built from a command-menu resource
// (type 284) or by the program; a menu bar is such a menu whose items carry the submenus. The
// program enables, checks and gives help ids to items by position; a window that shows the
// menu (UiWorkWindow's menu bar, Execute's popup) follows every change at once. Choosing an
// item calls the selection handler with the menu that holds the item, whose GetCurItemId then
// names it.
//
// Resource (type 284): a 16-bit count, then per item a 16-bit id, 16-bit flags (1 separator,
// 8 submenu), the text, the command and the alternative command; a submenu item is followed by
// the submenu's own record (type 284, header included).
//
//   UiCommandMenu bar(resources, 304);
//   bar.SetSelectHandler(CallbackLink::To<Binder, &Binder::OnSelect>(this));
//   bar.GetItem(0).submenu->EnableItemAt(2, false);
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/callbacklink.h"
#include "platform/base/resourcerecord.h"
#include "platform/obj/zepstring.h"
#include "platform/win/uitypes.h"

class ResourceManager;
class UiWindow;

inline constexpr uint16_t kResourceTypeCommandMenu = 284;
inline constexpr uint16_t kUiCommandItemSeparator = 1;
inline constexpr uint16_t kUiCommandItemSubmenu = 8;

// One entry of a command menu or tool-box record: its id, flags and three texts. Reads the entry
// at `offset` and moves `offset` past it (a submenu record, if any, follows there).
struct UiCommandEntry {
    uint16_t id = 0;
    uint16_t flags = 0;
    ZepString text, command, alt;
};
UiCommandEntry UiReadCommandEntry(const ResourceReader& in, size_t& offset);

class UiCommandMenu {
  public:
    struct Item {
        uint16_t id = 0;
        ZepString text;
        ZepString command;
        ZepString altCommand;
        bool separator = false;
        bool enabled = true;
        bool checked = false;
        uint16_t helpId = 0;
        std::unique_ptr<UiCommandMenu> submenu;
    };

    UiCommandMenu();
    // From a command-menu resource; a missing or damaged one gives an empty menu.
    UiCommandMenu(const ResourceManager& resources, uint16_t number);
    ~UiCommandMenu();
    UiCommandMenu(const UiCommandMenu&) = delete;
    UiCommandMenu& operator=(const UiCommandMenu&) = delete;
    // From the bytes of a record (header included); throws ResourceError when damaged.
    static std::unique_ptr<UiCommandMenu> FromRecord(std::span<const uint8_t> record);

    void InsertItem(uint16_t id, ZepString text, ZepString command, ZepString altCommand = {});
    void InsertSeparator();
    // Replaces the item's submenu (none: removes it).
    void SetSubmenuAt(size_t position, std::unique_ptr<UiCommandMenu> submenu);

    size_t GetItemCount() const { return items_.size(); }
    const Item& GetItem(size_t position) const { return items_[position]; }
    UiCommandMenu* GetSubmenu(size_t position) const { return items_[position].submenu.get(); }
    // The item's command, or its alternative command when that is empty.
    const ZepString& GetCommandAt(size_t position) const;
    void EnableItemAt(size_t position, bool enable);
    void CheckItemAt(size_t position, bool check);
    void SetHelpIdAt(size_t position, uint16_t id) { items_[position].helpId = id; }

    void SetSelectHandler(CallbackLink handler) { select_ = handler; }
    // The id of the item chosen last, while the selection handler runs.
    uint16_t GetCurItemId() const { return current_; }
    // Chooses the item as the user would: nothing for a disabled item, a separator or one with
    // a submenu; otherwise the handler of the menu tree's root is called with this menu.
    void Select(size_t position);

    // Shows the menu as a popup at a point of the window until an item is chosen or it is
    // dismissed (a chosen item has been selected on return). With the test script enabled the
    // next scripted answer is the item id chosen.
    void Execute(UiWindow* window, UiPoint position);

    // The window layer's toolkit half.
    struct Native;
    Native& GetNative() const { return *native_; }

  private:
    UiCommandMenu* Root();
    std::vector<Item> items_;
    UiCommandMenu* parent_ = nullptr;
    CallbackLink select_;
    uint16_t current_ = 0;
    std::unique_ptr<Native> native_;
};
