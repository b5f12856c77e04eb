/*
 * Keeps a menu as a tree of items, filled from a resource record or by the insert methods, and
 * shows it through Qt. The tree is the lasting state; Native holds the QActions matching a menu's
 * items by position and copies enabled and checked states to them. A choice arrives at Select of
 * the menu holding the item, which stores the id and calls the handler of the root. With the test
 * script enabled, Execute takes the same path without opening a popup.
 */
#include "platform/win/uicommandmenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uicommandmenunative.h"
#include "platform/win/uinative.h"
#include "platform/win/uiwindow.h"

namespace {

constexpr int kMaxDepth = 16;  // nested submenus in a resource

// A record is a count word followed by the entries, with a submenu's own record directly after its
// entry. Separators are read as full entries too, which keeps the offset right for the next one.
void Read(UiCommandMenu& menu, std::span<const uint8_t> record, int depth) {
    // The top menu has depth 0, so 16 levels below it are accepted and the next throws. This
    // bounds the recursion.
    if (depth > kMaxDepth)
        throw ResourceError("menu nested too deeply");
    ResourceRecord r(ResourceId::Nested(record, kResourceTypeCommandMenu));
    ResourceReader in(r);
    const uint16_t count = in.Word(0);
    size_t offset = 2;
    for (uint16_t i = 0; i < count; ++i) {
        const UiCommandEntry e = UiReadCommandEntry(in, offset);
        if (e.flags & kUiCommandItemSeparator) {
            menu.InsertSeparator();
            continue;
        }
        menu.InsertItem(e.id, e.text, e.command, e.alt);
        if (e.flags & kUiCommandItemSubmenu) {
            auto nested = in.Nested(offset);
            auto sub = std::make_unique<UiCommandMenu>();
            // Filled before it is attached, so the Rebuild started by SetSubmenuAt sees the
            // submenu complete.
            Read(*sub, nested, depth + 1);
            menu.SetSubmenuAt(menu.GetItemCount() - 1, std::move(sub));
            offset += nested.size();
        }
    }
}

QString Label(const ZepString& text) {
    // "~" marks the mnemonic in the resources.
    QString label = ToQString(text);
    // Literal ampersands are doubled first; in the other order the mnemonic marks would be doubled
    // too. "~R&D" becomes "&R&&D".
    label.replace('&', "&&");
    label.replace('~', '&');
    return label;
}

// Gives one line for the test script, such as "Open|-|Recent(off)[A|B]".
void Describe(const UiCommandMenu& menu, std::string& out) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const auto& item = menu.GetItem(i);
        if (i)
            out += "|";
        if (item.separator) {
            out += "-";
            continue;
        }
        out += item.text.ToUtf8();
        if (!item.enabled)
            out += "(off)";
        if (item.submenu) {
            out += "[";
            Describe(*item.submenu, out);
            out += "]";
        }
    }
}

// Answers the menu that directly holds the item, since Select must run there, and sets the
// position only on a hit. An item with a submenu is searched but never matched by its own id. With
// duplicate ids the first in depth-first order wins.
const UiCommandMenu* FindById(const UiCommandMenu& menu, uint16_t id, size_t& position) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const auto& item = menu.GetItem(i);
        if (item.separator)
            continue;
        if (item.submenu) {
            if (const UiCommandMenu* in = FindById(*item.submenu, id, position))
                return in;
        } else if (item.id == id) {
            position = i;
            return &menu;
        }
    }
    return nullptr;
}

}  // namespace

// Two words, id and flags, precede three strings. The offset advances by the size of each: from 2,
// with sizes 6, 1 and 1, it ends at 14, where a nested record or the next entry starts.
UiCommandEntry UiReadCommandEntry(const ResourceReader& in, size_t& offset) {
    UiCommandEntry e;
    e.id = in.Word(offset);
    e.flags = in.Word(offset + 2);
    auto text = in.ReadString(offset + 4);
    offset += 4 + text.size;
    auto command = in.ReadString(offset);
    offset += command.size;
    auto alt = in.ReadString(offset);
    offset += alt.size;
    e.text = ZepString(text.text, kTextEncodingUtf8);
    e.command = ZepString(command.text, kTextEncodingUtf8);
    e.alt = ZepString(alt.text, kTextEncodingUtf8);
    return e;
}

UiCommandMenu::UiCommandMenu() : native_(std::make_unique<Native>()) {}

UiCommandMenu::UiCommandMenu(const ResourceManager& resources, uint16_t number) : UiCommandMenu() {
    auto record = resources.Find(kResourceTypeCommandMenu, number);
    if (record.empty())
        return;
    try {
        Read(*this, record, 0);
    } catch (const ResourceError&) {
        // Drops the entries read before the error, so the menu is either complete or empty.
        // FromRecord lets the same error reach its caller.
        items_.clear();
    }
}

UiCommandMenu::~UiCommandMenu() {
    if (native_->detach)
        native_->detach();
    native_->Forget();
}

std::unique_ptr<UiCommandMenu> UiCommandMenu::FromRecord(std::span<const uint8_t> record) {
    auto menu = std::make_unique<UiCommandMenu>();
    Read(*menu, record, 0);
    return menu;
}

void UiCommandMenu::InsertItem(uint16_t id, ZepString text, ZepString command,
                               ZepString altCommand) {
    Item item;
    item.id = id;
    item.text = std::move(text);
    item.command = std::move(command);
    item.altCommand = std::move(altCommand);
    items_.push_back(std::move(item));
}

void UiCommandMenu::InsertSeparator() {
    Item item;
    item.separator = true;
    items_.push_back(std::move(item));
}

void UiCommandMenu::SetSubmenuAt(size_t position, std::unique_ptr<UiCommandMenu> submenu) {
    if (submenu)
        submenu->parent_ = this;
    items_[position].submenu = std::move(submenu);
    // The whole tree is rebuilt from the root, so the parent link has to be set before this.
    UiCommandMenu* root = Root();
    root->native_->Rebuild(*root);
}

const ZepString& UiCommandMenu::GetCommandAt(size_t position) const {
    const Item& item = items_[position];
    return item.command.IsEmpty() ? item.altCommand : item.command;
}

void UiCommandMenu::EnableItemAt(size_t position, bool enable) {
    items_[position].enabled = enable;
    native_->Update(*this, position);
}

void UiCommandMenu::CheckItemAt(size_t position, bool check) {
    items_[position].checked = check;
    native_->Update(*this, position);
}

UiCommandMenu* UiCommandMenu::Root() {
    UiCommandMenu* at = this;
    while (at->parent_)
        at = at->parent_;
    return at;
}

// The id is stored before the call, and the handler receives the menu holding the item, not the
// root, so it can read the choice there.
void UiCommandMenu::Select(size_t position) {
    const Item& item = items_[position];
    if (item.separator || item.submenu || !item.enabled)
        return;
    current_ = item.id;
    Root()->select_.Call(this);
}

void UiCommandMenu::Execute(UiWindow* window, UiPoint position) {
    UiTestScript& script = UiApplication::Instance().Script();
    if (script.IsEnabled()) {
        std::string shown = "menu: ";
        Describe(*this, shown);
        script.NoteShown(shown);
        const int answer = script.TakeAnswer(UiModalKind::kPopupMenu).value_or(0);
        size_t at = 0;
        // Zero, or no answer, counts as dismissing the menu. The upper bound keeps the cast from
        // turning 65537 into id 1.
        if (answer > 0 && answer <= 0xffff) {
            if (const UiCommandMenu* holder = FindById(*this, static_cast<uint16_t>(answer), at))
                const_cast<UiCommandMenu*>(holder)->Select(at);
        }
        return;
    }
    QMenu menu;
    native_->Fill(menu, *this);
    QWidget* w = window ? NativeWidget(*window) : nullptr;
    const QPoint at =
        w ? w->mapToGlobal(QPoint(position.x, position.y)) : QPoint(position.x, position.y);
    menu.exec(at);
    native_->Forget();
}

// The toolkit half: one QAction per item of the menus currently shown.
void UiCommandMenu::Native::Forget() {
    actions.clear();
}

void UiCommandMenu::Native::Fill(QMenu& qmenu, UiCommandMenu& menu) {
    Native& native = menu.GetNative();
    // One slot per item, separators included, so action and item share an index; a separator's
    // slot stays null and Update skips it.
    native.actions.assign(menu.GetItemCount(), nullptr);
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const Item& item = menu.GetItem(i);
        if (item.separator) {
            qmenu.addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.submenu) {
            QMenu* sub = qmenu.addMenu(Label(item.text));
            Fill(*sub, *item.submenu);
            action = sub->menuAction();
        } else {
            action = qmenu.addAction(Label(item.text));
            // The action is also the context object, so the connection ends with it. The menu is
            // captured by reference and must outlive the action.
            QObject::connect(action, &QAction::triggered, action, [&menu, i] { menu.Select(i); });
        }
        native.actions[i] = action;
        native.Update(menu, i);
    }
}

void UiCommandMenu::Native::Update(const UiCommandMenu& menu, size_t position) {
    // No action here means the item is not on show; the change stays in the item, and Fill applies
    // it when it builds the actions.
    if (position >= actions.size() || !actions[position])
        return;
    const Item& item = menu.GetItem(position);
    QAction* action = actions[position];
    action->setEnabled(item.enabled);
    if (!item.submenu) {
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
}

void UiCommandMenu::Native::Rebuild(UiCommandMenu& menu) {
    if (rebuild)
        rebuild(menu);
}
