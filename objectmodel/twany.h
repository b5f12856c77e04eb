// TwAny: one value of any registered type together with its descriptor. Handles share one
// counted box; copying a handle costs one counter update, and any change first gives the
// changing handle a private box (copy on write), so other handles keep the old value.
//
// Every empty handle refers to one process-wide void box, which is never counted nor freed.
// A box is shared by at most 65,535 handles; a further copy gets a box of its own.
//
// Handles that share a box are used on one thread at a time (box counts are not atomic);
// empty handles and WriteBytes/ReadBytes are safe on any thread.
//
//   int32_t five = 5;
//   TwAny a(&five, TwInt32Type::Instance());
//   TwAny b = a;                  // shares the box
//   b.SetValue(&six, TwInt32Type::Instance());   // a still holds 5
//   a.As<int32_t>(TwInt32Type::Instance());      // pointer to 5, or null for another type
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "objectmodel/twtype.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepany.h"
#include "platform/obj/zepbatcharena.h"

class DataStream;
struct TwAnyPackedValue;
enum class TwStreamForm : uint8_t;

class TwAny {
  public:
    // Empty: holds the void type.
    // Inline: every value made empty first (a record's members) passes here.
    TwAny() noexcept : box_(VoidBox()) {}
    // A copy of `value` of `type`.
    TwAny(const void* value, const TwType* type);
    // A default value of `type`.
    explicit TwAny(const TwType* type);
    // Inline (below the box): every copied record's values come this way.
    TwAny(const TwAny& other);
    // Inline: entries are made holding values moved in, by the ten thousand.
    TwAny(TwAny&& other) noexcept : box_(other.box_) { other.box_ = VoidBox(); }
    TwAny& operator=(const TwAny& other);
    TwAny& operator=(TwAny&& other) noexcept;
    // Inline (below the box): records are dropped by the thousand, and most of their values
    // share their box with others, so only a last handle calls out.
    ~TwAny();

    // The held descriptor (the void descriptor when empty) and value (null when empty).
    // Inline (below the box): writers of batches ask for both of every value.
    const TwType* GetType() const;
    const void* GetValue() const;
    // The value as T when the held type is `type`; null otherwise.
    template <class T>
    const T* As(const TwType* type) const {
        return GetType() == type ? static_cast<const T*>(GetValue()) : nullptr;
    }

    // Gives this handle a private box and returns its value for changing.
    void* MakeUnique();
    // Holds a copy of `value` of `type` (copied in place when the type stays).
    void SetValue(const void* value, const TwType* type);
    // Holds a default value of the named type; an unknown name leaves the handle empty.
    void SetTypeByName(const ZepString& name);
    // Holds a value of `type` (not null) made straight from its stream form.
    void ReadValue(const TwType* type, DataStream& stream);

    // For a held optional whether it holds an element, otherwise whether the type is not void.
    bool HasValue() const;
    // A held optional becomes a handle holding a copy of its element (empty when absent); any
    // other handle is returned shared.
    TwAny UnwrapOptional() const;
    // The held descriptor with every optional level replaced by its element type.
    const TwType* GetBaseType() const;
    // Same held descriptor and equal values under it.
    bool Equals(const TwAny& other) const;

    void ToPlatformAny(ZepAny& out) const;
    // The registered type of the platform value's type makes the value; empty when none.
    static TwAny FromPlatformAny(const ZepAny& in);

    // The value's object stream form (stream version 5050), without the type.
    std::vector<uint8_t> WriteBytes() const;
    // The same form written at the position of `stream` (its version set for it), for a caller
    // that reuses one stream for many values.
    void WriteBytes(DataStream& stream) const;
    // Reads the stream form into the held value; set the type first (SetTypeByName). False when
    // the bytes do not hold a whole value; the held value is then left as the reader left it.
    bool ReadBytes(std::span<const uint8_t> bytes);
    // A value of `type` (not null) read from its stream form as ReadBytes reads it, `ok` telling
    // whether the bytes held a whole value; made straight from the bytes, never by default first.
    // A text and its box come in one allocation. With an `arena`, every box (a text's with the
    // text) is made in its memory instead.
    static TwAny FromBytes(const TwType* type, std::span<const uint8_t> bytes, bool& ok,
                           ZepBatchArena* arena = nullptr);
    // The same for a reader that keeps `form`, TwStreamFormOf(type, 0), for values of one type.
    // Inline (below the box): every value of a received batch comes this way.
    static TwAny FromBytes(const TwType* type, TwStreamForm form, std::span<const uint8_t> bytes,
                           bool& ok, ZepBatchArena* arena);

    // Number of handles sharing this handle's box (0 for the void box, which is not counted).
    uint16_t ShareCount() const;
    // Whether a copy of this handle is one more count in its box alone: it holds a value, in a
    // box that is no part of an arena counted on its chunk. Stays so while the handle holds
    // this box, for a maker that copies one value into very many holders (CopyCountedInBox).
    // Inline (below the box), as CopyCountedInBox.
    bool SharedByCountAlone() const;
    // A copy of a handle for which SharedByCountAlone(), made without asking again. Inline
    // (below the box): a received batch's entries repeat a value by the thousand.
    TwAny CopyCountedInBox() const;

    // Asks for the memory of the box and a small value in it ahead of reading many values that
    // are not in the cache; changes nothing.
    void Prefetch() const;

  private:
    friend void TwAnyPairFromDateTimes(TwAny&, const DateTime&, TwAny&, const DateTime&);
    friend void TwAnyFillPacked(std::span<const TwAnyPackedValue> values);
    friend void TwAnyPairFromDateTimesInPart(TwAny&, const DateTime&, TwAny&, const DateTime&,
                                             void*, ZepArenaChunk*, const TwType*);
    friend void TwAnyMakePairInPart(const DateTime&, const DateTime&, void*, ZepArenaChunk*,
                                    const TwType*);
    friend TwAny TwAnyOfPairInPart(void*, size_t);
    struct Box;
    struct BoxPair;
    struct OwnBoxPair;
    struct BoxBlock;
    // Inline, and made before any code runs (no guard to test): every handle made, emptied or
    // dropped asks for it. Its type is left null, read as the void descriptor (GetType).
    static Box* VoidBox() { return &voidBox_; }
    static Box voidBox_;
    static const TwType* VoidType();
    void Release() noexcept;
    // Steps down the count of the box, which other handles hold too.
    void LetGoOfShared() noexcept;
    void ShareFrom(Box* box);

    Box* box_;
};

// The box is declared here so that a handle's destructor is inline.
// A box's value always lies kValueOffset bytes after it, so the box keeps no pointer to it.
// A box and its value mostly share one allocation. A box of a text read from bytes lives in
// the text's own allocation instead, after its units, followed by the text and a second
// reference to it that keeps the allocation until the box is freed; the allocation goes with
// the text's last copy. A box of a pair shares its allocation with the other box of the pair
// (BoxPair). A box of a block lies `inBlock` bytes after the start of the block's allocation,
// which it shares with the block's other boxes (BoxBlock).
struct TwAny::Box {
    const TwType* type = nullptr;
    uint16_t count = 1;
    bool inText = false;
    uint8_t inPair = 0;  // 0: a box of its own; 1: a pair's first; 2: its second
    // 0: in no block; a pair's in an arena: bytes from its chunk; UINT32_MAX: a box of its own
    // in an arena, its chunk's address kInArenaBefore bytes before it.
    uint32_t inBlock = 0;

    static constexpr uint16_t kMaxShare = 0xFFFF;

    // Aligned as operator new aligns, after a box of 16 bytes: a value takes 16 bytes less
    // than it would behind a pointer to it.
    static constexpr size_t kValueOffset =
        (sizeof(void*) * 2 + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    // The room a box takes in its text's allocation.
    static constexpr size_t kInTextBytes = kValueOffset + 2 * sizeof(ZepString);

    explicit constexpr Box(const TwType* t) : type(t) {}

    // The value, which follows the box (never of the void box, which has none).
    void* Value() { return reinterpret_cast<char*>(this) + kValueOffset; }
    const void* Value() const { return reinterpret_cast<const char*>(this) + kValueOffset; }

    // A counted box holding a copy of `source`, or a default value when it is null.
    static Box* Make(const TwType* t, const void* source);
    // A counted box whose value `init(place)` constructs.
    template <class Init>
    static Box* MakeWith(const TwType* t, Init&& init);
    // A counted box of the text type `t` holding `text`, made in `tail`, the kInTextBytes the
    // text's allocation keeps for it; `own`, a second reference to the same text, is the one
    // the allocation keeps for the box.
    static inline Box* MakeInText(const TwType* t, ZepString own, ZepString text, void* tail);
    // A counted box of the text type `t` holding the text read from `stream`, in the text's
    // allocation when it has one (made in `arena`'s memory when given).
    static Box* ReadText(const TwType* t, DataStream& stream, ZepBatchArena* arena);
    // The box of TwAny::FromBytes, returned rather than made in a handle so that its
    // arguments all go in registers.
    static Box* FromBytes(const TwType* t, TwStreamForm form, std::span<const uint8_t> bytes,
                          bool& ok, ZepBatchArena* arena);
    static void Free(Box* box) noexcept;
    // A box of a pair in an arena: each of its handles is one part of its chunk (the first the
    // pair's part, each copy one more), so that a copy keeps the chunk whatever happens to the
    // part the pair was made in (an answer let go of whole).
    bool InArenaPart() const { return inPair != 0 && inBlock != 0; }
    // A further handle of such a box, and one let go of that was not the last.
    void RetainInArena() const noexcept { ZepBatchArena::RetainPartAt(this, inBlock); }
    void ReleaseInArena() const noexcept { ZepBatchArena::ReleasePartAt(this, inBlock); }
    // The last handle of `box` let it go. Inline for a date of an occurrence's pair in an arena,
    // the most common last release (an answer's entries go by the ten thousand).
    static void ReleaseLast(Box* box) noexcept {
        if (box->inPair != 0 && box->inBlock != 0) {
            ZepBatchArena::ReleasePartAt(box, box->inBlock);
            return;
        }
        Free(box);
    }

  private:
    ZepString* OwnReference() {
        return reinterpret_cast<ZepString*>(reinterpret_cast<char*>(this) + kValueOffset +
                                            sizeof(ZepString));
    }
};

// Two boxes of date-times, each followed by its value. A pair made in an arena holds two parts
// of its chunk, one for each box, is never destroyed as a whole and needs nothing more (nothing
// in it needs destruction); each box's inBlock, which a box of a pair has no other use for, then
// holds how many bytes before the box its chunk starts (ZepBatchArena::ReleasePartAt), so that
// a pair takes 48 bytes. Declared here for the inline TwAnyPairFromDateTimesInPart.
struct TwAny::BoxPair {
    static_assert(std::is_trivially_destructible_v<DateTime> && alignof(DateTime) <= 8);
    struct Entry {
        Box box;
        DateTime value;
    };
    Entry entries[2];

    // `type` is the DateTime descriptor.
    BoxPair(const DateTime& a, const DateTime& b, const TwType* type)
        : entries{{Box(type), a}, {Box(type), b}} {
        entries[0].box.inPair = 1;
        entries[1].box.inPair = 2;
    }
    // The pair that `box` (of a pair) is one of.
    static BoxPair* Of(Box* box) {
        return reinterpret_cast<BoxPair*>(reinterpret_cast<char*>(box) -
                                          (box->inPair - 1) * sizeof(Entry));
    }
};

// Never freed and never counted: empty handles only point at it.
inline constinit TwAny::Box TwAny::voidBox_{nullptr};

inline TwAny TwAny::FromBytes(const TwType* type, TwStreamForm form, std::span<const uint8_t> bytes,
                              bool& ok, ZepBatchArena* arena) {
    TwAny out;
    out.box_ = Box::FromBytes(type, form, bytes, ok, arena);
    return out;
}

inline const TwType* TwAny::GetType() const {
    const TwType* type = box_->type;
    return type ? type : VoidType();
}
inline const void* TwAny::GetValue() const {
    // Only the void box has no type: the type is read for GetType too, mostly asked with this.
    const Box* box = box_;
    return box->type ? box->Value() : nullptr;
}

inline TwAny::TwAny(const TwAny& other) : box_(other.box_) {
    // Only a full count or a box counted on its chunk goes the general way.
    Box* box = other.box_;
    if (box != VoidBox() && box->count < Box::kMaxShare && !box->InArenaPart())
        ++box->count;
    else
        ShareFrom(box);
}

inline bool TwAny::SharedByCountAlone() const {
    const Box* box = box_;
    return box != VoidBox() && !box->InArenaPart();
}

inline TwAny TwAny::CopyCountedInBox() const {
    TwAny copy;
    Box* box = box_;
    if (box->count < Box::kMaxShare) [[likely]] {
        ++box->count;
        copy.box_ = box;
    } else {
        copy.ShareFrom(box);
    }
    return copy;
}

inline TwAny::~TwAny() {
    Box* box = box_;
    if (box == VoidBox())
        return;
    // The last handle lets go without writing the count: the box goes with it, and the line
    // that holds it need not be written back (an answer's boxes, long out of the cache).
    if (box->count == 1) {
        Box::ReleaseLast(box);
    } else {
        --box->count;
        if (box->InArenaPart())
            box->ReleaseInArena();
    }
}

// Holds a copy of the date-time as a value of the type DateTime.
void TwAnyFromDateTime(TwAny& out, const DateTime& value);
// As TwAnyFromDateTime for both, with the two boxes made in one allocation (freed with the later
// of them): for answers that give very many entries a start and an end.
void TwAnyPairFromDateTimes(TwAny& first, const DateTime& a, TwAny& second, const DateTime& b);

// One value for TwAnyFillPacked: the handle, the value it is to hold a copy of, and its type.
struct TwAnyPackedValue {
    TwAny* out = nullptr;
    const void* value = nullptr;
    const TwType* type = nullptr;
};
// Each handle holds a copy of its value, as SetValue would give it; the boxes of them all are
// made in one allocation, which goes with the last of them. For a list of values dropped whole
// soon after it is made (a record's values on their way into an update): one box kept long
// keeps the whole allocation. The handles are distinct, and no value lives in their boxes.
void TwAnyFillPacked(std::span<const TwAnyPackedValue> values);
// The bytes a pair takes in TwAnyPairFromDateTimesInPart.
inline constexpr size_t kTwAnyArenaPairBytes = 48;
// TwAnyPairFromDateTimesInPart in two steps, for a maker that makes each handle's holder around
// it: the pair made in `room`, then a handle of its first or second box (`which` 0 or 1), taken
// at most once each. A box no handle is taken of is no holder of the part: its share is the
// maker's to let go of.
inline void TwAnyMakePairInPart(const DateTime& a, const DateTime& b, void* room,
                                ZepArenaChunk* chunk, const TwType* dateTime) {
    // Each box's value right after it, as for every box.
    static_assert(sizeof(TwAny::Box) == TwAny::Box::kValueOffset &&
                  offsetof(TwAny::BoxPair::Entry, value) == TwAny::Box::kValueOffset);
    static_assert(alignof(TwAny::BoxPair) <= 8 && sizeof(TwAny::BoxPair) == kTwAnyArenaPairBytes);
    auto* pair = new (room) TwAny::BoxPair(a, b, dateTime);
    const auto fromChunk = static_cast<uint32_t>(ZepBatchArena::BytesFrom(chunk, room));
    pair->entries[0].box.inBlock = fromChunk;
    pair->entries[1].box.inBlock = fromChunk + uint32_t{sizeof(TwAny::BoxPair::Entry)};
}
inline TwAny TwAnyOfPairInPart(void* room, size_t which) {
    TwAny handle;
    handle.box_ = &static_cast<TwAny::BoxPair*>(room)->entries[which].box;
    return handle;
}
// As TwAnyPairFromDateTimes, the pair made in `room` (kTwAnyArenaPairBytes bytes aligned for 8),
// in a part of arena chunk `chunk` (ZepBatchArena) that counts both boxes as two of its holders,
// so that the boxes go apart, on any threads, without a count of their own; `dateTime` the
// DateTime descriptor: for a maker that makes an entry's parts in one step and asks for the
// descriptor once. Inline, as answers make one per entry.
inline void TwAnyPairFromDateTimesInPart(TwAny& first, const DateTime& a, TwAny& second,
                                         const DateTime& b, void* room, ZepArenaChunk* chunk,
                                         const TwType* dateTime) {
    TwAnyMakePairInPart(a, b, room, chunk, dateTime);
    auto* pair = static_cast<TwAny::BoxPair*>(room);
    // Mostly the values of entries just made, which hold nothing yet.
    TwAny::Box* const empty = TwAny::VoidBox();
    if (first.box_ != empty)
        first.Release();
    first.box_ = &pair->entries[0].box;
    if (second.box_ != empty)
        second.Release();
    second.box_ = &pair->entries[1].box;
}
