#include "objectmodel/twsequence.h"

#include <algorithm>
#include <new>

#include "objectmodel/propertysetlist.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twobjectclass.h"
#include "platform/obj/zepsequence.h"

TwSequence::TwSequence(const TwType* elementType) : elementType_(elementType) {
    assert(elementType && "a sequence needs an element type");
}

TwSequence::TwSequence(const TwSequence& other) : elementType_(other.elementType_) {
    Assign(other);
}

TwSequence& TwSequence::operator=(const TwSequence& other) {
    if (this != &other)
        Assign(other);
    return *this;
}

TwSequence::~TwSequence() {
    Clear();
    if (adapterLink_)
        adapterLink_->SequenceDestroyed();
}

void* TwSequence::InsertNew(size_t index) {
    return InsertCopy(index, nullptr);
}

void* TwSequence::InsertCopy(size_t index, const void* value) {
    if (elements_.size() >= kMaxLength)
        return nullptr;
    index = std::min(index, elements_.size());
    // Room first, so the insert below cannot throw after the element exists; growth stays
    // geometric so appending n elements is linear.
    if (elements_.size() == elements_.capacity())
        elements_.reserve(std::max<size_t>(8, elements_.capacity() * 2));
    void* element = elementType_->CreateValue(value);
    elements_.insert(elements_.begin() + static_cast<ptrdiff_t>(index), element);
    return element;
}

void TwSequence::Remove(size_t index) {
    if (index >= elements_.size())
        return;
    void* element = elements_[index];
    elements_.erase(elements_.begin() + static_cast<ptrdiff_t>(index));
    elementType_->DestroyValue(element);
}

void TwSequence::Clear() {
    while (!elements_.empty()) {
        elementType_->DestroyValue(elements_.back());
        elements_.pop_back();
    }
}

void TwSequence::Assign(const TwSequence& other) {
    if (this == &other)
        return;
    Clear();
    elements_.reserve(other.elements_.size());
    for (const void* element : other.elements_)
        elements_.push_back(elementType_->CreateValue(element));
}

bool TwSequence::Swap(TwSequence& other) noexcept {
    if (elementType_ != other.elementType_)
        return false;
    elements_.swap(other.elements_);
    return true;
}

bool TwSequence::Equals(const TwSequence& other) const {
    if (elements_.size() != other.elements_.size())
        return false;
    for (size_t i = elements_.size(); i-- > 0;) {
        if (!elementType_->Equals(elements_[i], other.elements_[i]))
            return false;
    }
    return true;
}

void TwSequence::SetLength(size_t length) {
    length = std::min(length, kMaxLength);
    while (elements_.size() > length)
        Remove(elements_.size() - 1);
    elements_.reserve(length);
    while (elements_.size() < length)
        elements_.push_back(elementType_->CreateValue());
}

// --- TwSequenceType ---

TwSequenceType::TwSequenceType(const TwType* elementType)
    : TwType(ZepString(u"[]") + elementType->GetName(), kTwKindSequence,
             elementType->GetKind() != kTwKindGenericClass),
      elementType_(elementType) {}

ZepString TwSequenceType::GetKeyText(const TwSequence& sequence) const {
    if (elementType_->GetKind() != kTwKindRecordClass)
        return ZepString();
    std::u16string text;
    for (size_t i = 0; i < sequence.GetLength(); ++i) {
        ZepString key;
        if (!elementType_->KeyTextOf(sequence.Get(i), key))
            return ZepString();
        if (!text.empty())
            text += u", ";
        text += key.View();
    }
    return ZepString(std::move(text));
}

namespace {

// Elements that are record objects (with a property table) travel as a list adapter.
bool HoldsRecords(const TwType* elementType) {
    return dynamic_cast<const TwObjectClass*>(elementType) != nullptr;
}

}  // namespace

const ZepTypeInfo* TwSequenceType::GetReflection() const {
    if (HoldsRecords(elementType_))
        return &ZepIndexedListTypeInfo();
    const ZepTypeInfo* element = elementType_->GetReflection();
    return element ? &element->SequenceType() : nullptr;
}

void TwSequenceType::ToPlatformAny(ZepAny& out, const void* value) const {
    if (HoldsRecords(elementType_)) {
        // The list adapter of the sequence itself, so that changes through it reach the value.
        auto* sequence = const_cast<TwSequence*>(static_cast<const TwSequence*>(value));
        ZepRef<TwPropertySetList> list = TwPropertySetList::GetAdapter(sequence);
        ZepInterface* face = static_cast<ZepIndexedListFace*>(list.Get());
        out.Set(ZepIndexedListTypeInfo(), &face);
        return;
    }
    const ZepTypeInfo* type = GetReflection();
    if (!type) {
        out.Clear();
        return;
    }
    const auto& seq = *static_cast<const TwSequence*>(value);
    ZepSequence platform(*type->ElementType(), seq.GetLength());
    for (size_t i = seq.GetLength(); i-- > 0;) {
        ZepAny element;
        elementType_->ToPlatformAny(element, seq.Get(i));
        platform.Set(i, element);
    }
    out.Set(*type, &platform);
}

void TwSequenceType::FromPlatformAny(TwAny& out, const ZepAny& in) const {
    if (in.Type().Kind() != ZepTypeKind::kSequence || !in.Data()) {
        out = TwAny();
        return;
    }
    const auto& platform = *static_cast<const ZepSequence*>(in.Data());
    TwSequence seq(elementType_);
    for (size_t i = 0; i < platform.Length(); ++i) {
        TwAny element;
        elementType_->FromPlatformAny(element, platform.Get(i));
        // An element the element type cannot make stays at its default.
        if (element.GetType() == elementType_)
            seq.InsertCopy(seq.GetLength(), element.GetValue());
        else
            seq.InsertNew(seq.GetLength());
    }
    out.SetValue(&seq, this);
}

void TwSequenceType::Construct(void* place) const {
    new (place) TwSequence(elementType_);
}

void TwSequenceType::Destruct(void* place) const {
    static_cast<TwSequence*>(place)->~TwSequence();
}

void TwSequenceType::Copy(const void* source, void* destination) const {
    static_cast<TwSequence*>(destination)->Assign(*static_cast<const TwSequence*>(source));
}

bool TwSequenceType::Equals(const void* a, const void* b) const {
    return static_cast<const TwSequence*>(a)->Equals(*static_cast<const TwSequence*>(b));
}

void TwSequenceType::Write(const void* value, DataStream& stream) const {
    const auto& seq = *static_cast<const TwSequence*>(value);
    stream.WriteUInt16(static_cast<uint16_t>(seq.GetLength()));
    for (size_t i = 0; i < seq.GetLength(); ++i)
        elementType_->Write(seq.Get(i), stream);
}

void TwSequenceType::Read(void* value, DataStream& stream) const {
    auto& seq = *static_cast<TwSequence*>(value);
    seq.Clear();
    const uint16_t count = stream.ReadUInt16();
    for (uint16_t i = 0; i < count && stream.IsOk(); ++i)
        elementType_->Read(seq.InsertNew(seq.GetLength()), stream);
}

void TwSequenceType::AppendAsAny(TwSequence& target, const void* value, bool expand) const {
    const auto& seq = *static_cast<const TwSequence*>(value);
    if (expand) {
        for (size_t i = seq.GetLength(); i-- > 0;)
            elementType_->AppendAsAny(target, seq.Get(i), true);
        return;
    }
    const ZepString key = GetKeyText(seq);
    if (auto* entry = static_cast<TwAny*>(target.InsertNew(target.GetLength())))
        entry->SetValue(&key, TwUStringType::Instance());
}
