/*
 * Describes each remote structure by two parallel tables and drives construction, copying,
 * destruction and marshalling from them, so no structure has such code of its own. The member list
 * gives offsets and records for building values in memory, and the descriptor table gives the
 * marshal functions for the stream. A macro wraps both in the functions and type record of each
 * structure. The converters then move data between program records and wire forms that the init
 * functions have constructed, with nested values and lists going through their own converters.
 */
#include "remote/remotestructs.h"

#include <cstddef>
#include <vector>

#include "objectmodel/voidtype.h"
#include "platform/zep/zepstream.h"
#include "remote/sequenceconverters.h"

namespace {

constexpr const char* kModule = "quendral.schedule";

// One member of a structure: where it is, its wire type, and for structures the nested
// record, for sequences the element record.
struct Member {
    size_t offset;
    uint32_t typeCode;
    // Held as a function so that the record is fetched when a member is handled, not while these
    // tables are being initialised.
    const ZepTypeRecord* (*record)();
};

// Does three jobs: kZepDestroy releases the members, construction with a source copies them, and
// construction without one gives defaults. Construction overwrites string and sequence slots
// without releasing them, so value must be raw or already destroyed storage; running it over a
// live value would lose its references.
template <size_t N>
void InitMembers(const Member (&members)[N], void* value, const void* source, int mode) {
    auto* base = static_cast<uint8_t*>(value);
    const auto* from = static_cast<const uint8_t*>(source);
    for (const Member& m : members) {
        void* field = base + m.offset;
        // The null test comes before the offset is added, since a null source plus a non-zero
        // offset would look like a real pointer and turn default construction into a copy.
        const void* sourceField = from ? from + m.offset : nullptr;
        // A type code without a case here is passed over silently, so a member of a new wire type
        // needs its own case or it stays uninitialised.
        switch (m.typeCode) {
            case kZepTypeString: {
                auto& s = *static_cast<ZepStringHandle*>(field);
                if (mode == kZepDestroy) {
                    pzep::ValueRelease(s);
                    s = nullptr;
                } else if (sourceField) {
                    // A copy shares the source's handle and acquires it, so the text is not
                    // duplicated and each copy releases its own hold when destroyed.
                    s = *static_cast<const ZepStringHandle*>(sourceField);
                    pzep::StringAcquire(s);
                } else {
                    // A default member holds a new string rather than a null handle.
                    s = pzep::StringNew();
                }
                break;
            }
            case kZepTypeSequence: {
                auto& s = *static_cast<ZepSequenceHandle*>(field);
                if (mode == kZepDestroy) {
                    pzep::SequenceRelease(s);
                    s = nullptr;
                } else if (sourceField) {
                    s = *static_cast<const ZepSequenceHandle*>(sourceField);
                    pzep::SequenceAcquire(s);
                } else {
                    // For a sequence the record describes the elements: ByteRecord for the data of
                    // a TwAny, the structure's record for the others.
                    s = pzep::SequenceNew(m.record());
                }
                break;
            }
            case kZepTypeStruct:
                // Mode and source pass straight through, so a TwAny inside a TwPropertyValue is
                // built, copied or destroyed by its own member list in step with the outer value.
                m.record()->init(field, sourceField, mode);
                break;
            case kZepTypeUInt16:
                // A number owns nothing, so destruction leaves it as it is.
                if (mode == kZepConstruct)
                    *static_cast<uint16_t*>(field) =
                        sourceField ? *static_cast<const uint16_t*>(sourceField) : 0;
                break;
        }
    }
}

// Pairs addresses[i] with table[i], so the member list and the descriptor table must agree in
// order and length. The table arrives as a plain pointer, so the compiler checks neither. For
// TwPropertySetUpdate with 8-byte handles the offsets are 0, 8 and 16, matched with string, 16-bit
// number and sequence.
template <size_t N>
void MarshalMembers(const Member (&members)[N], const ZepParamDescriptor* table, void* value,
                    ZepStream& stream, int mode) {
    void* addresses[N];
    for (size_t i = 0; i < N; ++i)
        addresses[i] = static_cast<uint8_t*>(value) + members[i].offset;
    // Any mode other than kZepMarshal reads from the stream into the same addresses.
    if (mode == kZepMarshal)
        pzep::MarshalValues(stream, addresses, table, N);
    else
        pzep::UnmarshalValues(stream, addresses, table, N);
}

const ZepTypeRecord* ByteRecord() {
    return pzep::ByteTypeRecord();
}

// Member lists and member tables in wire order.
const Member kAnyMembers[] = {{offsetof(ZepTwAny, TypeName), kZepTypeString, nullptr},
                              {offsetof(ZepTwAny, ValueData), kZepTypeSequence, ByteRecord}};
// The byte sequence needs no marshal function for its elements, unlike the sequences of structures
// below.
const ZepParamDescriptor kAnyTable[] = {{kZepTypeString, 3, nullptr},
                                        {kZepTypeSequence, 3, nullptr}};

const Member kNameMembers[] = {
    {offsetof(ZepTwPropertyName, PropertyName), kZepTypeString, nullptr}};
const ZepParamDescriptor kNameTable[] = {{kZepTypeString, 3, nullptr}};

const Member kValueMembers[] = {
    {offsetof(ZepTwPropertyValue, PropertyName), kZepTypeString, nullptr},
    {offsetof(ZepTwPropertyValue, Value), kZepTypeStruct, ZEP_TwAny_getTypeInfo}};
// The third slot names a marshal function, whereas the member list names a type record for the
// same member; a nested structure needs both.
const ZepParamDescriptor kValueTable[] = {{kZepTypeString, 3, nullptr},
                                          {kZepTypeStruct, 3, ZEP_marshalFunctionTwAny}};

const Member kUpdateMembers[] = {
    {offsetof(ZepTwPropertySetUpdate, Uid), kZepTypeString, nullptr},
    {offsetof(ZepTwPropertySetUpdate, Type), kZepTypeUInt16, nullptr},
    {offsetof(ZepTwPropertySetUpdate, Values), kZepTypeSequence, ZEP_TwPropertyValue_getTypeInfo}};
// For a sequence the function is that of one element: an update is marshalled as Uid, Type and
// then Values, whose elements go through ZEP_marshalFunctionTwPropertyValue.
const ZepParamDescriptor kUpdateTable[] = {
    {kZepTypeString, 3, nullptr},
    {kZepTypeUInt16, 3, nullptr},
    {kZepTypeSequence, 3, ZEP_marshalFunctionTwPropertyValue}};

const Member kInfoMembers[] = {
    {offsetof(ZepTwPropertyInfo, PropertyName), kZepTypeString, nullptr},
    {offsetof(ZepTwPropertyInfo, Type), kZepTypeString, nullptr},
    {offsetof(ZepTwPropertyInfo, Default), kZepTypeStruct, ZEP_TwAny_getTypeInfo},
    {offsetof(ZepTwPropertyInfo, Flags), kZepTypeUInt16, nullptr}};
const ZepParamDescriptor kInfoTable[] = {{kZepTypeString, 3, nullptr},
                                         {kZepTypeString, 3, nullptr},
                                         {kZepTypeStruct, 3, ZEP_marshalFunctionTwAny},
                                         {kZepTypeUInt16, 3, nullptr}};

const Member kQueryMembers[] = {
    {offsetof(ZepTwPropertyQuery, PropertyName), kZepTypeString, nullptr},
    {offsetof(ZepTwPropertyQuery, Operator), kZepTypeUInt16, nullptr},
    {offsetof(ZepTwPropertyQuery, Value), kZepTypeStruct, ZEP_TwAny_getTypeInfo}};
const ZepParamDescriptor kQueryTable[] = {{kZepTypeString, 3, nullptr},
                                          {kZepTypeUInt16, 3, nullptr},
                                          {kZepTypeStruct, 3, ZEP_marshalFunctionTwAny}};

const Member kSetQueryMembers[] = {
    {offsetof(ZepTwPropertySetQuery, Type), kZepTypeUInt16, nullptr},
    {offsetof(ZepTwPropertySetQuery, Query), kZepTypeSequence, ZEP_TwPropertyQuery_getTypeInfo}};
const ZepParamDescriptor kSetQueryTable[] = {
    {kZepTypeUInt16, 3, nullptr}, {kZepTypeSequence, 3, ZEP_marshalFunctionTwPropertyQuery}};

// Replaces a string member.
void SetString(ZepStringHandle& slot, const ZepString& text) {
    // The converters write every text member through here, so one encoding holds for all of them
    // and matches what TwStringFromZep reads.
    pzep::StringAssign(slot, text.ToNarrow(kTextEncodingUtf8));
}

// A sequence whose element records are filled in at start-up.
ZepTypeRecord MakeSequenceRecord(const char* name) {
    // The size is that of one handle, because a sequence value is only a handle to its elements.
    // There is no init or marshal function, as members of this kind are handled through the
    // element record and element marshal function.
    return ZepTypeRecord{sizeof(ZepSequenceHandle),
                         kZepTypeSequence,
                         name,
                         kModule,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         0};
}

}  // namespace

ZepStringHandle TwStringToZep(const ZepString& text) {
    return pzep::StringFromChars(text.ToNarrow(kTextEncodingUtf8));
}

ZepString TwStringFromZep(ZepStringHandle text) {
    return ZepString(pzep::StringChars(text), kTextEncodingUtf8);
}

// MEMBERS and TABLE must describe the same structure. The record is a function-local static, built
// on the first call, and every later call returns the same address, so other records and tables
// can refer to it.
#define TW_STRUCT_SUPPORT(S, MEMBERS, TABLE)                                               \
    void ZEP_initFunction##S(void* value, const void* source, int mode) {                  \
        InitMembers(MEMBERS, value, source, mode);                                         \
    }                                                                                      \
    void ZEP_marshalFunction##S(void* value, ZepStream& stream, int mode) {                \
        MarshalMembers(MEMBERS, TABLE, value, stream, mode);                               \
    }                                                                                      \
    const ZepTypeRecord* ZEP_##S##_getTypeInfo() {                                         \
        static const ZepTypeRecord record{                                                 \
            sizeof(Zep##S),         kZepTypeStruct, #S,      kModule, ZEP_initFunction##S, \
            ZEP_marshalFunction##S, nullptr,        nullptr, 0};                           \
        return &record;                                                                    \
    }

TW_STRUCT_SUPPORT(TwAny, kAnyMembers, kAnyTable)
TW_STRUCT_SUPPORT(TwPropertyName, kNameMembers, kNameTable)
TW_STRUCT_SUPPORT(TwPropertyValue, kValueMembers, kValueTable)
TW_STRUCT_SUPPORT(TwPropertySetUpdate, kUpdateMembers, kUpdateTable)
TW_STRUCT_SUPPORT(TwPropertyInfo, kInfoMembers, kInfoTable)
TW_STRUCT_SUPPORT(TwPropertyQuery, kQueryMembers, kQueryTable)
TW_STRUCT_SUPPORT(TwPropertySetQuery, kSetQueryMembers, kSetQueryTable)
#undef TW_STRUCT_SUPPORT

#define TW_SEQUENCE_RECORD(S)                                            \
    const ZepTypeRecord* ZEP_##S##Sequence_getTypeInfo() {               \
        static ZepTypeRecord record = MakeSequenceRecord(#S "Sequence"); \
        record.element = ZEP_##S##_getTypeInfo();                        \
        return &record;                                                  \
    }

TW_SEQUENCE_RECORD(TwPropertyValue)
TW_SEQUENCE_RECORD(TwPropertySetUpdate)
TW_SEQUENCE_RECORD(TwPropertyInfo)
TW_SEQUENCE_RECORD(TwPropertyQuery)
TW_SEQUENCE_RECORD(TwPropertyName)
#undef TW_SEQUENCE_RECORD

void TwAnyToZep(const TwAny& program, ZepTwAny& zep) {
    // The type travels by name beside the raw bytes, because the receiver must find its own type
    // of that name before it can read them.
    SetString(zep.TypeName, program.GetType()->GetName());
    pzep::SequenceAssignBytes(zep.ValueData, program.WriteBytes());
}

void TwAnyFromZep(TwAny& program, const ZepTwAny& zep) {
    TwAny value;
    // The type must be set before the bytes are read, since ReadBytes interprets them by the type
    // the value has. With the void type the bytes are not looked at.
    value.SetTypeByName(TwStringFromZep(zep.TypeName));
    // A type this process does not know, or bytes its type cannot read, arrive as empty.
    if (value.GetType() != TwVoidType::Instance() &&
        !value.ReadBytes(pzep::SequenceBytes(zep.ValueData)))
        value = TwAny();
    // The result is built aside and moved in at the end, so program never holds a half-read value.
    program = std::move(value);
}

void TwPropertyNameToZep(const TwPropertyName& program, ZepTwPropertyName& zep) {
    SetString(zep.PropertyName, program.PropertyName);
}

void TwPropertyNameFromZep(TwPropertyName& program, const ZepTwPropertyName& zep) {
    program.PropertyName = TwStringFromZep(zep.PropertyName);
}

void TwPropertyValueToZep(const TwPropertyValue& program, ZepTwPropertyValue& zep) {
    SetString(zep.PropertyName, program.PropertyName);
    TwAnyToZep(program.Value, zep.Value);
}

void TwPropertyValueFromZep(TwPropertyValue& program, const ZepTwPropertyValue& zep) {
    // Everything is converted into locals before program is touched, so an exception during
    // conversion leaves the record as it was. The other converters that read a TwAny or a list
    // into a record keep the same order.
    ZepString name = TwStringFromZep(zep.PropertyName);
    TwAny value;
    TwAnyFromZep(value, zep.Value);
    program.PropertyName = name;
    program.Value = std::move(value);
}

void TwPropertySetUpdateToZep(const TwPropertySetUpdate& program, ZepTwPropertySetUpdate& zep) {
    SetString(zep.Uid, program.Uid);
    zep.Type = program.Type;
    TwPropertyValueListToPlatformAny(program.Values, zep.Values);
}

void TwPropertySetUpdateFromZep(TwPropertySetUpdate& program, const ZepTwPropertySetUpdate& zep) {
    ZepString uid = TwStringFromZep(zep.Uid);
    // The list needs its element class from the start, as the converter fills a sequence that is
    // already typed.
    TwSequence values(TwPropertyValue::StaticClass());
    TwPropertyValueListFromPlatformAny(values, zep.Values);
    program.Uid = uid;
    program.Type = zep.Type;
    // Swap hands the elements over without copying them; when it returns false, the list is
    // assigned instead, so the values arrive either way.
    if (!program.Values.Swap(values))
        program.Values = values;
}

void TwPropertyInfoToZep(const TwPropertyInfo& program, ZepTwPropertyInfo& zep) {
    SetString(zep.PropertyName, program.PropertyName);
    SetString(zep.Type, program.Type);
    TwAnyToZep(program.Default, zep.Default);
    zep.Flags = program.Flags;
}

void TwPropertyInfoFromZep(TwPropertyInfo& program, const ZepTwPropertyInfo& zep) {
    ZepString name = TwStringFromZep(zep.PropertyName);
    ZepString type = TwStringFromZep(zep.Type);
    TwAny value;
    // A default whose type is unknown here becomes empty, yet the name, type text and flags still
    // arrive, so one unreadable default does not lose the whole description.
    TwAnyFromZep(value, zep.Default);
    program.PropertyName = name;
    program.Type = type;
    program.Default = std::move(value);
    program.Flags = zep.Flags;
}

void TwPropertyQueryToZep(const TwPropertyQuery& program, ZepTwPropertyQuery& zep) {
    SetString(zep.PropertyName, program.PropertyName);
    zep.Operator = program.Operator;
    TwAnyToZep(program.Value, zep.Value);
}

void TwPropertyQueryFromZep(TwPropertyQuery& program, const ZepTwPropertyQuery& zep) {
    ZepString name = TwStringFromZep(zep.PropertyName);
    TwAny value;
    // An operand that cannot be read arrives as an empty value while the name and operator are
    // kept, so the code that evaluates the query must expect an empty operand.
    TwAnyFromZep(value, zep.Value);
    program.PropertyName = name;
    program.Operator = zep.Operator;
    program.Value = std::move(value);
}

void TwPropertySetQueryToZep(const TwPropertySetQuery& program, ZepTwPropertySetQuery& zep) {
    zep.Type = program.Type;
    TwPropertyQueryListToPlatformAny(program.Query, zep.Query);
}

void TwPropertySetQueryFromZep(TwPropertySetQuery& program, const ZepTwPropertySetQuery& zep) {
    TwSequence query(TwPropertyQuery::StaticClass());
    TwPropertyQueryListFromPlatformAny(query, zep.Query);
    program.Type = zep.Type;
    // As with the values of an update, a refused swap falls back to assignment.
    if (!program.Query.Swap(query))
        program.Query = query;
}
