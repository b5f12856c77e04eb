// ZepString: immutable Unicode text as UTF-16 code units, shared by reference count. Copies
// are one counter update; every operation that "changes" a text returns a new one. Safe to
// copy and read from several threads at once. A text is one allocation (its count, length and
// units together), or a part of a batch's arena (BuildIn); the empty text is none. A permanent
// text (Permanent) is never freed, and its copies change no count. Each holder of a text in an
// arena counts on the arena's chunk rather than on the text, so that a copy keeps the chunk
// whatever happens to the part the text was made in (a batch let go of whole).
//
// Positions and lengths count UTF-16 units. Comparison is by code unit (so it orders like
// the texts' unit sequences); the hash is stable across runs.
//
//   ZepString s(u"Meeting room");
//   s.Find(u"room");                 // 8
//   s.Substring(0, 7);               // "Meeting"
//   ZepString::FromUtf8("caf\xc3\xa9").ToNarrow(kTextEncodingWindows1252);   // "caf\xe9"
//   ZepString(u" a , b ,c").TokenCount(u',');                                // 3
#pragma once

#include <atomic>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

#include "platform/obj/textencoding.h"
#include "platform/obj/zepbatcharena.h"

class ZepString {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    constexpr ZepString() noexcept = default;
    ZepString(const ZepString& other) noexcept : rep_(other.rep_) { Retain(rep_); }
    ZepString(ZepString&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
    ZepString& operator=(const ZepString& other) noexcept {
        Retain(other.rep_);
        Release(std::exchange(rep_, other.rep_));
        return *this;
    }
    ZepString& operator=(ZepString&& other) noexcept {
        ZepString taken(std::move(other));
        std::swap(rep_, taken.rep_);
        return *this;
    }
    ~ZepString() { Release(rep_); }
    ZepString(const char16_t* text) : ZepString(std::u16string_view(text)) {}
    ZepString(std::u16string_view text);
    explicit ZepString(std::u16string&& text);
    // 8-bit text in a numbered encoding.
    ZepString(std::string_view bytes, TextEncoding encoding);
    static ZepString FromUtf8(std::string_view bytes) {
        return ZepString(bytes, kTextEncodingUtf8);
    }
    // A text of `length` units that `fill(char16_t* units)` writes in place, for readers that
    // decode straight into the text; a `fill` that returns a count keeps only that many (at
    // most `length`).
    template <class Fill>
    static ZepString Build(size_t length, Fill&& fill) {
        char16_t* units;
        ZepString text = WithLength(length, units);
        if (!units)
            return text;
        if constexpr (std::is_void_v<decltype(fill(units))>) {
            fill(units);
        } else {
            const size_t used = fill(units);
            if (used == 0)
                return ZepString();
            if (used < length)
                units[text.rep_->length = used] = u'\0';
        }
        return text;
    }

    // As Build with a `fill` that writes all `length` units, the text made in memory of
    // `arena` (no allocation of its own): it behaves as any other text, and its part of the
    // arena goes with its last copy.
    template <class Fill>
    static ZepString BuildIn(ZepBatchArena& arena, size_t length, Fill&& fill) {
        static_assert(std::is_void_v<decltype(fill(static_cast<char16_t*>(nullptr)))>,
                      "the fill writes every unit");
        char16_t* units;
        ZepString text = WithLengthIn(arena, length, units);
        if (units)
            fill(units);
        return text;
    }

    // The bytes a text of `length` units (1 or more) takes in BuildInPart.
    static constexpr size_t InPartBytes(size_t length) {
        return sizeof(Rep) + (length + 1) * sizeof(char16_t);
    }
    // The bytes such a text takes at the start of a part, the next holder's memory aligned for
    // 8 bytes after it.
    static constexpr size_t InPartSpan(size_t length) {
        return (InPartBytes(length) + 7) & ~size_t{7};
    }
    // As BuildIn, the text of `length` units (1 or more) made in `memory`, InPartBytes(length)
    // bytes aligned for a pointer, below ZepBatchArena::kMostFromChunk into a part of `chunk`
    // that counts this text as one of its holders (ZepBatchArena::AllocateSmall with several
    // `parts`): for a holder that keeps a text and other parts of its own in one part of an
    // arena.
    template <class Fill>
    static ZepString BuildInPart(void* memory, ZepArenaChunk* chunk, size_t length, Fill&& fill) {
        static_assert(std::is_void_v<decltype(fill(static_cast<char16_t*>(nullptr)))>,
                      "the fill writes every unit");
        ZepString text;
        text.rep_ = new (memory) Rep(length, ArenaCount(chunk, memory));
        char16_t* units = text.rep_->Units();
        units[length] = 0;
        fill(units);
        return text;
    }

    // As Build, the text's allocation also holding `tailBytes` bytes after the units, aligned
    // for any object, for a holder that keeps a record of its own beside the text (one
    // allocation for both): the tail lives until the text's last copy goes. `tail` is null when
    // the text came out empty and so has no allocation.
    // With an `arena`, made in its memory as BuildIn makes a text.
    template <class Fill>
    static ZepString BuildWithTail(size_t length, size_t tailBytes, void*& tail, Fill&& fill,
                                   ZepBatchArena* arena = nullptr) {
        char16_t* units;
        ZepString text = arena ? WithTailIn(*arena, length, units, tailBytes, tail)
                               : WithLength(length, units, tailBytes, tail, nullptr);
        if (!units)
            return text;
        const size_t used = fill(units);
        if (used == 0) {
            tail = nullptr;
            return ZepString();
        }
        if (used < length)
            units[text.rep_->length = used] = u'\0';
        return text;
    }

    // As BuildWithTail with a `fill` that writes all `length` units, also giving `second`
    // (empty before), a second reference to the text taken as it is made: its allocation, or
    // its part of the arena, counts both from the start, so that neither takes a step on a
    // count later (on an arena's chunk, an atomic one). For a holder that keeps a reference of
    // its own in the tail (a box of a text read from bytes).
    template <class Fill>
    static ZepString BuildWithTailTwice(size_t length, size_t tailBytes, void*& tail,
                                        ZepString& second, Fill&& fill,
                                        ZepBatchArena* arena = nullptr) {
        static_assert(std::is_void_v<decltype(fill(static_cast<char16_t*>(nullptr)))>,
                      "the fill writes every unit");
        assert(second.IsEmpty());
        char16_t* units;
        ZepString text = arena ? WithTailIn(*arena, length, units, tailBytes, tail, 2)
                               : WithLength(length, units, tailBytes, tail, nullptr);
        if (!units)
            return text;
        if (!arena)
            text.rep_->count.store(2, std::memory_order_relaxed);  // new: no other holder
        second.rep_ = text.rep_;
        fill(units);
        return text;
    }

    // The one permanent text of these units, made on the first call for them: it lives as long
    // as the process, and copying or dropping it (or a copy) touches no count, so that texts
    // copied into very many values on any thread cost no locked instruction each. Kept forever,
    // so only for a bounded set of texts made once (the property names of the built-in
    // classes); empty for no units.
    static ZepString Permanent(std::u16string_view text);
    // The permanent text of these units for a text that may come from outside (a property name
    // received in a batch): the one made before, else one made now while fewer than
    // kMostPermanentFromOutside were made this way and the text has at most
    // kLongestPermanentFromOutside units; otherwise an ordinary text. A peer can so fill the
    // room, which makes later names ordinary texts, never a wrong one.
    static ZepString PermanentIfRoom(std::u16string_view text);
    static constexpr size_t kMostPermanentFromOutside = 1024;
    static constexpr size_t kLongestPermanentFromOutside = 64;
    bool IsPermanent() const {
        return rep_ && rep_->count.load(std::memory_order_relaxed) == kPermanent;
    }
    // A copy of a permanent text (IsPermanent), made without reading its count: for a maker
    // that copies one text it asked about once into very many holders.
    ZepString CopyOfPermanent() const noexcept {
        assert(IsPermanent());
        ZepString copy;
        copy.rep_ = rep_;
        return copy;
    }

    // A copy of a text that no other holder can reach yet (one just made, held only by this
    // thread): its count changes without an atomic read-modify-write (a text in an arena counts
    // the copy on its chunk as any copy), for a maker that keeps two references to a text it
    // made (a text value and the box in its allocation).
    ZepString CopyOfUnshared() const noexcept {
        ZepString copy;
        copy.rep_ = rep_;
        if (rep_) {
            const size_t count = rep_->count.load(std::memory_order_relaxed);
            if (count & kInArena)
                RetainInArena(rep_, count);
            else if (count != kPermanent)
                rep_->count.store(count + 1, std::memory_order_relaxed);
        }
        return copy;
    }
    // Empties both; when they hold one text of its own allocation that nothing else holds, it
    // goes in one step rather than a count stepped down and then the last let go.
    static void ReleaseTwo(ZepString& a, ZepString& b) noexcept {
        Rep* rep = a.rep_;
        if (rep && rep == b.rep_ && rep->count.load(std::memory_order_acquire) == 2) {
            a.rep_ = b.rep_ = nullptr;
            Free(rep);
            return;
        }
        Release(std::exchange(a.rep_, nullptr));
        Release(std::exchange(b.rep_, nullptr));
    }

    std::string ToNarrow(TextEncoding encoding) const { return EncodeText(View(), encoding); }
    std::string ToUtf8() const { return ToNarrow(kTextEncodingUtf8); }

    size_t Length() const { return rep_ ? rep_->length : 0; }
    bool IsEmpty() const { return rep_ == nullptr; }
    // The unit at `index`, 0 past the end.
    char16_t operator[](size_t index) const { return index < Length() ? rep_->Units()[index] : 0; }
    // Ends in a U+0000 after its length, as std::u16string's does.
    std::u16string_view View() const {
        return rep_ ? std::u16string_view(rep_->Units(), rep_->length) : u"";
    }

    // FNV-1a over the code units.
    uint32_t Hash() const { return Hash(View()); }
    static uint32_t Hash(std::u16string_view units);
    // <0, 0 or >0 as this text sorts before, equal to or after `other`.
    int Compare(const ZepString& other) const;

    // Index of the first occurrence at or after `from`, or -1.
    int32_t Find(std::u16string_view needle, size_t from = 0) const;
    int32_t Find(char16_t unit, size_t from = 0) const;
    // Index of the last occurrence, or -1.
    int32_t FindLast(char16_t unit) const;
    bool StartsWith(std::u16string_view prefix) const { return View().starts_with(prefix); }
    bool EndsWith(std::u16string_view suffix) const { return View().ends_with(suffix); }

    // The units from `start` on, at most `length` of them; clamped to the text.
    ZepString Substring(size_t start, size_t length = npos) const;
    // Without blanks (space and tab) at both ends.
    ZepString Trimmed() const;

    // Separator-delimited parts: an empty text has none, otherwise there is one more part
    // than separators. Token(n) is part n unchanged, empty past the last.
    size_t TokenCount(char16_t separator) const;
    ZepString Token(size_t index, char16_t separator) const;

    // The leading decimal number after optional blanks and sign; 0 when there is none. Digits
    // beyond the range of 32 bits saturate.
    int32_t ToInt32() const;

    friend ZepString operator+(const ZepString& a, const ZepString& b);
    // Byte equality is unit equality: one memcmp, none for one shared text.
    friend bool operator==(const ZepString& a, const ZepString& b) {
        const std::u16string_view x = a.View();
        const std::u16string_view y = b.View();
        return x.size() == y.size() &&
               (x.empty() || x.data() == y.data() ||
                std::memcmp(x.data(), y.data(), x.size() * sizeof(char16_t)) == 0);
    }
    // Against a literal without making a string of it first, in one pass that ends at the
    // first unit that differs (the literal's length is never walked on its own).
    friend bool operator==(const ZepString& a, const char16_t* b) {
        const std::u16string_view text = a.View();
        for (size_t i = 0; i < text.size(); ++i) {
            if (b[i] == u'\0' || b[i] != text[i])
                return false;
        }
        return b[text.size()] == u'\0';
    }
    friend std::strong_ordering operator<=>(const ZepString& a, const ZepString& b) {
        return a.Compare(b) <=> 0;
    }

    // Asks for the memory of the text's count and first units; changes nothing.
    [[gnu::always_inline]] void Prefetch() const noexcept {
        if (rep_)
            __builtin_prefetch(rep_);
    }

  private:
    // The count and the length, followed in the same allocation by `length` units and a
    // U+0000. Only non-empty texts have one.
    struct Rep {
        std::atomic<size_t> count{1};
        size_t length = 0;

        explicit Rep(size_t n) : length(n) {}
        Rep(size_t n, size_t c) : count(c), length(n) {}
        const char16_t* Units() const {
            return reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(this) +
                                                     sizeof(Rep));
        }
        char16_t* Units() {
            return reinterpret_cast<char16_t*>(reinterpret_cast<std::byte*>(this) + sizeof(Rep));
        }
    };
    static_assert(sizeof(Rep) % alignof(char16_t) == 0);

    // A text of `length` units, to be filled by the caller before it is shared; empty (and no
    // allocation) for 0.
    static ZepString WithLength(size_t length, char16_t*& units);
    // The same with `tailBytes` more after the units, from `tail` on (null for 0), in memory
    // of `arena` when there is one.
    static ZepString WithLength(size_t length, char16_t*& units, size_t tailBytes, void*& tail,
                                ZepBatchArena* arena);
    // The same as a part of `arena`: the count is ArenaCount (kInArena + 1, and where
    // the chunk lies, in bits never reached by counting).
    // Inline for a text without a tail, as answers make one per entry.
    static ZepString WithLengthIn(ZepBatchArena& arena, size_t length, char16_t*& units,
                                  size_t tailBytes = 0) {
        if (tailBytes != 0 || length - 1 >= kInlineInArena)
            return WithLengthInOtherwise(arena, length, units, tailBytes);
        ZepArenaChunk* chunk;
        auto* memory = static_cast<std::byte*>(
            arena.AllocateSmall(sizeof(Rep) + (length + 1) * sizeof(char16_t), chunk));
        ZepString text;
        text.rep_ = new (memory) Rep(length, ArenaCount(chunk, memory));
        units = text.rep_->Units();
        units[length] = 0;
        return text;
    }
    // WithLength with a tail in `arena`; inline for the short texts and tails of batches (the
    // text values read with their boxes).
    // `holders` (1 or 2) is how many references to the text its part counts from the start.
    static ZepString WithTailIn(ZepBatchArena& arena, size_t length, char16_t*& units,
                                size_t tailBytes, void*& tail, uint32_t holders = 1) {
        if (length - 1 >= kInlineInArena || tailBytes > kInlineInArena) [[unlikely]] {
            ZepString text = WithLength(length, units, tailBytes, tail, &arena);
            if (holders == 2 && units)
                RetainInArena(text.rep_, text.rep_->count.load(std::memory_order_relaxed));
            return text;
        }
        constexpr size_t kAlign = alignof(std::max_align_t);
        const size_t tailAt =
            (sizeof(Rep) + (length + 1) * sizeof(char16_t) + kAlign - 1) & ~(kAlign - 1);
        ZepArenaChunk* chunk;
        auto* memory = static_cast<std::byte*>(arena.Allocate(tailAt + tailBytes, chunk, holders));
        ZepString text;
        text.rep_ = new (memory) Rep(length, ArenaCount(chunk, memory));
        units = text.rep_->Units();
        units[length] = 0;
        tail = memory + tailAt;
        return text;
    }
    // The same for any length and tail.
    static ZepString WithLengthInOtherwise(ZepBatchArena& arena, size_t length, char16_t*& units,
                                           size_t tailBytes);
    // The lengths WithLengthIn makes inline (1 up to this).
    static constexpr size_t kInlineInArena = 4096;
    static constexpr size_t kInArena = size_t{1} << 62;
    // An arena text's count also holds how many bytes before its Rep its chunk starts, in
    // these bits.
    static constexpr unsigned kChunkShift = 40;
    static constexpr size_t kChunkBits = ((size_t{1} << 20) - 1) << kChunkShift;
    static_assert(ZepBatchArena::kMostFromChunk < (size_t{1} << 20));
    static size_t ArenaCount(const ZepArenaChunk* chunk, const void* rep) noexcept {
        assert(ZepBatchArena::BytesFrom(chunk, rep) < ZepBatchArena::kMostFromChunk &&
               "the chunk too far for the count's bits");
        return kInArena | (ZepBatchArena::BytesFrom(chunk, rep) << kChunkShift) | 1;
    }
    // The count of a permanent text, which never changes (below the arena's counts, and never
    // reached by counting copies).
    static constexpr size_t kPermanent = size_t{1} << 61;
    // While the process has a single thread, counts change without atomic read-modify-writes,
    // as the standard library's shared pointers do; the C library says when that is so.
    static bool SingleThreaded() noexcept {
#if __has_include(<sys/single_threaded.h>)
        return __libc_single_threaded;
#else
        return false;
#endif
    }
    static void Retain(Rep* rep) noexcept {
        if (!rep)
            return;
        const size_t count = rep->count.load(std::memory_order_relaxed);
        if (count == kPermanent)
            return;
        if (count & kInArena) [[unlikely]] {
            RetainInArena(rep, count);
            return;
        }
        if (SingleThreaded())
            rep->count.store(count + 1, std::memory_order_relaxed);
        else
            rep->count.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(Rep* rep) noexcept {
        if (!rep)
            return;
        // A sole holder needs no atomic decrement: nobody else can take a count meanwhile.
        // A permanent text first: names copied into very many values come back here.
        const size_t count = rep->count.load(std::memory_order_acquire);
        if (count == kPermanent) {
            return;
        } else if (count == 1) {
            Free(rep);
        } else if ((count & ~kChunkBits) == kInArena + 1) {
            FreeInArena(rep, count);
        } else if (SingleThreaded()) {
            rep->count.store(count - 1, std::memory_order_relaxed);
        } else {
            // A text in an arena never gets here: its count never changes.
            if (rep->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
                Free(rep);
        }
    }
    static void Free(Rep* rep) noexcept;
    static ZepString MakePermanent(std::u16string_view text, bool fromOutside);
    // A text in an arena keeps its count (ArenaCount); each further holder is one more part of
    // its chunk, let go of by FreeInArena as the first holder's is.
    static void RetainInArena(Rep* rep, size_t count) noexcept {
        ZepBatchArena::RetainPartAt(rep, (count & kChunkBits) >> kChunkShift);
    }
    // Inline: a part of an arena goes back without a call.
    static void FreeInArena(Rep* rep, size_t count) noexcept {
        static_assert(std::is_trivially_destructible_v<Rep>);
        ZepBatchArena::ReleasePartAt(rep, (count & kChunkBits) >> kChunkShift);
    }

    Rep* rep_ = nullptr;  // null for the empty text
};

template <>
struct std::hash<ZepString> {
    size_t operator()(const ZepString& s) const { return s.Hash(); }
};
