/*
 * Keeps one value of a runtime-described type in heap memory, leaving its construction,
 * destruction and comparison to that type. Copies are built through Set, while moves hand over the
 * block and leave the source void. A type of size 0 has no block, so null storage means there is
 * nothing to construct, destroy or compare.
 */
#include "platform/obj/zepany.h"

#include <utility>

namespace {

std::unique_ptr<std::max_align_t[]> Allocate(const ZepTypeInfo& type) {
    if (type.Size() == 0)
        return nullptr;
    // Rounds up to whole units: if max_align_t takes 16 bytes, a 20-byte type gets (20 + 15) / 16
    // = 2 units.
    const size_t words = (type.Size() + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    return std::make_unique<std::max_align_t[]>(words);
}

}  // namespace

ZepAny::ZepAny() : type_(&ZepTypeInfo::ForVoid()) {}

ZepAny::ZepAny(const ZepTypeInfo& type, const void* value) : type_(&ZepTypeInfo::ForVoid()) {
    Set(type, value);
}

ZepAny::ZepAny(const ZepAny& other) : ZepAny(*other.type_, other.Data()) {}

ZepAny::ZepAny(ZepAny&& other) noexcept
    : type_(std::exchange(other.type_, &ZepTypeInfo::ForVoid())),
      storage_(std::move(other.storage_)) {}

ZepAny& ZepAny::operator=(const ZepAny& other) {
    if (this != &other)
        Set(*other.type_, other.Data());
    return *this;
}

ZepAny& ZepAny::operator=(ZepAny&& other) noexcept {
    if (this != &other) {
        Clear();
        type_ = std::exchange(other.type_, &ZepTypeInfo::ForVoid());
        storage_ = std::move(other.storage_);
    }
    return *this;
}

ZepAny::~ZepAny() {
    Clear();
}

void ZepAny::Set(const ZepTypeInfo& type, const void* value) {
    // Build the new value first: `value` may point into this ZepAny.
    std::unique_ptr<std::max_align_t[]> fresh = Allocate(type);
    if (fresh)
        type.Construct(fresh.get(), value);
    // Must run while type_ still describes the old value. If Construct throws, this is not reached
    // and the old value stays.
    Clear();
    type_ = &type;
    storage_ = std::move(fresh);
}

void ZepAny::Clear() {
    if (storage_)
        type_->Destruct(storage_.get());
    storage_.reset();
    type_ = &ZepTypeInfo::ForVoid();
}

bool operator==(const ZepAny& a, const ZepAny& b) {
    if (a.type_ != b.type_)
        return false;
    return !a.storage_ || a.type_->Equals(a.Data(), b.Data());
}
