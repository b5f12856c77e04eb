#include "remote/updatebatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

void StoreU32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

// Narrows the units to bytes, four at a time; false when one is not ASCII (the bytes are then
// of no use).
bool NarrowAscii(std::u16string_view text, uint8_t* out) {
    const char16_t* units = text.data();
    const size_t n = text.size();
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t four;
        std::memcpy(&four, units + i, sizeof four);
        high |= four;
        out[i] = static_cast<uint8_t>(four);
        out[i + 1] = static_cast<uint8_t>(four >> 16);
        out[i + 2] = static_cast<uint8_t>(four >> 32);
        out[i + 3] = static_cast<uint8_t>(four >> 48);
    }
    for (; i < n; ++i) {
        out[i] = static_cast<uint8_t>(units[i]);
        high |= units[i];
    }
    return (high & 0xFF80FF80FF80FF80u) == 0;
}

// What a record wrote at one value position.
struct Said {
    std::u16string_view name;
    const TwType* type = nullptr;  // null: nothing kept
    std::vector<uint8_t> bytes;    // the name's and the type name's form
    // The plain value written there (its box's value, which the next record's handle shares
    // when it holds the same box) and where its stream form lies in the buffer; null: none.
    const void* value = nullptr;
    size_t valueAt = 0;
    size_t valueLength = 0;
};

// Small fields of a record (its Uid, Type and count, each value's name, type name and length
// word) are gathered on the stack and reach the frame buffer in one copy; the stream forms of
// the values are written into the frame buffer itself.
class BatchWriter {
  public:
    explicit BatchWriter(std::vector<uint8_t>& out) : out_(out), value_(out) {}

    void Write(const TwSequence& updates) {
        const size_t count = updates.GetLength();
        PutU32(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            const size_t before = out_.size() + staged_;
            WriteUpdate(updates.At<TwPropertySetUpdate>(i));
            Flush();
            if (i == 0 && count > 1) {
                // Records of one batch are much alike: room for the rest, once, with a margin.
                const size_t rest = (out_.size() - before) * (count - 1);
                out_.reserve(out_.size() + std::min(rest + rest / 4, kMaxReserveAhead));
            }
        }
        Flush();
    }

  private:
    static constexpr size_t kStageBytes = 512;

    void WriteUpdate(const TwPropertySetUpdate& update) {
        PutText(update.Uid.View());
        PutU16(update.Type);
        const size_t count = update.Values.GetLength();
        PutU32(static_cast<uint32_t>(count));
        if (said_.size() < count)
            said_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const auto& value = update.Values.At<TwPropertyValue>(i);
            Said& said = said_[i];
            const TwType* type = value.Value.GetType();
            PutNameAndType(value.PropertyName.View(), type, said);
            const void* held = value.Value.GetValue();
            if (held && held == said.value) {
                PutSameValue(said);
                continue;
            }
            // The length word is filled in once the stream form behind it is written.
            PutU32(0);
            Flush();
            const size_t start = out_.size();
            value_.Begin();
            value.Value.WriteBytes(value_);
            StoreU32(out_.data() + start - 4, static_cast<uint32_t>(out_.size() - start));
            // A plain value's box is shared by copies and changed by none of them while they
            // share it, so the next record holding the same box writes the same bytes. A
            // record or a list is written again, as its writer may depend on the stream.
            const bool plain = held && type->GetKind() == kTwKindSimple;
            said.value = plain ? held : nullptr;
            said.valueAt = start;
            said.valueLength = out_.size() - start;
        }
    }

    // The previous record's stream form of the value at this position, and its length word.
    void PutSameValue(const Said& said) {
        const size_t n = said.valueLength;
        PutU32(static_cast<uint32_t>(n));
        if (n <= kStageBytes) {
            uint8_t* at = Stage(n);  // may flush first: the source is found after it
            std::memcpy(at, out_.data() + said.valueAt, n);
            return;
        }
        Flush();
        const size_t end = out_.size();
        out_.resize(end + n);
        std::memcpy(out_.data() + end, out_.data() + said.valueAt, n);
    }

    // A value's name and its type's name, as the previous record wrote them at this position
    // when they are the same (records of a batch mostly repeat them).
    void PutNameAndType(std::u16string_view name, const TwType* type, Said& said) {
        if (said.type == type && name.size() == said.name.size() &&
            (name.data() == said.name.data() ||
             std::memcmp(name.data(), said.name.data(), name.size() * sizeof(char16_t)) == 0)) {
            std::memcpy(Stage(said.bytes.size()), said.bytes.data(), said.bytes.size());
            return;
        }
        Flush();
        const size_t written = out_.size();
        PutText(name);
        PutText(type->GetName().View());
        said.type = nullptr;
        if (out_.size() != written)
            return;  // not all on the stack: not kept
        said.bytes.assign(stage_, stage_ + staged_);
        said.name = name;  // the text outlives the write
        said.type = type;
    }

    void Flush() {
        if (staged_ != 0)
            out_.insert(out_.end(), stage_, stage_ + staged_);
        staged_ = 0;
    }
    // Room for `n` (at most kStageBytes) bytes on the stack.
    uint8_t* Stage(size_t n) {
        if (staged_ + n > kStageBytes)
            Flush();
        uint8_t* at = stage_ + staged_;
        staged_ += n;
        return at;
    }
    void PutU16(uint16_t v) {
        uint8_t* at = Stage(2);
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
    }
    void PutU32(uint32_t v) { StoreU32(Stage(4), v); }
    // A 32-bit byte count and the UTF-8 bytes. ASCII, the usual case, is its own UTF-8 and is
    // narrowed in place; anything else goes through the one UTF-8 encoder.
    void PutText(std::u16string_view text) {
        const size_t n = text.size();
        if (4 + n <= kStageBytes) {
            uint8_t* at = Stage(4 + n);
            if (NarrowAscii(text, at + 4)) {
                StoreU32(at, static_cast<uint32_t>(n));
                return;
            }
            staged_ -= 4 + n;
        }
        PutEncodedText(text);
    }
    [[gnu::noinline]] void PutEncodedText(std::u16string_view text) {
        const std::string utf8 = EncodeText(text, kTextEncodingUtf8);
        PutU32(static_cast<uint32_t>(utf8.size()));
        Flush();
        out_.insert(out_.end(), utf8.begin(), utf8.end());
    }

    std::vector<uint8_t>& out_;
    ValueTailStream value_;
    std::vector<Said> said_;
    uint8_t stage_[kStageBytes];
    size_t staged_ = 0;
};

// What the previous record held at one value position: records of a batch mostly repeat their
// names and types there, and often values too, so a name equal to it shares its text and type
// instead of decoding and looking it up again, and a value of the same type and bytes shares
// its box (as copies of a value do; a change gives the changed handle a box of its own). Only
// within one read: the bytes live in the frame being read.
struct Remembered {
    bool seen = false;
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
};

uint64_t Load64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

uint32_t Load32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Whether two runs of `n` bytes are equal; the short runs of names, type names and plain
// values compared in a few loads rather than a call.
[[gnu::always_inline]] inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 8) {
        if (n > 32)
            return std::memcmp(a, b, n) == 0;
        uint64_t differ = (Load64(a) ^ Load64(b)) | (Load64(a + n - 8) ^ Load64(b + n - 8));
        if (n > 16)
            differ |= (Load64(a + 8) ^ Load64(b + 8)) | (Load64(a + n - 16) ^ Load64(b + n - 16));
        return differ == 0;
    }
    if (n >= 4)
        return (Load32(a) ^ Load32(b)) == 0 && (Load32(a + n - 4) ^ Load32(b + n - 4)) == 0;
    unsigned differ = 0;
    for (size_t i = 0; i < n; ++i)
        differ |= a[i] ^ b[i];
    return differ == 0;
}
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameBytes(reinterpret_cast<const uint8_t*>(a.data()),
                                             reinterpret_cast<const uint8_t*>(b.data()), a.size());
}

// ASCII bytes to units, and whether they all were ASCII (otherwise the units are of no use):
// sixteen or eight at a time where the processor has the vector instructions for it.
bool WidenAscii(std::string_view bytes, char16_t* units) {
    const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t at = 0;
    unsigned high = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    for (; at + 16 <= n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        any = _mm_or_si128(any, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at + 8), _mm_unpackhi_epi8(v, zero));
    }
    if (at + 8 <= n) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at));
        any = _mm_or_si128(any, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, zero));
        at += 8;
    }
    high = static_cast<unsigned>(_mm_movemask_epi8(any));
#endif
    for (; at < n; ++at) {
        units[at] = from[at];
        high |= from[at] & 0x80u;
    }
    return high == 0;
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

// Walks the unread bytes of the stream itself and, when the batch is whole, consumes what it
// took; a batch that does not fit its bytes fails the stream. Records and their entries are
// made straight in their lists' slots as their C++ types, and an entry equal in name, type
// and plain value to the previous record's at that position is made as a copy of it.
class BatchReader {
  public:
    // Records of a batch take about twice their wire bytes in texts and lists.
    explicit BatchReader(ZepStream& in)
        : in_(in),
          begin_(in.Unread().data()),
          at_(begin_),
          end_(begin_ + in.Unread().size()),
          arena_(2 * in.Remaining()) {}

    bool Read(TwSequence& updates) {
        uint32_t count = 0;
        if (!TakeCount(count))
            return Finish(false);
        updates.Clear();
        updates.Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadUpdate(updates))
                return Finish(false);
        }
        return Finish(true);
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

    bool Take(size_t n, const uint8_t*& bytes) {
        if (n > static_cast<size_t>(end_ - at_))
            return false;
        bytes = at_;
        at_ += n;
        return true;
    }
    bool TakeU16(uint16_t& v) {
        const uint8_t* b;
        if (!Take(2, b))
            return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool TakeU32(uint32_t& v) {
        const uint8_t* b;
        if (!Take(4, b))
            return false;
        v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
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
    // A list's count: every element takes at least one byte, and lists are 16-bit.
    bool TakeCount(uint32_t& count) {
        return TakeU32(count) && count <= static_cast<size_t>(end_ - at_) &&
               count <= kMaxListElements;
    }

    // The room of a list of `count` values (batches mostly repeat one count).
    size_t RoomFor(uint32_t count) {
        if (count != roomCount_) {
            roomCount_ = count;
            roomBytes_ = TwSequence::RoomBytes(TwPropertyValue::StaticClass(), count);
        }
        return roomBytes_;
    }

    bool ReadUpdate(TwSequence& updates) {
        std::string_view uid;
        uint16_t type = 0;
        uint32_t count = 0;
        if (!TakeString(uid) || !TakeU16(type) || !TakeCount(count))
            return false;
        auto* update = static_cast<TwPropertySetUpdate*>(
            updates.Emplace([](void* place) { new (place) TwPropertySetUpdate(); }));
        if (!update)
            return false;
        update->Type = type;
        // The Uid and the list of values, the parts every record has of its own, are made in
        // the batch's arena.
        update->Uid = TextOf(uid, arena_);
        if (count != 0) {
            update->Values.ReserveIn(count, arena_.AllocateRoom(RoomFor(count)),
                                     ZepBatchArena::ReleaseRoom);
        }
        if (remembered_.size() < count)
            remembered_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadValue(update->Values, remembered_[i]))
                return false;
        }
        return true;
    }

    // A default entry at the end (a list holds the 16-bit count of entries a record may have).
    static TwPropertyValue* NewValue(TwSequence& values) {
        return static_cast<TwPropertyValue*>(
            values.Emplace([](void* place) { new (place) TwPropertyValue(); }));
    }

    bool ReadValue(TwSequence& values, Remembered& last) {
        const uint8_t* start = at_;
        const size_t headLength = last.head.size();
        if (headLength != 0 && headLength <= static_cast<size_t>(end_ - at_) &&
            SameBytes(at_, last.head.data(), headLength)) {
            at_ += headLength;  // the previous record's name and type here, in one comparison
        } else {
            std::string_view name, typeName;
            if (!TakeString(name) || !TakeString(typeName))
                return false;
            if (!last.seen || !SameBytes(name, last.nameBytes)) {
                last.nameBytes = name;
                last.name = ZepString(name, kTextEncodingUtf8);
            }
            if (!last.seen || !SameBytes(typeName, last.typeBytes)) {
                last.typeBytes = typeName;
                last.type = TwType::FindByName(ZepString(typeName, kTextEncodingUtf8));
            }
            last.seen = true;
            last.head = std::span<const uint8_t>(start, static_cast<size_t>(at_ - start));
        }
        uint32_t length = 0;
        const uint8_t* bytes;
        if (!TakeU32(length) || !Take(length, bytes))
            return false;
        // A type this process does not know, or bytes its type cannot read, arrive as empty.
        if (!last.type || last.type == voidType_) {
            NewValue(values)->PropertyName = last.name;
            return true;
        }
        if (last.entry && last.valueType == last.type && length == last.valueBytes.size() &&
            SameBytes(bytes, last.valueBytes.data(), length)) {
            const TwPropertyValue& same = *last.entry;
            if (same.PropertyName == last.name) {
                // The whole entry again: its name and its value's box shared, in one copy.
                values.Emplace([&same](void* place) { new (place) TwPropertyValue(same); });
                return true;
            }
            TwPropertyValue* value = NewValue(values);
            value->PropertyName = last.name;
            value->Value = same.Value;
            return true;
        }
        TwPropertyValue* value = NewValue(values);
        value->PropertyName = last.name;
        bool whole = false;
        TwAny read =
            TwAny::FromBytes(last.type, std::span<const uint8_t>(bytes, length), whole, &arena_);
        if (whole)
            value->Value = std::move(read);
        // Only plain values are shared: a record or a list can be exposed for changing in place.
        if (last.type->GetKind() != kTwKindSimple)
            return true;
        last.entry = value;
        last.valueType = last.type;
        last.valueBytes = std::span<const uint8_t>(bytes, length);
        return true;
    }

    ZepStream& in_;
    const uint8_t* begin_;
    const uint8_t* at_;
    const uint8_t* end_;
    ZepBatchArena arena_;
    std::vector<Remembered> remembered_;
    const TwType* voidType_ = TwVoidType::Instance();
    uint32_t roomCount_ = 0;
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
