// TwFlatType<T>: the shared part of the simple descriptors whose values are plain bytes of a
// program type T with the same memory form as their platform type (numbers, dates, times,
// durations). Values are value-initialised, copied by assignment and move to and from
// platform values as a copy of their memory.
#pragma once

#include <cassert>
#include <new>
#include <type_traits>

#include "objectmodel/twany.h"
#include "objectmodel/twtype.h"

template <class T>
class TwFlatType : public TwType {
    static_assert(std::is_trivially_copyable_v<T>, "flat values are copied as bytes");

  public:
    void Construct(void* place) const override { new (place) T(); }
    // Final: nothing to destroy, so a list of them is let go at once.
    void Destruct(void*) const final {}
    void DestructFromLast(void* const*, uint16_t& count) const override { count = 0; }
    void Copy(const void* source, void* destination) const override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    void CopyConstruct(const void* source, void* place) const override {
        new (place) T(*static_cast<const T*>(source));
    }
    size_t GetSize() const override { return sizeof(T); }

    const ZepTypeInfo* GetReflection() const override { return &reflection_; }
    void ToPlatformAny(ZepAny& out, const void* value) const override {
        out.Set(reflection_, value);
    }
    // Only a platform value of this type's own platform type has the right memory form.
    void FromPlatformAny(TwAny& out, const ZepAny& in) const override {
        if (&in.Type() == &reflection_ && in.Data())
            out.SetValue(in.Data(), this);
        else
            out = TwAny();
    }

  protected:
    TwFlatType(const char16_t* name, const ZepTypeInfo& reflection)
        : TwType(ZepString(name), kTwKindSimple), reflection_(reflection) {
        assert(reflection.Size() == sizeof(T) && "platform type of another size");
    }

  private:
    const ZepTypeInfo& reflection_;
};
