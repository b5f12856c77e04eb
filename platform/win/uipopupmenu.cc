/*
 * Keeps a popup menu as a tree of entries, fills it from a resource record or by calls, and runs
 * it. Read builds the tree recursively, and the setters find their item by id at any depth.
 * Execute turns the tree into a temporary QMenu and answers the chosen id, or 0 for none. With the
 * test script enabled it notes a one-line description of the tree and checks the scripted id
 * against it instead.
 */
#include "platform/win/uipopupmenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <string>

#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"
#include "platform/win/uiwindow.h"

namespace {

// The outer menu is depth 0, so 16 levels of submenus are accepted and a 17th throws. This bounds
// the recursion in Read whatever the record contains.
constexpr int kMaxDepth = 16;  // nested submenus in a resource

// Appends the record's items to `menu`: a count word, then for each item an id word, a flags word,
// the text and, for a submenu, its nested record. Errors are thrown as ResourceError and can leave
// `menu` partly filled.
void Read(UiPopupMenu& menu, std::span<const uint8_t> record, int depth) {
    if (depth > kMaxDepth)
        throw ResourceError("menu nested too deeply");
    ResourceRecord r(ResourceId::Nested(record, kResourceTypeMenu));
    ResourceReader in(r);
    uint16_t count = in.Word(0);
    size_t offset = 2;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id = in.Word(offset);
        uint16_t flags = in.Word(offset + 2);
        auto text = in.ReadString(offset + 4);
        // Moves past the two words and the stored text: an item at offset 2 whose text takes 8
        // bytes puts the next read at 14. Separators carry these fields too, so this comes before
        // they are skipped.
        offset += 4 + text.size;
        if (flags & kUiMenuSeparator) {
            menu.InsertSeparator();
            continue;
        }
        // The submenu flag is not stored; elsewhere the entry's submenu pointer tells. The item
        // has to be inserted first, since SetSubmenu finds it by id.
        menu.InsertItem(id, ZepString(text.text, kTextEncodingUtf8), flags & ~kUiMenuSubmenu);
        if (flags & kUiMenuSubmenu) {
            auto nested = in.Nested(offset);
            auto sub = std::make_unique<UiPopupMenu>();
            Read(*sub, nested, depth + 1);
            menu.SetSubmenu(id, std::move(sub));
            offset += nested.size();
        }
    }
}

// Writes the items separated by "|", a separator as "-" and a submenu in brackets after its title,
// as in "Open|-|More[A|B]".
void Describe(const UiPopupMenu& menu, std::string& out) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const auto& e = menu.GetEntry(i);
        if (i)
            out += "|";
        if (e.flags & kUiMenuSeparator) {
            out += "-";
            continue;
        }
        out += e.text.ToUtf8();
        if (e.submenu) {
            out += "[";
            Describe(*e.submenu, out);
            out += "]";
        }
    }
}

void Fill(QMenu& qmenu, const UiPopupMenu& menu) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const auto& e = menu.GetEntry(i);
        if (e.flags & kUiMenuSeparator) {
            qmenu.addSeparator();
        } else if (e.submenu) {
            // The new menu belongs to `qmenu` and is destroyed with it.
            QMenu* sub = qmenu.addMenu(ToQString(e.text));
            sub->setEnabled(!(e.flags & kUiMenuDisabled));
            Fill(*sub, *e.submenu);
        } else {
            QAction* a = qmenu.addAction(ToQString(e.text));
            // Execute reads the id back from here to learn which item was chosen.
            a->setData(e.id);
            a->setEnabled(!(e.flags & kUiMenuDisabled));
            // Only a checked item is made checkable. Qt may toggle the action when it is clicked,
            // but the entry's flags do not change; the caller uses CheckItem for that.
            a->setCheckable(e.flags & kUiMenuChecked);
            a->setChecked(e.flags & kUiMenuChecked);
        }
    }
}

}  // namespace

UiPopupMenu::UiPopupMenu(const ResourceManager& resources, uint16_t number) {
    auto record = resources.Find(kResourceTypeMenu, number);
    if (record.empty())
        return;
    try {
        Read(*this, record, 0);
    } catch (const ResourceError&) {
        // Drops the items read before the error, so a damaged resource gives an empty menu and not
        // half of one. FromRecord lets the error out to its caller instead.
        entries_.clear();
    }
}

std::unique_ptr<UiPopupMenu> UiPopupMenu::FromRecord(std::span<const uint8_t> record) {
    auto menu = std::make_unique<UiPopupMenu>();
    Read(*menu, record, 0);
    return menu;
}

void UiPopupMenu::InsertItem(uint16_t id, ZepString text, uint16_t flags) {
    entries_.push_back(Entry{id, std::move(text), flags, nullptr, {}});
}

void UiPopupMenu::InsertSeparator() {
    entries_.push_back(Entry{0, {}, kUiMenuSeparator, nullptr, {}});
}

void UiPopupMenu::SetSubmenu(uint16_t id, std::unique_ptr<UiPopupMenu> submenu) {
    if (Entry* e = Find(id))
        e->submenu = std::move(submenu);
}

void UiPopupMenu::EnableItem(uint16_t id, bool enable) {
    if (Entry* e = Find(id))
        e->flags = enable ? (e->flags & ~kUiMenuDisabled) : (e->flags | kUiMenuDisabled);
}

void UiPopupMenu::CheckItem(uint16_t id, bool check) {
    if (Entry* e = Find(id))
        e->flags = check ? (e->flags | kUiMenuChecked) : (e->flags & ~kUiMenuChecked);
}

void UiPopupMenu::SetItemCommand(uint16_t id, ZepString command) {
    if (Entry* e = Find(id))
        e->command = std::move(command);
}

ZepString UiPopupMenu::GetItemCommand(uint16_t id) const {
    const Entry* e = FindItem(id);
    return e ? e->command : ZepString();
}

UiPopupMenu::Entry* UiPopupMenu::Find(uint16_t id) {
    return const_cast<Entry*>(FindItem(id));
}

// Searches depth first, so with duplicate ids an item inside an earlier submenu is found before a
// later one at this level. The pointer leads into the entries vector and may not outlive an
// insertion into that menu.
const UiPopupMenu::Entry* UiPopupMenu::FindItem(uint16_t id) const {
    for (const auto& e : entries_) {
        if (!(e.flags & kUiMenuSeparator) && e.id == id)
            return &e;
        if (e.submenu) {
            if (const Entry* inner = e.submenu->FindItem(id))
                return inner;
        }
    }
    return nullptr;
}

uint16_t UiPopupMenu::Execute(UiWindow* window, UiPoint position) {
    UiTestScript& script = UiApplication::Instance().Script();
    if (script.IsEnabled()) {
        std::string shown = "menu: ";
        Describe(*this, shown);
        script.NoteShown(shown);
        int answer = script.TakeAnswer(UiModalKind::kPopupMenu).value_or(0);
        const Entry* e =
            answer > 0 && answer <= 0xffff ? FindItem(static_cast<uint16_t>(answer)) : nullptr;
        // Answers only what a user could pick as an item: an unknown id, a submenu title or a
        // disabled item gives 0.
        return e && !e->submenu && !(e->flags & kUiMenuDisabled) ? e->id : 0;
    }
    QMenu menu;
    Fill(menu, *this);
    QWidget* w = window ? NativeWidget(*window) : nullptr;
    // The position is relative to the window when it has a widget, and a screen position
    // otherwise.
    QPoint at = w ? w->mapToGlobal(QPoint(position.x, position.y)) : QPoint(position.x, position.y);
    QAction* chosen = menu.exec(at);
    // exec gives null when the menu is dismissed, which becomes 0.
    return chosen ? static_cast<uint16_t>(chosen->data().toUInt()) : 0;
}
