// UiPopupMenu: a menu of entries (id, text, flags) with submenus, built by the program or
// from a menu resource. Execute shows it at a point of a window and answers the id chosen,
// 0 when none was. With the test script enabled it takes the next scripted answer instead,
// which counts only when it names an enabled entry (else 0), and notes the entries shown.
//
// Menu resource: a 16-bit count, then per entry a 16-bit id, 16-bit flags (1 separator,
// 2 disabled, 4 checked, 8 submenu) and the text; a submenu entry is followed by the
// submenu's own record (header included).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/obj/zepstring.h"
#include "platform/win/uitypes.h"

class ResourceManager;
class UiWindow;

inline constexpr uint16_t kUiMenuSeparator = 1;
inline constexpr uint16_t kUiMenuDisabled = 2;
inline constexpr uint16_t kUiMenuChecked = 4;
inline constexpr uint16_t kUiMenuSubmenu = 8;

class UiPopupMenu {
  public:
    struct Entry {
        uint16_t id = 0;
        ZepString text;
        uint16_t flags = 0;
        std::unique_ptr<UiPopupMenu> submenu;
        ZepString command;  // the command URL the entry stands for, when it has one
    };

    UiPopupMenu() = default;
    // From a menu resource; a missing or damaged one gives an empty menu.
    UiPopupMenu(const ResourceManager& resources, uint16_t number);
    // From the bytes of a menu record (header included); throws ResourceError when damaged.
    static std::unique_ptr<UiPopupMenu> FromRecord(std::span<const uint8_t> record);

    void InsertItem(uint16_t id, ZepString text, uint16_t flags = 0);
    void InsertSeparator();
    void SetSubmenu(uint16_t id, std::unique_ptr<UiPopupMenu> submenu);
    void EnableItem(uint16_t id, bool enable = true);
    void CheckItem(uint16_t id, bool check = true);
    // The command URL of an entry (searched in the submenus too); empty when it has none.
    void SetItemCommand(uint16_t id, ZepString command);
    ZepString GetItemCommand(uint16_t id) const;

    size_t GetItemCount() const { return entries_.size(); }
    const Entry& GetEntry(size_t index) const { return entries_[index]; }
    // Searches the submenus too; null when missing.
    const Entry* FindItem(uint16_t id) const;

    uint16_t Execute(UiWindow* window, UiPoint position);

  private:
    Entry* Find(uint16_t id);
    std::vector<Entry> entries_;
};
