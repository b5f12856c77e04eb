// The parameter kinds of the bridges: for each program value type of the remote interfaces,
// its component-model storage, wire type code and marshal function, how to make a default of
// each form, and the conversions between them. Used by bridgemethod.h; not an interface of its
// own.
#pragma once

#include <cstdint>

#include "objectmodel/propertyrecords.h"
#include "platform/obj/zepbatcharena.h"
#include "platform/obj/zepsequence.h"
#include "platform/zep/zepbridge.h"
#include "platform/zep/zepdatetime.h"
#include "platform/zep/zepvalues.h"
#include "remote/interfaces.h"
#include "remote/remotestructs.h"
#include "remote/sequenceconverters.h"
#include "remote/updatebatch.h"
#include "remote/zeptypes.h"

namespace twbridge {

struct KString {
    using Program = ZepString;
    using Zep = ZepStringHandle;
    static constexpr uint32_t kCode = kZepTypeString;
    static constexpr ZepMarshalFunction kMarshal = nullptr;
    static void Init(Zep& z) { z = pzep::StringNew(); }
    static void Destroy(Zep& z) { pzep::ValueRelease(z); }
    static Program MakeProgram() { return {}; }
    static void ToZep(const Program& p, Zep& z) {
        pzep::ValueRelease(z);
        z = TwStringToZep(p);
    }
    static void FromZep(Program& p, const Zep& z) { p = TwStringFromZep(z); }
    static const ZepTypeInfo& AnyType() { return ZepTypeInfo::ForString(); }
};

template <class T, uint32_t Code>
struct KNumber {
    using Program = T;
    using Zep = T;
    static constexpr uint32_t kCode = Code;
    static constexpr ZepMarshalFunction kMarshal = nullptr;
    static void Init(Zep& z) { z = 0; }
    static void Destroy(Zep&) {}
    static Program MakeProgram() { return 0; }
    static void ToZep(const Program& p, Zep& z) { z = p; }
    static void FromZep(Program& p, const Zep& z) { p = z; }
    static const ZepTypeInfo& AnyType() {
        if constexpr (Code == kZepTypeInt16)
            return ZepTypeInfo::ForInt16();
        else if constexpr (Code == kZepTypeUInt16)
            return ZepTypeInfo::ForUInt16();
        else
            return ZepTypeInfo::ForInt32();
    }
};
using KInt16 = KNumber<int16_t, kZepTypeInt16>;
using KUInt16 = KNumber<uint16_t, kZepTypeUInt16>;
using KInt32 = KNumber<int32_t, kZepTypeInt32>;

struct KBool {
    using Program = bool;
    using Zep = uint8_t;
    static constexpr uint32_t kCode = kZepTypeBool;
    static constexpr ZepMarshalFunction kMarshal = nullptr;
    static void Init(Zep& z) { z = 0; }
    static void Destroy(Zep&) {}
    static Program MakeProgram() { return false; }
    static void ToZep(const Program& p, Zep& z) { z = p ? 1 : 0; }
    static void FromZep(Program& p, const Zep& z) { p = z != 0; }
    static const ZepTypeInfo& AnyType() { return ZepTypeInfo::ForBoolean(); }
};

struct KDateTime {
    using Program = DateTime;
    using Zep = ZepDateTime;
    static constexpr uint32_t kCode = kZepTypeStruct;
    static constexpr ZepMarshalFunction kMarshal = putl::DateTimeMarshal;
    static void Init(Zep& z) { putl::DateTimeStructClear(z, 0, 1, 0); }
    static void Destroy(Zep&) {}
    static Program MakeProgram() { return DateTime::Now(); }
    static void ToZep(const Program& p, Zep& z) { putl::DateTimeToZep(p, z); }
    static void FromZep(Program& p, const Zep& z) { p = putl::DateTimeFromZep(z); }
    static const ZepTypeInfo& AnyType() { return ZepTypeInfo::ForDateTime(); }
};

// A structure converted by its pair of converters.
template <class P, class Z, const ZepTypeRecord* (*Record)(), void (*To)(const P&, Z&),
          void (*From)(P&, const Z&)>
struct KStruct {
    using Program = P;
    using Zep = Z;
    static constexpr uint32_t kCode = kZepTypeStruct;
    static void Init(Zep& z) { Record()->init(&z, nullptr, kZepConstruct); }
    static void Destroy(Zep& z) { Record()->init(&z, nullptr, kZepDestroy); }
    static Program MakeProgram() { return {}; }
    static void ToZep(const Program& p, Zep& z) { To(p, z); }
    static void FromZep(Program& p, const Zep& z) { From(p, z); }
    static ZepMarshalFunction Marshal() { return Record()->marshal; }
    static const ZepTypeInfo& AnyType() { return TwZepDescriptionOf<P>(); }
};
using KAny = KStruct<TwAny, ZepTwAny, ZEP_TwAny_getTypeInfo, TwAnyToZep, TwAnyFromZep>;
using KSetQuery =
    KStruct<TwPropertySetQuery, ZepTwPropertySetQuery, ZEP_TwPropertySetQuery_getTypeInfo,
            TwPropertySetQueryToZep, TwPropertySetQueryFromZep>;

// A sequence of records, by the list converters.
template <class R, const ZepTypeRecord* (*Element)(),
          void (*To)(const TwSequence&, ZepSequenceHandle&),
          void (*From)(TwSequence&, ZepSequenceHandle)>
struct KRecordList {
    using Program = TwSequence;
    using Zep = ZepSequenceHandle;
    static constexpr uint32_t kCode = kZepTypeSequence;
    static constexpr ZepMarshalFunction kMarshal = nullptr;
    static void Init(Zep& z) { z = pzep::SequenceNew(Element()); }
    static void Destroy(Zep& z) { pzep::SequenceRelease(z); }
    static Program MakeProgram() { return TwSequence(R::StaticClass()); }
    static void ToZep(const Program& p, Zep& z) { To(p, z); }
    static void FromZep(Program& p, const Zep& z) {
        p.Clear();
        From(p, z);
    }
    static const ZepTypeInfo& AnyType() { return *TwZepSequenceTypeOf(R::StaticClass()); }
};
using KValues = KRecordList<TwPropertyValue, ZEP_TwPropertyValue_getTypeInfo,
                            TwPropertyValueListToPlatformAny, TwPropertyValueListFromPlatformAny>;
// Batches of updates have a direct wire form besides (see DirectForm in bridgemethod.h): the
// records written and read by updatebatch.h, the same bytes without the structures between.
// The direct slot borrows the caller's records for a call it sends (Call's arguments outlive
// it) and takes over a stub's results, which come as temporaries.
struct KUpdates
    : KRecordList<TwPropertySetUpdate, ZEP_TwPropertySetUpdate_getTypeInfo,
                  TwPropertySetUpdateListToPlatformAny, TwPropertySetUpdateListFromPlatformAny> {
    using Direct = TwUpdateBatchSlot;
    static constexpr ZepMarshalFunction kDirectMarshal = TwMarshalUpdateBatch;
    static void InitDirect(Direct& d) { d.borrowed = nullptr; }
    static void DestroyDirect(Direct& d) {
        d.borrowed = nullptr;
        d.own.Clear();
        ZepBatchArena::FlushReleases();  // the batch's last chunk goes now
    }
    static void ToDirect(const Program& p, Direct& d) { d.borrowed = &p; }
    static void ToDirect(Program&& p, Direct& d) {
        d.borrowed = nullptr;
        if (!d.own.Swap(p))
            d.own.Assign(p);
    }
    static void FromDirect(Program& p, Direct& d) {
        if (d.borrowed)
            p = *d.borrowed;
        else if (!p.Swap(d.own))
            p.Assign(d.own);
    }
};
using KInfos = KRecordList<TwPropertyInfo, ZEP_TwPropertyInfo_getTypeInfo,
                           TwPropertyInfoListToPlatformAny, TwPropertyInfoListFromPlatformAny>;
using KNames = KRecordList<TwPropertyName, ZEP_TwPropertyName_getTypeInfo,
                           TwPropertyNameListToPlatformAny, TwPropertyNameListFromPlatformAny>;

// The anonymous sequence of strings.
struct KStringList {
    using Program = ZepSequence;
    using Zep = ZepSequenceHandle;
    static constexpr uint32_t kCode = kZepTypeSequence;
    static constexpr ZepMarshalFunction kMarshal = nullptr;
    static void Init(Zep& z) { z = pzep::SequenceNew(pzep::StringTypeRecord()); }
    static void Destroy(Zep& z) { pzep::SequenceRelease(z); }
    static Program MakeProgram() { return ZepSequence(ZepTypeInfo::ForString()); }
    static void ToZep(const Program& p, Zep& z) {
        pzep::SequenceRelease(z);
        z = pzep::SequenceNew(pzep::StringTypeRecord(), p.Length());
        for (size_t i = 0; i < p.Length(); ++i) {
            auto& slot = *static_cast<ZepStringHandle*>(pzep::SequenceElement(z, i));
            pzep::ValueRelease(slot);
            slot = TwStringToZep(p.At<ZepString>(i));
        }
    }
    static void FromZep(Program& p, const Zep& z) {
        size_t length = pzep::SequenceLength(z);
        p = ZepSequence(ZepTypeInfo::ForString(), length);
        for (size_t i = 0; i < length; ++i)
            p.At<ZepString>(i) =
                TwStringFromZep(*static_cast<ZepStringHandle*>(pzep::SequenceElement(z, i)));
    }
    static const ZepTypeInfo& AnyType() { return ZepTypeInfo::ForString().SequenceType(); }
};

struct KEvent {
    using Program = ZepEventObject;
    using Zep = uint32_t;  // nothing travels
    static constexpr uint32_t kCode = kZepTypeStruct;
    static void Init(Zep& z) { z = 0; }
    static void Destroy(Zep&) {}
    static Program MakeProgram() { return {}; }
    static void ToZep(const Program&, Zep&) {}
    static void FromZep(Program&, const Zep&) {}
    static void MarshalNothing(void*, ZepStream&, int) {}
    static ZepMarshalFunction Marshal() { return MarshalNothing; }
    static const ZepTypeInfo& AnyType() { return ZepTypeInfo::ForVoid(); }
};

// An interface reference; the conversions and marshal function come from the interface's
// bridge (bridges.h).
template <class I>
struct KInterface;

// A program value as a generic value of the kind's description, and back; a generic value of
// another type leaves the program value as it is.
template <class K>
ZepAny ToAny(const typename K::Program& p) {
    return ZepAny(K::AnyType(), &p);
}
template <class K>
void FromAny(const ZepAny& a, typename K::Program& p) {
    if (&a.Type() == &K::AnyType() && a.Data())
        p = *static_cast<const typename K::Program*>(a.Data());
}

// What a kind marshals with.
template <class K>
ZepMarshalFunction MarshalOf() {
    if constexpr (requires { K::Marshal(); })
        return K::Marshal();
    else
        return K::kMarshal;
}

// Directions: bits for the calling side's table and the called side's.
template <class K>
struct In {
    using Kind = K;
    static constexpr uint32_t kCaller = kZepWrite;
    static constexpr uint32_t kCallee = kZepRead;
};
template <class K>
struct Out {
    using Kind = K;
    static constexpr uint32_t kCaller = kZepRead;
    static constexpr uint32_t kCallee = kZepWrite;
};
template <class K>
struct InOut {
    using Kind = K;
    static constexpr uint32_t kCaller = kZepRead | kZepWrite;
    static constexpr uint32_t kCallee = kZepRead | kZepWrite;
};
// The result, last in the tables.
template <class K>
using Result = Out<K>;
struct NoResult {};

}  // namespace twbridge
