/*
 * Implements the host's path settings, desktop and remote access objects. Each QueryInterface
 * answers its own interface numbers and passes the others to ZepObject. The desktop guards its
 * listener list with a mutex until Terminate takes the list and notifies it.
 */
#include "platform/desk/deskobjects.h"

#include <algorithm>

namespace {

ZepInterface* Acquired(ZepInterface* face) {
    face->Acquire();
    return face;
}

}  // namespace

ZepInterface* DeskPathSettingsObject::QueryInterface(uint32_t id) {
    if (id == kZepIdPathSettings)
        return Acquired(static_cast<DeskPathSettings*>(this));
    return ZepObject::QueryInterface(id);
}

ZepString DeskPathSettingsObject::GetPath(uint16_t kind) {
    if (kind == kDeskPathConfig)
        return config_;
    if (kind == kDeskPathData)
        return data_;
    // SetItem appends without replacing, so of two entries with the same number the first is
    // answered.
    for (const auto& [number, value] : items_)
        if (number == kind)
            return value;
    return {};
}

void DeskPathSettingsObject::SetItem(uint16_t kind, ZepString value) {
    items_.emplace_back(kind, std::move(value));
}

ZepInterface* DeskDesktopObject::QueryInterface(uint32_t id) {
    if (id == kZepIdDesktop)
        return Acquired(static_cast<DeskDesktop*>(this));
    // The object has separate desktop and component faces; the cast selects the one that belongs
    // to the number.
    if (id == kZepIdComponent)
        return Acquired(static_cast<DeskComponent*>(this));
    return ZepObject::QueryInterface(id);
}

void DeskDesktopObject::AddEventListener(const ZepRef<DeskEventListener>& listener) {
    if (!listener)
        return;
    std::lock_guard lock(mutex_);
    listeners_.push_back(listener);
}

void DeskDesktopObject::RemoveEventListener(const ZepRef<DeskEventListener>& listener) {
    std::lock_guard lock(mutex_);
    // Removes all equal entries, so a listener added twice is gone after one call.
    std::erase(listeners_, listener);
}

void DeskDesktopObject::Terminate() {
    std::vector<ZepRef<DeskEventListener>> told;
    {
        std::lock_guard lock(mutex_);
        // Taking the list under the lock and calling outside it lets a listener call
        // RemoveEventListener from Disposing without a deadlock. A second Terminate finds the list
        // empty.
        told.swap(listeners_);
    }
    for (auto it = told.rbegin(); it != told.rend(); ++it)
        (*it)->Disposing();
}

size_t DeskDesktopObject::ListenerCount() {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

ZepInterface* DeskRemoteAccessObject::QueryInterface(uint32_t id) {
    if (id == kZepIdRemoteAccess)
        return Acquired(static_cast<DeskRemoteAccess*>(this));
    return ZepObject::QueryInterface(id);
}

ZepRef<ZepServiceFactory> DeskSingletonFactory(const ZepString& serviceName,
                                               ZepRef<ZepInterface> instance) {
    // The lambda captures a counted reference, so the instance lives at least as long as the
    // lambda.
    return pobj::CreateServiceFactory(serviceName, [instance] { return instance; });
}
