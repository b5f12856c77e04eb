#include "remote/updatebatch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "objectmodel/asciiunits.h"
#include "objectmodel/stringform.h"
#include "objectmodel/twproperty.h"
#include "objectmodel/voidtype.h"
#include "platform/base/datastream.h"
#include "platform/obj/textencoding.h"
#include "platform/obj/zepbatcharena.h"

namespace {

// Lists other than byte lists hold at most this many elements on the wire (as in zepstream.cc).
constexpr uint32_t kMaxListElements = 0xFFFF;
// The most a batch reserves ahead from its first record, so that an unusually large first
// record cannot reserve room for thousands like it; beyond this the buffer grows as it fills.
constexpr size_t kMaxReserveAhead = 4u << 20;

// The stream form of one value, written straight into the batch's buffer after its length
// word: a DataStream over the buffer's tail from where the value starts. Writers may seek back
// inside the value to patch a count (the object stream does), as in a MemoryStream; nothing
// is read.
class ValueTailStream final : public DataStream {
  public:
    explicit ValueTailStream(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // The value starts at the buffer's end.
    void Begin() {
        base_ = position_ = bytes_.size();
        ResetStatus();
        Open();
    }
    uint64_t Position() const override { return Here() - base_; }
    bool Seek(uint64_t position) override {
        position_ = Here();
        const bool inside = position <= bytes_.size() - base_;
        if (inside)
            position_ = base_ + static_cast<size_t>(position);
        Open();
        return inside;
    }

  protected:
    size_t DoRead(void*, size_t) override { return 0; }
    size_t DoWrite(const void* data, size_t size) override {
        position_ = Here();
        const auto* from = static_cast<const uint8_t*>(data);
        if (position_ == bytes_.size()) {
            bytes_.insert(bytes_.end(), from, from + size);  // grows as a vector does
        } else {
            if (position_ + size > bytes_.size())
                bytes_.resize(position_ + size);
            std::memcpy(bytes_.data() + position_, from, size);
        }
        position_ += size;
        Open();
        return size;
    }

  private:
    size_t Here() const { return appending_ ? bytes_.size() : position_; }
    // At the end, writes that fit the capacity append without a call.
    void Open() {
        appending_ = position_ == bytes_.size();
        SetAppendSink(appending_ ? &bytes_ : nullptr);
    }

    std::vector<uint8_t>& bytes_;
    size_t base_ = 0;
    size_t position_ = 0;
    bool appending_ = true;
};

// Little-endian, as the wire is: one store where the processor is little-endian too.
void StoreU32(uint8_t* at, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &v, sizeof v);
    } else {
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
        at[2] = static_cast<uint8_t>(v >> 16);
        at[3] = static_cast<uint8_t>(v >> 24);
    }
}

// Narrows the units to bytes, sixteen at a time (the last sixteen, or the last eight of a
// text of up to sixteen, overlapping those before); false when one is not ASCII in the form
// (the bytes are then of no use). `out` has room for all of them, and nothing past them is
// written.
template <TwAsciiForm kForm>
[[gnu::always_inline]] inline bool NarrowAscii(std::u16string_view text, uint8_t* out) {
    const char16_t* units = text.data();
    const size_t n = text.size();
#if defined(__SSE2__)
    auto load = [&](size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
    };
    auto load4 = [&](size_t at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + at));
    };
    auto over = [](__m128i v) { return TwAsciiOver<kForm>(v); };
    auto none = [](__m128i bad) {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(bad, _mm_setzero_si128())) == 0xFFFF;
    };
    if (n >= 4 && n <= 16) {
        // Two runs of four or eight, one pack and one check for both.
        const bool eight = n >= 8;
        const __m128i a = eight ? load(0) : _mm_unpacklo_epi64(load4(0), load4(n - 4));
        const __m128i b = eight ? load(n - 8) : a;
        const __m128i bytes = _mm_packus_epi16(a, b);
        if (eight) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 8),
                             _mm_unpackhi_epi64(bytes, bytes));
        } else {
            uint8_t both[8];  // units 0 to 4, then n - 4 to n
            _mm_storel_epi64(reinterpret_cast<__m128i*>(both), bytes);
            std::memcpy(out, both, 4);
            std::memcpy(out + n - 4, both + 4, 4);
        }
        return none(_mm_or_si128(over(a), over(b)));
    }
    if (n > 16) {
        __m128i bad = _mm_setzero_si128();
        auto narrow16 = [&](size_t at) __attribute__((always_inline)) {
            const __m128i a = load(at), b = load(at + 8);
            bad = _mm_or_si128(bad, _mm_or_si128(over(a), over(b)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(a, b));
        };
        for (size_t i = 0; i + 16 < n; i += 16)
            narrow16(i);
        narrow16(n - 16);
        return none(bad);
    }
    unsigned other = 0;
#else
    unsigned other = 0;
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8)
            other |= TwNarrowAscii8<kForm>(units + i, out + i);
        return (other | TwNarrowAscii8<kForm>(units + n - 8, out + n - 8)) == 0;
    }
#endif
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(units[i]);
        other |= !TwIsAscii<kForm>(units[i]);
    }
    return other == 0;
}

// Whether two texts have the same units; short ones compared in a few loads.
[[gnu::always_inline]] inline bool SameUnits(std::u16string_view a, std::u16string_view b) {
    // Units at the same address are one text (every record compared is alive while the batch
    // is written), whose length need not be read.
    if (a.data() == b.data())
        return true;
    const size_t n = a.size() * sizeof(char16_t);
    if (a.size() != b.size())
        return false;
    const auto* x = reinterpret_cast<const uint8_t*>(a.data());
    const auto* y = reinterpret_cast<const uint8_t*>(b.data());
    if (n > 32 || n < 4)
        return std::memcmp(x, y, n) == 0;
    if (n > 16) {
        // Names such as "StartDate": the first and the last sixteen bytes.
        uint64_t differ = 0;
        for (const size_t at : {size_t{0}, size_t{8}, n - 16, n - 8})
            differ |= TwLoad64(x + at) ^ TwLoad64(y + at);
        return differ == 0;
    }
    if (n >= 8)
        return ((TwLoad64(x) ^ TwLoad64(y)) | (TwLoad64(x + n - 8) ^ TwLoad64(y + n - 8))) == 0;
    return ((TwLoad32(x) ^ TwLoad32(y)) | (TwLoad32(x + n - 4) ^ TwLoad32(y + n - 4))) == 0;
}

// The batch's bytes go straight into the frame buffer. The vector is grown a stretch at a time
// just ahead of the writes (its zero fill lands in cache lines about to be written anyway) and
// trimmed to what was written when others append to it or the batch ends. Writes go through a
// cursor the writer holds, which no byte written can alias; two words, so that it goes to
// and comes back from the rare paths out of line in registers.
struct Cursor {
    uint8_t* at;
    uint8_t* end;
};

class FrameTail {
  public:
    explicit FrameTail(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Room for `n` bytes at the cursor.
    [[gnu::always_inline]] void Need(Cursor& c, size_t n) {
        if (static_cast<size_t>(c.end - c.at) < n) [[unlikely]]
            c = Grow(c, n);
    }
    size_t Offset(const Cursor& c) const { return static_cast<size_t>(c.at - base_); }
    // The byte at `offset`, written before.
    uint8_t* At(size_t offset) const { return base_ + offset; }
    // The vector ends at the cursor: for writers that append to it themselves, and at the end.
    void Commit(Cursor& c) {
        bytes_.resize(Offset(c));  // shrinking: the storage stays
        c.end = c.at;
        // What others append mostly ends soon (a value its type writes): room is made again
        // a short stretch at a time, so that its zero fill stays small.
        stretch_ = kFirstStretch;
    }
    // A cursor at the vector's end (after others appended).
    Cursor Resume() {
        base_ = bytes_.data();
        uint8_t* end = base_ + bytes_.size();
        return {end, end};
    }
    // Storage for `n` more bytes in all, made at once.
    void Reserve(Cursor& c, size_t n) {
        const size_t offset = Offset(c), room = static_cast<size_t>(c.end - c.at);
        bytes_.reserve(offset + n);
        base_ = bytes_.data();
        c.at = base_ + offset;
        c.end = c.at + room;
    }

  private:
    static constexpr size_t kFirstStretch = 256;
    // Short enough for the zero fill to be a few wide stores, not a string instruction.
    static constexpr size_t kLongestStretch = 2048;

    // By value: a cursor whose address is never taken stays in registers.
    [[gnu::noinline]] Cursor Grow(Cursor c, size_t n) {
        const size_t offset = Offset(c);
        // Stretches double, up to the longest.
        const size_t stretch = stretch_;
        stretch_ = std::min(2 * stretch, kLongestStretch);
        bytes_.resize(offset + std::max(n, stretch));
        base_ = bytes_.data();
        c.at = base_ + offset;
        c.end = base_ + bytes_.size();
        return c;
    }

    std::vector<uint8_t>& bytes_;
    uint8_t* base_ = nullptr;         // bytes_.data()
    size_t stretch_ = kFirstStretch;  // the next Grow's
};

// The stream form the writer makes itself for a value of `type`: the object stream's plain
// form (a text, or a value whose memory is its stream form), so that both take a type's form
// from one place; a duration, rare in an answer, is left to its type. kGeneral: the type's own.
TwStreamForm FormOf(const TwType* type) {
    const TwStreamForm form = TwStreamFormOf(type, 0);
    return form == TwStreamForm::kDuration ? TwStreamForm::kGeneral : form;
}

// What the previous record wrote at one value position: its name's and type name's form, at
// `at` in the buffer, then the value's length word and stream form.
struct Said {
    // The longest run of an entry's bytes kept beside the buffer.
    static constexpr size_t kRun = 64;

    // A copy of what was written there, for the next records to copy from: bytes just behind
    // the cursor are the worst place to copy from, as the stores that wrote them may still be
    // queued, and a load across several of them waits for all to reach the cache. The run
    // holds the name's and type name's fields when they fit (nameLength <= kRun), and after
    // them the value's length word and form while `repeat` is not 0.
    alignas(16) uint8_t run[kRun] = {};
    // The bytes of the run a record holding the same box writes (its whole entry); 0 while
    // the run does not hold the value.
    size_t repeat = 0;
    std::u16string_view name;
    const TwType* type = nullptr;                // null: nothing written yet
    TwStreamForm form = TwStreamForm::kGeneral;  // FormOf(type)
    // Where a record wrote there last without copying the run: the same bytes as the
    // previous record's, which the rare paths copy.
    size_t at = 0;
    size_t nameLength = 0;
    // The plain value written there (its box's value, which the next record's handle shares
    // when it holds the same box); null: none.
    const void* value = nullptr;
    size_t valueLength = 0;
};

class BatchWriter {
  public:
    explicit BatchWriter(std::vector<uint8_t>& out) : tail_(out), value_(out) {}

    void Write(const TwSequence& updates) {
        const size_t count = updates.GetLength();
        Cursor c = tail_.Resume();
        tail_.Need(c, 4);
        StoreU32(c.at, static_cast<uint32_t>(count));
        c.at += 4;
        if (count != 0) {
            // The list of records, and what the previous record said at each value position,
            // in registers: the bytes stored may alias any memory.
            const void* const* records = updates.Elements();
            Positions said{said_.data(), said_.size()};
            const size_t before = tail_.Offset(c);
            WriteUpdate(c, *static_cast<const TwPropertySetUpdate*>(records[0]), said);
            // Records of one batch are much alike: room for the rest, once, with a margin.
            const size_t rest = (tail_.Offset(c) - before) * (count - 1);
            tail_.Reserve(c, std::min(rest + rest / 4, kMaxReserveAhead));
            for (size_t i = 1; i < count; ++i)
                WriteUpdate(c, *static_cast<const TwPropertySetUpdate*>(records[i]), said);
        }
        tail_.Commit(c);
    }

  private:
    // What was said at value positions 0 to `count`: said_'s elements.
    struct Positions {
        Said* at;
        size_t count;
    };
    [[gnu::noinline]] Positions MorePositions(size_t count) {
        said_.resize(count);
        return {said_.data(), count};
    }

    [[gnu::always_inline]] void WriteUpdate(Cursor& c, const TwPropertySetUpdate& update,
                                            Positions& said) {
        // The record's fields are read before the first store: bytes stored may alias them.
        const std::u16string_view uid = update.Uid.View();
        const uint16_t kind = update.Type;
        const size_t count = update.Values.GetLength();
        const void* const* values = update.Values.Elements();
        // The Uid, the kind and the count of values in room made once.
        const size_t n = uid.size();
        tail_.Need(c, 4 + n + 6);
        if (NarrowAscii<TwAsciiForm::kUtf8>(uid, c.at + 4)) [[likely]] {
            StoreU32(c.at, static_cast<uint32_t>(n));
            c.at += 4 + n;
        } else {
            c = PutEncodedText(c, uid);
            tail_.Need(c, 6);
        }
        c.at[0] = static_cast<uint8_t>(kind);
        c.at[1] = static_cast<uint8_t>(kind >> 8);
        StoreU32(c.at + 2, static_cast<uint32_t>(count));
        c.at += 6;
        if (said.count < count) [[unlikely]]
            said = MorePositions(count);
        for (size_t i = 0; i < count; ++i)
            WriteValue(c, *static_cast<const TwPropertyValue*>(values[i]), said.at[i]);
    }

    [[gnu::always_inline]] void WriteValue(Cursor& c, const TwPropertyValue& value, Said& said) {
        const TwType* type = value.Value.GetType();
        const void* held = value.Value.GetValue();
        const std::u16string_view name = value.PropertyName.View();
        if (said.type != type || !SameUnits(name, said.name)) [[unlikely]] {
            c = PutEntry(c, value, said);
            return;
        }
        // Records of a batch mostly repeat the name and type at a position, and often the box
        // too: those bytes are the previous record's, copied from the run kept of them.
        if (held == said.value && said.repeat != 0) [[likely]] {
            CopyRun(c, said.run, said.repeat);
            return;
        }
        const size_t from = said.at;
        said.at = tail_.Offset(c);
        if (held && held == said.value) {
            // The first repeat of the value (or an entry too long to keep): it is kept now.
            const size_t whole = said.nameLength + 4 + said.valueLength;
            c = CopyEarlier(c, from, whole);
            if (whole <= Said::kRun) {
                std::memcpy(said.run, tail_.At(from), whole);
                said.repeat = whole;
            }
            return;
        }
        said.repeat = 0;
        if (said.nameLength <= Said::kRun) [[likely]]
            CopyRun(c, said.run, said.nameLength);
        else
            c = CopyEarlier(c, from, said.nameLength);
        if (held && said.form != TwStreamForm::kGeneral) [[likely]] {
            // Texts, dates and numbers of their own, as an answer's entries have them: inline.
            said.value = held;  // plain values all
            if (said.form == TwStreamForm::kText) {
                const size_t valueAt = tail_.Offset(c) + 4;
                PutTextValue(c, value.Value, *static_cast<const ZepString*>(held));
                said.valueLength = tail_.Offset(c) - valueAt;
            } else {
                said.valueLength = PutFixed(c, said.form, held);
            }
            return;
        }
        c = PutValueOf(c, value.Value, said);
    }

    // An entry whose name or type differs from the previous record's at its position. Out of
    // line, as are the other rare paths, so that the usual one keeps its values in registers.
    [[gnu::noinline]] Cursor PutEntry(Cursor c, const TwPropertyValue& value, Said& said) {
        const TwType* type = value.Value.GetType();
        const void* held = value.Value.GetValue();
        const std::u16string_view name = value.PropertyName.View();
        const size_t start = tail_.Offset(c);
        const size_t previousValue = said.at + said.nameLength;  // its length word
        PutText(c, name);
        PutText(c, type->GetName().View());
        said.name = name;  // the text outlives the write
        said.type = type;
        said.form = FormOf(type);
        said.at = start;
        said.nameLength = tail_.Offset(c) - start;
        if (held && held == said.value) {
            const size_t length = 4 + said.valueLength;
            tail_.Need(c, length);
            std::memcpy(c.at, tail_.At(previousValue), length);  // it ends before `start`
            c.at += length;
        } else {
            c = PutValueOf(c, value.Value, said);
        }
        said.repeat = 0;
        if (said.nameLength <= Said::kRun)
            std::memcpy(said.run, tail_.At(start), said.nameLength);
        return c;
    }

    // A value's length word and stream form, after its entry's name and type (those of
    // `said`).
    [[gnu::noinline]] Cursor PutValueOf(Cursor c, const TwAny& value, Said& said) {
        const TwType* type = value.GetType();
        const void* held = value.GetValue();
        const size_t valueAt = tail_.Offset(c) + 4;
        if (!held || said.form == TwStreamForm::kGeneral)
            c = PutValue(c, value);
        else if (said.form == TwStreamForm::kText)
            PutTextValue(c, value, *static_cast<const ZepString*>(held));
        else
            PutFixed(c, said.form, held);
        // A plain value's box is shared by copies and changed by none of them while they
        // share it, so the next record holding the same box writes the same bytes. A record
        // or a list is written again, as its writer may depend on the stream.
        said.value = held && type->GetKind() == kTwKindSimple ? held : nullptr;
        said.valueLength = tail_.Offset(c) - valueAt;
        return c;
    }

    // A plain value of a fixed size (`form` one of the kBytes forms or kDouble): its memory,
    // which is its stream form, with its length word.
    [[gnu::always_inline]] size_t PutFixed(Cursor& c, TwStreamForm form, const void* held) {
        switch (form) {
            case TwStreamForm::kBytes1:
                return PutMemory<1>(c, held);
            case TwStreamForm::kBytes2:
                return PutMemory<2>(c, held);
            case TwStreamForm::kBytes4:
                return PutMemory<4>(c, held);
            default:
                return PutMemory<8>(c, held);  // kBytes8, kDouble
        }
    }
    template <size_t kBytes>
    [[gnu::always_inline]] size_t PutMemory(Cursor& c, const void* held) {
        tail_.Need(c, 4 + kBytes);
        StoreU32(c.at, kBytes);
        std::memcpy(c.at + 4, held, kBytes);
        c.at += 4 + kBytes;
        return kBytes;
    }

    // Copies the first `n` bytes of a position's run (at most Said::kRun) to the cursor, as
    // four 16-byte words: bytes past `n` land in the cursor's room, to be written again or
    // trimmed.
    [[gnu::always_inline]] void CopyRun(Cursor& c, const uint8_t* run, size_t n) {
        tail_.Need(c, Said::kRun);
#if defined(__SSE2__)
        auto* in = reinterpret_cast<const __m128i*>(run);
        auto* out = reinterpret_cast<__m128i*>(c.at);
        const __m128i a = _mm_load_si128(in), b = _mm_load_si128(in + 1);
        const __m128i d = _mm_load_si128(in + 2), e = _mm_load_si128(in + 3);
        _mm_storeu_si128(out, a);
        _mm_storeu_si128(out + 1, b);
        _mm_storeu_si128(out + 2, d);
        _mm_storeu_si128(out + 3, e);
#else
        std::memcpy(c.at, run, Said::kRun);
#endif
        c.at += n;
    }
    // The `n` bytes the previous record wrote at `from`, copied to the cursor.
    [[gnu::noinline]] Cursor CopyEarlier(Cursor c, size_t from, size_t n) {
        tail_.Need(c, n);
        std::memcpy(c.at, tail_.At(from), n);  // the earlier run ends before the cursor
        c.at += n;
        return c;
    }

    // A text value's stream form (what its type writes: a 16-bit count, high byte first, and
    // the units in the format's UTF-8) and its length word, straight into the buffer.
    [[gnu::always_inline]] void PutTextValue(Cursor& c, const TwAny& value, const ZepString& text) {
        const std::u16string_view view = text.View();
        const size_t n = view.size();
        if (n > kTwPutStringMaxUnits) [[unlikely]] {
            c = PutValue(c, value);  // the type's own writer refuses what is too long
            return;
        }
        tail_.Need(c, 4 + 2 + 3 * n);
        uint8_t* at = c.at;
        size_t form;
        if (NarrowAscii<TwAsciiForm::kStream>(view, at + 6)) [[likely]] {
            at[4] = static_cast<uint8_t>(n >> 8);
            at[5] = static_cast<uint8_t>(n);
            form = 2 + n;
        } else {
            form = TwPutStringUtf8(view, at + 4);  // U+0000 and beyond ASCII take more
        }
        StoreU32(at, static_cast<uint32_t>(form));
        c.at = at + 4 + form;
    }

    // Any other value, written by its type into the buffer behind its length word.
    [[gnu::noinline]] Cursor PutValue(Cursor c, const TwAny& value) {
        tail_.Need(c, 4);
        c.at += 4;
        const size_t start = tail_.Offset(c);
        tail_.Commit(c);
        value_.Begin();
        value.WriteBytes(value_);
        c = tail_.Resume();
        StoreU32(tail_.At(start - 4), static_cast<uint32_t>(tail_.Offset(c) - start));
        return c;
    }

    // A 32-bit byte count and the UTF-8 bytes. ASCII, the usual case, is its own UTF-8 and is
    // narrowed in place; anything else goes through the one UTF-8 encoder.
    [[gnu::always_inline]] void PutText(Cursor& c, std::u16string_view text) {
        const size_t n = text.size();
        tail_.Need(c, 4 + n);
        if (NarrowAscii<TwAsciiForm::kUtf8>(text, c.at + 4)) [[likely]] {
            StoreU32(c.at, static_cast<uint32_t>(n));
            c.at += 4 + n;
            return;
        }
        c = PutEncodedText(c, text);
    }
    [[gnu::noinline]] Cursor PutEncodedText(Cursor c, std::u16string_view text) {
        const std::string utf8 = EncodeText(text, kTextEncodingUtf8);
        tail_.Need(c, 4 + utf8.size());
        StoreU32(c.at, static_cast<uint32_t>(utf8.size()));
        std::memcpy(c.at + 4, utf8.data(), utf8.size());
        c.at += 4 + utf8.size();
        return c;
    }

    FrameTail tail_;
    ValueTailStream value_;
    std::vector<Said> said_;
};

// What the previous record held at one value position: records of a batch mostly repeat their
// names and types there, and often values too, so a name equal to it shares its text and type
// instead of decoding and looking it up again, and a value of the same type and bytes shares
// its box (as copies of a value do; a change gives the changed handle a box of its own). Only
// within one read: the bytes live in the frame being read.
struct Remembered {
    bool seen = false;
    TwStreamForm form = TwStreamForm::kGeneral;  // TwStreamFormOf(type, 0), which FromBytes takes
    // Whether a copy of `entry` (below) is its permanent name and one more count in its value's
    // box (TwAny::SharedByCountAlone), as mostly: found at its first copy, after which its
    // copies ask nothing (one for which it is not so, rare, is asked again at each copy).
    bool copyAlone = false;
    std::string_view nameBytes;
    ZepString name;
    std::string_view typeBytes;
    TwType* type = nullptr;
    // The name's and the type name's fields there, counts included, as one run of bytes.
    std::span<const uint8_t> head;
    // The entry read there whose plain value the next ones may share (in an earlier record:
    // elements never move while the batch is read), its value's type and bytes; null when none
    // is kept.
    const TwPropertyValue* entry = nullptr;
    const TwType* valueType = nullptr;
    std::span<const uint8_t> valueBytes;
    // The whole of `entry`'s bytes (name, type and value): an entry of the same bytes is a copy
    // of it, found in one comparison.
    std::span<const uint8_t> whole;
};

// The wire's little-endian words (one load where the processor is little-endian too).
uint16_t Wire16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint32_t Wire32(const uint8_t* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Whether two runs of `n` bytes are equal; the short runs of names, type names and plain
// values compared in a few loads rather than a call.
[[gnu::always_inline]] inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 8) {
#if defined(__SSE2__)
        // A whole entry: sixteen at a time, the last sixteen overlapping those before.
        if (n > 32 && n <= 80) {
            auto differ = [&](size_t at) {
                return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
            };
            __m128i any = differ(n - 16);
            for (size_t at = 0; at + 16 < n; at += 16)
                any = _mm_or_si128(any, differ(at));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
        }
#endif
        if (n > 32)
            return std::memcmp(a, b, n) == 0;
        uint64_t differ = (TwLoad64(a) ^ TwLoad64(b)) | (TwLoad64(a + n - 8) ^ TwLoad64(b + n - 8));
        if (n > 16)
            differ |=
                (TwLoad64(a + 8) ^ TwLoad64(b + 8)) | (TwLoad64(a + n - 16) ^ TwLoad64(b + n - 16));
        return differ == 0;
    }
    if (n >= 4)
        return (TwLoad32(a) ^ TwLoad32(b)) == 0 && (TwLoad32(a + n - 4) ^ TwLoad32(b + n - 4)) == 0;
    unsigned differ = 0;
    for (size_t i = 0; i < n; ++i)
        differ |= a[i] ^ b[i];
    return differ == 0;
}
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameBytes(reinterpret_cast<const uint8_t*>(a.data()),
                                             reinterpret_cast<const uint8_t*>(b.data()), a.size());
}

// TwWidenAscii, the usual Uid's 8 to 16 bytes widened as the eight at each end (overlapping)
// without the loops of longer texts.
[[gnu::always_inline]] inline bool WidenAscii(std::string_view bytes, char16_t* units) {
#if defined(__SSE2__)
    const size_t n = bytes.size();
    if (n - 8 <= 8) {
        const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
        const __m128i zero = _mm_setzero_si128();
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
        const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + n - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + n - 8), _mm_unpacklo_epi8(last, zero));
        return _mm_movemask_epi8(_mm_or_si128(first, last)) == 0;
    }
#endif
    return TwWidenAscii(bytes, units);
}

// A UTF-8 text made in the batch's arena. The decoder has no arena form, so ASCII, the usual
// Uid, is widened here; anything else goes through the one UTF-8 decoder.
ZepString TextOf(std::string_view bytes, ZepBatchArena& arena) {
    bool ascii = true;
    ZepString text = ZepString::BuildIn(arena, bytes.size(),
                                        [&](char16_t* units) { ascii = WidenAscii(bytes, units); });
    if (!ascii)
        return ZepString(bytes, kTextEncodingUtf8);  // the widened part goes with `text`
    return text;
}
// The same made in `memory` of a part of `chunk` (ZepString::BuildInPart), not empty.
[[gnu::always_inline]] inline ZepString TextIn(std::string_view bytes, void* memory,
                                               ZepArenaChunk* chunk) {
    bool ascii = true;
    ZepString text = ZepString::BuildInPart(
        memory, chunk, bytes.size(), [&](char16_t* units) { ascii = WidenAscii(bytes, units); });
    if (!ascii) [[unlikely]]
        return ZepString(bytes, kTextEncodingUtf8);  // the part's text goes with `text`
    return text;
}

// Walks the unread bytes of the stream itself (waiting for those of a frame still arriving as
// it needs them) and, when the batch is whole, consumes what it took; a batch that does not
// fit its bytes fails the stream. Records and their entries are made straight in their lists'
// slots as their C++ types, and an entry equal in name, type and plain value to the previous
// record's at that position is made as a copy of it.
class BatchReader {
  public:
    // Records of a batch take about twice their wire bytes in texts and lists.
    explicit BatchReader(ZepStream& in)
        : in_(in),
          begin_(in.Unread().data()),
          at_(begin_),
          end_(begin_ + in.Unread().size()),
          last_(begin_ + in.Remaining()),
          arena_(2 * in.Remaining()) {}

    bool Read(TwSequence& updates) {
        uint32_t count = 0;
        if (!TakeCount(count))
            return Finish(false);
        updates.Clear();
        updates.Reserve(count);
        bool whole = true;
        const size_t made = updates.EmplaceRun(
            count, [&](void* place) __attribute__((always_inline)) {
                if (!whole)
                    return false;
                const Made record = ReadUpdate(place);
                whole = record == Made::kWhole;
                return record != Made::kNothing;
            });
        return Finish(whole && made == count);
    }

  private:
    bool Finish(bool whole) {
        if (!whole) {
            in_.Fail();
            return false;
        }
        std::span<const uint8_t> taken;
        return in_.ReadBytes(static_cast<size_t>(at_ - begin_), taken);
    }

    // Bytes there from at_; Has waits for those of a frame still arriving. Bytes the batch
    // may still have, there or not, bound its counts.
    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    bool Has(size_t n) { return n <= Left() || Await(n); }
    size_t Ahead() const { return static_cast<size_t>(last_ - at_); }
    bool Take(size_t n, const uint8_t*& bytes) {
        if (!Has(n))
            return false;
        bytes = at_;
        at_ += n;
        return true;
    }
    bool TakeU32(uint32_t& v) {
        if (!Has(4))
            return false;
        v = Wire32(at_);
        at_ += 4;
        return true;
    }
    bool TakeString(std::string_view& text) {
        uint32_t length;
        const uint8_t* b;
        if (!TakeU32(length) || !Take(length, b))
            return false;
        text = std::string_view(reinterpret_cast<const char*>(b), length);
        return true;
    }
    [[gnu::noinline]] bool Await(size_t n) {
        if (end_ == last_)
            return false;
        end_ = begin_ + in_.AwaitUnread(static_cast<size_t>(at_ - begin_) + n).size();
        return n <= Left();
    }
    // A list's count: every element takes at least one byte, and lists are 16-bit.
    bool TakeCount(uint32_t& count) {
        return TakeU32(count) && count <= Ahead() && count <= kMaxListElements;
    }

    // A record's first count of values other than the previous record's (batches mostly
    // repeat one): the room of its list in an arena worked out, and what is remembered of each
    // position made ready, in one step out of line.
    [[gnu::noinline]] void NewCount(uint32_t count) {
        if (remembered_.size() < count)
            remembered_.resize(count);
        roomBytes_ = TwSequence::ArenaRoomBytes(TwPropertyValue::StaticClass(), count);
        roomCount_ = count;
    }
    // The most bytes a record's Uid takes in front of its room in one part, so that the room
    // starts within reach of its chunk (TwSequence::FillInPart).
    static constexpr size_t kMostUidInPart = 16u << 10;
    static_assert(ZepBatchArena::kMostFromChunk + kMostUidInPart <=
                  TwSequence::kMostInPartFromChunk);
    // The longest such Uid in units, so that one comparison of the length finds a Uid that
    // goes apart (empty or longer).
    static constexpr size_t kMostUidUnitsInPart =
        (kMostUidInPart - ZepString::InPartBytes(0)) / sizeof(char16_t);
    static_assert(ZepString::InPartSpan(kMostUidUnitsInPart) <= kMostUidInPart &&
                  ZepString::InPartSpan(kMostUidUnitsInPart + 1) > kMostUidInPart);

    // What ReadUpdate made: nothing (the bytes hold no record), a record whose bytes ended
    // inside its values (it holds those read), or a whole record.
    enum class Made { kNothing, kCut, kWhole };

    // The record at `at_` made at `place`.
    Made ReadUpdate(void* place) {
        // The Uid, the kind and the count of values, their bounds checked at once.
        if (!Has(4))
            return Made::kNothing;
        const uint32_t uidLength = Wire32(at_);
        if (!Has(size_t{uidLength} + 10))
            return Made::kNothing;
        const uint8_t* const uidAt = at_ + 4;
        const std::string_view uid(reinterpret_cast<const char*>(uidAt), uidLength);
        const uint16_t type = Wire16(uidAt + uidLength);
        const uint32_t count = Wire32(uidAt + uidLength + 2);
        at_ = uidAt + uidLength + 6;
        if (count > Ahead() || count > kMaxListElements)
            return Made::kNothing;
        if (count == 0) [[unlikely]] {
            new (place) TwPropertySetUpdate(TextOf(uid, arena_), type, valuesLike_);
            return Made::kWhole;
        }
        if (count != roomCount_) [[unlikely]]
            NewCount(count);
        // The Uid and the room of the values, the parts every record has of its own, are made
        // in one part of the batch's arena, which each lets go of apart: the text first (its
        // distance from the chunk kept in its count), the list's block right after it.
        // An empty Uid (no text) or a very long one goes apart.
        if (uidLength - 1 >= kMostUidUnitsInPart) [[unlikely]]
            return ReadUpdateApart(place, uid, type, count);
        const size_t uidBytes = ZepString::InPartSpan(uidLength);
        ZepArenaChunk* chunk;
        char* part = static_cast<char*>(arena_.AllocateSmall(uidBytes + roomBytes_, chunk, 2));
        TwPropertySetUpdate* update;
        try {
            update = new (place) TwPropertySetUpdate(TextIn(uid, part, chunk), type, valuesLike_);
        } catch (...) {
            ZepBatchArena::ReleasePart(chunk);  // the room, not yet a list's
            throw;
        }
        try {
            Remembered* last = remembered_.data();
            const size_t values = update->Values.FillInPart(
                count, part + uidBytes, chunk, [&](void* at) __attribute__((always_inline)) {
                    return ReadValue(at, *last++);
                });
            return values == count ? Made::kWhole : Made::kCut;
        } catch (...) {
            update->~TwPropertySetUpdate();  // not yet in the list
            throw;
        }
    }

    // ReadUpdate for a record whose Uid is empty or too long to keep its room beside it in one
    // part: the text and the room each in a part of its own.
    [[gnu::noinline]] Made ReadUpdateApart(void* place, std::string_view uid, uint16_t type,
                                           uint32_t count) {
        auto* update = new (place) TwPropertySetUpdate(TextOf(uid, arena_), type, valuesLike_);
        try {
            Remembered* last = remembered_.data();
            const size_t values = update->Values.FillIn(
                count, arena_, [&](void* at) { return ReadValue(at, *last++); });
            return values == count ? Made::kWhole : Made::kCut;
        } catch (...) {
            update->~TwPropertySetUpdate();  // not yet in the list
            throw;
        }
    }

    // An entry made at `place`, holding `name` and `value`.
    static TwPropertyValue* MakeValue(void* place, const ZepString& name, TwAny&& value) {
        return new (place) TwPropertyValue(name, std::move(value));
    }

    // A property name: the permanent text of its units where there is room for one, as a
    // batch's few names are copied into every record, so that copies change no count; each
    // decoded once a batch.
    ZepString NameOf(std::string_view bytes) {
        for (const auto& [kept, text] : names_) {
            if (SameBytes(kept, bytes))
                return text;
        }
        ZepString text = ZepString::PermanentIfRoom(ZepString(bytes, kTextEncodingUtf8).View());
        if (names_.size() < kNamesKept)
            names_.emplace_back(bytes, text);
        return text;
    }

    // The name and type name at `at_`, when they differ from the previous record's there.
    bool ReadHead(Remembered& last) {
        const uint8_t* start = at_;
        std::string_view name, typeName;
        if (!TakeString(name) || !TakeString(typeName))
            return false;
        if (!last.seen || !SameBytes(name, last.nameBytes)) {
            last.nameBytes = name;
            last.name = NameOf(name);
        }
        if (!last.seen || !SameBytes(typeName, last.typeBytes)) {
            last.typeBytes = typeName;
            last.type = TwType::FindByName(ZepString(typeName, kTextEncodingUtf8));
            last.form = last.type ? TwStreamFormOf(last.type, 0) : TwStreamForm::kGeneral;
        }
        last.seen = true;
        last.head = std::span<const uint8_t>(start, static_cast<size_t>(at_ - start));
        last.whole = {};  // kept only while it starts with the head
        return true;
    }

    // The entry at `at_` made at `place`; false, and nothing made, when the bytes do not hold one.
    [[gnu::always_inline]] bool ReadValue(void* place, Remembered& last) {
        const size_t wholeLength = last.whole.size();
        if (wholeLength != 0 && wholeLength <= Left()) {
            if (SameBytes(at_, last.whole.data(), wholeLength)) [[likely]] {
                // The whole entry again: its name and its value's box shared, in one copy.
                at_ += wholeLength;
                const TwPropertyValue& kept = *last.entry;
                if (!last.copyAlone) [[unlikely]] {
                    if (!kept.PropertyName.IsPermanent() || !kept.Value.SharedByCountAlone()) {
                        new (place) TwPropertyValue(kept);
                        return true;
                    }
                    last.copyAlone = true;
                }
                new (place) TwPropertyValue(kept.PropertyName.CopyOfPermanent(),
                                            kept.Value.CopyCountedInBox());
                return true;
            }
            // The same name, type and value length, only the value's bytes other: a plain value
            // of the kept entry's type, read without comparing its parts again.
            const size_t headLength = last.head.size();
            if (SameBytes(at_, last.whole.data(), headLength + 4)) {
                const uint8_t* start = at_;
                const size_t length = last.valueBytes.size();
                at_ += headLength + 4 + length;
                return ReadPlainValue(place, last, start, start + headLength + 4, length);
            }
        }
        return ReadOtherValue(place, last);
    }

    bool ReadOtherValue(void* place, Remembered& last) {
        const uint8_t* start = at_;
        const size_t headLength = last.head.size();
        if (headLength != 0 && headLength <= Left() &&
            SameBytes(at_, last.head.data(), headLength)) {
            at_ += headLength;  // the previous record's name and type here, in one comparison
        } else if (!ReadHead(last)) {
            return false;
        }
        uint32_t length = 0;
        const uint8_t* bytes;
        if (!TakeU32(length) || !Take(length, bytes))
            return false;
        // A type this process does not know, or bytes its type cannot read, arrive as empty.
        if (!last.type || last.type == voidType_) {
            MakeValue(place, last.name, TwAny());
            return true;
        }
        if (last.entry && last.valueType == last.type && length == last.valueBytes.size() &&
            SameBytes(bytes, last.valueBytes.data(), length)) {
            TwAny same = last.entry->Value;
            Keep(last, MakeValue(place, last.name, std::move(same)), start);
            return true;
        }
        // Only plain values are shared: a record or a list can be exposed for changing in place.
        if (last.type->GetKind() != kTwKindSimple) {
            MakeValue(place, last.name, Read(last.type, last.form, bytes, length));
            return true;
        }
        return ReadPlainValue(place, last, start, bytes, length);
    }

    // The value of `length` bytes at `bytes` of a plain type (last.type), made at `place` with
    // last.name, as the entry whose bytes start at `start` the next records may share.
    bool ReadPlainValue(void* place, Remembered& last, const uint8_t* start, const uint8_t* bytes,
                        size_t length) {
        Keep(last, MakeValue(place, last.name, Read(last.type, last.form, bytes, length)), start);
        last.valueType = last.type;
        last.valueBytes = std::span<const uint8_t>(bytes, length);
        return true;
    }

    // A value of `type` of `form` read from its `length` bytes at `bytes`; empty when they do
    // not hold one. Read before its entry is made: a read that throws leaves nothing made.
    TwAny Read(const TwType* type, TwStreamForm form, const uint8_t* bytes, size_t length) {
        bool whole = false;
        TwAny read =
            TwAny::FromBytes(type, form, std::span<const uint8_t>(bytes, length), whole, &arena_);
        if (!whole) [[unlikely]]
            read = TwAny();
        return read;
    }

    // `entry`, whose bytes start at `start`, is the one the next records share at its position.
    void Keep(Remembered& last, const TwPropertyValue* entry, const uint8_t* start) {
        last.entry = entry;
        last.copyAlone = false;  // asked at its first copy
        last.whole = std::span<const uint8_t>(start, static_cast<size_t>(at_ - start));
    }

    // The names a batch decoded, by their bytes: batches hold a few names, which move between
    // positions from one record to the next.
    static constexpr size_t kNamesKept = 16;

    ZepStream& in_;
    const uint8_t* begin_;
    const uint8_t* at_;
    const uint8_t* end_;   // of the bytes there
    const uint8_t* last_;  // of the bytes the stream will have
    ZepBatchArena arena_;
    std::vector<Remembered> remembered_;
    std::vector<std::pair<std::string_view, ZepString>> names_;
    // An empty list of entries, whose element type the records' lists take.
    const TwSequence valuesLike_{TwPropertyValue::StaticClass()};
    const TwType* voidType_ = TwVoidType::Instance();
    uint32_t roomCount_ = UINT32_MAX;  // none yet (NewCount)
    size_t roomBytes_ = 0;
};

}  // namespace

void TwWriteUpdateBatch(ZepStream& stream, const TwSequence& updates) {
    BatchWriter(stream.Output()).Write(updates);
}

bool TwReadUpdateBatch(ZepStream& stream, TwSequence& updates) {
    return !stream.Failed() && BatchReader(stream).Read(updates);
}

void TwMarshalUpdateBatch(void* slot, ZepStream& stream, int mode) {
    auto& batch = *static_cast<TwUpdateBatchSlot*>(slot);
    if (mode == kZepMarshal) {
        TwWriteUpdateBatch(stream, batch.Records());
        return;
    }
    batch.borrowed = nullptr;
    TwReadUpdateBatch(stream, batch.own);
}
