// ZepInterface: the program-side face of every component-model interface. Slots 0-3 are
// acquire, release, query interface (by the process-wide 32-bit interface number) and bridge
// query (the component-model pair of a proxy, asked with pobj::BridgeId). ZepRef<T> holds one
// counted reference. ZepImplementation<I...> is the counted base of program objects.
//
// A program object handed to the runtime travels as the pair {object, its interface's method
// table}; the slots of that table for program objects are pobj::ObjectQueryInterface,
// ObjectAcquire and ObjectRelease.
//
//   class Listener : public ZepImplementation<XQueryListener> { ... };
//   ZepRef<XQueryListener> l = ZepMakeRef<Listener>();
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/zep/zepvalues.h"

class ZepInterface {
  public:
    virtual void Acquire() = 0;
    virtual void Release() = 0;
    // The interface with this number, acquired once; null when not implemented.
    virtual ZepInterface* QueryInterface(uint32_t number) = 0;
    // For number pobj::BridgeId: the address of the component-model pair this reference
    // stands for, when it is a proxy; null otherwise.
    virtual void* BridgeQuery(uint32_t number) = 0;

  protected:
    ~ZepInterface() = default;
};

template <class T>
class ZepRef {
  public:
    ZepRef() = default;
    ZepRef(std::nullptr_t) {}
    // Takes over one reference already acquired.
    static ZepRef Adopt(T* p) {
        ZepRef r;
        r.p_ = p;
        return r;
    }
    // Acquires its own reference.
    explicit ZepRef(T* p) : p_(p) {
        if (p_)
            p_->Acquire();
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

namespace pobj {

inline constexpr uint32_t BridgeId = 0x0B51D6E5;

void UikInit(ZepUik& out, uint32_t a, uint16_t b, uint16_t c, uint32_t d, uint32_t e);
// The process-wide number of an interface identifier (the same identifier, the same number).
uint32_t InterfaceIdInit(const ZepUik& uik);
// The identifier of a number made by InterfaceIdInit; false when unknown.
bool InterfaceIdLookup(uint32_t number, ZepUik& out);

// The method table with which program objects of an interface are handed to the runtime.
void BridgeVtableRegister(uint32_t number, const ZepMethodTable* vmt);
void BridgeVtableUnregister(uint32_t number);
const ZepMethodTable* BridgeVtableFind(uint32_t number);

// Slots 0-2 of the method tables of program objects (object = ZepInterface*).
void ObjectQueryInterface(void* object, const ZepUik& uik, ZepInterfacePair* out);
void ObjectAcquire(void* object);
void ObjectRelease(void* object);

// Queries the object behind a pair for another interface and answers its program reference
// (acquired), or null. Transport failures throw ZepSystemException.
ZepInterface* BridgeQueryInterface(const ZepInterfacePair& pair, uint32_t number);

}  // namespace pobj

// The number of an interface class: every interface class declares
// `static uint32_t InterfaceNumber();`.
template <class I>
uint32_t ZepInterfaceNumber() {
    return I::InterfaceNumber();
}

// Counted base of program objects implementing one or more interfaces. The first interface
// answers for ZepInterface; QueryInterface answers every listed interface and its bases.
template <class First, class... Rest>
class ZepImplementation : public First, public Rest... {
  public:
    void Acquire() override { count_.fetch_add(1, std::memory_order_relaxed); }
    void Release() override {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    ZepInterface* QueryInterface(uint32_t number) override {
        ZepInterface* found = nullptr;
        (Find<First>(number, found) || ... || Find<Rest>(number, found));
        if (found)
            found->Acquire();
        return found;
    }
    void* BridgeQuery(uint32_t) override { return nullptr; }

  protected:
    virtual ~ZepImplementation() = default;

  private:
    template <class I>
    bool Find(uint32_t number, ZepInterface*& found) {
        if (I::Answers(number)) {
            found = static_cast<I*>(this);
            return true;
        }
        return false;
    }
    std::atomic<uint32_t> count_{0};
};

// A new counted object, held by the answered reference.
template <class T, class... Args>
ZepRef<T> ZepMakeRef(Args&&... args) {
    return ZepRef<T>(new T(std::forward<Args>(args)...));
}
