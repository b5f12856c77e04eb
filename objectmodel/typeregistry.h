// The process-wide registry of type descriptors by name, used by TwType. Entries keep their
// registration order, which decides among descriptors that share a platform type.
//
// Internal to the object model: code outside it goes through TwType's lookups.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/obj/zepstring.h"

class TwType;

class TwTypeRegistry {
  public:
    static TwTypeRegistry& Get();

    // Every change locks this; it is recursive so that a descriptor made under the lock
    // (a sequence or optional type) can register itself.
    std::recursive_mutex& Mutex() { return mutex_; }

    // Enters `type` under its name; false, and nothing entered, when the name is taken.
    bool Add(TwType* type);
    // Removes the entry of the type's name only when it is `type` itself.
    void Remove(const TwType* type);
    // Answers from the calling thread's recent finds while no entry has been added or removed
    // since they were made, else under the lock.
    TwType* Find(std::u16string_view name);
    // Moves on at every Add and Remove: an answer remembered with the generation read before
    // the lookup holds while the generation stays.
    uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
    // The first entry, in registration order, that `accept` takes; null when none.
    template <class Predicate>
    TwType* FindFirst(Predicate accept) {
        std::lock_guard lock(mutex_);
        for (TwType* t : order_) {
            if (accept(t))
                return t;
        }
        return nullptr;
    }

  private:
    TwTypeRegistry();

    // Looked up by the units of a name, so that a name read from a stream needs no text.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view name) const { return ZepString::Hash(name); }
        size_t operator()(const ZepString& name) const { return name.Hash(); }
    };
    struct NameEqual {
        using is_transparent = void;
        static std::u16string_view Units(std::u16string_view name) { return name; }
        static std::u16string_view Units(const ZepString& name) { return name.View(); }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return Units(a) == Units(b);
        }
    };

    std::recursive_mutex mutex_;
    // Counts every Add and Remove, so that a thread's recent finds are known to be current.
    std::atomic<uint64_t> generation_{0};
    std::unordered_map<ZepString, TwType*, NameHash, NameEqual> byName_;
    std::vector<TwType*> order_;
};
