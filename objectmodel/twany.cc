#include "objectmodel/twany.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "objectmodel/datetypes.h"
#include "objectmodel/stringform.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/voidtype.h"
#include "platform/base/memorystream.h"
#include "platform/base/spanreadstream.h"

namespace {

constexpr uint16_t kMaxShare = 0xFFFF;
constexpr uint32_t kBytesStreamVersion = 5050;

}  // namespace

// A box and its value share one allocation: the value follows the box. A box of a text read
// from bytes lives in the text's own allocation instead, after its units, followed by the text
// and a second reference to it that keeps the allocation until the box is freed; the
// allocation goes with the text's last copy. A box of a pair shares its allocation with the
// other box of the pair (BoxPair).
struct TwAny::Box {
    void* value = nullptr;
    const TwType* type = nullptr;
    uint16_t count = 1;
    bool inText = false;
    uint8_t inPair = 0;  // 0: a box of its own; 1: a pair's first; 2: its second

    static constexpr size_t kValueOffset =
        (sizeof(void*) * 2 + sizeof(uint16_t) * 2 + alignof(std::max_align_t) - 1) &
        ~(alignof(std::max_align_t) - 1);
    // The room a box takes in its text's allocation.
    static constexpr size_t kInTextBytes = kValueOffset + 2 * sizeof(ZepString);

    Box(const TwType* t, void* v) : value(v), type(t) {}

    // A counted box holding a copy of `source`, or a default value when it is null.
    static Box* Make(const TwType* t, const void* source) {
        return MakeWith(t, [t, source](void* place) {
            if (source)
                t->CopyConstruct(source, place);
            else
                t->Construct(place);
        });
    }
    // A counted box whose value `init(place)` constructs.
    template <class Init>
    static Box* MakeWith(const TwType* t, Init&& init);
    // A counted box of the text type `t` holding `text`, made in `tail`, the kInTextBytes the
    // text's allocation keeps for it.
    static Box* MakeInText(const TwType* t, ZepString text, void* tail);
    static void Free(Box* box) noexcept;

  private:
    ZepString* OwnReference() {
        return reinterpret_cast<ZepString*>(reinterpret_cast<char*>(this) + kValueOffset +
                                            sizeof(ZepString));
    }
};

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
    return new (memory) Box(t, place);
}

TwAny::Box* TwAny::Box::MakeInText(const TwType* t, ZepString text, void* tail) {
    char* place = static_cast<char*>(tail);
    auto* value = new (place + kValueOffset) ZepString(text);
    new (place + kValueOffset + sizeof(ZepString)) ZepString(std::move(text));
    Box* box = new (place) Box(t, value);
    box->inText = true;
    return box;
}

// Two boxes of date-times and their values in one allocation, freed when both are gone.
struct TwAny::BoxPair {
    Box boxes[2];
    DateTime values[2];
    std::atomic<uint8_t> alive{2};  // the boxes of a pair may be let go on different threads

    BoxPair(const DateTime& a, const DateTime& b)
        : boxes{{nullptr, nullptr}, {nullptr, nullptr}}, values{a, b} {
        for (uint8_t i = 0; i < 2; ++i) {
            boxes[i].value = &values[i];
            boxes[i].type = TwDateTimeType::Instance();
            boxes[i].inPair = static_cast<uint8_t>(i + 1);
        }
    }
};

void TwAny::Box::Free(Box* box) noexcept {
    box->type->Destruct(box->value);
    if (box->inPair != 0) {
        BoxPair* pair = reinterpret_cast<BoxPair*>(box - (box->inPair - 1));
        if (pair->alive.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete pair;
        return;
    }
    if (box->inText) {
        ZepString* own = box->OwnReference();
        ZepString last = std::move(*own);
        own->~ZepString();
        box->~Box();
        return;  // `last` frees the allocation unless a copy of the text still holds it
    }
    box->~Box();
    ::operator delete(static_cast<void*>(box));
}

TwAny::Box* TwAny::VoidBox() {
    // Never freed and never counted: empty handles only point at it.
    static Box* box = std::make_unique<Box>(TwVoidType::Instance(), nullptr).release();
    return box;
}

TwAny::TwAny() noexcept : box_(VoidBox()) {}

TwAny::TwAny(const void* value, const TwType* type)
    : box_(type ? Box::Make(type, value) : VoidBox()) {}

TwAny::TwAny(const TwType* type) : box_(type ? Box::Make(type, nullptr) : VoidBox()) {}

TwAny::TwAny(const TwAny& other) : box_(VoidBox()) {
    ShareFrom(other.box_);
}

TwAny::TwAny(TwAny&& other) noexcept : box_(std::exchange(other.box_, VoidBox())) {}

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

TwAny::~TwAny() {
    Release();
}

void TwAny::ShareFrom(Box* box) {
    if (box == VoidBox()) {
        box_ = box;
    } else if (box->count < kMaxShare) {
        ++box->count;
        box_ = box;
    } else {
        // The count is full: this handle gets a box of its own rather than wrapping it.
        box_ = Box::Make(box->type, box->value);
    }
}

void TwAny::Release() noexcept {
    Box* box = std::exchange(box_, VoidBox());
    if (box == VoidBox())
        return;
    if (--box->count == 0)
        Box::Free(box);
}

const TwType* TwAny::GetType() const {
    return box_->type;
}
const void* TwAny::GetValue() const {
    return box_->value;
}

uint16_t TwAny::ShareCount() const {
    return box_ == VoidBox() ? 0 : box_->count;
}

void* TwAny::MakeUnique() {
    if (box_ == VoidBox())
        return nullptr;
    if (box_->count > 1) {
        Box* fresh = Box::Make(box_->type, box_->value);
        --box_->count;
        box_ = fresh;
    }
    return box_->value;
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
            --box_->count;
            box_ = fresh;
        } else {
            type->Copy(value, box_->value);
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
    Box* fresh;
    if (type == TwUStringType::Instance() || type == TwSplitUStringType::Instance()) {
        // The text and its box in one allocation, as FromBytes makes them.
        ZepString text;
        void* tail = nullptr;
        TwReadStringWithTail(stream, text, Box::kInTextBytes, tail);
        fresh = tail ? Box::MakeInText(type, std::move(text), tail) : Box::Make(type, &text);
    } else {
        fresh = Box::MakeWith(type,
                              [type, &stream](void* place) { type->ReadConstruct(place, stream); });
    }
    Release();
    box_ = fresh;
}

bool TwAny::HasValue() const {
    if (box_->type->GetKind() == kTwKindOptional)
        return static_cast<const TwOptional*>(box_->value)->HasValue();
    return box_->type != TwVoidType::Instance();
}

TwAny TwAny::UnwrapOptional() const {
    if (box_->type->GetKind() != kTwKindOptional)
        return *this;
    const auto* opt = static_cast<const TwOptional*>(box_->value);
    if (!opt->HasValue())
        return TwAny();
    return TwAny(opt->Get(), opt->GetElementType());
}

const TwType* TwAny::GetBaseType() const {
    const TwType* t = box_->type;
    while (t->GetKind() == kTwKindOptional)
        t = static_cast<const TwOptionalType*>(t)->GetElementType();
    return t;
}

bool TwAny::Equals(const TwAny& other) const {
    if (box_->type != other.box_->type)
        return false;
    if (box_ == other.box_)
        return true;
    return box_->type->Equals(box_->value, other.box_->value);
}

void TwAny::ToPlatformAny(ZepAny& out) const {
    if (!box_->value) {
        out.Clear();
        return;
    }
    box_->type->ToPlatformAny(out, box_->value);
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
    if (box_->value)
        box_->type->Write(box_->value, stream);
}

bool TwAny::ReadBytes(std::span<const uint8_t> bytes) {
    SpanReadStream stream(bytes);  // read in place: every value of a received batch comes here
    stream.SetVersion(kBytesStreamVersion);
    void* value = MakeUnique();
    if (value)
        box_->type->Read(value, stream);
    return stream.IsOk();
}

TwAny TwAny::FromBytes(const TwType* type, std::span<const uint8_t> bytes, bool& ok) {
    if (type == TwUStringType::Instance() || type == TwSplitUStringType::Instance()) {
        SpanReadStream stream(bytes);
        stream.SetVersion(kBytesStreamVersion);
        ZepString text;
        void* tail = nullptr;
        TwReadStringWithTail(stream, text, Box::kInTextBytes, tail);
        ok = stream.IsOk();
        TwAny out;
        out.box_ = tail ? Box::MakeInText(type, std::move(text), tail) : Box::Make(type, &text);
        return out;
    }
    TwAny out(type);
    ok = out.ReadBytes(bytes);
    return out;
}

void TwAnyFromDateTime(TwAny& out, const DateTime& value) {
    out.SetValue(&value, TwDateTimeType::Instance());
}

void TwAnyPairFromDateTimes(TwAny& first, const DateTime& a, TwAny& second, const DateTime& b) {
    // Made before either handle lets go of its box: `a` or `b` may live in one.
    auto* pair = new TwAny::BoxPair(a, b);
    first.Release();
    first.box_ = &pair->boxes[0];
    second.Release();
    second.box_ = &pair->boxes[1];
}
