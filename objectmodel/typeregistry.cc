#include "objectmodel/typeregistry.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "objectmodel/twtype.h"

namespace {

// The descriptors a thread found last, valid for one generation of the registry. Readers of
// streams look up the same few type names again and again.
struct RecentFinds {
    static constexpr size_t kSize = 8;
    uint64_t generation = ~uint64_t{0};
    std::array<TwType*, kSize> types{};
    size_t next = 0;
};

thread_local RecentFinds recent;

}  // namespace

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
    generation_.fetch_add(1, std::memory_order_release);
    return true;
}

void TwTypeRegistry::Remove(const TwType* type) {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(type->GetName());
    if (it == byName_.end() || it->second != type)
        return;
    byName_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), type));
    generation_.fetch_add(1, std::memory_order_release);
}

TwType* TwTypeRegistry::Find(std::u16string_view name) {
    // Read before the lookup: a change while it runs leaves the answer unremembered.
    const uint64_t generation = generation_.load(std::memory_order_acquire);
    if (recent.generation == generation) {
        for (TwType* type : recent.types) {
            if (!type)
                break;  // filled from the front
            const std::u16string_view known = type->GetName().View();
            if (known.size() == name.size() &&
                std::memcmp(known.data(), name.data(), name.size() * sizeof(char16_t)) == 0)
                return type;
        }
    } else {
        recent = RecentFinds();
        recent.generation = generation;
    }
    TwType* found = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = byName_.find(name);
        if (it != byName_.end())
            found = it->second;
    }
    if (found) {
        recent.types[recent.next] = found;
        recent.next = (recent.next + 1) % RecentFinds::kSize;
    }
    return found;
}
