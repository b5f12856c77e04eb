// ZepSequence: the object runtime's array of values of one described type (its element
// type), stored contiguously and owned by the sequence. Copies are deep.
//
//   ZepSequence names(ZepTypeInfo::ForString(), 2);
//   names.At<ZepString>(0) = ZepString(u"a");
//   names.Get(1);                     // a ZepAny holding the empty string
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>

#include "platform/obj/zepany.h"
#include "platform/obj/zeptypeinfo.h"

class ZepSequence {
  public:
    // An empty sequence of void elements.
    ZepSequence();
    // `length` default elements of `elementType`.
    explicit ZepSequence(const ZepTypeInfo& elementType, size_t length = 0);
    ZepSequence(const ZepSequence& other);
    ZepSequence(ZepSequence&& other) noexcept;
    ZepSequence& operator=(const ZepSequence& other);
    ZepSequence& operator=(ZepSequence&& other) noexcept;
    ~ZepSequence();

    const ZepTypeInfo& ElementType() const { return *elementType_; }
    // The description of this sequence ("[]" + element name).
    const ZepTypeInfo& Type() const { return elementType_->SequenceType(); }
    size_t Length() const { return length_; }

    // Raw element memory; `index` must be below Length().
    void* ElementData(size_t index);
    const void* ElementData(size_t index) const;
    // Typed access; T must be the element type's program type.
    template <class T>
    T& At(size_t index) {
        assert(sizeof(T) == elementType_->Size() && "element type mismatch");
        return *static_cast<T*>(ElementData(index));
    }
    template <class T>
    const T& At(size_t index) const {
        assert(sizeof(T) == elementType_->Size() && "element type mismatch");
        return *static_cast<const T*>(ElementData(index));
    }

    // The element as a generic value; void past the end.
    ZepAny Get(size_t index) const;
    // Sets an element from a value of the element type; false (nothing changed) otherwise.
    bool Set(size_t index, const ZepAny& value);

    // Truncates or appends default elements.
    void Resize(size_t length);

    friend bool operator==(const ZepSequence& a, const ZepSequence& b);

  private:
    size_t Stride() const;
    void Reallocate(size_t capacity);
    void DestroyAll();

    const ZepTypeInfo* elementType_;
    std::unique_ptr<std::max_align_t[]> storage_;
    size_t length_ = 0;
    size_t capacity_ = 0;
};
