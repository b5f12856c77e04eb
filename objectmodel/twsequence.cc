#include "objectmodel/twsequence.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "objectmodel/propertysetlist.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twobjectclass.h"
#include "platform/obj/zepsequence.h"

namespace {

// Slots hold a free-list link once their element is gone, and stay aligned for it.
uint32_t SlotSizeFor(const TwType* type) {
    const size_t size = std::max(type->GetSize(), sizeof(void*));
    return static_cast<uint32_t>((size + alignof(void*) - 1) & ~(alignof(void*) - 1));
}

// A new block's slots when the sequence grows by itself: the total doubles.
constexpr size_t kFirstBlockSlots = 4;

}  // namespace

// The slots follow the header, aligned as operator new aligns the block.
struct TwSequence::Block {
    Block* next;
    uint32_t capacity;
    uint32_t used;

    static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static constexpr size_t kHeader = (sizeof(Block*) + 8 + kAlign - 1) & ~(kAlign - 1);
    char* Slot(size_t index, size_t slotSize) {
        return reinterpret_cast<char*>(this) + kHeader + index * slotSize;
    }
};

TwSequence::TwSequence(const TwType* elementType)
    : elementType_(elementType), slotSize_(elementType ? SlotSizeFor(elementType) : 0) {
    assert(elementType && "a sequence needs an element type");
}

TwSequence::TwSequence(const TwSequence& other)
    : elementType_(other.elementType_), slotSize_(other.slotSize_) {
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

void* TwSequence::TakeSlot() {
    if (void* slot = freeSlots_) {
        std::memcpy(&freeSlots_, slot, sizeof freeSlots_);
        return slot;
    }
    if (!blocks_ || blocks_->used == blocks_->capacity)
        AddBlock(std::max<size_t>(kFirstBlockSlots, slotCount_));
    return blocks_->Slot(blocks_->used++, slotSize_);
}

void TwSequence::GiveBackSlot(void* slot) noexcept {
    std::memcpy(slot, &freeSlots_, sizeof freeSlots_);
    freeSlots_ = slot;
}

void TwSequence::AddBlock(size_t slots) {
    slots = std::clamp<size_t>(slots, 1, kMaxLength - std::min<size_t>(slotCount_, kMaxLength - 1));
    void* memory = ::operator new(Block::kHeader + slots * slotSize_);
    if (blocks_) {
        // Only the newest block hands out fresh slots: what is left of it goes to the free list.
        while (blocks_->used < blocks_->capacity)
            GiveBackSlot(blocks_->Slot(blocks_->used++, slotSize_));
    }
    blocks_ = new (memory) Block{blocks_, static_cast<uint32_t>(slots), 0};
    slotCount_ += static_cast<uint32_t>(slots);
}

void TwSequence::ReleaseStorage() noexcept {
    assert(elements_.empty() && "storage released under live elements");
    while (Block* block = blocks_) {
        blocks_ = block->next;
        block->~Block();
        ::operator delete(static_cast<void*>(block));
    }
    freeSlots_ = nullptr;
    slotCount_ = 0;
}

void TwSequence::EnsureListRoom() {
    // Growth stays geometric so appending n elements is linear, and the insert that follows
    // cannot throw once the element exists.
    if (elements_.size() == elements_.capacity())
        elements_.reserve(std::max<size_t>(8, elements_.capacity() * 2));
}

void TwSequence::Reserve(size_t length) {
    length = std::min(length, kMaxLength);
    elements_.reserve(length);
    // Every slot not in use is free or unused in the newest block.
    if (length > slotCount_)
        AddBlock(length - slotCount_);
}

void* TwSequence::InsertNew(size_t index) {
    return InsertCopy(index, nullptr);
}

void* TwSequence::InsertCopy(size_t index, const void* value) {
    if (elements_.size() >= kMaxLength)
        return nullptr;
    index = std::min(index, elements_.size());
    EnsureListRoom();
    void* element = TakeSlot();
    try {
        if (value)
            elementType_->CopyConstruct(value, element);
        else
            elementType_->Construct(element);
    } catch (...) {
        GiveBackSlot(element);
        throw;
    }
    elements_.insert(elements_.begin() + static_cast<ptrdiff_t>(index), element);
    return element;
}

void TwSequence::Remove(size_t index) {
    if (index >= elements_.size())
        return;
    void* element = elements_[index];
    elements_.erase(elements_.begin() + static_cast<ptrdiff_t>(index));
    elementType_->Destruct(element);
    GiveBackSlot(element);
    if (elements_.empty())
        ReleaseStorage();
}

void TwSequence::Clear() {
    while (!elements_.empty()) {
        elementType_->Destruct(elements_.back());
        elements_.pop_back();
    }
    ReleaseStorage();
}

void TwSequence::Assign(const TwSequence& other) {
    if (this == &other)
        return;
    Clear();
    Reserve(other.elements_.size());
    for (const void* source : other.elements_) {
        void* element = TakeSlot();
        try {
            elementType_->CopyConstruct(source, element);
        } catch (...) {
            GiveBackSlot(element);
            throw;
        }
        elements_.push_back(element);
    }
}

bool TwSequence::Swap(TwSequence& other) noexcept {
    if (elementType_ != other.elementType_)
        return false;
    elements_.swap(other.elements_);
    std::swap(blocks_, other.blocks_);
    std::swap(freeSlots_, other.freeSlots_);
    std::swap(slotCount_, other.slotCount_);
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
    Reserve(length);
    while (elements_.size() < length)
        InsertNew(elements_.size());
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
    // Sized once; a forged count reserves no more slots than there are bytes left.
    seq.Reserve(std::min<size_t>(count, stream.BufferedReadBytes()));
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
