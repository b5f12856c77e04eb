/*
 * Describes the paper values to the object model: each type couples a registered name with a
 * platform reflection and supplies the comparison and the stream form of its value. The
 * orientation and format types differ only in name and reflection and share the code handling of
 * their base. Reflections and type objects are function-local statics, built on first use, so each
 * call yields the same object and a type can rely on its reflection during construction.
 */
#include "options/papertypes.h"

const ZepTypeInfo& TwPaperOrientationReflection() {
    static const ZepTypeInfo type(ZepTypeKind::kSimple, ZepString(u"Orientation"), sizeof(uint32_t),
                                  alignof(uint32_t));
    return type;
}

const ZepTypeInfo& TwPaperFormatReflection() {
    static const ZepTypeInfo type(ZepTypeKind::kSimple, ZepString(u"Paper"), sizeof(uint32_t),
                                  alignof(uint32_t));
    return type;
}

const ZepTypeInfo& TwSizeReflection() {
    static const ZepTypeInfo type(ZepTypeKind::kStructure, ZepString(u"Size"), sizeof(UiSize),
                                  alignof(UiSize));
    return type;
}

bool TwPaperCodeType::Equals(const void* a, const void* b) const {
    return *static_cast<const uint32_t*>(a) == *static_cast<const uint32_t*>(b);
}

void TwPaperCodeType::Write(const void* value, DataStream& stream) const {
    stream.WriteUInt32(*static_cast<const uint32_t*>(value));
}

// Stores the code as it comes, without comparing it to the platform's enumeration, so codes
// unknown here survive a read and a later write.
void TwPaperCodeType::Read(void* value, DataStream& stream) const {
    *static_cast<uint32_t*>(value) = stream.ReadUInt32();
}

TwPaperOrientationType::TwPaperOrientationType()
    : TwPaperCodeType(u"PaperOrientation", TwPaperOrientationReflection()) {}

TwPaperOrientationType* TwPaperOrientationType::Instance() {
    static TwPaperOrientationType type;
    return &type;
}

TwPaperFormatType::TwPaperFormatType()
    : TwPaperCodeType(u"PaperFormat", TwPaperFormatReflection()) {}

TwPaperFormatType* TwPaperFormatType::Instance() {
    static TwPaperFormatType type;
    return &type;
}

TwSizeType::TwSizeType() : TwFlatType(u"Size", TwSizeReflection()) {}

TwSizeType* TwSizeType::Instance() {
    static TwSizeType type;
    return &type;
}

bool TwSizeType::Equals(const void* a, const void* b) const {
    return *static_cast<const UiSize*>(a) == *static_cast<const UiSize*>(b);
}

void TwSizeType::Write(const void* value, DataStream& stream) const {
    // Two 32-bit numbers, width first. Read must take them in the same order, or a size of 210 by
    // 297 would come back as 297 by 210.
    const auto& size = *static_cast<const UiSize*>(value);
    stream.WriteInt32(size.width);
    stream.WriteInt32(size.height);
}

void TwSizeType::Read(void* value, DataStream& stream) const {
    auto& size = *static_cast<UiSize*>(value);
    size.width = stream.ReadInt32();
    size.height = stream.ReadInt32();
}
