// TwSequence: the value of a sequence type "[]" + element name, a list of values of one
// element type, owned by the sequence. Like every list of the data model it holds at most
// 65,535 elements.
//
// Elements are constructed in place in slot blocks that the sequence allocates a whole batch
// at a time (one block for a sequence sized before it is filled), so filling one costs no
// allocation per element. An element never moves while it is in the sequence: inserting or
// removing others reorders the list of elements only, so element pointers and the adapters
// that expose elements stay valid until that element is removed.
//
//   TwSequence days(TwInt16Type::Instance());
//   *static_cast<int16_t*>(days.InsertNew(0)) = 3;
//   days.SetLength(5);           // four default elements appended
//   days.At<int16_t>(0);         // 3
//
// Lists made by the thousand with the same first elements (an answer's occurrences of one
// series) can hold those in common instead of a copy each (Shared, FillInPartSharing): such a
// list points at the shared elements, and its first change of any kind (any access that is not
// const) gives it copies of its own first, so that no other list sees it. Its shared elements
// are then copies in new places: a pointer to one taken by a const access goes on pointing at
// the shared element, which stays while other lists or the Shared handle hold it.
//
// TwSequenceType is the descriptor of a sequence type; get one with GetSequenceType() of the
// element descriptor or TwType::FindByName(u"[]" + name).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "objectmodel/twtype.h"
#include "platform/obj/zepbatcharena.h"

// Ends `element`, whose storage goes right after: by T's own static EndInList(T*) where T
// declares one (what its destructor would do, without the writes of the destructors' chain),
// else by its destructor. A base's EndInList does not count: it would leave T's own members.
template <class T>
concept TwEndsInList = requires {
    static_cast<void (*)(T*) noexcept>(&T::EndInList);
};
template <class T>
[[gnu::always_inline]] inline void TwEndInList(T* element) noexcept {
    if constexpr (TwEndsInList<T>)
        T::EndInList(element);
    else
        element->T::~T();
}

// Whatever exposes a sequence elsewhere (such as a list adapter of the component-model
// bridge) and must learn when the sequence goes away.
class TwSequenceAdapter {
  public:
    virtual void SequenceDestroyed() = 0;

  protected:
    ~TwSequenceAdapter() = default;
};

class TwSequence {
  public:
    static constexpr size_t kMaxLength = 0xFFFF;

    class Shared;

    // Inline: records with a list member make one each.
    explicit TwSequence(const TwType* elementType)
        : slotSize_(elementType ? KeptSlotSize(SlotSizeFor(elementType)) : 0),
          elementType_(elementType) {
        assert(elementType && "a sequence needs an element type");
    }
    // Empty, of the element type of `like`, made without a call to the type: for holders made
    // by the thousand with a list member (received records).
    struct EmptyLike {};
    TwSequence(EmptyLike, const TwSequence& like) noexcept
        : slotSize_(like.slotSize_ & ~kFlags), elementType_(like.elementType_) {}
    // The copy has this other's element type and copies of its elements.
    TwSequence(const TwSequence& other);
    TwSequence& operator=(const TwSequence& other);
    // Inline for a sequence that holds nothing (one emptied by ClearAs, say): it has no block.
    ~TwSequence() {
        if (blocks_ || adapter_)
            Destroy();
    }

    const TwType* GetElementType() const { return elementType_; }
    size_t GetLength() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }

    // Element memory; `index` must be below GetLength() (std::out_of_range otherwise).
    void* Get(size_t index) {
        OwnForChange();
        return List()[CheckedIndex(index)];
    }
    const void* Get(size_t index) const { return List()[CheckedIndex(index)]; }
    // The elements' memory in order, GetLength() of them, for walks over a whole list that
    // keep the list in a register (as writers of bytes, whose stores may alias it, must).
    const void* const* Elements() const { return blocks_ ? blocks_->List() : nullptr; }
    template <class T>
    T& At(size_t index) {
        assert(sizeof(T) == elementType_->GetSize() && "element type mismatch");
        return *static_cast<T*>(Get(index));
    }
    template <class T>
    const T& At(size_t index) const {
        assert(sizeof(T) == elementType_->GetSize() && "element type mismatch");
        return *static_cast<const T*>(Get(index));
    }

    // A new default element, or a copy of `value`, at `index` (clamped to the end). Null, and
    // nothing inserted, when the sequence is full.
    void* InsertNew(size_t index);
    void* InsertCopy(size_t index, const void* value);
    // A new element at `index` made straight from its stream form (the element type's Read).
    void* InsertRead(size_t index, DataStream& stream);
    // A new element at the end made by `make(place)`, which must construct there an object of
    // exactly the element type: as InsertNew or InsertCopy, for callers that know the C++ type,
    // without a call through the type's descriptor. Null, and nothing made, when full.
    template <class Make>
    void* Emplace(Make&& make) {
        Own();
        void* element = SlotAtEnd();
        if (!element)
            return nullptr;
        try {
            make(element);
        } catch (...) {
            GiveBackSlot(element);
            throw;
        }
        List()[length_++] = element;
        return element;
    }
    // Appends `count` elements copied from `bytes`, one after another, for an element type
    // whose values are their bytes (numbers, dates, times); as many as fit below kMaxLength.
    // Returns how many were appended.
    size_t AppendPlain(const void* bytes, size_t count);
    // Destroys and removes one element; an index past the end does nothing.
    void Remove(size_t index);
    // Destroys every element, the last first.
    void Clear();
    // Clear for a sequence whose element type is the record class T itself, for holders that
    // know it (an update's values): each element ended as a T (TwEndInList), inline, the length
    // stepping down before each goes, as Clear does it.
    template <class T>
    void ClearAs() noexcept {
        assert((length_ == 0 || elementType_ == T::StaticClass()) && "element type mismatch");
        if (slotSize_ & kBulk) [[unlikely]] {
            Clear();
            return;
        }
        if (length_ != 0) {
            void* const* const list = List();
            const uint16_t shared = SharedLength();
            while (length_ != shared) {
                TwEndInList(static_cast<T*>(list[--length_]));
            }
            if (shared != 0) {
                length_ = 0;  // the shared elements are not this list's to end
                LetGoOfShared();
            }
        }
        static_assert(std::is_trivially_destructible_v<Block>);
        if (Block* block = blocks_) {
            // Mostly one block of room in an arena (FillIn, ReserveIn), let go of at once.
            blocks_ = nullptr;
            if (!ReleaseAlone(block)) {
                blocks_ = block;
                ReleaseStorage();
            }
        }
    }
    // ClearAs for a sequence that goes right after without its destructor, its holder ended
    // as an entry of a list (TwPropertySetUpdate::EndInList): the elements and the storage go
    // without the sequence itself being written. Not for a sequence with an adapter.
    template <class T>
    void EndAs() noexcept {
        assert(!adapter_ && "an adapter is told by the destructor");
        assert((length_ == 0 || elementType_ == T::StaticClass()) && "element type mismatch");
        if (slotSize_ & kBulk) [[unlikely]] {
            Clear();
            return;
        }
        if (Block* block = blocks_) {
            void* const* const list = block->List();
            const uint16_t shared = SharedLength();
            for (uint32_t n = length_; n != shared;) {
                TwEndInList(static_cast<T*>(list[--n]));
            }
            if (shared != 0)
                LetGoOfSharedAt(list[0]);
            if (!ReleaseAlone(block)) {
                length_ = 0;
                ReleaseStorage();
            }
        }
    }
    // Clear, then copies of the other's elements, made with this sequence's element type.
    void Assign(const TwSequence& other);
    // Exchanges the elements with a sequence of the same element type (adapter links stay);
    // false, and nothing exchanged, for another element type.
    bool Swap(TwSequence& other) noexcept;
    // Holds the other's elements: moved whole (the other left empty) when the element types
    // agree, otherwise copies as Assign makes them.
    void Take(TwSequence& other);
    // Appends the other's elements: into an empty sequence of the same element type they move
    // whole (the other left empty), otherwise copies are appended.
    void AppendTaking(TwSequence& other);
    // Room for `length` elements: filling up to that length allocates nothing more.
    void Reserve(size_t length);
    // The bytes of room the arena forms below take for `length` elements of `elementType`.
    static size_t ArenaRoomBytes(const TwType* elementType, size_t length);
    // As Reserve, the room made in memory of `arena` (ZepBatchArena), a block with no links:
    // the list's part of the arena goes with its storage. Growing past it takes blocks of the
    // sequence's own, as usual; a sequence that already holds storage reserves as Reserve does.
    void ReserveIn(size_t length, ZepBatchArena& arena) {
        Own();
        if (blocks_) {
            Reserve(length);
            return;
        }
        length = std::clamp<size_t>(length, 1, kMaxLength);
        blocks_ = MakeArenaBlock(static_cast<uint16_t>(length), arena);
    }
    // ReserveIn(length, arena), then up to `length` elements made at the end one after another
    // by `make(place)`, which either constructs there an object of exactly the element type and
    // returns true, or constructs nothing and returns false, which ends the run (`make` leaves
    // this sequence alone): for readers that fill a list of known length, the slots taken in one
    // run. Returns how many were made.
    template <class Make>
    size_t FillIn(size_t length, ZepBatchArena& arena, Make&& make) {
        Own();
        if (blocks_) [[unlikely]] {
            Reserve(length);
            return EmplaceEach(length, make);
        }
        const auto most = static_cast<uint16_t>(std::clamp<size_t>(length, 1, kMaxLength));
        return FillBlock(MakeArenaBlock(most, arena), length, make);
    }
    // FillIn with the room made at `memory`, ArenaRoomBytes(element type, length) bytes aligned
    // for 8 bytes (worked out once for many lists of one length) in a part of an arena's
    // `chunk` that counts the list as one of its holders: for a holder that makes an entry's
    // parts in one part of an arena (an occurrence's id, values and dates; a received record's
    // Uid, then its values). A block keeps its distance from its chunk in 16 bits: room more
    // than kMostInPartFromChunk bytes from the chunk (behind a very long text) is left unused,
    // as it is by a sequence that already holds storage; either lets go of its share of the
    // part at once and fills storage of its own.
    static constexpr size_t kMostInPartFromChunk = 0xFFFF;
    template <class Make>
    size_t FillInPart(size_t length, void* memory, ZepArenaChunk* chunk, Make&& make) {
        Own();
        const size_t fromChunk = ZepBatchArena::BytesFrom(chunk, memory);
        if (blocks_ || fromChunk > kMostInPartFromChunk) [[unlikely]] {
            ZepBatchArena::ReleasePart(chunk);  // the list's share of the part, unused
            Reserve(length);
            return EmplaceEach(length, make);
        }
        const auto most = static_cast<uint16_t>(std::clamp<size_t>(length, 1, kMaxLength));
        return FillBlock(ArenaBlockAt(memory, most, most, fromChunk), length, make);
    }
    // The bytes of room FillInPartSharing takes for `length` elements of `elementType`, the
    // first `sharedLength` of them shared.
    static size_t ArenaRoomBytesSharing(const TwType* elementType, size_t length,
                                        size_t sharedLength);
    // FillInPart for an empty sequence of `shared`'s element type whose first elements are
    // those of `shared`, pointed at rather than copied, then up to `length` less those
    // elements made by `make` in the room at `memory` (ArenaRoomBytesSharing(element type,
    // length, shared length) bytes, as FillInPart takes them). The shared elements stay until
    // the last list that holds them lets go of them or changes. A sequence that already holds
    // storage, a `length` below the shared elements' count, or room out of its chunk's reach
    // lets go of its share of the part and holds copies instead (of up to `length` of them).
    // Returns how many elements the sequence then holds.
    template <class Make>
    size_t FillInPartSharing(const Shared& shared, size_t length, void* memory,
                             ZepArenaChunk* chunk, Make&& make);
    // How many of the first elements are shared with other lists (FillInPartSharing), until a
    // change gives this sequence copies of its own: 0 for most.
    size_t GetSharedLength() const { return SharedLength(); }
    // Whether the list's storage is the room FillIn or FillInPart made in an arena, alone.
    bool IsInArenaRoom() const { return blocks_ && blocks_->inArena; }
    // Elements the list has room for, used or not (for tests of what a reserve made).
    size_t GetRoom() const { return SlotCount(); }

    // For a maker of a list of very many entries made in an arena (an answer's occurrences):
    // the `count` elements from `first`, appended one after another and none reached since,
    // each hold nothing that needs ending but `parts` parts of `chunk` and, with `shared`, one
    // hold of its elements (their own lists' FillInPartSharing), each let go of by its end
    // alone. While no element was reached for a change (Get, Remove, an insertion before the
    // end, an adapter) and no adapter was linked anywhere since the first note, the list's end
    // skips the noted elements: it lets go of their parts and holds a whole chunk and holder at
    // a time, and so reads none of them. Copies of their texts and values taken meanwhile count
    // on the chunk and keep it. Elements appended without a note (those after the last run
    // noted, until a later note) are ended as usual.
    inline void HoldInBulk(size_t first, size_t count, ZepArenaChunk* chunk, uint32_t parts,
                           const Shared* shared) noexcept;
    // Whether the list's end would skip its noted elements so (for tests).
    bool EndsInBulk() const noexcept;
    // Up to `n` elements appended one after another by `make(place)`, as FillIn makes them, in
    // the newest block's unused slots while there are (those Reserve made), else one by one:
    // for readers that fill a list of known length. `make` leaves this sequence alone. Returns
    // how many were made.
    template <class Make>
    size_t EmplaceRun(size_t n, Make&& make) {
        Own();
        Block* block = blocks_;
        if (!block || HasFreeSlots(block)) [[unlikely]]
            return EmplaceEach(n, make);
        const size_t run = std::min<size_t>(n, block->capacity - block->used);
        const size_t made = MakeRun(block, block->used, length_, run, make);
        if (made < run)
            return made;
        return run + (run < n ? EmplaceEach(n - run, make) : 0);
    }
    // Same length and every pair equal, compared from the last element.
    bool Equals(const TwSequence& other) const;
    // Removes elements from the end, or appends default elements, until there are `length`
    // (at most kMaxLength).
    void SetLength(size_t length);

    // Inline for the check alone: lists are ended by the ten thousand, and most have none.
    bool HasAdapterLink() const { return adapter_ != 0; }
    TwSequenceAdapter* GetAdapterLink() const { return adapter_ ? AdapterAt(adapter_) : nullptr; }
    void SetAdapterLink(TwSequenceAdapter* adapter);

    // Asks for the memory of the list of elements ahead of a walk over many sequences that are
    // not in the cache; changes nothing. Always inline, as PrefetchStorage below.
    [[gnu::always_inline]] void PrefetchList() const {
        const Block* block = blocks_;
        if (!block)
            return;
        __builtin_prefetch(block);  // which an insert reads first, and the list's start
        if (length_ > 1)
            __builtin_prefetch(block->List() + length_ - 1);
    }

    // Asks for the memory of the newest block (its header, its list and, for a short list, its
    // elements: up to kPrefetchedLines lines) ahead of the destruction of many sequences that
    // are not in the cache; changes nothing. Only the block's address and the sequence's own
    // fields are read: reading the block would wait for it. The span is that of a block holding
    // the elements alone, as a list filled whole has it (FillIn, FillInPart). Always inline: a
    // prefetch is no side effect to the compiler, which otherwise may drop a call made only of
    // them from its callers unseen (as GCC 12 did with this one).
    static constexpr size_t kPrefetchedLines = 4;
    [[gnu::always_inline]] void PrefetchStorage() const {
        const char* block = reinterpret_cast<const char*>(blocks_);
        if (!block)
            return;
        constexpr size_t kLine = 64;
        const size_t last =
            std::min<size_t>(sizeof(Block) + Block::EvenUp(length_) * sizeof(void*) +
                                 size_t{length_} * (slotSize_ & ~kFlags),
                             kPrefetchedLines * kLine) -
            1;
        __builtin_prefetch(block);
        __builtin_prefetch(block + std::min(kLine, last));
        __builtin_prefetch(block + std::min(2 * kLine, last));
        __builtin_prefetch(block + last);  // a block starts anywhere in a line
    }

  private:
    // A block's header, then the list of elements (room for one per slot of this and all
    // older blocks, rounded up to an even count) and the slots, aligned as operator new aligns.
    // The newest block also keeps the sequence's free slots, so that an empty sequence holds no
    // more than a list would. An older block's list is stale, and its room may hold a slot
    // (AddBlock of one slot). Most blocks have Links too, just before the header, which keep
    // the free slots; a block in an arena (ReserveIn, FillIn with an arena, FillInPart) has
    // none: it is the oldest block (made in an empty sequence), its part of the arena is let go
    // of instead of a free, its free slots are kept in its own room (FreeSlotOfArena), and its
    // slots follow the list aligned for 8 bytes (the elements of the data model's types need no
    // more). Lists filled whole in an arena (an answer's entries by the ten thousand) so take 24
    // bytes less, and no allocation of their own.
    struct Block;
    // What the elements hold (HoldInBulk): of the first `covered` elements, those noted in
    // their runs hold the parts of arena chunks and holds of shared elements counted
    // here (the run noted last, then the runs before it), and nothing else that needs ending,
    // while no adapter was linked since `adapterLinks` (counted at the first note); the others,
    // `unnoted`, are ended as usual.
    struct BulkHold {
        ZepArenaChunk* chunk = nullptr;
        uint64_t parts = 0;
        void* holder = nullptr;  // a Shared's holder
        uint32_t holds = 0;
        uint32_t covered = 0;
        uint64_t adapterLinks = 0;
        std::vector<std::pair<ZepArenaChunk*, uint64_t>> chunks;
        std::vector<std::pair<void*, uint32_t>> holders;
        std::vector<void*> unnoted;
    };
    // Sized so that the block's list after it starts aligned as operator new aligns. The links
    // keep the free list of a block with links; a block in an arena, the only one while it is
    // the newest, keeps its free list's first slot in its list's last entry instead, unused
    // while any slot is free (FreeSlotOfArena), so that its header takes 8 bytes.
    struct Links {
        Block* next;  // the next older block
        // Removed elements' slots of all blocks, each holding the next one's address, while
        // this block is the newest.
        void* freeSlots;
        // What the elements hold, noted by HoldInBulk, while this block is the newest.
        BulkHold* bulk;
    };
    struct alignas(void*) Block {
        // Slots in this and all older blocks (the room of the list), of this block handed out,
        // and of this block; never above kMaxLength.
        uint16_t total;
        uint16_t used;
        uint16_t capacity;
        // 0: a block with links; else a block in an arena, its chunk this many bytes before it
        // (ZepBatchArena::ReleasePartAt).
        uint16_t inArena;

        static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
        // The bytes of a block of `slots` slots of `slotSize` whose list has room for
        // `listRoom`: with links, its memory aligned as operator new aligns; in an arena,
        // aligned for 8 bytes.
        static size_t Bytes(bool linked, size_t listRoom, size_t slots, size_t slotSize) {
            return (linked ? sizeof(Links) : 0) + sizeof(Block) + EvenUp(listRoom) * sizeof(void*) +
                   slots * slotSize;
        }
        // A list of an even count of entries, starting aligned as operator new aligns in a
        // block with links (and for 8 bytes in an arena), keeps the slots after it so aligned.
        static size_t EvenUp(size_t n) { return (n + 1) & ~size_t{1}; }
        // A block with links at the start of `memory`.
        static Block* MakeLinked(void* memory, Block* next, void* freeSlots, uint16_t total,
                                 uint16_t capacity) {
            new (memory) Links{next, freeSlots, nullptr};
            return new (static_cast<char*>(memory) + sizeof(Links)) Block{total, 0, capacity, 0};
        }

        Links* GetLinks() {
            assert(inArena == 0);
            return reinterpret_cast<Links*>(reinterpret_cast<char*>(this) - sizeof(Links));
        }
        Block* Next() { return inArena ? nullptr : GetLinks()->next; }

        void** List() { return reinterpret_cast<void**>(this + 1); }
        void* const* List() const { return reinterpret_cast<void* const*>(this + 1); }
        char* Slot(size_t index, size_t slotSize) {
            return reinterpret_cast<char*>(List() + EvenUp(total)) + index * slotSize;
        }
    };
    static_assert(sizeof(Block) == 8 && (sizeof(Links) + sizeof(Block)) % Block::kAlign == 0 &&
                  Block::kAlign == 2 * sizeof(void*));
    // The list of elements; only while there is a block.
    void** List() const {
        assert(blocks_);
        return blocks_->List();
    }
    // A block in an arena's memory, of `length` slots. Inline: answers make one per entry.
    Block* MakeArenaBlock(uint16_t length, ZepBatchArena& arena) {
        ZepArenaChunk* chunk;
        void* room = arena.AllocateSmall(Block::Bytes(false, length, length, SlotSize()), chunk);
        static_assert(ZepBatchArena::kMostFromChunk <= kMostInPartFromChunk);
        return ArenaBlockAt(room, length, length, ZepBatchArena::BytesFrom(chunk, room));
    }
    // A block at `room` whose list has room for `length` entries, with `slots` slots (fewer
    // for a list whose first elements are shared), memory of an arena's chunk `fromChunk`
    // bytes before it (inArena).
    static Block* ArenaBlockAt(void* room, uint16_t length, uint16_t slots, size_t fromChunk) {
        assert(fromChunk != 0 && fromChunk <= kMostInPartFromChunk && "the chunk out of reach");
        return new (room) Block{length, 0, slots, static_cast<uint16_t>(fromChunk)};
    }
    // Lets go of `block`, the only one, when it holds room of an arena (the usual end of a
    // list filled whole); false, and nothing done, otherwise.
    static bool ReleaseAlone(Block* block) noexcept {
        if (!block->inArena)
            return false;
        ZepBatchArena::ReleasePartAt(block, block->inArena);  // a block needs no destruction
        return true;
    }
    // Makes `block`, new and empty, this empty sequence's storage, and then up to `length`
    // elements in it one after another by `make` (FillIn).
    // The list's first `first` entries are already set (shared elements), and `length`
    // counts them.
    template <class Make>
    size_t FillBlock(Block* block, size_t length, Make& make, size_t first = 0) {
        blocks_ = block;
        return first +
               MakeRun(block, 0, first, std::min<size_t>(length - first, block->capacity), make);
    }
    // Up to `run` elements made by `make` one after another in the slots of `block`, the
    // newest, from its slot `used` on, appended to the list after its `length` entries
    // (FillBlock's and EmplaceRun's run). The counts, `used` and `length` kept in registers
    // across the calls, are set once the run ends (`make` leaves this sequence alone), as a
    // throw leaves them: what was made so far is held. Always inline: readers fill lists by
    // the ten thousand with it. Returns how many were made.
    template <class Make>
    [[gnu::always_inline]] size_t MakeRun(Block* block, size_t used, size_t length, size_t run,
                                          Make& make) {
        const size_t slotSize = SlotSize();
        char* slot = block->Slot(used, slotSize);
        void** const list = block->List() + length;
        size_t made = 0;
        try {
            for (; made < run; ++made, slot += slotSize) {
                if (!make(static_cast<void*>(slot)))
                    break;
                list[made] = slot;
            }
        } catch (...) {
            block->used = static_cast<uint16_t>(used + made);
            length_ = static_cast<uint16_t>(length + made);
            throw;
        }
        block->used = static_cast<uint16_t>(used + made);
        length_ = static_cast<uint16_t>(length + made);
        return made;
    }
    // Slots hold a free-list link once their element is gone, and stay aligned for it.
    static size_t SlotSizeFor(const TwType* type) {
        const size_t size = std::max(type->GetSize(), sizeof(void*));
        return (size + alignof(void*) - 1) & ~(alignof(void*) - 1);
    }
    // The slot size as slotSize_ keeps it: 0 for one above 16 bits (an element type of very
    // many members), which is then asked of the type.
    static uint16_t KeptSlotSize(size_t size) {
        return size <= UINT16_MAX ? static_cast<uint16_t>(size) : 0;
    }
    // Asked only of a list that holds its elements (a sharing one has no slot to hand out).
    size_t SlotSize() const {
        assert(!IsSharing());
        if (const uint16_t size = slotSize_ & ~kBulk; size != 0) [[likely]]
            return size;
        return LargeSlotSize();
    }
    // The low bit of slotSize_ (a slot size is a multiple of 8): the first elements of the
    // list, as many as the Shared they belong to holds, are shared with other lists. Set once
    // such a list's own elements are made, and cleared before anything asks for a slot.
    static constexpr uint16_t kSharing = 1;
    bool IsSharing() const { return (slotSize_ & kSharing) != 0; }
    // The next bit: the newest block's links keep a BulkHold (HoldInBulk).
    static constexpr uint16_t kBulk = 2;
    static constexpr uint16_t kFlags = kSharing | kBulk;
    // Own for an access that may change an element: the list's end then ends each element.
    void OwnForChange() {
        if (slotSize_ & kFlags) [[unlikely]]
            OwnForChangeOtherwise();
    }
    [[gnu::cold]] void OwnForChangeOtherwise();
    void HoldInBulkOtherwise(size_t first, size_t count, ZepArenaChunk* chunk, uint64_t parts,
                             void* holder) noexcept;
    // Forgets what HoldInBulk noted: the elements are ended one by one.
    void LetGoOfBulk() noexcept;
    // Clear's work for a list whose noted elements none reached: true, and the list empty,
    // when done so; false, and nothing noted any more, otherwise.
    bool EndInBulk() noexcept;
    // How many of the first elements are shared. Inline: an answer's lists are ended by the
    // ten thousand, and most of its occurrences' share.
    uint16_t SharedLength() const {
        if (!IsSharing()) [[likely]]
            return 0;
        return SharedLengthOf(List()[0]);
    }
    // The count of the shared elements `first`, a sharing list's first entry, belongs to.
    static uint16_t SharedLengthOf(const void* first) noexcept;
    // Gives a sharing list copies of its own of the shared elements, before anything that may
    // change it. Inline for the check alone; the copies are made out of line.
    void Own() {
        if (IsSharing()) [[unlikely]]
            OwnShared();
    }
    [[gnu::cold]] void OwnShared();
    // Lets go of the shared elements, which this list no longer points at (its own are gone).
    void LetGoOfShared() noexcept;
    // The same without a change to the sequence, `first` its list's first entry (EndAs).
    static void LetGoOfSharedAt(void* first) noexcept;
    [[gnu::cold]] size_t LargeSlotSize() const;
    // Inline, as every element access passes here; the throw stays out of line.
    size_t CheckedIndex(size_t index) const {
        if (index >= length_) [[unlikely]]
            ThrowOutOfRange();
        return index;
    }
    [[noreturn]] static void ThrowOutOfRange();
    // Slots in all blocks. Inline: every reserve and new block asks.
    size_t SlotCount() const { return blocks_ ? blocks_->total : 0; }
    // Memory for one more element: a freed slot, else the newest block's next one, else a
    // slot of a new block.
    void* TakeSlot();
    // TakeSlot for an element appended; null when the sequence is full. Inline for the newest
    // block's next slot, as lists filled in place take one slot after another.
    void* SlotAtEnd() {
        // A slot left in the newest block means the sequence is not full: its blocks never
        // hold more than kMaxLength slots.
        Block* block = blocks_;
        if (block && block->used != block->capacity && !HasFreeSlots(block)) {
            assert(length_ < kMaxLength);
            return block->Slot(block->used++, SlotSize());
        }
        return SlotAtEndOtherwise();
    }
    void* SlotAtEndOtherwise();
    // Whether the newest block `block` keeps free slots. A block in an arena is then the only
    // one and holds no shared elements (a list gets its own copies before any change), so its
    // free slots are those it handed out that no element uses.
    bool HasFreeSlots(const Block* block) const {
        if (block->inArena) [[unlikely]]
            return block->used != length_;
        return const_cast<Block*>(block)->GetLinks()->freeSlots != nullptr;
    }
    // Where such a block in an arena keeps its first free slot: the list's last entry, which no
    // element uses while a slot is free (its slots, in use or free, are no more than its list's
    // room).
    static void*& FreeSlotOfArena(Block* block) { return block->List()[block->total - 1]; }
    // EmplaceRun slot by slot.
    template <class Make>
    size_t EmplaceEach(size_t n, Make& make) {
        size_t made = 0;
        for (; made < n; ++made) {
            void* place = SlotAtEnd();
            if (!place)
                break;
            bool whole;
            try {
                whole = make(place);
            } catch (...) {
                GiveBackSlot(place);
                throw;
            }
            if (!whole) {
                GiveBackSlot(place);
                break;
            }
            List()[length_++] = place;
        }
        return made;
    }
    void GiveBackSlot(void* slot) noexcept;
    // A new block of `slots` slots, which also holds the list of elements from then on (room
    // for one per slot of all blocks); the unused slots of the newest block join the free list.
    void AddBlock(size_t slots);
    // Frees every block; only when no element is left.
    void ReleaseStorage() noexcept;
    // The destructor's work for a sequence that holds storage or an adapter.
    void Destroy() noexcept;
    // Moves the list's entries from `index` on one place on (the list has room for it).
    void MakeGapAt(size_t index) noexcept;
    // Puts a new element, made in `slot` by `make`, at `index` of the list.
    template <class Make>
    void* Place(size_t index, Make&& make);
    static TwSequenceAdapter* AdapterAt(uint32_t place) noexcept;

    // The adapter's place in the process's table of adapters (1 up), 0 for none: few lists
    // ever have one, and the four bytes, with a 16-bit length and slot size, make a sequence
    // 24 bytes, not 32 (an update, which holds one, 48 bytes; answers make them by the ten
    // thousand).
    uint32_t adapter_ = 0;
    uint16_t length_ = 0;
    // The element size rounded up to hold a free-list link (SlotSize), and kFlags.
    uint16_t slotSize_;
    const TwType* elementType_;
    // Newest first; the newest keeps the free slots and the list of the elements in order.
    Block* blocks_ = nullptr;
};
static_assert(sizeof(TwSequence) == 3 * sizeof(void*));

// Copies of a run of elements, made once, that many lists of their element type hold in common
// as their first elements (TwSequence::FillInPartSharing). The elements stay, unchanged, until
// the last of those lists and this handle let go of them; a list lets go when it is cleared,
// destroyed or first changed, and then holds copies of its own. Like the values they hold
// (TwAny), the lists that share elements are used on one thread at a time.
//
//   TwSequence::Shared firsts(seriesValues, arena);
//   list.FillInPartSharing(firsts, 4, room, chunk, makeTheOtherTwo);
class TwSequence::Shared {
  public:
    // Copies of the elements of `from`, made in memory of `arena`.
    Shared(const TwSequence& from, ZepBatchArena& arena);
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared();

    const TwType* GetElementType() const { return holder_->type; }
    size_t GetLength() const { return holder_->length; }
    const void* Get(size_t index) const {
        assert(index < holder_->length);
        return holder_->Element(index);
    }
    // The lists that hold the elements, and this handle.
    uint32_t HolderCount() const { return holder_->holds; }

  private:
    friend class TwSequence;
    // The elements follow, a slot size apart; a sharing list's first entry points at the first,
    // which finds the holder.
    struct Holder {
        uint32_t holds;
        uint32_t slotSize;
        uint16_t length;
        const TwType* type;
        ZepArenaChunk* chunk;

        char* Element(size_t index) { return reinterpret_cast<char*>(this + 1) + index * slotSize; }
        static Holder* Of(const void* first) {
            return reinterpret_cast<Holder*>(const_cast<char*>(static_cast<const char*>(first)) -
                                             sizeof(Holder));
        }
        void Hold() {
            assert(holds != UINT32_MAX);
            ++holds;
        }
        // `n` holds let go of at once (a list whose entries' holds were counted together).
        void LetGo(uint32_t n = 1) noexcept {
            assert(holds >= n && "more holds let go of than taken");
            holds -= n;
            if (holds == 0)
                Free();
        }
        void Free() noexcept;
    };
    static_assert(sizeof(Holder) % alignof(void*) == 0);
    Holder* holder_;
};

inline uint16_t TwSequence::SharedLengthOf(const void* first) noexcept {
    return Shared::Holder::Of(first)->length;
}

inline void TwSequence::LetGoOfSharedAt(void* first) noexcept {
    Shared::Holder::Of(first)->LetGo();
}

inline void TwSequence::HoldInBulk(size_t first, size_t count, ZepArenaChunk* chunk, uint32_t parts,
                                   const Shared* shared) noexcept {
    assert(first + count <= length_ && "a run noted past the end");
    void* const holder = shared ? shared->holder_ : nullptr;
    if (slotSize_ & kBulk) [[likely]] {
        BulkHold* const hold = blocks_->GetLinks()->bulk;
        if (hold->covered == first && hold->chunk == chunk && hold->holder == holder) {
            hold->parts += uint64_t{parts} * count;
            hold->holds += holder ? static_cast<uint32_t>(count) : 0u;
            hold->covered = static_cast<uint32_t>(first + count);
            return;
        }
    }
    HoldInBulkOtherwise(first, count, chunk, uint64_t{parts} * count, holder);
}

template <class Make>
size_t TwSequence::FillInPartSharing(const Shared& shared, size_t length, void* memory,
                                     ZepArenaChunk* chunk, Make&& make) {
    assert(shared.GetElementType() == elementType_ && "element type mismatch");
    const size_t fromChunk = ZepBatchArena::BytesFrom(chunk, memory);
    const size_t count = shared.GetLength();
    length = std::min(length, kMaxLength);
    if (blocks_ || count == 0 || count > length || fromChunk > kMostInPartFromChunk) [[unlikely]] {
        ZepBatchArena::ReleasePart(chunk);  // the list's share of the part, unused
        Reserve(length);
        for (size_t i = 0; i < std::min(count, length); ++i) {
            if (!InsertCopy(length_, shared.Get(i)))
                return length_;
        }
        EmplaceEach(length - std::min(count, length), make);
        return length_;
    }
    const auto most = static_cast<uint16_t>(length);
    Block* block = ArenaBlockAt(memory, most, static_cast<uint16_t>(most - count), fromChunk);
    Shared::Holder* holder = shared.holder_;
    void** const list = block->List();
    for (size_t i = 0; i < count; ++i)
        list[i] = holder->Element(i);
    holder->Hold();
    // Marked sharing once the run ends, as a throw leaves it: what was made so far is held.
    size_t made;
    try {
        made = FillBlock(block, length, make, count);
    } catch (...) {
        slotSize_ |= kSharing;
        throw;
    }
    slotSize_ |= kSharing;
    return made;
}

class TwSequenceType : public TwType {
  public:
    // Named "[]" + the element's name; registers itself unless the element is a generic record
    // class, whose descriptors never enter the registry.
    explicit TwSequenceType(const TwType* elementType);

    const TwType* GetElementType() const { return elementType_; }

    // The key texts of the elements joined by ", " when the element type is a record class
    // keyed by a text; otherwise empty.
    ZepString GetKeyText(const TwSequence& sequence) const;

    const ZepTypeInfo* GetReflection() const override;
    void ToPlatformAny(ZepAny& out, const void* value) const override;
    void FromPlatformAny(TwAny& out, const ZepAny& in) const override;
    void Construct(void* place) const override;
    void Destruct(void* place) const override;
    void Copy(const void* source, void* destination) const override;
    size_t GetSize() const override { return sizeof(TwSequence); }
    bool Equals(const void* a, const void* b) const override;
    // A 16-bit count, then the elements first to last.
    void Write(const void* value, DataStream& stream) const override;
    // Clears, then reads the count and that many elements; stops at the first element the
    // stream cannot supply.
    void Read(void* value, DataStream& stream) const override;
    // With expand every element's entries, last element first; without, the key text.
    void AppendAsAny(TwSequence& target, const void* value, bool expand) const override;

  private:
    const TwType* elementType_;
};
