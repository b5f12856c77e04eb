// The record forms of the object stream: the full form (stamp, count, every value, the last
// property first) and the changes form (stamp, index and value of each property that differs
// from a reference object, the last first, closed by 0xFFFF).
//
// Readers trust nothing in the bytes: counts and indexes are bounded by the property table
// (the class's own or the stored one), a value that cannot be read or skipped ends the record,
// and every such end sets the stream's status so that enclosing readers stop too.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/anytype.h"
#include "objectmodel/classdescriptions.h"
#include "objectmodel/classstamp.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringform.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twobject.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twsequence.h"

namespace {

constexpr uint16_t kEndMark = 0xFFFF;
// Records nest through record-typed properties and sequences of records; forged bytes could
// nest them as deep as the input is long, so the readers stop at this depth.
constexpr int kMaxNesting = 64;

thread_local int nesting = 0;

class NestingGuard {
  public:
    NestingGuard() { ++nesting; }
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool TooDeep() const { return nesting > kMaxNesting; }
};

char* Member(TwObject* object, const TwProperty& p) {
    return reinterpret_cast<char*>(object) + p.offset;
}

bool Fail(DataStream& stream) {
    stream.SetError(StreamStatus::kInvalidData);
    return false;
}

// The plain forms' memory (twproperty.h).
static_assert(sizeof(TwBool) == 1 && sizeof(CalDate) == 4 && sizeof(ClockTime) == 4 &&
              sizeof(DateTime) == 8);

// The writers collect the bytes of a record's values on the stack and hand them to the stream
// in a few writes: before a value that its type writes, when the room runs out, and at the
// end. The stream receives the same bytes in the same order.
class WriteBuffer {
  public:
    static constexpr size_t kSize = 512;
    // A text this long or shorter is put straight into the buffer, after its index.
    static constexpr size_t kTextUnits = (kSize - 4) / 3;

    explicit WriteBuffer(DataStream& stream) : stream_(stream) {}
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    uint8_t* Begin() { return bytes_; }
    // Room for `size` (at most kSize) bytes at `at`, the end of the bytes put so far.
    uint8_t* Reserve(uint8_t* at, size_t size) {
        return static_cast<size_t>(bytes_ + kSize - at) < size ? Flush(at) : at;
    }
    // Writes the bytes put before `at` to the stream; the buffer is empty again.
    [[gnu::noinline]] uint8_t* Flush(uint8_t* at) {
        if (at != bytes_)
            stream_.Write(bytes_, static_cast<size_t>(at - bytes_));
        return bytes_;
    }

  private:
    DataStream& stream_;
    uint8_t bytes_[kSize];
};

uint8_t* PutUInt16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    return at + 2;
}

// What the record streams know of a type of values inside others (elements, an optional's, a
// TwAny's): its TwStreamFormOf when unscrambled, and the record class when it is one (kind 1
// is a promise of the kind, not of the descriptor's class). Remembered per thread by the
// descriptor's address: only descriptors with static storage have a plain form or are record
// classes (the singletons of the simple types, TwRecordClass), and no descriptor made later can
// take their address, so an answer never goes stale.
struct Shape {
    TwStreamForm form = TwStreamForm::kGeneral;
    const TwObjectClass* record = nullptr;
};

struct KnownShape {
    const TwType* type = nullptr;
    Shape shape;
};

// Learns the shape of a type not in its set, which keeps the two latest.
[[gnu::noinline]] Shape LearnShape(KnownShape* set, const TwType* type) {
    set[1] = set[0];
    set[0].type = type;
    set[0].shape = type->GetKind() == kTwKindSimple
                       ? Shape{TwStreamFormOf(type, 0), nullptr}
                       : Shape{TwStreamForm::kGeneral, dynamic_cast<const TwObjectClass*>(type)};
    return set[0].shape;
}

[[gnu::always_inline]] inline Shape ShapeOf(const TwType* type) {
    const uint16_t kind = type->GetKind();
    if (kind != kTwKindSimple && kind != kTwKindRecordClass)
        return Shape{};
    static thread_local KnownShape known[32][2];
    const uint64_t key = reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15u;
    KnownShape* set = known[key >> 59];
    if (set[0].type == type)
        return set[0].shape;
    if (set[1].type == type)
        return set[1].shape;
    return LearnShape(set, type);
}

[[gnu::always_inline]] inline TwStreamForm FormOf(const TwType* type) {
    return ShapeOf(type).form;
}

// Puts a value of kBytes bytes whose memory is its form, after its index when kIndexed.
template <bool kIndexed, size_t kBytes>
[[gnu::always_inline]] inline uint8_t* PutBytes(WriteBuffer& out, uint8_t* at, uint16_t index,
                                                const void* value) {
    at = out.Reserve(at, 2 + kBytes);
    if constexpr (kIndexed)
        at = PutUInt16(at, index);
    std::memcpy(at, value, kBytes);
    return at + kBytes;
}

// Puts a value of a plain form (numbers, dates, times, durations, texts short enough for the
// buffer), after its index when kIndexed. False, with nothing put, for any other.
template <bool kIndexed>
[[gnu::always_inline]] inline bool PutPlain(TwStreamForm form, uint16_t index, const void* value,
                                            WriteBuffer& out, uint8_t*& at) {
    switch (form) {
        case TwStreamForm::kBytes1:
            at = PutBytes<kIndexed, 1>(out, at, index, value);
            return true;
        case TwStreamForm::kBytes2:
            at = PutBytes<kIndexed, 2>(out, at, index, value);
            return true;
        case TwStreamForm::kBytes4:
            at = PutBytes<kIndexed, 4>(out, at, index, value);
            return true;
        case TwStreamForm::kBytes8:
        case TwStreamForm::kDouble:
            at = PutBytes<kIndexed, 8>(out, at, index, value);
            return true;
        case TwStreamForm::kDuration: {
            const auto& d = *static_cast<const TwDuration*>(value);
            at = out.Reserve(at, 2 + 5);
            if constexpr (kIndexed)
                at = PutUInt16(at, index);
            at[0] = d.sign;
            std::memcpy(at + 1, &d.seconds, 4);
            at += 5;
            return true;
        }
        case TwStreamForm::kText: {
            const std::u16string_view text = static_cast<const ZepString*>(value)->View();
            if (text.size() > WriteBuffer::kTextUnits)
                return false;
            at = out.Reserve(at, 4 + 3 * text.size());
            if constexpr (kIndexed)
                at = PutUInt16(at, index);
            at += TwPutStringUtf8(text, at);
            return true;
        }
        case TwStreamForm::kGeneral:
            break;
    }
    return false;
}

// `c` is the object's class (its GetClass()).
uint8_t* PutRecord(const TwObjectClass* c, const TwObject& object, WriteBuffer& out, uint8_t* at,
                   DataStream& stream);

// The changes form of a value of a plain form: nothing when `compare` and it equals `old` as
// its type's Equals answers, else its index and value. False, with nothing put, for a value
// that PutOther must put (no plain form, or a text too long for the buffer).
[[gnu::always_inline]] inline bool PutChange(const TwStreamEntry& e, uint16_t index,
                                             const char* value, bool compare, const char* old,
                                             WriteBuffer& out, uint8_t*& at) {
    switch (e.form) {
        case TwStreamForm::kBytes1:
            if (!compare || *value != *old)
                at = PutBytes<true, 1>(out, at, index, value);
            return true;
        case TwStreamForm::kBytes2:
            if (!compare || std::memcmp(value, old, 2) != 0)
                at = PutBytes<true, 2>(out, at, index, value);
            return true;
        case TwStreamForm::kBytes4:
            if (!compare || std::memcmp(value, old, 4) != 0)
                at = PutBytes<true, 4>(out, at, index, value);
            return true;
        case TwStreamForm::kBytes8:
            if (!compare || std::memcmp(value, old, 8) != 0)
                at = PutBytes<true, 8>(out, at, index, value);
            return true;
        case TwStreamForm::kDouble: {
            double x, y;
            std::memcpy(&x, value, sizeof x);
            std::memcpy(&y, old, sizeof y);
            if (!compare || !(std::isnan(x) || std::isnan(y) || x == y))
                at = PutBytes<true, 8>(out, at, index, value);
            return true;
        }
        case TwStreamForm::kDuration:
            if (compare && *reinterpret_cast<const TwDuration*>(value) ==
                               *reinterpret_cast<const TwDuration*>(old))
                return true;
            return PutPlain<true>(e.form, index, value, out, at);
        case TwStreamForm::kText: {
            const std::u16string_view text = reinterpret_cast<const ZepString*>(value)->View();
            if (compare && text == reinterpret_cast<const ZepString*>(old)->View())
                return true;
            if (text.size() > WriteBuffer::kTextUnits)
                return false;
            at = out.Reserve(at, 4 + 3 * text.size());
            at = PutUInt16(at, index);
            at += TwPutStringUtf8(text, at);
            return true;
        }
        case TwStreamForm::kGeneral:
            break;
    }
    return compare && e.type->Equals(value, old);
}

// Puts a TwAny as TwAnyType writes it (the held type's name, then the value when there is one)
// when the value has a plain form or there is none; false, with nothing put, otherwise.
[[gnu::always_inline]] inline bool PutPlainAny(const TwAny& any, WriteBuffer& out, uint8_t*& at) {
    const TwType* held = any.GetType();
    const void* value = any.GetValue();
    const TwStreamForm form = value ? FormOf(held) : TwStreamForm::kGeneral;
    if (value && (form == TwStreamForm::kGeneral ||
                  (form == TwStreamForm::kText &&
                   static_cast<const ZepString*>(value)->View().size() > WriteBuffer::kTextUnits)))
        return false;
    if (!PutPlain<false>(TwStreamForm::kText, 0, &held->GetName(), out, at))
        return false;
    if (value)
        PutPlain<false>(form, 0, value, out, at);
    return true;
}

// Puts a value of `type` that has no plain form, as the type's Write writes it: the values that
// hold others (sequences, optionals, records, TwAny) taken apart into the buffer, any other written
// by its type once the bytes before it are in the stream. Returns the new end of the bytes put.
[[gnu::noinline]] uint8_t* PutHolder(const TwType* type, const void* value, WriteBuffer& out,
                                     uint8_t* at, DataStream& stream) {
    switch (type->GetKind()) {
        case kTwKindSequence: {
            const auto& seq = *static_cast<const TwSequence*>(value);
            const TwType* element = seq.GetElementType();
            const auto [form, record] = ShapeOf(element);
            const size_t length = seq.GetLength();
            at = PutUInt16(out.Reserve(at, 2), static_cast<uint16_t>(length));
            for (size_t i = 0; i < length; ++i) {
                const void* e = seq.Get(i);
                if (record) {
                    stream.SetVersion(kTwStreamVersion);  // as TwObjectClass::Write
                    at = PutRecord(record, *record->ToObject(e), out, at, stream);
                } else if (!PutPlain<false>(form, 0, e, out, at)) {
                    at = PutHolder(element, e, out, at, stream);
                }
            }
            return at;
        }
        case kTwKindOptional: {
            const auto& opt = *static_cast<const TwOptional*>(value);
            at = out.Reserve(at, 1);
            *at++ = opt.HasValue() ? 1 : 0;
            if (!opt.HasValue())
                return at;
            const TwType* element = opt.GetElementType();
            if (!PutPlain<false>(FormOf(element), 0, opt.Get(), out, at))
                at = PutHolder(element, opt.Get(), out, at, stream);
            return at;
        }
        case kTwKindRecordClass:
            if (const TwObjectClass* c = ShapeOf(type).record) {
                // As TwObjectClass::Write: the full form at the record stream version.
                stream.SetVersion(kTwStreamVersion);
                return PutRecord(c, *c->ToObject(value), out, at, stream);
            }
            break;
        default:
            break;
    }
    static const TwType* const anyType = TwAnyType::Instance();
    if (type == anyType) {
        // The held type's name, then the value when there is one.
        const TwAny& any = *static_cast<const TwAny*>(value);
        const TwType* held = any.GetType();
        if (PutPlain<false>(TwStreamForm::kText, 0, &held->GetName(), out, at)) {
            if (const void* heldValue = any.GetValue()) {
                if (!PutPlain<false>(FormOf(held), 0, heldValue, out, at))
                    at = PutHolder(held, heldValue, out, at, stream);
            }
            return at;
        }
    }
    out.Flush(at);
    type->Write(value, stream);
    return out.Begin();
}

// Puts a value of `e` that its plain form did not put (there is none, or the text is too long
// for the buffer), after its index when kIndexed. Returns the new end of the bytes put.
template <bool kIndexed>
uint8_t* PutOther(const TwStreamEntry& e, uint16_t index, const char* value, WriteBuffer& out,
                  uint8_t* at, DataStream& stream) {
    if constexpr (kIndexed)
        at = PutUInt16(out.Reserve(at, 2), index);
    switch (e.path) {
        case TwStreamPath::kScrambled:
            out.Flush(at);
            TwWritePropertyValue(e.type, true, value, stream);
            return out.Begin();
        case TwStreamPath::kAny:
            if (PutPlainAny(*reinterpret_cast<const TwAny*>(value), out, at))
                return at;
            break;
        case TwStreamPath::kRecord:
            // As TwObjectClass::Write: the full form at the record stream version.
            stream.SetVersion(kTwStreamVersion);
            {
                const auto* c = static_cast<const TwObjectClass*>(e.type);
                return PutRecord(c, *c->ToObject(value), out, at, stream);
            }
        default:
            break;
    }
    return PutHolder(e.type, value, out, at, stream);
}

// Puts a record's full form: stamp, count, every value, the last property first.
uint8_t* PutRecord(const TwObjectClass* c, const TwObject& object, WriteBuffer& out, uint8_t* at,
                   DataStream& stream) {
    assert(object.GetClass() == c && "a record of its property's own class");
    c->StoreDescriptionOnce();
    const size_t count = c->GetPropertyCount();
    const TwStreamEntry* table = c->GetStreamTable();
    const char* base = reinterpret_cast<const char*>(&object);
    at = TwPutClassStamp(out.Reserve(at, 10), c->GetVersion());
    at = PutUInt16(at, static_cast<uint16_t>(count));  // tables hold at most 65,535 entries
    // As in WriteChanges, the stream is asked after each value that went to it.
    for (size_t i = count; i-- > 0;) {
        const TwStreamEntry& e = table[i];
        const char* value = base + e.offset;
        if (PutPlain<false>(e.form, 0, value, out, at))
            continue;
        at = PutOther<false>(e, 0, value, out, at, stream);
        if (!stream.IsOk())
            break;
    }
    return at;
}

// The bytes of a plain form whose memory is its stream form; 0 for the others.
size_t FormBytes(TwStreamForm form) {
    switch (form) {
        case TwStreamForm::kBytes1:
            return 1;
        case TwStreamForm::kBytes2:
            return 2;
        case TwStreamForm::kBytes4:
            return 4;
        case TwStreamForm::kBytes8:
        case TwStreamForm::kDouble:
            return 8;
        default:
            return 0;
    }
}

// Copies a value of kBytes bytes whose memory is its form from bytes the stream holds in
// memory; false, with nothing read, when they are not all there.
template <size_t kBytes>
[[gnu::always_inline]] inline bool TakeBytes(char* member, DataStream& stream) {
    const uint8_t* at = stream.ReadInPlace(kBytes);
    if (!at)
        return false;  // short or not in memory: the type reads it, and sees how it ends
    std::memcpy(member, at, kBytes);
    return true;
}

// Reads the value of a plain form straight from bytes the stream holds in memory; false, with
// nothing read, when its type must read it.
[[gnu::always_inline]] inline bool TakeValue(const TwStreamEntry& e, char* member,
                                             DataStream& stream) {
    switch (e.form) {
        case TwStreamForm::kBytes1:
            return TakeBytes<1>(member, stream);
        case TwStreamForm::kBytes2:
            return TakeBytes<2>(member, stream);
        case TwStreamForm::kBytes4:
            return TakeBytes<4>(member, stream);
        case TwStreamForm::kBytes8:
        case TwStreamForm::kDouble:
            return TakeBytes<8>(member, stream);
        case TwStreamForm::kDuration:
            if (const uint8_t* at = stream.ReadInPlace(5)) {
                auto& d = *reinterpret_cast<TwDuration*>(member);
                d.sign = at[0];
                std::memcpy(&d.seconds, at + 1, 4);
                return true;
            }
            return false;
        case TwStreamForm::kText:
            if (e.path == TwStreamPath::kRepeatedText)
                TwReadRepeatedString(stream, *reinterpret_cast<ZepString*>(member));
            else
                TwReadString(stream, *reinterpret_cast<ZepString*>(member));
            return true;
        case TwStreamForm::kGeneral:
            break;
    }
    return false;
}

[[gnu::noinline]] void ReadSequence(TwSequence& seq, DataStream& stream);
// The full form of a record of class `c` (the object's GetClass()), as TwObject::ReadFrom.
bool ReadRecord(const TwObjectClass* c, TwObject& object, DataStream& stream);

// Reads a value that holds others, as its type's Read does, from bytes the stream holds in
// memory: a sequence sized once and filled straight, a record through its own reader. Any
// other value, and every value of a stream that hands out its bytes by call, its type reads.
// Inline: a small step to the reader of each kind, without a frame of its own.
[[gnu::always_inline]] inline void ReadHolder(const TwStreamEntry& e, char* member,
                                              DataStream& stream) {
    if (stream.BufferedReadBytes() != 0) {
        switch (e.path) {
            case TwStreamPath::kSequence:
                ReadSequence(*reinterpret_cast<TwSequence*>(member), stream);
                return;
            case TwStreamPath::kRecord: {
                const auto* c = static_cast<const TwObjectClass*>(e.type);
                ReadRecord(c, *c->ToObject(member), stream);  // as TwObjectClass::Read
                return;
            }
            default:
                break;
        }
    }
    e.type->Read(member, stream);
}

// As TwSequenceType::Read: clears, then the count and that many elements, stopping at the
// first element the stream cannot supply (which is kept, as far as it was read).
void ReadSequence(TwSequence& seq, DataStream& stream) {
    if (!seq.IsEmpty())  // an empty one, as a fresh record's, may keep the room it has
        seq.Clear();
    const uint16_t count = stream.ReadUInt16();
    // Sized once; a forged count reserves no more slots than there are bytes left.
    seq.Reserve(std::min<size_t>(count, stream.BufferedReadBytes()));
    if (count == 0)
        return;
    const TwType* element = seq.GetElementType();
    const auto [form, record] = ShapeOf(element);
    if (const size_t size = FormBytes(form)) {
        // Every element there: copied in one pass. Otherwise each is read, and the one cut
        // short ends the list as its type's Read would end it.
        if (const uint8_t* bytes = stream.ReadInPlace(count * size)) {
            seq.AppendPlain(bytes, count);
            return;
        }
    }
    for (uint16_t i = 0; i < count && stream.IsOk(); ++i) {
        if (!record) {
            // One call an element (a text's ReadConstruct reads it straight).
            seq.InsertRead(seq.GetLength(), stream);
            continue;
        }
        // A record made by default, then read as its type's ReadConstruct would, without the
        // call through its Read.
        const size_t at = seq.GetLength();
        void* place = seq.InsertNew(at);
        if (!place)
            return;  // full: cannot happen after Clear
        try {
            ReadRecord(record, *record->ToObject(place), stream);
        } catch (...) {
            seq.Remove(at);
            throw;
        }
    }
}

// Reads the value of `e` into its member, as the property's ReadValue does.
[[gnu::always_inline]] inline void ReadEntry(const TwStreamEntry& e, char* member,
                                             DataStream& stream) {
    if (TakeValue(e, member, stream))
        return;
    if (e.path == TwStreamPath::kScrambled)
        TwReadPropertyValue(e.type, true, member, stream);
    else if (e.form == TwStreamForm::kGeneral)
        ReadHolder(e, member, stream);
    else
        e.type->Read(member, stream);  // a plain form the stream cannot hand over in place
}

// The stored property list for a Version other than the class's; null when there is none.
const TwSequence* StoredList(const TwObjectClass* c, uint32_t version) {
    TwClassDescriptions* descriptions = TwClassDescriptions::Get();
    return descriptions ? descriptions->FindStoredProperties(c->GetName(), version) : nullptr;
}

// Reads a record's class stamp: the stored property list when it was written under another
// Version of the class (null for the class's own) and how many indexes it can name. False,
// with the stream's status set, for a stamp that cannot be read or a Version nobody knows.
bool ReadRecordStamp(const TwObjectClass* c, DataStream& stream, const TwSequence*& stored,
                     size_t& limit) {
    uint32_t version = 0;
    if (!TwReadClassStamp(stream, version))
        return false;
    stored = nullptr;
    if (version != c->GetVersion()) {
        stored = StoredList(c, version);
        if (!stored)
            return Fail(stream);
    }
    limit = stored ? stored->GetLength() : c->GetPropertyCount();
    return true;
}

const TwStoredPropertyInfo& StoredAt(const TwSequence& list, size_t index) {
    return *static_cast<const TwStoredPropertyInfo*>(list.Get(index));
}

// Reads past a text in its stream form without making it (into `into` when given, as plain
// ASCII is its own UTF-16). True when that is done (the stream's status then says whether the
// text was whole); false, with the stream back where it was, for a text that only reading it
// ends the same way: the narrow form, a character beyond ASCII (whose bytes may run past the
// count) or a long text out of place.
bool PassOverText(DataStream& stream, std::u16string* into) {
    if (stream.Version() <= kTwLastNarrowStringVersion)
        return false;
    uint8_t count[2] = {0, 0};
    if (stream.Read(count, sizeof count) < sizeof count)
        return true;
    const size_t n = static_cast<size_t>(count[0]) << 8 | count[1];
    const uint8_t* bytes = stream.ReadInPlace(n);
    uint8_t copy[256];
    if (!bytes) {
        if (n > sizeof copy) {
            stream.Seek(stream.Position() - sizeof count);
            return false;
        }
        if (stream.Read(copy, n) < n)
            return true;  // the reader too ends the record here
        bytes = copy;
    }
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] > 0x7F) {
            stream.Seek(stream.Position() - sizeof count - n);
            return false;
        }
    }
    if (into)
        into->assign(bytes, bytes + n);
    return true;
}

bool ReadRecord(const TwObjectClass* c, TwObject& object, DataStream& stream) {
    assert(object.GetClass() == c && "a record of its property's own class");
    NestingGuard guard;
    if (guard.TooDeep())
        return Fail(stream);
    uint32_t version = 0;
    if (!TwReadClassStamp(stream, version))
        return false;
    if (version == c->GetVersion()) {
        const uint16_t count = stream.ReadUInt16();
        if (!stream.IsOk())
            return false;
        // Fewer values than properties is an older writer of the same Version; more cannot be
        // placed anywhere.
        if (count > c->GetPropertyCount())
            return Fail(stream);
        const TwStreamEntry* table = c->GetStreamTable();
        char* base = reinterpret_cast<char*>(&object);
        for (size_t i = count; i-- > 0 && stream.IsOk();)
            ReadEntry(table[i], base + table[i].offset, stream);
        return stream.IsOk();
    }
    const TwSequence* stored = StoredList(c, version);
    if (!stored)
        return Fail(stream);  // the rest of the record cannot be interpreted
    const uint16_t count = stream.ReadUInt16();
    if (!stream.IsOk())
        return false;
    if (count > stored->GetLength())
        return Fail(stream);
    for (size_t i = count; i-- > 0 && stream.IsOk();)
        object.ReadStoredProperty(StoredAt(*stored, i), stream);
    return stream.IsOk();
}

// The index and value pairs of the changes form up to its end mark, each index below `limit`
// and its value read by `readValue(index)`. A loop of its own for each kind of record, so that
// the usual one asks nothing per pair about the other. Every pair consumes at least its two
// index bytes, so the loop ends with the bytes.
template <class ReadValue>
[[gnu::always_inline]] inline bool ReadPairs(DataStream& stream, size_t limit,
                                             ReadValue&& readValue) {
    for (;;) {
        const uint16_t index = stream.ReadUInt16();
        if (!stream.IsOk())
            return false;  // no end mark
        if (index == kEndMark)
            return true;
        if (index >= limit)
            return Fail(stream);
        readValue(index);
        if (!stream.IsOk())
            return false;
    }
}

// The pairs of the changes form, after the class stamp, of a record written under the stored
// property list `stored` (another Version of the class), which names `limit` indexes.
bool ReadStoredChanges(TwObject& object, const TwSequence& stored, size_t limit,
                       DataStream& stream) {
    return ReadPairs(stream, limit, [&](uint16_t index) {
        object.ReadStoredProperty(StoredAt(stored, index), stream);
    });
}

}  // namespace

TwStreamEntry TwStreamEntryOf(const TwProperty& property) {
    assert(property.offset <= UINT32_MAX && "a member beyond 4 GB");
    TwStreamEntry e;
    e.type = property.type;
    e.offset = static_cast<uint32_t>(property.offset);
    e.form = property.form;
    e.compared = !property.clockDefault;
    const TwType* type = property.type;
    if (property.IsScrambled())
        e.path = TwStreamPath::kScrambled;
    else if (type == TwAnyType::Instance())
        e.path = TwStreamPath::kAny;
    else if (type->GetKind() == kTwKindSequence)
        e.path = TwStreamPath::kSequence;
    else if (type->GetKind() == kTwKindOptional)
        e.path = TwStreamPath::kOptional;
    else if (type->GetKind() == kTwKindRecordClass && dynamic_cast<const TwObjectClass*>(type))
        e.path = TwStreamPath::kRecord;  // kind 1 promises the kind, not the descriptor's class
    else if (property.repeatedText && e.form == TwStreamForm::kText)
        e.path = TwStreamPath::kRepeatedText;
    return e;
}

bool TwObject::WriteTo(DataStream& stream) const {
    WriteBuffer out(stream);
    out.Flush(PutRecord(GetClass(), *this, out, out.Begin(), stream));
    return stream.IsOk();
}

bool TwObject::ReadFrom(DataStream& stream) {
    return ReadRecord(GetClass(), *this, stream);
}

bool TwObject::WriteChanges(const TwObject& reference, DataStream& stream) const {
    const TwObjectClass* c = GetClass();
    stream.SetVersion(kTwStreamVersion);
    c->StoreDescriptionOnce();
    const bool comparable = reference.GetClass() == c;
    WriteBuffer out(stream);
    uint8_t* at = TwPutClassStamp(out.Begin(), c->GetVersion());
    const TwStreamEntry* table = c->GetStreamTable();
    const char* self = reinterpret_cast<const char*>(this);
    const char* other = reinterpret_cast<const char*>(&reference);
    // The stream is asked after each value that went to it; a plain value put into the buffer
    // can fail only in a flush, whose bytes are then no record, as the answer says.
    for (size_t i = c->GetPropertyCount(); i-- > 0;) {
        const TwStreamEntry& e = table[i];
        const char* value = self + e.offset;
        // Members whose initial value comes from the clock are always written: a reader
        // constructs its object on another day.
        if (PutChange(e, static_cast<uint16_t>(i), value, comparable && e.compared,
                      other + e.offset, out, at))
            continue;
        at = PutOther<true>(e, static_cast<uint16_t>(i), value, out, at, stream);
        if (!stream.IsOk())
            break;
    }
    if (stream.IsOk())
        at = PutUInt16(out.Reserve(at, 2), kEndMark);
    out.Flush(at);
    return stream.IsOk();
}

bool TwObject::ReadChanges(DataStream& stream) {
    NestingGuard guard;
    if (guard.TooDeep())
        return Fail(stream);
    const TwObjectClass* c = GetClass();
    const TwSequence* stored = nullptr;
    size_t limit = 0;
    if (!ReadRecordStamp(c, stream, stored, limit))
        return false;
    if (stored)
        return ReadStoredChanges(*this, *stored, limit, stream);
    const TwStreamEntry* table = c->GetStreamTable();
    char* base = reinterpret_cast<char*>(this);
    return ReadPairs(stream, limit, [&](uint16_t index) {
        const TwStreamEntry& e = table[index];
        ReadEntry(e, base + e.offset, stream);
    });
}

constinit thread_local const TwObject* tw_internal::objectForReading = nullptr;

namespace {

// Marks the object being made for reading on this thread while it is constructed.
class ReadingConstruction {
  public:
    explicit ReadingConstruction(const TwObject* object)
        : previous_(std::exchange(tw_internal::objectForReading, object)) {}
    ~ReadingConstruction() { tw_internal::objectForReading = previous_; }
    ReadingConstruction(const ReadingConstruction&) = delete;
    ReadingConstruction& operator=(const ReadingConstruction&) = delete;

  private:
    const TwObject* previous_;
};

// ReadChanges into the object constructed at `place`, which goes when the read throws.
bool ReadChangesInto(const TwObjectClass* c, void* place, DataStream& stream) {
    try {
        return c->ToObject(place)->ReadChanges(stream);
    } catch (...) {
        c->Destruct(place);
        throw;
    }
}

}  // namespace

bool TwObjectClass::ConstructReadingChanges(void* place, DataStream& stream) const {
    // The second read below needs a stream that can go back: one over memory.
    if (clockDefaults_.empty() || !stream.IsOk() || stream.BufferedReadBytes() == 0) {
        Construct(place);
        return ReadChangesInto(this, place, stream);
    }
    const uint64_t start = stream.Position();
    const uint32_t version = stream.Version();
    {
        ReadingConstruction reading(ToObject(place));
        Construct(place);
    }
    const bool ok = ReadChangesInto(this, place, stream);
    // A member still zero kept what ClockDefault gave it (a read cut short, or of a Version
    // without it), or was read as zero: to be sure, the object is made and read again as usual.
    const auto zero = [place](const ClockDefault& d) {
        const char* member = static_cast<const char*>(place) + d.offset;
        uint32_t words[2] = {0, 0};
        std::memcpy(words, member, 4);
        if (d.size == 8)
            std::memcpy(words + 1, member + 4, 4);
        return (words[0] | words[1]) == 0;
    };
    bool kept = false;
    for (const ClockDefault& d : clockDefaults_)
        kept |= zero(d);
    if (!kept)
        return ok;
    if (!stream.Seek(start)) {
        // Cannot happen for a stream over memory; the zeros then take the clock's now.
        void* fresh = CreateValue();
        for (const ClockDefault& d : clockDefaults_) {
            if (zero(d))
                properties_[d.index]->type->Copy(static_cast<const char*>(fresh) + d.offset,
                                                 static_cast<char*>(place) + d.offset);
        }
        DestroyValue(fresh);
        return ok;
    }
    Destruct(place);
    stream.ResetStatus();
    stream.SetVersion(version);
    Construct(place);
    return ReadChangesInto(this, place, stream);
}

void* TwObjectClass::CreateReadingChanges(DataStream& stream, bool& ok) const {
    const size_t size = GetSize();
    void* place = ::operator new(size == 0 ? 1 : size);
    try {
        ok = ConstructReadingChanges(place, stream);
    } catch (...) {
        ::operator delete(place);
        throw;
    }
    return place;
}

bool TwObject::ReadChangesPassingOver(DataStream& stream, const std::vector<TwValueUse>& uses,
                                      std::u16string& collected) {
    NestingGuard guard;
    if (guard.TooDeep())
        return Fail(stream);
    const TwObjectClass* c = GetClass();
    // Stored under an older table, every value is read as ReadChanges reads it.
    const TwSequence* stored = nullptr;
    size_t limit = 0;
    if (!ReadRecordStamp(c, stream, stored, limit))
        return false;
    const auto collectMember = [&](const TwProperty& p) {
        collected.assign(reinterpret_cast<const ZepString*>(Member(this, p))->View());
    };
    if (stored) {
        if (!ReadStoredChanges(*this, *stored, limit, stream))
            return false;
        // Which stored entry is the collected one is known by name only: take the member's (the
        // last one asked for).
        for (size_t i = uses.size(); i-- > 0;) {
            if (uses[i] == TwValueUse::kCollect) {
                collectMember(c->GetPropertyAt(i));
                break;
            }
        }
        return true;
    }
    const TwProperty* inMember = nullptr;  // the collected text, when it was read as usual
    for (;;) {
        const uint16_t index = stream.ReadUInt16();
        if (!stream.IsOk())
            return false;
        if (index == kEndMark)
            break;
        if (index >= limit)
            return Fail(stream);
        const TwProperty& p = c->GetPropertyAt(index);
        const TwValueUse use = index < uses.size() ? uses[index] : TwValueUse::kRead;
        if (use == TwValueUse::kRead) {
            ReadEntry(c->GetStreamTable()[index], Member(this, p), stream);
        } else if (use >= TwValueUse::kSkip1) {
            assert(!p.IsScrambled() && "only plain values are skipped");
            const size_t size = size_t{1}
                                << (static_cast<int>(use) - static_cast<int>(TwValueUse::kSkip1));
            if (!stream.ReadInPlace(size)) {
                uint8_t skipped[8];
                stream.Read(skipped, size);  // short: the status says so, as a reader's would
            }
        } else {
            assert(!p.IsScrambled() && "only plain texts are passed over");
            const bool collect = use == TwValueUse::kCollect;
            if (!PassOverText(stream, collect ? &collected : nullptr)) {
                p.ReadValue(Member(this, p), stream);
                if (collect)
                    inMember = &p;
            } else if (collect) {
                inMember = nullptr;
            }
        }
        if (!stream.IsOk())
            return false;
    }
    if (inMember)
        collectMember(*inMember);
    return true;
}

void TwObject::ReadStoredProperty(const TwStoredPropertyInfo& stored, DataStream& stream) {
    const TwObjectClass* c = GetClass();
    const bool scrambled = (stored.Flags & kTwPropertyScrambled) != 0;
    if (const TwProperty* p = c->FindPropertyAt(c->FindProperty(stored.PropertyName));
        p && p->type->GetName() == stored.TypeName) {
        p->ReadValueAs(stored.Flags, Member(this, *p), stream);
        return;
    }
    // Renamed, retyped or dropped since: read the value to get past it.
    const TwType* type = TwType::FindByName(stored.TypeName);
    if (!type) {
        Fail(stream);  // the form carries no length: nothing after it can be found
        return;
    }
    void* scratch = type->CreateValue();
    TwReadPropertyValue(type, scrambled, scratch, stream);
    type->DestroyValue(scratch);
}
