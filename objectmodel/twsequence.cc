#include "objectmodel/twsequence.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "objectmodel/adaptertable.h"
#include "objectmodel/propertysetlist.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twobjectclass.h"
#include "platform/obj/zepsequence.h"

namespace {

// A new block's slots when the sequence grows by itself: the total doubles.
constexpr size_t kFirstBlockSlots = 4;

}  // namespace

TwSequence::TwSequence(const TwSequence& other)
    : slotSize_(other.slotSize_ & ~kFlags), elementType_(other.elementType_) {
    Assign(other);
}

TwSequence& TwSequence::operator=(const TwSequence& other) {
    if (this != &other)
        Assign(other);
    return *this;
}

void TwSequence::Destroy() noexcept {
    Clear();
    if (adapter_) {
        auto* adapter = static_cast<TwSequenceAdapter*>(tw_internal::TakeAdapter(adapter_));
        adapter_ = 0;
        adapter->SequenceDestroyed();
    }
}

void TwSequence::SetAdapterLink(TwSequenceAdapter* adapter) {
    LetGoOfBulk();  // the adapter may reach the elements
    tw_internal::LinkAdapter(adapter_, adapter);
}

void TwSequence::HoldInBulkOtherwise(size_t first, size_t count, ZepArenaChunk* chunk,
                                     uint64_t parts, void* holder) noexcept {
    Block* const block = blocks_;
    if (!block || block->inArena || count == 0)
        return;  // no links to keep a note in (or nothing to note): ended one by one
    BulkHold*& hold = block->GetLinks()->bulk;
    if (!hold) {
        if (adapter_ != 0)
            return;
        try {
            hold = std::make_unique<BulkHold>().release();
        } catch (const std::bad_alloc&) {
            return;
        }
        hold->adapterLinks = tw_internal::AdapterLinksMade();
        slotSize_ |= kBulk;
    }
    try {
        // Elements appended since the last note (another kind of entry) are ended as usual.
        void* const* const list = block->List();
        for (size_t k = hold->covered; k < first; ++k)
            hold->unnoted.push_back(list[k]);
        if (hold->chunk != chunk) {
            if (hold->parts != 0)
                hold->chunks.emplace_back(hold->chunk, hold->parts);
            hold->chunk = chunk;
            hold->parts = 0;
        }
        if (hold->holder != holder) {
            if (hold->holds != 0)
                hold->holders.emplace_back(hold->holder, hold->holds);
            hold->holder = holder;
            hold->holds = 0;
        }
    } catch (const std::bad_alloc&) {
        LetGoOfBulk();
        return;
    }
    hold->parts += parts;
    hold->holds += holder ? static_cast<uint32_t>(count) : 0u;
    hold->covered = static_cast<uint32_t>(first + count);
}

bool TwSequence::EndsInBulk() const noexcept {
    if (!(slotSize_ & kBulk))
        return false;
    const BulkHold* hold = blocks_->GetLinks()->bulk;
    return hold->covered <= length_ && adapter_ == 0 &&
           hold->adapterLinks == tw_internal::AdapterLinksMade();
}

void TwSequence::LetGoOfBulk() noexcept {
    if (!(slotSize_ & kBulk))
        return;
    slotSize_ &= static_cast<uint16_t>(~kBulk);
    std::unique_ptr<BulkHold>(std::exchange(blocks_->GetLinks()->bulk, nullptr));
}

bool TwSequence::EndInBulk() noexcept {
    if (!EndsInBulk()) {
        LetGoOfBulk();
        return false;
    }
    const std::unique_ptr<BulkHold> hold(std::exchange(blocks_->GetLinks()->bulk, nullptr));
    slotSize_ &= static_cast<uint16_t>(~kBulk);
    // The elements not noted, those appended since the last note first, end as usual; the
    // others need no end but what the note lets go of.
    void* const* const list = blocks_->List();
    while (length_ > hold->covered)
        elementType_->Destruct(list[--length_]);
    for (size_t k = hold->unnoted.size(); k-- > 0;)
        elementType_->Destruct(hold->unnoted[k]);
    length_ = 0;
    ReleaseStorage();
    if (hold->holds != 0)
        static_cast<Shared::Holder*>(hold->holder)->LetGo(hold->holds);
    for (const auto& [holder, holds] : hold->holders)
        static_cast<Shared::Holder*>(holder)->LetGo(holds);
    ZepBatchArena::ReleaseParts(hold->chunk, hold->parts);
    for (const auto& [chunk, parts] : hold->chunks)
        ZepBatchArena::ReleaseParts(chunk, parts);
    return true;
}

void TwSequence::OwnForChangeOtherwise() {
    LetGoOfBulk();
    Own();
}

TwSequenceAdapter* TwSequence::AdapterAt(uint32_t place) noexcept {
    return static_cast<TwSequenceAdapter*>(tw_internal::AdapterAt(place));
}

size_t TwSequence::LargeSlotSize() const {
    return elementType_ ? SlotSizeFor(elementType_) : 0;
}

void TwSequence::ThrowOutOfRange() {
    throw std::out_of_range("sequence index");
}

inline void* TwSequence::TakeSlot() {
    if (Block* block = blocks_) {
        if (block->inArena) [[unlikely]] {
            if (HasFreeSlots(block)) {
                void*& first = FreeSlotOfArena(block);
                void* const slot = first;
                // The entry stays the first free slot's while another is left.
                if (block->used - length_ > 1)
                    std::memcpy(&first, slot, sizeof(void*));
                return slot;
            }
        } else if (void*& first = block->GetLinks()->freeSlots; first) {
            void* const slot = first;
            std::memcpy(&first, slot, sizeof(void*));
            return slot;
        }
        if (block->used != block->capacity)
            return block->Slot(block->used++, SlotSize());
    }
    AddBlock(std::max<size_t>(kFirstBlockSlots, SlotCount()));
    // The newest block's list has room for every slot there is.
    return blocks_->Slot(blocks_->used++, SlotSize());
}

void* TwSequence::SlotAtEndOtherwise() {
    return length_ < kMaxLength ? TakeSlot() : nullptr;
}

void TwSequence::GiveBackSlot(void* slot) noexcept {
    Block* block = blocks_;
    assert(block && "a slot without a block");
    if (block->inArena) [[unlikely]] {
        // `slot` is no element's (length_ no longer counts it): it is one of the free slots
        // the block's counts give, the others already in the list kept in the last entry.
        void*& first = FreeSlotOfArena(block);
        assert(block->used > length_);
        void* const next = block->used - length_ > 1 ? first : nullptr;
        std::memcpy(slot, &next, sizeof(void*));
        first = slot;
        return;
    }
    void*& first = block->GetLinks()->freeSlots;
    std::memcpy(slot, &first, sizeof(void*));
    first = slot;
}

void TwSequence::AddBlock(size_t slots) {
    const size_t before = SlotCount();
    Block* const newest = blocks_;
    // One slot more asked for (a full list given one entry): the newest block's list is stale
    // once the new block holds the list, and its room takes the slot, so the new block is a list
    // alone. Judged before the clamp: TakeSlot asks for more and takes the new block's first
    // slot, which a growth cut to one slot at the length limit must still give it.
    const bool intoStaleList =
        slots == 1 && newest && Block::EvenUp(newest->total) * sizeof(void*) >= SlotSize();
    slots = std::clamp<size_t>(slots, 1, kMaxLength - std::min<size_t>(before, kMaxLength - 1));
    const size_t total = before + slots;
    const size_t fresh = intoStaleList ? 0 : slots;
    void* memory = ::operator new(Block::Bytes(true, total, fresh, SlotSize()));
    void* freeSlots = nullptr;
    if (newest) {
        // Only the newest block hands out fresh slots: what is left of it goes to the free list,
        // which the new block keeps from now on.
        if (newest->inArena)
            freeSlots = HasFreeSlots(newest) ? FreeSlotOfArena(newest) : nullptr;
        else
            freeSlots = std::exchange(newest->GetLinks()->freeSlots, nullptr);
        while (newest->used < newest->capacity) {
            void* const slot = newest->Slot(newest->used++, SlotSize());
            std::memcpy(slot, &freeSlots, sizeof(void*));
            freeSlots = slot;
        }
    }
    Block* block = Block::MakeLinked(memory, blocks_, freeSlots, static_cast<uint16_t>(total),
                                     static_cast<uint16_t>(fresh));
    if (newest && !newest->inArena)
        block->GetLinks()->bulk = std::exchange(newest->GetLinks()->bulk, nullptr);
    if (length_ != 0)
        std::memcpy(block->List(), List(), length_ * sizeof(void*));
    blocks_ = block;
    if (intoStaleList)
        GiveBackSlot(newest->List());  // copied above; it goes with its block
}

void TwSequence::LetGoOfShared() noexcept {
    void* const first = List()[0];
    slotSize_ &= static_cast<uint16_t>(~kSharing);
    LetGoOfSharedAt(first);
}

void TwSequence::OwnShared() {
    // A sharing list holds one block, in an arena, whose list has room for every element and
    // whose slots hold its own elements only. Copies of the shared ones go in a block of their
    // own, which holds the list from now on; until all are made nothing changes.
    Block* const block = blocks_;
    const size_t count = SharedLength();
    const size_t slotSize = SlotSizeFor(elementType_);  // the mark stays until all are made
    void* memory = ::operator new(Block::Bytes(true, block->total, count, slotSize));
    Block* copies =
        Block::MakeLinked(memory, block, nullptr, block->total, static_cast<uint16_t>(count));
    void** const list = block->List();
    size_t made = 0;
    try {
        for (; made < count; ++made)
            elementType_->CopyConstruct(list[made], copies->Slot(made, slotSize));
    } catch (...) {
        while (made != 0)
            elementType_->Destruct(copies->Slot(--made, slotSize));
        ::operator delete(memory);
        throw;
    }
    copies->used = static_cast<uint16_t>(count);
    void* const first = list[0];
    void** const to = copies->List();
    for (size_t i = 0; i < count; ++i)
        to[i] = copies->Slot(i, slotSize);
    std::memcpy(to + count, list + count, (length_ - count) * sizeof(void*));
    // The old block's unused slots go to the free list, which the newest block keeps; it counts
    // its own slots alone from now on.
    blocks_ = copies;
    while (block->used < block->capacity)
        GiveBackSlot(block->Slot(block->used++, slotSize));
    block->total = block->capacity;
    slotSize_ &= static_cast<uint16_t>(~kSharing);
    LetGoOfSharedAt(first);
}

void TwSequence::ReleaseStorage() noexcept {
    assert(length_ == 0 && "storage released under live elements");
    while (Block* block = blocks_) {
        if (block->inArena) {  // always the oldest
            blocks_ = nullptr;
            ZepBatchArena::ReleasePartAt(block, block->inArena);
            return;
        }
        Links* links = block->GetLinks();
        blocks_ = links->next;
        assert(!links->bulk && "a note is taken or let go of before its elements end");
        block->~Block();
        links->~Links();
        ::operator delete(static_cast<void*>(links));
    }
}

void TwSequence::Reserve(size_t length) {
    Own();
    length = std::min(length, kMaxLength);
    // Every slot not in use is free or unused in the newest block.
    if (length > SlotCount())
        AddBlock(length - SlotCount());
}

size_t TwSequence::ArenaRoomBytes(const TwType* elementType, size_t length) {
    length = std::clamp<size_t>(length, 1, kMaxLength);
    return Block::Bytes(false, length, length, SlotSizeFor(elementType));
}

size_t TwSequence::ArenaRoomBytesSharing(const TwType* elementType, size_t length,
                                         size_t sharedLength) {
    length = std::clamp<size_t>(length, 1, kMaxLength);
    return Block::Bytes(false, length, length - std::min(sharedLength, length),
                        SlotSizeFor(elementType));
}

template <class Make>
void* TwSequence::Place(size_t index, Make&& make) {
    Own();
    if (length_ >= kMaxLength)
        return nullptr;
    index = std::min<size_t>(index, length_);
    void* element = TakeSlot();  // also gives the list room for it
    try {
        make(element);
    } catch (...) {
        GiveBackSlot(element);
        throw;
    }
    if (index < length_) {  // appending, the usual case, moves nothing
        LetGoOfBulk();      // what was noted is known by place
        MakeGapAt(index);
    }
    blocks_->List()[index] = element;
    ++length_;
    return element;
}

// Out of line, so that appends keep no more registers than they need.
[[gnu::noinline]] void TwSequence::MakeGapAt(size_t index) noexcept {
    void** const list = List();
    std::memmove(list + index + 1, list + index, (length_ - index) * sizeof(void*));
}

void* TwSequence::InsertNew(size_t index) {
    return Place(index, [this](void* place) { elementType_->Construct(place); });
}

void* TwSequence::InsertCopy(size_t index, const void* value) {
    if (!value)
        return InsertNew(index);
    return Place(index, [this, value](void* place) { elementType_->CopyConstruct(value, place); });
}

void* TwSequence::InsertRead(size_t index, DataStream& stream) {
    return Place(index,
                 [this, &stream](void* place) { elementType_->ReadConstruct(place, stream); });
}

namespace {

template <size_t kSize>
void CopyPlain(void** slots, const char* from, size_t count) {
    for (size_t i = 0; i < count; ++i)
        std::memcpy(slots[i], from + i * kSize, kSize);
}

}  // namespace

size_t TwSequence::AppendPlain(const void* bytes, size_t count) {
    Own();
    count = std::min(count, kMaxLength - length_);
    if (count == 0)
        return 0;
    Reserve(length_ + count);
    Block* block = blocks_;
    if (!HasFreeSlots(block) && static_cast<size_t>(block->capacity - block->used) >= count) {
        // The usual list, read into a sequence sized for it: the newest block's next slots.
        const size_t slotSize = SlotSize();
        char* slot = block->Slot(block->used, slotSize);
        block->used = static_cast<uint16_t>(block->used + count);
        void** const list = block->List();
        for (size_t i = 0; i < count; ++i, slot += slotSize)
            list[length_ + i] = slot;
        length_ = static_cast<uint16_t>(length_ + count);
    } else {
        // The list has room for every slot there is. Each taken slot is counted as it is put
        // in the list, as the free slots of a block in an arena are counted (the copies below
        // cannot throw).
        for (size_t i = 0; i < count; ++i) {
            void* const slot = TakeSlot();
            List()[length_++] = slot;
        }
    }
    void** slots = List() + (length_ - count);
    const auto* from = static_cast<const char*>(bytes);
    switch (const size_t size = elementType_->GetSize()) {
        case 1:
            CopyPlain<1>(slots, from, count);
            break;
        case 2:
            CopyPlain<2>(slots, from, count);
            break;
        case 4:
            CopyPlain<4>(slots, from, count);
            break;
        case 8:
            CopyPlain<8>(slots, from, count);
            break;
        default:
            for (size_t i = 0; i < count; ++i)
                std::memcpy(slots[i], from + i * size, size);
    }
    return count;
}

void TwSequence::Remove(size_t index) {
    if (index >= length_)
        return;
    OwnForChange();
    void** const list = List();
    void* element = list[index];
    --length_;
    std::memmove(list + index, list + index + 1, (length_ - index) * sizeof(void*));
    elementType_->Destruct(element);
    GiveBackSlot(element);
    if (length_ == 0)
        ReleaseStorage();
}

void TwSequence::Clear() {
    if ((slotSize_ & kBulk) && EndInBulk())
        return;
    if (length_ != 0) {
        if (const uint16_t shared = SharedLength(); shared != 0) {
            // The list's own elements go, the last first, and then its hold on the shared.
            void** const list = List();
            while (length_ != shared)
                elementType_->Destruct(list[--length_]);
            length_ = 0;
            LetGoOfShared();
        } else {
            elementType_->DestructFromLast(List(), length_);
        }
    }
    ReleaseStorage();
}

void TwSequence::Assign(const TwSequence& other) {
    if (this == &other)
        return;
    Clear();
    Reserve(other.length_);
    for (size_t i = 0; i < other.length_; ++i)
        InsertCopy(length_, other.List()[i]);
}

void TwSequence::Take(TwSequence& other) {
    if (this == &other)
        return;
    Clear();
    if (!Swap(other))
        Assign(other);
}

void TwSequence::AppendTaking(TwSequence& other) {
    if (IsEmpty() && Swap(other))
        return;
    for (size_t i = 0; i < other.length_; ++i)
        InsertCopy(length_, other.List()[i]);
}

bool TwSequence::Swap(TwSequence& other) noexcept {
    if (elementType_ != other.elementType_)
        return false;
    std::swap(length_, other.length_);
    std::swap(blocks_, other.blocks_);
    std::swap(slotSize_, other.slotSize_);  // one size for one element type; kFlags go along
    // A list's adapter may reach what it now holds.
    if (adapter_)
        LetGoOfBulk();
    if (other.adapter_)
        other.LetGoOfBulk();
    return true;
}

bool TwSequence::Equals(const TwSequence& other) const {
    if (length_ != other.length_)
        return false;
    for (size_t i = length_; i-- > 0;) {
        if (!elementType_->Equals(List()[i], other.List()[i]))
            return false;
    }
    return true;
}

void TwSequence::SetLength(size_t length) {
    length = std::min(length, kMaxLength);
    while (length_ > length)
        Remove(length_ - 1);
    Reserve(length);
    while (length_ < length)
        InsertNew(length_);
}

// --- TwSequence::Shared ---

TwSequence::Shared::Shared(const TwSequence& from, ZepBatchArena& arena) {
    const TwType* const elementType = from.GetElementType();
    const size_t count = from.GetLength();
    const size_t slotSize = SlotSizeFor(elementType);
    ZepArenaChunk* chunk = nullptr;
    void* memory = arena.AllocateSmall(sizeof(Holder) + count * slotSize, chunk);
    auto* holder = new (memory) Holder{1, static_cast<uint32_t>(slotSize), 0, elementType, chunk};
    try {
        for (; holder->length < count; ++holder->length)
            elementType->CopyConstruct(from.Get(holder->length), holder->Element(holder->length));
    } catch (...) {
        holder->Free();
        throw;
    }
    holder_ = holder;
}

TwSequence::Shared::~Shared() {
    holder_->LetGo();
}

void TwSequence::Shared::Holder::Free() noexcept {
    for (uint16_t n = length; n != 0;)
        type->Destruct(Element(--n));
    ZepBatchArena::ReleasePart(chunk);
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
        seq.InsertRead(seq.GetLength(), stream);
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
