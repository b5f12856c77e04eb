// TwRefBase: the counted base of objects shared by plain holders (calendar servers, alive
// tokens). A new object is not yet owned (count 0x80000000); the first acquire clears that
// bit and counts one, and the release that brings the count to 0 destroys the object.
// TwRef<T> holds one reference: copying acquires, assigning acquires the new target before
// releasing the old one, destroying releases.
//
//   TwRef<TwAliveToken<View>> token = TwMakeRef<TwAliveToken<View>>(&view);
//   TwRef<TwAliveToken<View>> copy = token;   // count 2
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

class TwRefBase {
  public:
    static constexpr uint32_t kNotOwned = 0x80000000u;

    TwRefBase() = default;
    TwRefBase(const TwRefBase&) = delete;
    TwRefBase& operator=(const TwRefBase&) = delete;

    void AddRef();
    void Release();
    uint32_t GetCount() const { return count_.load(std::memory_order_relaxed); }

  protected:
    virtual ~TwRefBase() = default;

  private:
    std::atomic<uint32_t> count_{kNotOwned};
};

template <class T>
class TwRef {
  public:
    TwRef() = default;
    TwRef(std::nullptr_t) {}
    explicit TwRef(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    TwRef(const TwRef& o) : TwRef(o.p_) {}
    TwRef(TwRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TwRef& operator=(const TwRef& o) {
        TwRef keep(o);  // acquires before the old target is released
        std::swap(p_, keep.p_);
        return *this;
    }
    TwRef& operator=(TwRef&& o) noexcept {
        TwRef keep(std::move(o));
        std::swap(p_, keep.p_);
        return *this;
    }
    ~TwRef() {
        if (p_)
            p_->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// A new counted object held by the answered reference.
template <class T, class... Args>
TwRef<T> TwMakeRef(Args&&... args) {
    return TwRef<T>(new T(std::forward<Args>(args)...));
}
