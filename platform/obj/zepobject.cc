/*
 * Counts references to runtime objects, lets a platform value own one such reference, and keeps a
 * process-wide table of class reflections. An interface value acquires when constructed and
 * releases when destructed, so copying a ZepAny that holds one adds a reference. The table is
 * reached only under its mutex.
 */
#include "platform/obj/zepobject.h"

#include <map>
#include <mutex>

#include "platform/obj/zepany.h"

namespace {

struct Reflection {
    std::mutex mutex;
    std::map<ZepString, pobj::ClassReflection> classes;
};

// Built on first use, so classes can register during static initialisation in any order.
Reflection& TheReflection() {
    static Reflection reflection;
    return reflection;
}

}  // namespace

void ZepObject::Release() {
    // fetch_sub answers the count before the subtraction, so 1 marks the last reference.
    // Acquire-release ordering makes other holders' earlier writes visible before the delete.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ZepInterface* ZepObject::QueryInterface(uint32_t id) {
    if (id != kZepIdObject)
        return nullptr;
    Acquire();
    return this;
}

ZepInterfaceType::ZepInterfaceType(ZepString name)
    : ZepTypeInfo(ZepTypeKind::kInterface, std::move(name), sizeof(ZepInterface*),
                  alignof(ZepInterface*)) {}

void ZepInterfaceType::Construct(void* place, const void* source) const {
    ZepInterface* held = source ? *static_cast<ZepInterface* const*>(source) : nullptr;
    if (held)
        held->Acquire();
    *static_cast<ZepInterface**>(place) = held;
}

void ZepInterfaceType::Destruct(void* place) const {
    ZepInterface*& held = *static_cast<ZepInterface**>(place);
    // Empties the slot before releasing, since Release may run the object's destructor.
    if (held)
        std::exchange(held, nullptr)->Release();
}

bool ZepInterfaceType::Equals(const void* a, const void* b) const {
    return *static_cast<ZepInterface* const*>(a) == *static_cast<ZepInterface* const*>(b);
}

ZepInterface* ZepHeldInterface(const ZepAny& value) {
    if (value.Type().Kind() != ZepTypeKind::kInterface || !value.Data())
        return nullptr;
    // Not acquired: the pointer is borrowed from the value's own reference.
    return *static_cast<ZepInterface* const*>(value.Data());
}

namespace pobj {

void ReflectionRegisterClass(const ZepString& name, std::vector<uint32_t> interfaces) {
    Reflection& r = TheReflection();
    std::lock_guard lock(r.mutex);
    r.classes.try_emplace(name, ClassReflection{name, std::move(interfaces)});
}

bool ReflectionFindClass(const ZepString& name, ClassReflection& out) {
    Reflection& r = TheReflection();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(name);
    if (it == r.classes.end())
        return false;
    out = it->second;
    return true;
}

}  // namespace pobj
