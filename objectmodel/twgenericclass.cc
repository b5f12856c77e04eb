#include "objectmodel/twgenericclass.h"

#include <algorithm>
#include <new>

#include "objectmodel/propertyrecords.h"

namespace {

size_t AlignUp(size_t offset, size_t alignment) {
    return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

const TwObjectClass* TwGenericObject::GetClass() const {
    return class_;
}

TwGenericObjectClass::TwGenericObjectClass(const ZepString& name)
    : TwObjectClass(name, 0, kTwKindGenericClass) {}

TwGenericObjectClass::TwGenericObjectClass(const TwObjectClass& source)
    : TwObjectClass(source.GetName(), source.GetVersion(), kTwKindGenericClass) {
    // Members keep the source's layout behind this class's larger header. A generic source
    // already has this header; a static one's members may begin inside the TwObject part,
    // behind its table pointer, so they move by whole words until the first is behind the
    // header.
    size_t shift = 0;
    if (source.GetKind() != kTwKindGenericClass) {
        size_t first = kHeaderSize;
        for (size_t i = 0; i < source.GetPropertyCount(); ++i)
            first = std::min(first, source.GetPropertyAt(i).offset);
        constexpr size_t kWord = 8;
        shift = (kHeaderSize - first + kWord - 1) / kWord * kWord;
    }
    CopyPropertiesFrom(source);
    ShiftOffsets(static_cast<ptrdiff_t>(shift));
    instanceSize_ = std::max(source.GetSize() + shift, kHeaderSize);
    TwSequence values(TwPropertyValue::StaticClass());
    source.GetDefaultObject()->GetValues(values);
    const_cast<TwObject*>(GetDefaultObject())->ApplyValues(values);
}

TwGenericObjectClass::~TwGenericObjectClass() {
    // The default object is destroyed through this class's own operations, so it must go
    // before the table does.
    ResetDefaultObject();
}

int32_t TwGenericObjectClass::AddProperty(const ZepString& name, const TwType* type) {
    const size_t size = type->GetSize();
    const size_t offset = AlignUp(instanceSize_, std::min<size_t>(size, 8));
    const int32_t index = TwObjectClass::AddProperty(name, offset, type);
    if (index < 0)
        return -1;
    ResetDefaultObject();
    instanceSize_ = offset + size;
    return index;
}

void TwGenericObjectClass::Clear() {
    ResetDefaultObject();
    ClearProperties();
    instanceSize_ = kHeaderSize;
}

void TwGenericObjectClass::Construct(void* place) const {
    new (place) TwGenericObject(this);
    char* base = static_cast<char*>(place);
    for (size_t i = 0; i < GetPropertyCount(); ++i) {
        const TwProperty& p = GetPropertyAt(i);
        p.type->Construct(base + p.offset);
    }
    if (const TwObject* defaults = PeekDefaultObject())
        Copy(defaults, place);
}

void TwGenericObjectClass::Destruct(void* place) const {
    char* base = static_cast<char*>(place);
    for (size_t i = 0; i < GetPropertyCount(); ++i) {
        const TwProperty& p = GetPropertyAt(i);
        p.type->Destruct(base + p.offset);
    }
    static_cast<TwGenericObject*>(place)->~TwGenericObject();
}

void TwGenericObjectClass::Copy(const void* source, void* destination) const {
    const char* from = static_cast<const char*>(source);
    char* to = static_cast<char*>(destination);
    for (size_t i = 0; i < GetPropertyCount(); ++i) {
        const TwProperty& p = GetPropertyAt(i);
        p.type->Copy(from + p.offset, to + p.offset);
    }
}
