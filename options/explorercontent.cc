/*
 * Connects explorer node properties to the object model and the desktop's own structures. The two
 * structure descriptors share their platform conversion through TwStructType and differ in their
 * stream form, while the reflections supply the platform type used in both directions.
 * TwExplorerContentProperties then uses these descriptors for its ContentType member and for the
 * elements of Sorting.
 */
#include "options/explorercontent.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringform.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"

TW_DEFINE_RECORD_CLASS(TwExplorerContentProperties, u"TwExplorerContentProperties", 0)

const ZepTypeInfo& TwContentTypeReflection() {
    // One object per process, which matters because FromPlatformAny recognizes the type by the
    // address of this object.
    static const ZepStructureType<TwContentType> type(u"ContentType");
    return type;
}

const ZepTypeInfo& TwSortingInfoReflection() {
    static const ZepStructureType<TwSortingInfo> type(u"SortingInfo");
    return type;
}

template <class T>
void TwStructType<T>::ToPlatformAny(ZepAny& out, const void* value) const {
    out.Set(reflection_, value);
}

template <class T>
void TwStructType<T>::FromPlatformAny(TwAny& out, const ZepAny& in) const {
    // A value of another type, or one without data, gives an empty TwAny; no conversion is tried.
    if (&in.Type() == &reflection_ && in.Data())
        out.SetValue(in.Data(), this);
    else
        out = TwAny();
}

// The two conversion templates are defined in this source file, so other files can link to them
// only through these instantiations. A further structure type needs its own line here.
template class TwStructType<TwContentType>;
template class TwStructType<TwSortingInfo>;

// Calling the reflection function here completes that static before the descriptor, so it is also
// destroyed later and the stored reference stays valid for the descriptor's whole life.
TwContentTypeType::TwContentTypeType() : TwStructType(u"ContentType", TwContentTypeReflection()) {}

TwContentTypeType* TwContentTypeType::Instance() {
    static TwContentTypeType type;
    return &type;
}

void TwContentTypeType::Write(const void* value, DataStream& stream) const {
    const auto& v = *static_cast<const TwContentType*>(value);
    TwWriteStringUtf8(stream, v.type);
    TwWriteStringUtf8(stream, v.subType);
}

// Must read in the order Write uses, type before subType: both are bare strings with no field
// names, so a swap would go unnoticed and exchange the texts.
void TwContentTypeType::Read(void* value, DataStream& stream) const {
    auto& v = *static_cast<TwContentType*>(value);
    TwReadString(stream, v.type);
    TwReadString(stream, v.subType);
}

TwSortingInfoType::TwSortingInfoType() : TwStructType(u"SortingInfo", TwSortingInfoReflection()) {}

TwSortingInfoType* TwSortingInfoType::Instance() {
    static TwSortingInfoType type;
    return &type;
}

void TwSortingInfoType::Write(const void* value, DataStream& stream) const {
    const auto& v = *static_cast<const TwSortingInfo*>(value);
    TwWriteStringUtf8(stream, v.name);
    stream.WriteUInt8(v.flag ? 1 : 0);
}

void TwSortingInfoType::Read(void* value, DataStream& stream) const {
    auto& v = *static_cast<TwSortingInfo*>(value);
    TwReadString(stream, v.name);
    // Write produces only 0 or 1, but any non-zero byte reads as true.
    v.flag = stream.ReadUInt8() != 0;
}

// TwSortingInfo is a plain structure without a StaticClass, so the sequence takes its descriptor
// instance as the element type.
TwExplorerContentProperties::TwExplorerContentProperties()
    : Sorting(TwSortingInfoType::Instance()) {}

void TwExplorerContentProperties::RegisterProperties(TwObjectClass& c) {
    using R = TwExplorerContentProperties;
    const TwPropertyRow rows[] = {
        {u"HasFolder", TW_OFFSET_OF(R, HasFolder), TwTypeOf<TwBoolType>},
        {u"IsFolder", TW_OFFSET_OF(R, IsFolder), TwTypeOf<TwBoolType>},
        {u"MaskColor", TW_OFFSET_OF(R, MaskColor), TwTypeOf<TwInt32Type>},
        {u"OwnURL", TW_OFFSET_OF(R, OwnURL), TwTypeOf<TwUStringType>},
        {u"Rename", TW_OFFSET_OF(R, Rename), TwTypeOf<TwUStringType>},
        {u"Sorting", TW_OFFSET_OF(R, Sorting), TwSequenceOf<TwSortingInfoType>},
        {u"TargetFrames", TW_OFFSET_OF(R, TargetFrames), TwTypeOf<TwUStringType>},
        {u"Title", TW_OFFSET_OF(R, Title), TwTypeOf<TwUStringType>},
        {u"ContentType", TW_OFFSET_OF(R, ContentType), TwTypeOf<TwContentTypeType>},
        {u"NewChild", TW_OFFSET_OF(R, NewChild), TwTypeOf<TwUStringType>},
        {u"DeleteMe", TW_OFFSET_OF(R, DeleteMe), TwTypeOf<TwUStringType>},
        {u"MessageId", TW_OFFSET_OF(R, MessageId), TwTypeOf<TwUStringType>},
        {u"ViewDescription", TW_OFFSET_OF(R, ViewDescription), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}
