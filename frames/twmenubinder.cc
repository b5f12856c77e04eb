/*
 * Connects the commands of menus and tool boxes to whatever dispatchers a provider names for them.
 * Bind drops the old registrations, asks the provider about each command and registers as
 * listener; from then on states come in through StatusChanged and set enabling and check marks,
 * while a user's choice goes out through OnSelect to the stored dispatcher. The entries hold plain
 * dispatcher pointers, so a disposing state or a new Bind has to clear them before a dispatcher
 * dies. Menus keep an index from command to items, whereas the tool box scans its items instead.
 */
#include "frames/twmenubinder.h"

#include "datastore/moduleresources.h"
#include "dialogkit/twhelpidregistry.h"
#include "platform/base/resourcemanager.h"

namespace {

template <class F>
void ForEachItem(UiCommandMenu& menu, const F& f) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        f(menu, i);
        if (UiCommandMenu* sub = menu.GetSubmenu(i))
            ForEachItem(*sub, f);
    }
}

// Without resources the result is an empty menu rather than null, so the owners can dereference it
// unchecked.
std::unique_ptr<UiCommandMenu> LoadMenu(uint16_t resource) {
    const ResourceManager* resources = TwModuleResources();
    return resources ? std::make_unique<UiCommandMenu>(*resources, resource)
                     : std::make_unique<UiCommandMenu>();
}

}  // namespace

TwMenuBinder::TwMenuBinder(UiCommandMenu* menu) : menu_(nullptr) {
    SetMenu(menu);
}

TwMenuBinder::~TwMenuBinder() {
    Bind(nullptr);
}

void TwMenuBinder::SetMenu(UiCommandMenu* menu) {
    menu_ = menu;
    if (menu_)
        menu_->SetSelectHandler(CallbackLink::To<TwMenuBinder, &TwMenuBinder::OnSelect>(this));
}

void TwMenuBinder::Bind(TwDispatchProvider* provider) {
    // Should RemoveStatusListener lead to a disposing state, StatusChanged erases entries in the
    // middle of this loop, so the index is checked again on each turn.
    for (size_t i = entries_.size(); i-- > 0;) {
        if (i < entries_.size())
            entries_[i].dispatch->RemoveStatusListener(this, entries_[i].url);
    }
    entries_.clear();
    items_.clear();
    if (!provider || !menu_)
        return;
    // The index has to be complete before Walk, because registering a listener delivers a state at
    // once and StatusChanged finds its items there.
    IndexItems(*menu_);
    Walk(*menu_, *provider);
}

void TwMenuBinder::IndexItems(UiCommandMenu& menu) {
    ForEachItem(menu, [&](UiCommandMenu& m, size_t at) {
        const ZepString& command = m.GetCommandAt(at);
        if (!command.IsEmpty())
            items_[command].emplace_back(&m, at);
    });
}

// Registers once per item, not once per command: the items Copy, Cut, Copy give three entries, in
// the order Copy (item 2), Cut, Copy (item 0). Bind later removes one registration for each entry.
void TwMenuBinder::Walk(UiCommandMenu& menu, TwDispatchProvider& provider) {
    for (size_t i = menu.GetItemCount(); i-- > 0;) {
        const ZepString command = menu.GetCommandAt(i);
        if (!command.IsEmpty()) {
            TwDispatch* dispatch = provider.QueryDispatch(
                TwDispatchRequest{command, {}, kTwSearchParents | kTwSearchSubtree});
            if (dispatch) {
                Entry entry{command, dispatch};
                dispatch->AddStatusListener(this, command);  // delivers the first state
                entries_.push_back(std::move(entry));
            } else {
                // Every item with that command in this menu and its submenus.
                ForEachItem(menu, [&](UiCommandMenu& m, size_t at) {
                    if (m.GetCommandAt(at) == command)
                        m.EnableItemAt(at, false);
                });
            }
        }
        if (UiCommandMenu* sub = menu.GetSubmenu(i))
            Walk(*sub, provider);
    }
}

void TwMenuBinder::StatusChanged(const TwFeatureState& state) {
    // The dispatcher is going away, so the entries for this URL are dropped without calling it
    // back; running backwards keeps the remaining indexes valid while erasing.
    if (state.Disposing) {
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].url == state.Url)
                entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
        }
        return;
    }
    auto found = items_.find(state.Url);
    if (found == items_.end())
        return;
    // A state without a boolean leaves the check mark as it was.
    const uint8_t* check = state.GetBool();
    for (const auto& [menu, at] : found->second) {
        menu->EnableItemAt(at, state.IsEnabled());
        if (check)
            menu->CheckItemAt(at, *check != 0);
    }
}

// The argument is the menu in which the choice was made, possibly a submenu, so the id is looked
// up there alone and not in the whole tree.
long TwMenuBinder::OnSelect(void* menu) {
    auto* chosen = static_cast<UiCommandMenu*>(menu);
    const uint16_t id = chosen->GetCurItemId();
    for (size_t i = 0; i < chosen->GetItemCount(); ++i) {
        const auto& item = chosen->GetItem(i);
        if (item.separator || item.submenu || item.id != id)
            continue;
        const ZepString command = chosen->GetCommandAt(i);
        // Searching from the back and returning after the first hit dispatches the command once
        // even when several items registered it. No member is read after Dispatch, so a command
        // may rebind the menu.
        for (size_t e = entries_.size(); e-- > 0;) {
            if (entries_[e].url == command) {
                entries_[e].dispatch->Dispatch(command);
                return 1;
            }
        }
        return 1;
    }
    return 1;
}

// The factory runs once for each matching item, so every one gets a submenu of its own; a submenu
// just attached is not searched.
void TwMenuBinder::ApplyToCommandItems(
    UiCommandMenu& menu, const ZepString& url,
    const std::function<std::unique_ptr<UiCommandMenu>()>& popup) {
    for (size_t i = menu.GetItemCount(); i-- > 0;) {
        if (menu.GetCommandAt(i) == url)
            menu.SetSubmenuAt(i, popup());
        else if (UiCommandMenu* sub = menu.GetSubmenu(i))
            ApplyToCommandItems(*sub, url, popup);
    }
}

uint16_t TwMenuBinder::FindItem(const UiCommandMenu& menu, const ZepString& url) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        if (!menu.GetItem(i).separator && menu.GetCommandAt(i) == url)
            return menu.GetItem(i).id;
        if (const UiCommandMenu* sub = menu.GetSubmenu(i)) {
            const uint16_t id = FindItem(*sub, url);
            if (id != 0xFFFF)
                return id;
        }
    }
    return 0xFFFF;
}

void TwMenuBinder::AssignHelpIds(UiCommandMenu& menu) {
    TwHelpIdRegistry& registry = TwHelpIdRegistry::Instance();
    ForEachItem(menu, [&](UiCommandMenu& m, size_t at) {
        const ZepString& command = m.GetItem(at).command;  // the first string only
        if (!command.IsEmpty())
            m.SetHelpIdAt(at, registry.Lookup(command));
    });
}

TwMenuBarBinder::TwMenuBarBinder(uint16_t resource) : TwMenuBinder(nullptr) {
    bar_ = LoadMenu(resource);
    SetMenu(bar_.get());
    AssignHelpIds(*bar_);
}

// Unbinding here, not just in the base destructor, keeps the bar alive for states that arrive
// while listeners are removed: members of this class are gone before the base destructor runs.
TwMenuBarBinder::~TwMenuBarBinder() {
    Bind(nullptr);
}

TwContextMenu::TwContextMenu(TwDispatchProvider* provider, uint16_t resource)
    : TwMenuBinder(nullptr), provider_(provider) {
    popup_ = LoadMenu(resource);
    SetMenu(popup_.get());
}

TwContextMenu::~TwContextMenu() {
    Bind(nullptr);
}

void TwContextMenu::Execute(UiWindow* window, UiPoint position) {
    // Help ids are assigned and commands bound at this late point so that submenus attached
    // through GetPopup are included. Unbinding waits until the popup returns, since OnSelect needs
    // the entries.
    AssignHelpIds(*popup_);
    Bind(provider_);
    popup_->Execute(window, position);
    Bind(nullptr);
}

TwToolBox::TwToolBox(UiWindow* parent, uint16_t resource) {
    const ResourceManager* resources = TwModuleResources();
    box_ = resources ? std::make_unique<UiCommandToolBox>(parent, *resources, resource)
                     : std::make_unique<UiCommandToolBox>(parent);
    box_->SetSelectHandler(CallbackLink::To<TwToolBox, &TwToolBox::OnSelect>(this));
    TwHelpIdRegistry& registry = TwHelpIdRegistry::Instance();
    for (size_t i = 0; i < box_->GetItemCount(); ++i) {
        if (!box_->GetItem(i).command.IsEmpty())
            box_->SetHelpIdAt(i, registry.Lookup(box_->GetItem(i).command));
    }
}

TwToolBox::~TwToolBox() {
    Bind(nullptr);
}

void TwToolBox::Bind(TwDispatchProvider* provider) {
    for (size_t i = entries_.size(); i-- > 0;) {
        if (i < entries_.size())
            entries_[i].dispatch->RemoveStatusListener(this, entries_[i].url);
    }
    entries_.clear();
    if (!provider)
        return;
    for (size_t i = box_->GetItemCount(); i-- > 0;) {
        const ZepString command = box_->GetCommandAt(i);
        if (command.IsEmpty())
            continue;
        TwDispatch* dispatch = provider->QueryDispatch(
            TwDispatchRequest{command, {}, kTwSearchParents | kTwSearchSubtree});
        if (dispatch) {
            Entry entry{command, dispatch};
            dispatch->AddStatusListener(this, command);
            entries_.push_back(std::move(entry));
        } else {
            // An unhandled command is disabled on every button carrying it, since no listener was
            // registered that could do so later.
            for (size_t j = 0; j < box_->GetItemCount(); ++j)
                if (box_->GetCommandAt(j) == command)
                    box_->EnableItemAt(j, false);
        }
    }
}

void TwToolBox::StatusChanged(const TwFeatureState& state) {
    if (state.Disposing) {
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].url == state.Url)
                entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
        }
        return;
    }
    const uint8_t* check = state.GetBool();
    for (size_t i = 0; i < box_->GetItemCount(); ++i) {
        if (box_->GetCommandAt(i) != state.Url)
            continue;
        box_->EnableItemAt(i, state.IsEnabled());
        if (check)
            box_->CheckItemAt(i, *check != 0);
    }
}

long TwToolBox::OnSelect(void*) {
    const uint16_t id = box_->GetCurItemId();
    for (size_t i = 0; i < box_->GetItemCount(); ++i) {
        if (box_->GetItem(i).id != id || box_->GetItem(i).separator)
            continue;
        const ZepString command = box_->GetCommandAt(i);
        for (size_t e = entries_.size(); e-- > 0;) {
            if (entries_[e].url == command) {
                entries_[e].dispatch->Dispatch(command);
                break;
            }
        }
        break;
    }
    return 1;
}
