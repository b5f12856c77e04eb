#include "objectmodel/twany.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "objectmodel/asciiunits.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/stringform.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twproperty.h"
#include "objectmodel/voidtype.h"
#include "platform/base/memorystream.h"
#include "platform/base/spanreadstream.h"
#include "platform/obj/zepbatcharena.h"

namespace {

constexpr uint32_t kBytesStreamVersion = 5050;

// Box::inBlock of a box made in a batch's arena (FromBytes): its chunk is kept kInArenaBefore
// bytes before the box, and the box is one part of it.
constexpr uint32_t kBoxInArena = UINT32_MAX;
constexpr size_t kInArenaBefore = alignof(std::max_align_t);

// A value whose memory is its stream form (the kBytes forms and kDouble) copied to `place`
// from `bytes`, as the object stream takes it; false, and nothing made, for another form or
// bytes too few.
template <size_t kSize>
[[gnu::always_inline]] inline bool CopyForm(std::span<const uint8_t> bytes, void* place) {
    if (bytes.size() < kSize)
        return false;
    std::memcpy(place, bytes.data(), kSize);
    return true;
}
bool ReadMemoryForm(TwStreamForm form, std::span<const uint8_t> bytes, void* place) {
    switch (form) {
        case TwStreamForm::kBytes1:
            return CopyForm<1>(bytes, place);
        case TwStreamForm::kBytes2:
            return CopyForm<2>(bytes, place);
        case TwStreamForm::kBytes4:
            return CopyForm<4>(bytes, place);
        case TwStreamForm::kBytes8:
        case TwStreamForm::kDouble:
            return CopyForm<8>(bytes, place);
        default:
            return false;
    }
}

}  // namespace

template <class Init>
TwAny::Box* TwAny::Box::MakeWith(const TwType* t, Init&& init) {
    static_assert(sizeof(Box) <= kValueOffset);
    const size_t size = t->GetSize();
    void* memory = ::operator new(kValueOffset + (size == 0 ? 1 : size));
    void* place = static_cast<char*>(memory) + kValueOffset;
    try {
        init(place);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
    return new (memory) Box(t);
}

TwAny::Box* TwAny::Box::Make(const TwType* t, const void* source) {
    return MakeWith(t, [t, source](void* place) {
        if (source)
            t->CopyConstruct(source, place);
        else
            t->Construct(place);
    });
}

// Inline: a batch's reader makes one per text value it receives.
[[gnu::always_inline]] inline TwAny::Box* TwAny::Box::MakeInText(const TwType* t, ZepString own,
                                                                 ZepString text, void* tail) {
    char* place = static_cast<char*>(tail);
    new (place + kValueOffset) ZepString(std::move(own));
    new (place + kValueOffset + sizeof(ZepString)) ZepString(std::move(text));
    Box* box = new (place) Box(t);
    box->inText = true;
    return box;
}

TwAny::Box* TwAny::Box::ReadText(const TwType* t, DataStream& stream, ZepBatchArena* arena) {
    ZepString text;
    void* tail = nullptr;
    TwReadStringWithTail(stream, text, kInTextBytes, tail, arena);
    if (!tail)
        return Make(t, &text);
    // The text is new (it was read just now): its second reference takes no atomic step on a
    // count of its own allocation (in an arena, one on its chunk's).
    ZepString own = text.CopyOfUnshared();
    return MakeInText(t, std::move(own), std::move(text), tail);
}

// A pair of its own allocation, freed when both boxes are gone.
struct TwAny::OwnBoxPair : TwAny::BoxPair {
    using BoxPair::BoxPair;
    std::atomic<uint8_t> alive{2};  // the boxes of a pair may be let go on different threads
};

// Boxes of values of any types in one allocation, each followed by its value, freed when the
// last of them is gone.
struct TwAny::BoxBlock {
    std::atomic<uint32_t> alive;  // the boxes may be let go on different threads

    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kFirstBox =
        (sizeof(std::atomic<uint32_t>) + kAlign - 1) & ~(kAlign - 1);
    // The room a box of `type` and its value take in a block.
    static size_t Room(const TwType* type) {
        const size_t size = std::max<size_t>(type->GetSize(), 1);
        return Box::kValueOffset + ((size + kAlign - 1) & ~(kAlign - 1));
    }
};

void TwAny::Box::Free(Box* box) noexcept {
    if (box->inPair != 0) {  // date-times, which need no destruction
        if (box->inBlock != 0) {
            ZepBatchArena::ReleasePartAt(box, box->inBlock);
            return;
        }
        auto* pair = static_cast<OwnBoxPair*>(BoxPair::Of(box));
        if (pair->alive.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        delete pair;
        return;
    }
    if (box->inText) {
        // The value and the box's own reference mostly still hold the one text, which then goes
        // in one step. Both leave the allocation before it can go: the box lives in it.
        auto* value = static_cast<ZepString*>(box->Value());
        ZepString* own = box->OwnReference();
        ZepString text = std::move(*value);
        ZepString last = std::move(*own);
        value->~ZepString();
        own->~ZepString();
        box->~Box();
        ZepString::ReleaseTwo(text, last);  // frees the allocation unless a copy still holds it
        return;
    }
    box->type->Destruct(box->Value());
    if (box->inBlock == kBoxInArena) {
        ZepArenaChunk* chunk;
        std::memcpy(&chunk, reinterpret_cast<const char*>(box) - kInArenaBefore, sizeof chunk);
        box->~Box();
        ZepBatchArena::ReleasePart(chunk);
        return;
    }
    if (box->inBlock != 0) {
        char* memory = reinterpret_cast<char*>(box) - box->inBlock;
        box->~Box();
        auto* block = reinterpret_cast<BoxBlock*>(memory);
        if (block->alive.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block->~BoxBlock();
            ::operator delete(static_cast<void*>(memory));
        }
        return;
    }
    box->~Box();
    ::operator delete(static_cast<void*>(box));
}

TwAny::TwAny(const void* value, const TwType* type)
    : box_(type ? Box::Make(type, value) : VoidBox()) {}

TwAny::TwAny(const TwType* type) : box_(type ? Box::Make(type, nullptr) : VoidBox()) {}

TwAny& TwAny::operator=(const TwAny& other) {
    if (box_ != other.box_) {
        TwAny copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TwAny& TwAny::operator=(TwAny&& other) noexcept {
    if (this != &other) {
        Release();
        box_ = std::exchange(other.box_, VoidBox());
    }
    return *this;
}

void TwAny::ShareFrom(Box* box) {
    if (box == VoidBox()) {
        box_ = box;
    } else if (box->count < Box::kMaxShare) {
        ++box->count;
        if (box->InArenaPart())
            box->RetainInArena();
        box_ = box;
    } else {
        // The count is full: this handle gets a box of its own rather than wrapping it.
        box_ = Box::Make(box->type, box->Value());
    }
}

void TwAny::LetGoOfShared() noexcept {
    --box_->count;
    if (box_->InArenaPart())
        box_->ReleaseInArena();
}

void TwAny::Release() noexcept {
    Box* const empty = VoidBox();
    Box* box = std::exchange(box_, empty);
    if (box == empty)
        return;
    if (--box->count == 0)
        Box::Free(box);
    else if (box->InArenaPart())
        box->ReleaseInArena();
}

const TwType* TwAny::VoidType() {
    return TwVoidType::Instance();
}

void TwAny::Prefetch() const {
    // Every box holds its value right after it: the box's line and the one the end of a small
    // value (a text's handle) may reach.
    const char* box = reinterpret_cast<const char*>(box_);
    __builtin_prefetch(box);
    __builtin_prefetch(box + Box::kValueOffset + sizeof(ZepString) - 1);
}

uint16_t TwAny::ShareCount() const {
    return box_ == VoidBox() ? 0 : box_->count;
}

void* TwAny::MakeUnique() {
    if (box_ == VoidBox())
        return nullptr;
    if (box_->count > 1) {
        Box* fresh = Box::Make(box_->type, box_->Value());
        LetGoOfShared();
        box_ = fresh;
    }
    return box_->Value();
}

void TwAny::SetValue(const void* value, const TwType* type) {
    if (!type) {
        Release();
        return;
    }
    if (box_ != VoidBox() && box_->type == type) {
        if (box_->count > 1) {
            // Copy straight from the source instead of copying the old value first.
            Box* fresh = Box::Make(type, value);
            LetGoOfShared();
            box_ = fresh;
        } else {
            type->Copy(value, box_->Value());
        }
        return;
    }
    // Build the new box before letting go of the old one: `value` may live in it.
    Box* fresh = Box::Make(type, value);
    Release();
    box_ = fresh;
}

void TwAny::SetTypeByName(const ZepString& name) {
    TwType* type = TwType::FindByName(name);
    Release();
    if (type && type != TwVoidType::Instance())
        box_ = Box::Make(type, nullptr);
}

void TwAny::ReadValue(const TwType* type, DataStream& stream) {
    // Asked once: every value read passes here.
    static const TwType* const text = TwUStringType::Instance();
    static const TwType* const splitText = TwSplitUStringType::Instance();
    Box* fresh;
    if (type == text || type == splitText) {
        // The text and its box in one allocation, as FromBytes makes them.
        fresh = Box::ReadText(type, stream, nullptr);
    } else {
        fresh = Box::MakeWith(type,
                              [type, &stream](void* place) { type->ReadConstruct(place, stream); });
    }
    Release();
    box_ = fresh;
}

bool TwAny::HasValue() const {
    const TwType* type = GetType();
    if (type->GetKind() == kTwKindOptional)
        return static_cast<const TwOptional*>(box_->Value())->HasValue();
    return type != TwVoidType::Instance();
}

TwAny TwAny::UnwrapOptional() const {
    if (GetType()->GetKind() != kTwKindOptional)
        return *this;
    const auto* opt = static_cast<const TwOptional*>(box_->Value());
    if (!opt->HasValue())
        return TwAny();
    return TwAny(opt->Get(), opt->GetElementType());
}

const TwType* TwAny::GetBaseType() const {
    const TwType* t = GetType();
    while (t->GetKind() == kTwKindOptional)
        t = static_cast<const TwOptionalType*>(t)->GetElementType();
    return t;
}

bool TwAny::Equals(const TwAny& other) const {
    const TwType* type = GetType();
    if (type != other.GetType())
        return false;
    if (box_ == other.box_)
        return true;
    return type->Equals(box_->Value(), other.box_->Value());
}

void TwAny::ToPlatformAny(ZepAny& out) const {
    if (box_ == VoidBox()) {
        out.Clear();
        return;
    }
    box_->type->ToPlatformAny(out, box_->Value());
}

TwAny TwAny::FromPlatformAny(const ZepAny& in) {
    TwAny out;
    if (TwType* type = TwType::FindByReflection(&in.Type()))
        type->FromPlatformAny(out, in);
    return out;
}

std::vector<uint8_t> TwAny::WriteBytes() const {
    // A stream of its own per call: a writer may nest another value's bytes, and several
    // threads may write at once.
    MemoryStream stream(512, 64);
    WriteBytes(stream);
    return stream.TakeBytes();
}

void TwAny::WriteBytes(DataStream& stream) const {
    stream.SetVersion(kBytesStreamVersion);
    if (box_ != VoidBox())
        box_->type->Write(box_->Value(), stream);
}

bool TwAny::ReadBytes(std::span<const uint8_t> bytes) {
    SpanReadStream stream(bytes);  // read in place: every value of a received batch comes here
    stream.SetVersion(kBytesStreamVersion);
    void* value = MakeUnique();
    if (value)
        box_->type->Read(value, stream);
    return stream.IsOk();
}

TwAny TwAny::FromBytes(const TwType* type, std::span<const uint8_t> bytes, bool& ok,
                       ZepBatchArena* arena) {
    return FromBytes(type, TwStreamFormOf(type, 0), bytes, ok, arena);
}

TwAny::Box* TwAny::Box::FromBytes(const TwType* type, TwStreamForm form,
                                  std::span<const uint8_t> bytes, bool& ok, ZepBatchArena* arena) {
    if (form == TwStreamForm::kText) {
        // The usual text, a form of ASCII bytes only, widened straight from them; anything
        // else read as the stream reads it.
        const size_t n = bytes.size() > 2 ? size_t{bytes[0]} << 8 | bytes[1] : 0;
        if (n != 0 && n <= bytes.size() - 2) {
            const std::string_view chars(reinterpret_cast<const char*>(bytes.data() + 2), n);
            bool ascii = false;
            void* tail = nullptr;
            // The box's own reference counted with the text's making.
            ZepString own;
            ZepString text = ZepString::BuildWithTailTwice(
                n, kInTextBytes, tail, own,
                [&](char16_t* units) { ascii = TwWidenAscii(chars, units); }, arena);
            if (ascii) {
                ok = true;
                return MakeInText(type, std::move(own), std::move(text), tail);
            }
        }
        SpanReadStream stream(bytes);
        stream.SetVersion(kBytesStreamVersion);
        Box* box = ReadText(type, stream, arena);
        ok = stream.IsOk();
        return box;
    }
    // Made straight from the bytes: a value first made by default would read the clock for a
    // date or a time, to be overwritten at once.
    if (!arena) {
        SpanReadStream stream(bytes);
        stream.SetVersion(kBytesStreamVersion);
        Box* box =
            MakeWith(type, [type, &stream](void* place) { type->ReadConstruct(place, stream); });
        ok = stream.IsOk();
        return box;
    }
    // The box and its value as one part of the arena, its chunk kept before the box.
    static_assert(sizeof(ZepArenaChunk*) <= kInArenaBefore);
    ZepArenaChunk* chunk;
    char* memory = static_cast<char*>(arena->Allocate(
        kInArenaBefore + kValueOffset + std::max<size_t>(type->GetSize(), 1), chunk));
    void* place = memory + kInArenaBefore + kValueOffset;
    if (ReadMemoryForm(form, bytes, place)) {
        ok = true;
    } else {
        SpanReadStream stream(bytes);
        stream.SetVersion(kBytesStreamVersion);
        try {
            type->ReadConstruct(place, stream);
        } catch (...) {
            ZepBatchArena::ReleasePart(chunk);
            throw;
        }
        ok = stream.IsOk();
    }
    std::memcpy(memory, &chunk, sizeof chunk);
    Box* box = new (memory + kInArenaBefore) Box(type);
    box->inBlock = kBoxInArena;
    return box;
}

void TwAnyFromDateTime(TwAny& out, const DateTime& value) {
    out.SetValue(&value, TwDateTimeType::Instance());
}

void TwAnyPairFromDateTimes(TwAny& first, const DateTime& a, TwAny& second, const DateTime& b) {
    // Made before either handle lets go of its box: `a` or `b` may live in one.
    auto* pair = new TwAny::OwnBoxPair(a, b, TwDateTimeType::Instance());
    first.Release();
    first.box_ = &pair->entries[0].box;
    second.Release();
    second.box_ = &pair->entries[1].box;
}

void TwAnyFillPacked(std::span<const TwAnyPackedValue> values) {
    using Block = TwAny::BoxBlock;
    constexpr size_t kMost = 32;  // per block, so that the rooms are measured once
    for (; values.size() > kMost; values = values.subspan(kMost))
        TwAnyFillPacked(values.first(kMost));
    size_t rooms[kMost];
    size_t bytes = Block::kFirstBox;
    uint32_t boxes = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        rooms[i] = values[i].type ? Block::Room(values[i].type) : 0;
        bytes += rooms[i];
        boxes += values[i].type ? 1 : 0;
    }
    TwAny::Box* const none = TwAny::VoidBox();  // what fresh handles hold: nothing to let go
    if (boxes == 0) {
        for (const TwAnyPackedValue& v : values) {
            if (v.out->box_ != none)
                v.out->Release();
        }
        return;
    }
    char* memory = static_cast<char*>(::operator new(bytes));
    // Every value is copied before any handle lets go of its old box.
    size_t at = Block::kFirstBox;
    size_t made = 0;
    try {
        for (; made < values.size(); ++made) {
            const TwAnyPackedValue& v = values[made];
            if (!v.type)
                continue;
            void* place = memory + at + TwAny::Box::kValueOffset;
            if (v.value)
                v.type->CopyConstruct(v.value, place);
            else
                v.type->Construct(place);
            auto* box = new (memory + at) TwAny::Box(v.type);
            box->inBlock = static_cast<uint32_t>(at);
            at += rooms[made];
        }
    } catch (...) {
        at = Block::kFirstBox;
        for (size_t i = 0; i < made; ++i) {
            if (rooms[i] == 0)
                continue;
            auto* box = reinterpret_cast<TwAny::Box*>(memory + at);
            box->type->Destruct(box->Value());
            box->~Box();
            at += rooms[i];
        }
        ::operator delete(static_cast<void*>(memory));
        throw;
    }
    new (memory) Block{boxes};
    at = Block::kFirstBox;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].out->box_ != none)
            values[i].out->Release();
        if (rooms[i] == 0)
            continue;
        values[i].out->box_ = reinterpret_cast<TwAny::Box*>(memory + at);
        at += rooms[i];
    }
}
