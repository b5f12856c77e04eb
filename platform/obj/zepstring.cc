/*
 * Builds UTF-16 texts and searches, cuts and parses them. A text is one block holding a Rep, its
 * units and a closing zero; a length of zero allocates nothing. The WithLength forms allocate the
 * block and hand back its units, which the caller must fill, and the constructors and joining go
 * through them. Permanent texts are kept once each in a locked table and shared from there.
 * Reading works on View(), and positions count UTF-16 units.
 */
#include "platform/obj/zepstring.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/obj/zepbatcharena.h"

namespace {

bool IsBlank(char16_t u) {
    return u == u' ' || u == u'\t';
}

}  // namespace

ZepString ZepString::WithLength(size_t length, char16_t*& units) {
    ZepString text;
    units = nullptr;
    if (length == 0)
        return text;
    // Keeps the byte count below from wrapping round, which would allocate too small a block.
    if (length > (SIZE_MAX - sizeof(Rep)) / sizeof(char16_t) - 1)
        throw std::length_error("ZepString: text too long");
    void* memory = ::operator new(sizeof(Rep) + (length + 1) * sizeof(char16_t));
    text.rep_ = new (memory) Rep(length);
    units = text.rep_->Units();
    units[length] = 0;
    return text;
}

namespace {

constexpr size_t kTailAlign = alignof(std::max_align_t);

// Where a tail starts after a text of `length` units whose Rep starts `repAt` bytes into an
// allocation aligned for any object.
size_t TailAt(size_t repAt, size_t repBytes, size_t length) {
    // Adding kTailAlign - 1 and masking rounds up to the next multiple. With an alignment of 16, a
    // 16-byte Rep at 0 and 3 units, 16 + 8 + 15 = 39 is masked down to 32.
    return (repAt + repBytes + (length + 1) * sizeof(char16_t) + kTailAlign - 1) &
           ~(kTailAlign - 1);
}

}  // namespace

// Like the plain form, with `tailBytes` of extra memory in the same block, aligned for any object
// and left uninitialized. An empty text has no block, so its tail is null whatever size was asked
// for.
ZepString ZepString::WithLength(size_t length, char16_t*& units, size_t tailBytes, void*& tail,
                                ZepBatchArena* arena) {
    ZepString text;
    units = nullptr;
    tail = nullptr;
    if (length == 0)
        return text;
    if (tailBytes > SIZE_MAX / 4 || length > SIZE_MAX / 8)
        throw std::length_error("ZepString: text too long");
    if (arena) {
        text = WithLengthIn(*arena, length, units, tailBytes);
        // The offset has to agree with the one used to size the arena block, or the tail would run
        // past its end.
        tail = reinterpret_cast<std::byte*>(text.rep_) + TailAt(0, sizeof(Rep), length);
        return text;
    }
    const size_t tailAt = TailAt(0, sizeof(Rep), length);
    void* memory = ::operator new(tailAt + tailBytes);
    text.rep_ = new (memory) Rep(length);
    units = text.rep_->Units();
    units[length] = 0;
    tail = static_cast<std::byte*>(memory) + tailAt;
    return text;
}

namespace {

// Every permanent text, by its units; reachable for as long as the process runs: the texts are
// never freed, and no leak.
struct PermanentTexts {
    std::mutex mutex;
    // The keys view units inside the mapped Reps, so a Rep in this table must never be freed or
    // changed.
    std::unordered_map<std::u16string_view, void*> made;
    size_t fromOutside = 0;  // made through PermanentIfRoom
};

PermanentTexts& Permanents() {
    static auto* const texts = new PermanentTexts;
    return *texts;
}

}  // namespace

ZepString ZepString::Permanent(std::u16string_view text) {
    return MakePermanent(text, false);
}

ZepString ZepString::PermanentIfRoom(std::u16string_view text) {
    return MakePermanent(text, true);
}

// Finds or makes the one permanent copy of a text. The lock covers both search and insertion, so
// two threads cannot make the same text twice.
ZepString ZepString::MakePermanent(std::u16string_view text, bool fromOutside) {
    if (text.empty())
        return ZepString();
    PermanentTexts& texts = Permanents();
    std::lock_guard lock(texts.mutex);
    auto found = texts.made.find(text);
    if (found == texts.made.end()) {
        // The limits apply only to new entries: a text already in the table is answered
        // permanently however full it is. Beyond them the caller gets an ordinary text with the
        // same units.
        if (fromOutside) {
            if (texts.fromOutside >= kMostPermanentFromOutside ||
                text.size() > kLongestPermanentFromOutside)
                return ZepString(text);
            ++texts.fromOutside;
        }
        char16_t* units;
        ZepString fresh = WithLength(text.size(), units);
        std::copy(text.begin(), text.end(), units);
        Rep* rep = fresh.rep_;
        // Keyed by the kept units, not the caller's.
        found = texts.made.emplace(std::u16string_view(rep->Units(), rep->length), rep).first;
        // Relaxed order is enough, as other threads reach this Rep only through the table, whose
        // mutex orders the accesses.
        rep->count.store(kPermanent, std::memory_order_relaxed);
        // The table owns the Rep from here on; letting go of it keeps the destructor of `fresh`
        // away from it.
        fresh.rep_ = nullptr;
    }
    ZepString permanent;
    permanent.rep_ = static_cast<Rep*>(found->second);
    return permanent;
}

// Undoes the placement new and the raw allocation separately. The Rep sits at the start of its
// block, so its address is the one to give back.
void ZepString::Free(Rep* rep) noexcept {
    rep->~Rep();
    ::operator delete(static_cast<void*>(rep));
}

ZepString ZepString::WithLengthInOtherwise(ZepBatchArena& arena, size_t length, char16_t*& units,
                                           size_t tailBytes) {
    ZepString text;
    units = nullptr;
    if (length == 0)
        return text;
    if (length > (SIZE_MAX / 4 - sizeof(Rep)) / sizeof(char16_t) - 1 || tailBytes > SIZE_MAX / 4)
        throw std::length_error("ZepString: text too long");
    // The Rep; a tail starts aligned after the units.
    const size_t bytes = tailBytes == 0 ? sizeof(Rep) + (length + 1) * sizeof(char16_t)
                                        : TailAt(0, sizeof(Rep), length) + tailBytes;
    ZepArenaChunk* chunk;
    auto* memory = static_cast<std::byte*>(arena.Allocate(bytes, chunk));
    // The count is made from the chunk and the address, whereas the heap forms pass the length
    // alone.
    text.rep_ = new (memory) Rep(length, ArenaCount(chunk, memory));
    units = text.rep_->Units();
    units[length] = 0;
    return text;
}

ZepString::ZepString(std::u16string_view text) {
    char16_t* units;
    *this = WithLength(text.size(), units);
    // For an empty text `units` is null, but then there is nothing to copy.
    std::copy(text.begin(), text.end(), units);
}

// The units are copied, as a std::u16string's buffer has no Rep in front and cannot be taken over.
ZepString::ZepString(std::u16string&& text) : ZepString(std::u16string_view(text)) {
    // Left empty, as a string moved from is.
    text.clear();
}

ZepString::ZepString(std::string_view bytes, TextEncoding encoding) {
    // The decoder reports the length through the callback, which allocates this text and returns
    // where the units go. The lambda captures nothing, so the object travels as the context
    // pointer.
    DecodeTextInto(
        bytes, encoding,
        [](void* context, size_t length) {
            char16_t* units;
            *static_cast<ZepString*>(context) = WithLength(length, units);
            return units;
        },
        this);
}

uint32_t ZepString::Hash(std::u16string_view units) {
    uint32_t h = 2166136261u;
    for (char16_t u : units) {
        // Each unit goes in as two bytes, low one first, so the hash is the same on machines of
        // either byte order. The multiplication wraps modulo 2^32.
        h ^= u & 0xFF;
        h *= 16777619u;
        h ^= u >> 8;
        h *= 16777619u;
    }
    return h;
}

int ZepString::Compare(const ZepString& other) const {
    // Texts sharing a block are equal without reading them. Others compare unit by unit, not by
    // language rules, so a surrogate pair sorts before U+E000.
    if (rep_ == other.rep_)
        return 0;
    return View().compare(other.View());
}

// A `from` past the end finds nothing; an empty needle is found at `from` itself when that is
// within the text.
int32_t ZepString::Find(std::u16string_view needle, size_t from) const {
    const size_t at = View().find(needle, from);
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t ZepString::Find(char16_t unit, size_t from) const {
    const size_t at = View().find(unit, from);
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t ZepString::FindLast(char16_t unit) const {
    const size_t at = View().rfind(unit);
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

ZepString ZepString::Substring(size_t start, size_t length) const {
    if (start >= Length())
        return ZepString();
    // The whole text is answered as a copy of this object, without building new units.
    if (start == 0 && length >= Length())
        return *this;
    return ZepString(View().substr(start, length));
}

// Removes spaces and tabs only, not line breaks. In an all-blank text the first loop reaches the
// end, the second does nothing, and Substring answers the empty text.
ZepString ZepString::Trimmed() const {
    const std::u16string_view v = View();
    size_t b = 0;
    size_t e = v.size();
    while (b < e && IsBlank(v[b]))
        ++b;
    while (e > b && IsBlank(v[e - 1]))
        --e;
    return Substring(b, e - b);
}

size_t ZepString::TokenCount(char16_t separator) const {
    if (IsEmpty())
        return 0;
    // One more than the separators, so empty tokens count: "a;;b" has 3 and ";" has 2.
    size_t n = 1;
    for (char16_t u : View())
        n += u == separator ? 1 : 0;
    return n;
}

// Skips `index` separators and takes what lies before the next one. For token 1 of "a;b;c", start
// becomes 2 and end is 3, giving "b". The last token runs to the end of the text, and an index
// past it gives the empty text.
ZepString ZepString::Token(size_t index, char16_t separator) const {
    const std::u16string_view v = View();
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t at = v.find(separator, start);
        if (at == std::u16string_view::npos)
            return ZepString();
        start = at + 1;
    }
    const size_t end = v.find(separator, start);
    return Substring(start, end == std::u16string_view::npos ? npos : end - start);
}

// Reads leading blanks, one optional sign and then digits, stopping at the first other unit: "
// -12ab" gives -12, and a text without digits gives 0. Values out of range stop at the nearest
// limit.
int32_t ZepString::ToInt32() const {
    const std::u16string_view v = View();
    size_t i = 0;
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        negative = v[i++] == u'-';
    int64_t n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        n = n * 10 + (v[i] - u'0');
        // Capped at each digit so that long input cannot overflow n. The cap is one above
        // INT32_MAX because its negative is exactly INT32_MIN; a positive value is lowered by one
        // further down.
        if (n > static_cast<int64_t>(INT32_MAX) + 1)
            n = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        n = INT32_MAX;
    return static_cast<int32_t>(n);
}

ZepString operator+(const ZepString& a, const ZepString& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    char16_t* units;
    ZepString joined = ZepString::WithLength(a.Length() + b.Length(), units);
    const std::u16string_view first = a.View();
    const std::u16string_view second = b.View();
    // The inner copy returns the position after the first text, where the second begins.
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), units));
    return joined;
}
