// The record forms of the object stream: the full form (stamp, count, every value, the last
// property first) and the changes form (stamp, index and value of each property that differs
// from a reference object, the last first, closed by 0xFFFF).
//
// Readers trust nothing in the bytes: counts and indexes are bounded by the property table
// (the class's own or the stored one), a value that cannot be read or skipped ends the record,
// and every such end sets the stream's status so that enclosing readers stop too.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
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

const char* Member(const TwObject* object, const TwProperty& p) {
    return reinterpret_cast<const char*>(object) + p.offset;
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
    uint8_t* Flush(uint8_t* at) {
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

// Whether the property's values are equal, as its type's Equals answers.
bool SameValue(const TwProperty& p, const char* a, const char* b) {
    switch (p.form) {
        case TwStreamForm::kBytes1:
            return *a == *b;
        case TwStreamForm::kBytes2:
            return std::memcmp(a, b, 2) == 0;
        case TwStreamForm::kBytes4:
            return std::memcmp(a, b, 4) == 0;
        case TwStreamForm::kBytes8:
            return std::memcmp(a, b, 8) == 0;
        case TwStreamForm::kDouble: {
            double x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return std::isnan(x) || std::isnan(y) || x == y;
        }
        case TwStreamForm::kDuration:
            return *reinterpret_cast<const TwDuration*>(a) ==
                   *reinterpret_cast<const TwDuration*>(b);
        case TwStreamForm::kText:
            return reinterpret_cast<const ZepString*>(a)->View() ==
                   reinterpret_cast<const ZepString*>(b)->View();
        case TwStreamForm::kGeneral:
            break;
    }
    return p.type->Equals(a, b);
}

// Puts a value of `size` bytes whose memory is its form, after its index when kIndexed.
template <bool kIndexed, size_t kBytes>
uint8_t* PutBytes(WriteBuffer& out, uint8_t* at, uint16_t index, const char* value) {
    at = out.Reserve(at, 2 + kBytes);
    if constexpr (kIndexed)
        at = PutUInt16(at, index);
    std::memcpy(at, value, kBytes);
    return at + kBytes;
}

// Puts a TwAny as TwAnyType writes it (its type's name, then the value when there is one)
// when that is a text or nothing and both fit the buffer; null, with nothing put, otherwise.
template <bool kIndexed>
uint8_t* PutAny(uint16_t index, const TwAny& any, WriteBuffer& out, uint8_t* at) {
    static const TwType* const ustring = TwUStringType::Instance();
    static const TwType* const split = TwSplitUStringType::Instance();
    const TwType* type = any.GetType();
    const void* value = any.GetValue();
    std::u16string_view text;
    if (value) {
        if (type != ustring && type != split)
            return nullptr;
        text = static_cast<const ZepString*>(value)->View();
    }
    const std::u16string_view name = type->GetName().View();
    if (name.size() + text.size() > (WriteBuffer::kSize - 6) / 3)
        return nullptr;
    at = out.Reserve(at, 6 + 3 * (name.size() + text.size()));
    if constexpr (kIndexed)
        at = PutUInt16(at, index);
    at += TwPutStringUtf8(name, at);
    if (value)
        at += TwPutStringUtf8(text, at);
    return at;
}

// Puts one property's value, after its index when kIndexed: straight for a plain form, else
// written by its type once the bytes before it are in the stream. Returns the new end of the
// bytes put.
template <bool kIndexed>
uint8_t* PutValue(const TwProperty& p, uint16_t index, const char* value, WriteBuffer& out,
                  uint8_t* at, DataStream& stream) {
    switch (p.form) {
        case TwStreamForm::kBytes1:
            return PutBytes<kIndexed, 1>(out, at, index, value);
        case TwStreamForm::kBytes2:
            return PutBytes<kIndexed, 2>(out, at, index, value);
        case TwStreamForm::kBytes4:
            return PutBytes<kIndexed, 4>(out, at, index, value);
        case TwStreamForm::kBytes8:
        case TwStreamForm::kDouble:
            return PutBytes<kIndexed, 8>(out, at, index, value);
        case TwStreamForm::kDuration: {
            const auto& d = *reinterpret_cast<const TwDuration*>(value);
            at = out.Reserve(at, 2 + 5);
            if constexpr (kIndexed)
                at = PutUInt16(at, index);
            at[0] = d.sign;
            std::memcpy(at + 1, &d.seconds, 4);
            return at + 5;
        }
        case TwStreamForm::kText: {
            const std::u16string_view text = reinterpret_cast<const ZepString*>(value)->View();
            if (text.size() > WriteBuffer::kTextUnits)
                break;
            at = out.Reserve(at, 4 + 3 * text.size());
            if constexpr (kIndexed)
                at = PutUInt16(at, index);
            return at + TwPutStringUtf8(text, at);
        }
        case TwStreamForm::kGeneral:
            break;
    }
    static const TwType* const anyType = TwAnyType::Instance();
    if (p.type == anyType && !p.IsScrambled()) {
        if (uint8_t* end = PutAny<kIndexed>(index, *reinterpret_cast<const TwAny*>(value), out, at))
            return end;
    }
    if constexpr (kIndexed)
        at = PutUInt16(out.Reserve(at, 2), index);
    out.Flush(at);
    p.WriteValue(value, stream);
    return out.Begin();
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
[[gnu::always_inline]] inline bool TakeValue(const TwProperty& p, char* member,
                                             DataStream& stream) {
    switch (p.form) {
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
            TwReadString(stream, *reinterpret_cast<ZepString*>(member));
            return true;
        case TwStreamForm::kGeneral:
            break;
    }
    return false;
}

[[gnu::always_inline]] inline void ReadValue(const TwProperty& p, char* member,
                                             DataStream& stream) {
    if (!TakeValue(p, member, stream))
        p.ReadValue(member, stream);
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

}  // namespace

bool TwObject::WriteTo(DataStream& stream) const {
    const TwObjectClass* c = GetClass();
    c->StoreDescriptionOnce();
    const size_t count = c->GetPropertyCount();
    WriteBuffer out(stream);
    uint8_t* at = TwPutClassStamp(out.Begin(), c->GetVersion());
    at = PutUInt16(at, static_cast<uint16_t>(count));  // tables hold at most 65,535 entries
    for (size_t i = count; i-- > 0 && stream.IsOk();) {
        const TwProperty& p = c->GetPropertyAt(i);
        at = PutValue<false>(p, 0, Member(this, p), out, at, stream);
    }
    out.Flush(at);
    return stream.IsOk();
}

bool TwObject::ReadFrom(DataStream& stream) {
    NestingGuard guard;
    if (guard.TooDeep())
        return Fail(stream);
    const TwObjectClass* c = GetClass();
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
        for (size_t i = count; i-- > 0 && stream.IsOk();) {
            const TwProperty& p = c->GetPropertyAt(i);
            ReadValue(p, Member(this, p), stream);
        }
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
        ReadStoredProperty(StoredAt(*stored, i), stream);
    return stream.IsOk();
}

bool TwObject::WriteChanges(const TwObject& reference, DataStream& stream) const {
    const TwObjectClass* c = GetClass();
    stream.SetVersion(kTwStreamVersion);
    c->StoreDescriptionOnce();
    const bool comparable = reference.GetClass() == c;
    WriteBuffer out(stream);
    uint8_t* at = TwPutClassStamp(out.Begin(), c->GetVersion());
    for (size_t i = c->GetPropertyCount(); i-- > 0 && stream.IsOk();) {
        const TwProperty& p = c->GetPropertyAt(i);
        const char* value = Member(this, p);
        // Members whose initial value comes from the clock are always written: a reader
        // constructs its object on another day.
        if (comparable && !p.clockDefault && SameValue(p, value, Member(&reference, p)))
            continue;
        at = PutValue<true>(p, static_cast<uint16_t>(i), value, out, at, stream);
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
    // Every pair consumes at least its two index bytes, so the loop ends with the bytes.
    for (;;) {
        const uint16_t index = stream.ReadUInt16();
        if (!stream.IsOk())
            return false;  // no end mark
        if (index == kEndMark)
            return true;
        if (index >= limit)
            return Fail(stream);
        if (stored) {
            ReadStoredProperty(StoredAt(*stored, index), stream);
        } else {
            const TwProperty& p = c->GetPropertyAt(index);
            ReadValue(p, Member(this, p), stream);
        }
        if (!stream.IsOk())
            return false;
    }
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
    const TwProperty* inMember = nullptr;  // the collected text, when it was read as usual
    for (;;) {
        const uint16_t index = stream.ReadUInt16();
        if (!stream.IsOk())
            return false;
        if (index == kEndMark)
            break;
        if (index >= limit)
            return Fail(stream);
        if (stored) {
            ReadStoredProperty(StoredAt(*stored, index), stream);
            if (!stream.IsOk())
                return false;
            continue;
        }
        const TwProperty& p = c->GetPropertyAt(index);
        const TwValueUse use = index < uses.size() ? uses[index] : TwValueUse::kRead;
        if (use == TwValueUse::kRead) {
            ReadValue(p, Member(this, p), stream);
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
    if (stored) {
        // Which stored entry is the collected one is known by name only: take the member's.
        for (size_t i = 0; i < uses.size(); ++i) {
            if (uses[i] == TwValueUse::kCollect)
                inMember = &c->GetPropertyAt(i);
        }
    }
    if (inMember) {
        const auto& text = *reinterpret_cast<const ZepString*>(Member(this, *inMember));
        collected.assign(text.View());
    }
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
