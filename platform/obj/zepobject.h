// ZepObject: the object runtime's counted object. Every object answers a main face (acquire,
// release, query interface) and may answer further faces, each an abstract class derived from
// ZepUnknown and found by a small interface id. A concrete class derives from ZepObject and
// its faces and forwards the three base operations of every face to ZepObject with one
// override each (ZEP_OBJECT_FACES).
//
// ZepObjectRef<T> holds one counted reference; ZepInterfaceType describes a platform value that
// holds one (a ZepAny of such a type owns an acquired reference).
//
//   class Lamp : public ZepObject, public ZepSwitchFace {
//     public:
//       ZEP_OBJECT_FACES
//       ZepUnknown* QueryInterface(uint32_t id) override { ... }
//   };
//   ZepObjectRef<Lamp> lamp = ZepObjectRef<Lamp>::Make();
//   ZepObjectRef<ZepSwitchFace> face = ZepQuery<ZepSwitchFace>(lamp.Get(), kSwitchId);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/obj/zeptypeinfo.h"

// Interface ids of the runtime's faces.
inline constexpr uint32_t kZepIdObject = 1;
inline constexpr uint32_t kZepIdBulkPropertySet = 4;
inline constexpr uint32_t kZepIdPropertySet = 24;
inline constexpr uint32_t kZepIdPropertySetInfo = 25;
inline constexpr uint32_t kZepIdIndexedList = 135;
inline constexpr uint32_t kZepIdPropertySetList = 136;

class ZepUnknown {
  public:
    virtual void Acquire() = 0;
    virtual void Release() = 0;
    // The face with that id, acquired once; null when the object has none.
    virtual ZepUnknown* QueryInterface(uint32_t id) = 0;

  protected:
    ~ZepUnknown() = default;
};

class ZepObject : public ZepUnknown {
  public:
    ZepObject() = default;
    ZepObject(const ZepObject&) = delete;
    ZepObject& operator=(const ZepObject&) = delete;

    void Acquire() override { count_.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the object.
    void Release() override;
    // The runtime's default: the main face for kZepIdObject, null for anything else.
    ZepUnknown* QueryInterface(uint32_t id) override;

    uint32_t ReferenceCount() const { return count_.load(std::memory_order_relaxed); }

  protected:
    virtual ~ZepObject() = default;

  private:
    std::atomic<uint32_t> count_{0};
};

// In a public section of a class derived from ZepObject and faces: one override of each
// counting operation for all faces. QueryInterface stays for the class to write.
#define ZEP_OBJECT_FACES      \
    void Acquire() override { \
        ZepObject::Acquire(); \
    }                         \
    void Release() override { \
        ZepObject::Release(); \
    }

template <class T>
class ZepObjectRef {
  public:
    ZepObjectRef() = default;
    ZepObjectRef(std::nullptr_t) {}
    // Acquires its own reference.
    explicit ZepObjectRef(T* p) : p_(p) {
        if (p_)
            p_->Acquire();
    }
    // Takes over a reference already acquired (a QueryInterface answer).
    static ZepObjectRef Adopt(T* p) {
        ZepObjectRef r;
        r.p_ = p;
        return r;
    }
    template <class... Args>
    static ZepObjectRef Make(Args&&... args) {
        return ZepObjectRef(new T(std::forward<Args>(args)...));
    }
    ZepObjectRef(const ZepObjectRef& o) : ZepObjectRef(o.p_) {}
    ZepObjectRef(ZepObjectRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ZepObjectRef(const ZepObjectRef<U>& o) : ZepObjectRef(o.Get()) {}
    ZepObjectRef& operator=(ZepObjectRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ZepObjectRef() {
        if (p_)
            p_->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const ZepObjectRef& a, const ZepObjectRef& b) { return a.p_ == b.p_; }

  private:
    T* p_ = nullptr;
};

// The face `id` of `object` as a T (the face class that id stands for); null when none.
template <class T, class Source>
ZepObjectRef<T> ZepQuery(Source* object, uint32_t id) {
    if (!object)
        return nullptr;
    return ZepObjectRef<T>::Adopt(static_cast<T*>(object->QueryInterface(id)));
}

// The platform type of values that hold a reference to one face. The value memory is one
// ZepUnknown* (null or acquired); values are equal when they hold the same face.
class ZepInterfaceType : public ZepTypeInfo {
  public:
    explicit ZepInterfaceType(ZepString name);

    void Construct(void* place, const void* source) const override;
    void Destruct(void* place) const override;
    bool Equals(const void* a, const void* b) const override;
};

// The face held by a platform value of an interface type; null for any other value.
ZepUnknown* ZepHeldInterface(const class ZepAny& value);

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
