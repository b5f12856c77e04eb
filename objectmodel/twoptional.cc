/*
 * Keeps an element that may be absent and describes such a value to the object model. element_ is
 * the one record of presence: null when absent, else the address of a constructed element in
 * inline_ or on the heap. Set and ReadElement fill it, and both publish the address only once
 * construction has succeeded. TwOptionalType's methods receive untyped memory, cast it to
 * TwOptional and pass the element on to the element type's descriptor.
 */
#include "objectmodel/twoptional.h"

#include <new>

#include "objectmodel/matchrules.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "objectmodel/voidtype.h"

// element_ starts null, so Set builds a separate copy. Taking the pointer over would leave two
// optionals destroying one element, or this one pointing into the other's inline_.
TwOptional::TwOptional(const TwOptional& other) : elementType_(other.elementType_) {
    Set(other.element_);
}

TwOptional& TwOptional::operator=(const TwOptional& other) {
    if (this != &other) {
        // The old element must be destroyed by the type that built it, so it goes before
        // elementType_ changes. With equal types it stays, and Set copies over it.
        if (elementType_ != other.elementType_) {
            Set(nullptr);
            elementType_ = other.elementType_;
        }
        Set(other.element_);
    }
    return *this;
}

void* TwOptional::ElementPlace() const {
    const size_t size = elementType_->GetSize();
    // An 8-byte element goes to inline_, a 12-byte one to the heap. FreeElementPlace needs no
    // size, as it tells the two apart by address.
    if (size <= sizeof inline_)
        return const_cast<unsigned char*>(inline_);
    return ::operator new(size);
}

void TwOptional::FreeElementPlace(void* place) const noexcept {
    if (place != inline_)
        ::operator delete(place);
}

void TwOptional::Set(const void* element) {
    if (!element) {
        if (element_) {
            elementType_->Destruct(element_);
            FreeElementPlace(element_);
            element_ = nullptr;
        }
    } else if (element_) {
        elementType_->Copy(element, element_);
    } else {
        void* place = ElementPlace();
        try {
            elementType_->CopyConstruct(element, place);
        } catch (...) {
            FreeElementPlace(place);
            throw;
        }
        // Assigned last: if CopyConstruct throws, element_ is still null and the destructor finds
        // nothing to destroy.
        element_ = place;
    }
}

void TwOptional::ReadElement(DataStream& stream) {
    if (element_) {
        elementType_->Read(element_, stream);
        return;
    }
    void* place = ElementPlace();
    try {
        elementType_->ReadConstruct(place, stream);  // straight from the bytes
    } catch (...) {
        FreeElementPlace(place);
        throw;
    }
    element_ = place;
}

// One absent and one present are unequal. Both optionals must have the same element type, since
// this one's descriptor compares both elements.
bool TwOptional::Equals(const TwOptional& other) const {
    if (!element_ || !other.element_)
        return !element_ && !other.element_;
    return elementType_->Equals(element_, other.element_);
}

// --- TwOptionalType ---

TwOptionalType::TwOptionalType(const TwType* elementType)
    : TwType(ZepString(u"?") + elementType->GetName(), kTwKindOptional,
             elementType->GetKind() != kTwKindGenericClass),
      elementType_(elementType) {}

const ZepTypeInfo* TwOptionalType::GetReflection() const {
    return elementType_->GetReflection();
}

void TwOptionalType::ToPlatformAny(ZepAny& out, const void* value) const {
    const auto& opt = *static_cast<const TwOptional*>(value);
    if (opt.HasValue())
        elementType_->ToPlatformAny(out, opt.Get());
    else
        out.Clear();
}

void TwOptionalType::FromPlatformAny(TwAny& out, const ZepAny& in) const {
    TwOptional opt(elementType_);
    if (in.HasValue()) {
        TwAny element;
        elementType_->FromPlatformAny(element, in);
        // A non-void input the element type cannot make leaves out empty, not holding an absent
        // optional, so callers can tell failure from absence by out's type.
        if (element.GetType() != elementType_) {
            out = TwAny();
            return;
        }
        opt.Set(element.GetValue());
    }
    out.SetValue(&opt, this);
}

void TwOptionalType::ConvertAny(TwAny& out, const TwAny& input) const {
    if (input.GetType() == TwVoidType::Instance()) {
        TwOptional absent(elementType_);
        out.SetValue(&absent, this);
    } else if (input.GetType() == elementType_) {
        TwOptional present(elementType_);
        present.Set(input.GetValue());
        out.SetValue(&present, this);
    } else {
        out = input;
    }
}

void TwOptionalType::Construct(void* place) const {
    new (place) TwOptional(elementType_);
}

void TwOptionalType::Destruct(void* place) const {
    static_cast<TwOptional*>(place)->~TwOptional();
}

void TwOptionalType::Copy(const void* source, void* destination) const {
    // The destination must already be constructed with the same element type; an absent source
    // gives null, which clears it.
    static_cast<TwOptional*>(destination)->Set(static_cast<const TwOptional*>(source)->Get());
}

bool TwOptionalType::Equals(const void* a, const void* b) const {
    return static_cast<const TwOptional*>(a)->Equals(*static_cast<const TwOptional*>(b));
}

void TwOptionalType::Write(const void* value, DataStream& stream) const {
    const auto& opt = *static_cast<const TwOptional*>(value);
    stream.WriteUInt8(opt.HasValue() ? 1 : 0);
    if (opt.HasValue())
        elementType_->Write(opt.Get(), stream);
}

void TwOptionalType::Read(void* value, DataStream& stream) const {
    auto& opt = *static_cast<TwOptional*>(value);
    if (stream.ReadUInt8() == 0) {
        opt.Set(nullptr);
        return;
    }
    opt.ReadElement(stream);
}

bool TwOptionalType::Match(const void* value, uint16_t op, const TwAny& condition) const {
    const auto& opt = *static_cast<const TwOptional*>(value);
    // Tested before the condition's type, so the condition plays no part in a presence test.
    if ((op & kTwOpMask) == kTwOpPresent)
        return TwNegated(op, opt.HasValue());
    if (condition.GetType() == elementType_) {
        return opt.HasValue() ? elementType_->Match(opt.Get(), op, condition)
                              : TwMatchVoid(op, condition);
    }
    return TwMatchCommon(this, value, op, condition);
}

void TwOptionalType::AppendAsAny(TwSequence& target, const void* value, bool expand) const {
    const auto& opt = *static_cast<const TwOptional*>(value);
    if (opt.HasValue()) {
        // InsertNew returns null when the target is at its maximum length; the empty entry is then
        // left out.
        elementType_->AppendAsAny(target, opt.Get(), expand);
    } else if (auto* entry = static_cast<TwAny*>(target.InsertNew(target.GetLength()))) {
        *entry = TwAny();
    }
}
