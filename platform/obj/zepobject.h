// The object runtime's counted objects. Every object answers a main face with four base
// operations (acquire, release, query interface by a 32-bit interface number, bridge query)
// and may answer further faces, each an abstract class derived from ZepInterface and found by
// its interface number. A concrete class derives from ZepObject and its faces and forwards the
// counting and bridge operations of every face to ZepObject with one override each
// (ZEP_OBJECT_FACES).
//
// ZepRef<T> holds one counted reference; ZepInterfaceType describes a platform value that
// holds one (a ZepAny of such a type owns an acquired reference).
//
//   class Lamp : public ZepObject, public ZepSwitchFace {
//     public:
//       ZEP_OBJECT_FACES
//       ZepInterface* QueryInterface(uint32_t id) override { ... }
//   };
//   ZepRef<Lamp> lamp = ZepRef<Lamp>::Make();
//   ZepRef<ZepSwitchFace> face = ZepQuery<ZepSwitchFace>(lamp.Get(), kSwitchId);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/obj/zeptypeinfo.h"

// Interface numbers of the runtime's own faces. The remote interfaces' numbers are made at run
// time from their identifiers (pobj::InterfaceIdInit).
inline constexpr uint32_t kZepIdObject = 1;
inline constexpr uint32_t kZepIdBulkPropertySet = 4;
inline constexpr uint32_t kZepIdPropertySet = 24;
inline constexpr uint32_t kZepIdPropertySetInfo = 25;
inline constexpr uint32_t kZepIdIndexedList = 135;
inline constexpr uint32_t kZepIdPropertySetList = 136;

namespace pobj {
// The number a bridge query is asked with.
inline constexpr uint32_t BridgeId = 0x0B51D6E5;
}  // namespace pobj

class ZepInterface {
  public:
    virtual void Acquire() = 0;
    virtual void Release() = 0;
    // The face with that number, acquired once; null when the object has none.
    virtual ZepInterface* QueryInterface(uint32_t id) = 0;
    // For pobj::BridgeId: the address of the component-model pair this reference stands for,
    // when it is a proxy of a component-model object; null otherwise.
    virtual void* BridgeQuery(uint32_t id) = 0;

  protected:
    ~ZepInterface() = default;
};

class ZepObject : public ZepInterface {
  public:
    ZepObject() = default;
    ZepObject(const ZepObject&) = delete;
    ZepObject& operator=(const ZepObject&) = delete;

    void Acquire() override { count_.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the object.
    void Release() override;
    // The runtime's default: the main face for kZepIdObject, null for anything else.
    ZepInterface* QueryInterface(uint32_t id) override;
    // Not a proxy: null.
    void* BridgeQuery(uint32_t) override { return nullptr; }

    uint32_t ReferenceCount() const { return count_.load(std::memory_order_relaxed); }

  protected:
    virtual ~ZepObject() = default;

  private:
    std::atomic<uint32_t> count_{0};
};

// In a public section of a class derived from ZepObject and faces: one override of each
// counting and bridge operation for all faces. QueryInterface stays for the class to write.
#define ZEP_OBJECT_FACES                            \
    void Acquire() override {                       \
        ZepObject::Acquire();                       \
    }                                               \
    void Release() override {                       \
        ZepObject::Release();                       \
    }                                               \
    void* BridgeQuery(uint32_t bridgeId) override { \
        return ZepObject::BridgeQuery(bridgeId);    \
    }

template <class T>
class ZepRef {
  public:
    ZepRef() = default;
    ZepRef(std::nullptr_t) {}
    // Acquires its own reference.
    explicit ZepRef(T* p) : p_(p) {
        if (p_)
            p_->Acquire();
    }
    // Takes over a reference already acquired (a QueryInterface answer).
    static ZepRef Adopt(T* p) {
        ZepRef r;
        r.p_ = p;
        return r;
    }
    // A new counted object, held by the answered reference.
    template <class... Args>
    static ZepRef Make(Args&&... args) {
        return ZepRef(new T(std::forward<Args>(args)...));
    }
    ZepRef(const ZepRef& o) : ZepRef(o.p_) {}
    ZepRef(ZepRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ZepRef(const ZepRef<U>& o) : ZepRef(o.Get()) {}
    ZepRef& operator=(ZepRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ZepRef() {
        if (p_)
            p_->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const ZepRef& a, const ZepRef& b) { return a.p_ == b.p_; }

  private:
    T* p_ = nullptr;
};

// The face `id` of `object` as a T (the face class that id stands for); null when none.
template <class T, class Source>
ZepRef<T> ZepQuery(Source* object, uint32_t id) {
    if (!object)
        return nullptr;
    return ZepRef<T>::Adopt(static_cast<T*>(object->QueryInterface(id)));
}

// The platform type of values that hold a reference to one face. The value memory is one
// ZepInterface* (null or acquired); values are equal when they hold the same face.
class ZepInterfaceType : public ZepTypeInfo {
  public:
    explicit ZepInterfaceType(ZepString name);

    void Construct(void* place, const void* source) const override;
    void Destruct(void* place) const override;
    bool Equals(const void* a, const void* b) const override;
};

// The face held by a platform value of an interface type; null for any other value.
ZepInterface* ZepHeldInterface(const class ZepAny& value);

namespace pobj {

// The runtime's reflection of program classes: a class name and the interface ids it answers.
struct ClassReflection {
    ZepString name;
    std::vector<uint32_t> interfaces;
};

// Records a class once; a second call for the same name keeps the first entry. Thread-safe.
void ReflectionRegisterClass(const ZepString& name, std::vector<uint32_t> interfaces);
// The entry of that name; false when none.
bool ReflectionFindClass(const ZepString& name, ClassReflection& out);

}  // namespace pobj
