/*
 * Stores elements of a type known only at run time, as raw memory that the element's description
 * constructs, compares and destroys. The slots below length_ hold live elements, and those from
 * there up to capacity_ are bare memory, so each step that builds or destroys an element moves
 * length_ along with it. Void elements have a stride of zero: such a sequence has a length but no
 * storage, and each path tests for that before touching memory.
 */
#include "platform/obj/zepsequence.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The description of a ZepSequence of a given element type.
class SequenceTypeInfo final : public ZepTypeInfo {
  public:
    explicit SequenceTypeInfo(const ZepTypeInfo& element)
        : ZepTypeInfo(ZepTypeKind::kSequence, ZepString(u"[]") + element.Name(),
                      sizeof(ZepSequence), alignof(ZepSequence)),
          element_(element) {}

    // With no source the new sequence is empty but already has the right element type, unlike a
    // default ZepSequence, whose elements are void.
    void Construct(void* place, const void* source) const override {
        if (source)
            new (place) ZepSequence(*static_cast<const ZepSequence*>(source));
        else
            new (place) ZepSequence(element_);
    }
    void Destruct(void* place) const override { static_cast<ZepSequence*>(place)->~ZepSequence(); }
    bool Equals(const void* a, const void* b) const override {
        return *static_cast<const ZepSequence*>(a) == *static_cast<const ZepSequence*>(b);
    }
    const ZepTypeInfo* ElementType() const override { return &element_; }

  private:
    const ZepTypeInfo& element_;
};

}  // namespace

const ZepTypeInfo& ZepTypeInfo::SequenceType() const {
    // Made on first request, since building it eagerly would recurse: a sequence description is
    // itself a type with a sequence type. Later calls answer the same object, so descriptions can
    // be compared by address.
    std::call_once(sequenceOnce_,
                   [this] { sequence_ = std::make_unique<SequenceTypeInfo>(*this); });
    return *sequence_;
}

ZepSequence::ZepSequence() : elementType_(&ZepTypeInfo::ForVoid()) {}

ZepSequence::ZepSequence(const ZepTypeInfo& elementType, size_t length)
    : elementType_(&elementType) {
    Resize(length);
}

ZepSequence::ZepSequence(const ZepSequence& other) : elementType_(other.elementType_) {
    if (Stride() == 0) {
        length_ = other.length_;
        return;
    }
    // length_ is still 0 here, so this only allocates; the loop then builds the copies in place.
    Reallocate(other.length_);
    for (size_t i = 0; i < other.length_; ++i) {
        elementType_->Construct(ElementData(i), other.ElementData(i));
        ++length_;
    }
}

ZepSequence::ZepSequence(ZepSequence&& other) noexcept
    : elementType_(other.elementType_),
      storage_(std::move(other.storage_)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ZepSequence& ZepSequence::operator=(const ZepSequence& other) {
    if (this != &other) {
        // The copy is complete before anything here is destroyed, so a copy that throws leaves
        // this sequence as it was.
        ZepSequence copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ZepSequence& ZepSequence::operator=(ZepSequence&& other) noexcept {
    if (this != &other) {
        // Must come before the element type is replaced, because the old elements can only be
        // destroyed through their own description.
        DestroyAll();
        elementType_ = other.elementType_;
        storage_ = std::move(other.storage_);
        length_ = std::exchange(other.length_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ZepSequence::~ZepSequence() {
    DestroyAll();
}

size_t ZepSequence::Stride() const {
    // Rounds the size up to a multiple of the alignment so that every element is aligned: size 12
    // with alignment 8 gives (12 + 7) / 8 * 8 = 16. The alignment must not be zero, even for void.
    const size_t a = elementType_->Alignment();
    return (elementType_->Size() + a - 1) / a * a;
}

void* ZepSequence::ElementData(size_t index) {
    // Checked against the capacity, not the length, because growing and copying ask for slots that
    // hold no element yet.
    assert(index < capacity_ && "sequence index out of range");
    return reinterpret_cast<unsigned char*>(storage_.get()) + index * Stride();
}

const void* ZepSequence::ElementData(size_t index) const {
    assert(index < capacity_ && "sequence index out of range");
    return reinterpret_cast<const unsigned char*>(storage_.get()) + index * Stride();
}

ZepAny ZepSequence::Get(size_t index) const {
    if (index >= length_ || Stride() == 0)
        return ZepAny();
    return ZepAny(*elementType_, ElementData(index));
}

bool ZepSequence::Set(size_t index, const ZepAny& value) {
    // Types match by address, with no conversion between them.
    if (index >= length_ || &value.Type() != elementType_)
        return false;
    if (Stride() == 0)
        return true;
    void* place = ElementData(index);
    // Construct expects bare memory, so the old element has to go first.
    elementType_->Destruct(place);
    elementType_->Construct(place, value.Data());
    return true;
}

// Moves the elements to a new block of `capacity` slots, which must be at least length_. Pointers
// and references into the old block become invalid.
void ZepSequence::Reallocate(size_t capacity) {
    const size_t bytes = capacity * Stride();
    // Counted in max_align_t units, rounded up, which gives the block its alignment.
    const size_t words = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    auto fresh = words ? std::make_unique<std::max_align_t[]>(words) : nullptr;
    // Elements move by being copied and destroyed: descriptions know nothing of moving.
    for (size_t i = 0; i < length_; ++i) {
        void* to = reinterpret_cast<unsigned char*>(fresh.get()) + i * Stride();
        elementType_->Construct(to, ElementData(i));
        elementType_->Destruct(ElementData(i));
    }
    storage_ = std::move(fresh);
    capacity_ = capacity;
}

void ZepSequence::Resize(size_t length) {
    if (Stride() == 0) {  // void elements have no memory
        length_ = length;
        return;
    }
    while (length_ > length)
        elementType_->Destruct(ElementData(--length_));
    // At least doubles, so repeated small growth seldom reallocates: from capacity 4, a length of
    // 5 gives 8 and a length of 20 gives 20. Shrinking keeps the block.
    if (length > capacity_)
        Reallocate(std::max(length, capacity_ * 2));
    while (length_ < length)
        elementType_->Construct(ElementData(length_++), nullptr);
}

void ZepSequence::DestroyAll() {
    while (length_ > 0 && Stride() > 0)
        elementType_->Destruct(ElementData(--length_));
    length_ = 0;
    storage_.reset();
    capacity_ = 0;
}

bool operator==(const ZepSequence& a, const ZepSequence& b) {
    if (a.elementType_ != b.elementType_ || a.length_ != b.length_)
        return false;
    // Void elements have nothing to compare, so equal lengths are enough.
    for (size_t i = 0; i < a.length_ && a.Stride() > 0; ++i) {
        if (!a.elementType_->Equals(a.ElementData(i), b.ElementData(i)))
            return false;
    }
    return true;
}
