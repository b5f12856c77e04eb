/*
 * Keeps adapter pointers in a vector behind one mutex and names each by its index plus one, which
 * leaves 0 free to mean none. LinkAdapter adds, replaces or releases depending on the old place
 * and the new pointer. Released places go on a free list, which Add draws on before it grows the
 * vector. The link count is atomic, so it can be read without the mutex.
 */
#include "objectmodel/adaptertable.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

class AdapterTable {
  public:
    uint32_t Add(void* adapter) {
        std::lock_guard lock(mutex_);
        // Counted before the pointer is stored; the mutex keeps At from returning the new adapter
        // any earlier.
        links_.fetch_add(1, std::memory_order_release);
        if (free_.empty()) {
            adapters_.push_back(adapter);
            return static_cast<uint32_t>(adapters_.size());
        }
        const uint32_t place = free_.back();
        free_.pop_back();
        adapters_[place - 1] = adapter;
        return place;
    }
    void Replace(uint32_t place, void* adapter) {
        std::lock_guard lock(mutex_);
        links_.fetch_add(1, std::memory_order_release);
        adapters_[place - 1] = adapter;
    }
    // The place must be one still held: 0 would wrap to the largest index.
    void* At(uint32_t place) noexcept {
        std::lock_guard lock(mutex_);
        return adapters_[place - 1];
    }
    void* Take(uint32_t place) noexcept {
        std::lock_guard lock(mutex_);
        void* adapter = adapters_[place - 1];
        adapters_[place - 1] = nullptr;
        try {
            free_.push_back(place);
        } catch (const std::bad_alloc&) {
        }
        return adapter;
    }

    uint64_t Links() const noexcept { return links_.load(std::memory_order_acquire); }

  private:
    std::atomic<uint64_t> links_{0};
    std::mutex mutex_;
    std::vector<void*> adapters_;
    std::vector<uint32_t> free_;
};

AdapterTable& Adapters() {
    // A union does not destroy its members by itself, so the empty destructor leaves the table
    // usable during static destruction.
    union Kept {
        Kept() : table() {}
        ~Kept() {}
        AdapterTable table;
    };
    static Kept kept;
    return kept.table;
}

}  // namespace

namespace tw_internal {

void LinkAdapter(uint32_t& place, void* adapter) {
    AdapterTable& table = Adapters();
    if (place && adapter) {
        table.Replace(place, adapter);
    } else if (place) {
        table.Take(place);
        place = 0;
    } else if (adapter) {
        place = table.Add(adapter);
    }
}

void* AdapterAt(uint32_t place) noexcept {
    return Adapters().At(place);
}

void* TakeAdapter(uint32_t place) noexcept {
    return Adapters().Take(place);
}

uint64_t AdapterLinksMade() noexcept {
    return Adapters().Links();
}

}  // namespace tw_internal
