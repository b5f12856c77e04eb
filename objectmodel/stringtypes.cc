/*
 * Lets the generic type interface handle ZepString values: the shared base does construction,
 * comparison, streaming and platform conversion through untyped pointers, and two singletons
 * supply the type names. Construct and ReadConstruct need raw memory, while Copy, Read and
 * Destruct need a ZepString already living there. The list type differs only in conversion from
 * the plain type and in expansion, which splits the text through the helpers at the end.
 */
#include "objectmodel/stringtypes.h"

#include <new>

#include "objectmodel/stringform.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"

TwTextType::TwTextType(const char16_t* name) : TwType(ZepString(name), kTwKindSimple) {}

void TwTextType::Construct(void* place) const {
    new (place) ZepString();
}

// Ends the text's lifetime only; the memory at `place` stays with the caller.
void TwTextType::Destruct(void* place) const {
    static_cast<ZepString*>(place)->~ZepString();
}

void TwTextType::Copy(const void* source, void* destination) const {
    *static_cast<ZepString*>(destination) = *static_cast<const ZepString*>(source);
}

bool TwTextType::Equals(const void* a, const void* b) const {
    return static_cast<const ZepString*>(a)->Compare(*static_cast<const ZepString*>(b)) == 0;
}

void TwTextType::Write(const void* value, DataStream& stream) const {
    TwWriteStringUtf8(stream, *static_cast<const ZepString*>(value));
}

void TwTextType::Read(void* value, DataStream& stream) const {
    TwReadString(stream, *static_cast<ZepString*>(value));
}

void TwTextType::ReadConstruct(void* place, DataStream& stream) const {
    // An empty text holds nothing: should the read throw, there is nothing to undo.
    TwReadString(stream, *new (place) ZepString());
}

const ZepTypeInfo* TwTextType::GetReflection() const {
    return &ZepTypeInfo::ForString();
}

void TwTextType::ToPlatformAny(ZepAny& out, const void* value) const {
    out.Set(ZepTypeInfo::ForString(), value);
}

void TwTextType::FromPlatformAny(TwAny& out, const ZepAny& in) const {
    // Type descriptions are compared by address; a value of another type leaves `out` empty rather
    // than converted.
    if (&in.Type() == &ZepTypeInfo::ForString())
        out.SetValue(in.Data(), this);
    else
        out = TwAny();
}

TwUStringType::TwUStringType() : TwTextType(u"UString") {}

TwUStringType* TwUStringType::Instance() {
    static TwUStringType type;
    return &type;
}

TwSplitUStringType::TwSplitUStringType() : TwTextType(u"TwSplitUString") {}

TwSplitUStringType* TwSplitUStringType::Instance() {
    static TwSplitUStringType type;
    return &type;
}

void TwSplitUStringType::ConvertAny(TwAny& out, const TwAny& input) const {
    // The pointer comparison works because the private constructor leaves Instance() as the one
    // source of this type.
    if (input.GetType() == TwUStringType::Instance())
        out.SetValue(input.GetValue(), this);
    else
        TwType::ConvertAny(out, input);
}

void TwSplitUStringType::AppendAsAny(TwSequence& target, const void* value, bool expand) const {
    if (!expand) {
        TwType::AppendAsAny(target, value, expand);
        return;
    }
    const auto& text = *static_cast<const ZepString*>(value);
    const uint16_t count = TwSplitUString::Count(text);
    if (count == 0) {
        if (auto* entry = static_cast<TwAny*>(target.InsertNew(target.GetLength())))
            entry->SetValue(&text, TwUStringType::Instance());
        return;
    }
    // The test runs before the decrement, so the unsigned index stops cleanly after 0: "a,b,c"
    // appends c, b, a. A null entry is skipped and the loop goes on.
    for (uint16_t n = count; n-- > 0;) {
        const ZepString element = TwSplitUString::Element(text, n);
        if (auto* entry = static_cast<TwAny*>(target.InsertNew(target.GetLength())))
            entry->SetValue(&element, TwUStringType::Instance());
    }
}

uint16_t TwSplitUString::Count(const ZepString& text) {
    const size_t n = text.TokenCount(u',');
    // Without the cap the cast would wrap: 70,000 elements would count as 4,464. With it,
    // expansion leaves out those past the first 65,535.
    return static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n);
}

ZepString TwSplitUString::Element(const ZepString& text, uint16_t n) {
    return text.Token(n, u',').Trimmed();
}
