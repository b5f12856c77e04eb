#include "objectmodel/anytype.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "objectmodel/asciiunits.h"
#include "objectmodel/stringform.h"
#include "objectmodel/twany.h"
#include "objectmodel/typeregistry.h"
#include "objectmodel/voidtype.h"

namespace {

const TwAny& AsAny(const void* v) {
    return *static_cast<const TwAny*>(v);
}

// Values of any type can hold values of any type: a reader of outside bytes bounds how deep
// they nest, so that a crafted stream cannot exhaust the stack.
constexpr int kMaxNesting = 64;
thread_local int readDepth = 0;

class NestingGuard {
  public:
    NestingGuard() { ++readDepth; }
    ~NestingGuard() { --readDepth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool TooDeep() const { return readDepth > kMaxNesting; }
};

// The usual type name: a short plain ASCII form that the stream holds in memory, widened into
// `room` (as the string form reads it, each byte its own unit). False, with nothing read, for
// any other.
bool TakeAsciiName(DataStream& stream, std::span<char16_t> room, std::u16string_view& name) {
    if (stream.Version() <= kTwLastNarrowStringVersion)
        return false;
    const uint8_t* count = stream.PeekInPlace(2);
    if (!count)
        return false;
    const size_t n = static_cast<size_t>(count[0]) << 8 | count[1];
    const uint8_t* form = n != 0 && n <= room.size() ? stream.PeekInPlace(2 + n) : nullptr;
    if (!form)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (form[2 + i] > 0x7F)
            return false;
        room[i] = form[2 + i];
    }
    stream.ReadInPlace(2 + n);
    name = std::u16string_view(room.data(), n);
    return true;
}

// The type names this thread read last, by their bytes in the stream (the plain ASCII names
// that TakeAsciiName takes), each with the descriptor TwType::FindByName gave for them and the
// registry's generation before that lookup: while the generation stays, the same bytes name the
// same descriptor.
class KnownNames {
  public:
    static constexpr size_t kMaxBytes = 24;

    // The descriptor the name at the stream's position was found as, the name read past; null,
    // with nothing read, when it is not remembered.
    const TwType* Take(DataStream& stream, uint64_t generation) {
        const uint8_t* count = stream.PeekInPlace(2);
        if (!count || count[0] != 0 || count[1] == 0 || count[1] > kMaxBytes)
            return nullptr;
        const size_t n = count[1];
        const uint8_t* form = stream.PeekInPlace(2 + n);
        if (!form)
            return nullptr;
        // A name of up to eight bytes, the usual one, compared in one word where eight can be
        // read: those after it cleared, as in the kept bytes.
        if (n <= 8 && stream.BufferedReadBytes() >= 2 + 8) {
            const uint64_t word = TwLoadFirstBytes(form + 2, n);
            for (const Known& k : known_) {
                uint64_t kept;
                std::memcpy(&kept, k.bytes, 8);
                if (k.generation == generation && k.length == n && kept == word) {
                    stream.ReadInPlace(2 + n);
                    return k.type;
                }
            }
            return nullptr;
        }
        for (const Known& k : known_) {
            if (k.generation == generation && k.length == n &&
                std::memcmp(k.bytes, form + 2, n) == 0) {
                stream.ReadInPlace(2 + n);
                return k.type;
            }
        }
        return nullptr;
    }
    // Remembers `name` as `type`, found at `generation`.
    void Keep(std::u16string_view name, const TwType* type, uint64_t generation) {
        if (name.empty() || name.size() > kMaxBytes)
            return;
        Known& k = known_[next_];
        next_ = (next_ + 1) % std::size(known_);
        k.generation = generation;
        k.length = static_cast<uint8_t>(name.size());
        for (size_t i = 0; i < kMaxBytes; ++i)
            k.bytes[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
        k.type = type;
    }

  private:
    struct Known {
        uint64_t generation = ~uint64_t{0};
        size_t length = 0;
        uint8_t bytes[kMaxBytes] = {};
        const TwType* type = nullptr;
    };
    Known known_[4];
    size_t next_ = 0;
};

thread_local KnownNames knownNames;

}  // namespace

TwAnyType::TwAnyType() : TwType(ZepString(u"TwAny"), kTwKindSimple) {}

TwAnyType* TwAnyType::Instance() {
    static TwAnyType type;
    return &type;
}

void TwAnyType::Construct(void* place) const {
    new (place) TwAny();
}

void TwAnyType::Destruct(void* place) const {
    static_cast<TwAny*>(place)->~TwAny();
}

void TwAnyType::Copy(const void* source, void* destination) const {
    *static_cast<TwAny*>(destination) = AsAny(source);
}

size_t TwAnyType::GetSize() const {
    return sizeof(TwAny);
}

bool TwAnyType::Equals(const void* a, const void* b) const {
    return AsAny(a).Equals(AsAny(b));
}

void TwAnyType::Write(const void* value, DataStream& stream) const {
    const TwAny& any = AsAny(value);
    TwWriteStringUtf8(stream, any.GetType()->GetName());
    if (any.GetValue())
        any.GetType()->Write(any.GetValue(), stream);
}

void TwAnyType::Read(void* value, DataStream& stream) const {
    auto& any = *static_cast<TwAny*>(value);
    NestingGuard guard;
    if (guard.TooDeep()) {
        any = TwAny();
        stream.SetError(StreamStatus::kInvalidData);
        return;
    }
    // Asked once: every value of every record of a stream passes here.
    static const TwTypeRegistry& registry = TwTypeRegistry::Get();
    static const TwType* const voidType = TwVoidType::Instance();
    // Looked up by its units: the name needs no text of its own.
    const bool current = stream.Version() > kTwLastNarrowStringVersion;
    const uint64_t generation = registry.Generation();
    const TwType* type = current ? knownNames.Take(stream, generation) : nullptr;
    if (!type) {
        char16_t room[64];
        std::u16string overflow;
        std::u16string_view name;
        const bool ascii = TakeAsciiName(stream, room, name);
        if (!ascii)
            name = TwReadStringUnits(stream, room, overflow);
        type = TwType::FindByName(name);
        if (!type) {
            any = TwAny();
            if (name != voidType->GetName().View())
                stream.SetError(StreamStatus::kInvalidData);
            return;
        }
        if (ascii)
            knownNames.Keep(name, type, generation);
    }
    if (type != voidType) {
        any.ReadValue(type, stream);
        return;
    }
    any = TwAny();
}

void TwAnyType::ToPlatformAny(ZepAny& out, const void* value) const {
    AsAny(value).ToPlatformAny(out);
}

void TwAnyType::FromPlatformAny(TwAny& out, const ZepAny& in) const {
    const TwAny inner = TwAny::FromPlatformAny(in);
    out.SetValue(&inner, this);
}
