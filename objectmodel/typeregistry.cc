#include "objectmodel/typeregistry.h"

#include <algorithm>

#include "objectmodel/twtype.h"

TwTypeRegistry& TwTypeRegistry::Get() {
    // Made by the first registration, so it outlives every descriptor.
    static TwTypeRegistry registry;
    return registry;
}

TwTypeRegistry::TwTypeRegistry() : byName_(100) {}

bool TwTypeRegistry::Add(TwType* type) {
    std::lock_guard lock(mutex_);
    if (!byName_.emplace(type->GetName(), type).second)
        return false;
    order_.push_back(type);
    return true;
}

void TwTypeRegistry::Remove(const TwType* type) {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(type->GetName());
    if (it == byName_.end() || it->second != type)
        return;
    byName_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), type));
}

TwType* TwTypeRegistry::Find(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}
