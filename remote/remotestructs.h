// The component-model forms of the remote structures of module "quendral.schedule", their
// type records and support functions, and the conversions between them and the program
// records. Members travel in wire order, which differs from the records' own property order for
// TwPropertySetUpdate (Type before Values) and TwPropertyInfo (Default before Flags); the
// conversions go member by member by name. 16-bit members sit in 4-byte fields.
//
//   ZepTwPropertySetUpdate z;
//   ZEP_initFunctionTwPropertySetUpdate(&z, nullptr, kZepConstruct);
//   TwPropertySetUpdateToZep(update, z);
//   ...
//   ZEP_initFunctionTwPropertySetUpdate(&z, nullptr, kZepDestroy);
#pragma once

#include <cstdint>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twany.h"
#include "platform/obj/zepstring.h"
#include "platform/zep/zepvalues.h"

struct ZepTwAny {
    ZepStringHandle TypeName;
    ZepSequenceHandle ValueData;  // bytes: the value's object stream form
};

struct ZepTwPropertyName {
    ZepStringHandle PropertyName;
};

struct ZepTwPropertyValue {
    ZepStringHandle PropertyName;
    ZepTwAny Value;
};

struct ZepTwPropertySetUpdate {
    ZepStringHandle Uid;
    uint16_t Type;
    ZepSequenceHandle Values;  // of TwPropertyValue
};

struct ZepTwPropertyInfo {
    ZepStringHandle PropertyName;
    ZepStringHandle Type;
    ZepTwAny Default;
    uint16_t Flags;
};

struct ZepTwPropertyQuery {
    ZepStringHandle PropertyName;
    uint16_t Operator;
    ZepTwAny Value;
};

struct ZepTwPropertySetQuery {
    uint16_t Type;
    ZepSequenceHandle Query;  // of TwPropertyQuery
};

// Strings of every remote type and parameter: UTF-8 (text encoding 9) on the wire.
ZepStringHandle TwStringToZep(const ZepString& text);
ZepString TwStringFromZep(ZepStringHandle text);

#define TW_REMOTE_STRUCT(S)                                                \
    const ZepTypeRecord* ZEP_##S##_getTypeInfo();                          \
    void ZEP_initFunction##S(void* value, const void* source, int mode);   \
    void ZEP_marshalFunction##S(void* value, ZepStream& stream, int mode); \
    void S##ToZep(const S& program, Zep##S& zep);                          \
    void S##FromZep(S& program, const Zep##S& zep);

TW_REMOTE_STRUCT(TwAny)
TW_REMOTE_STRUCT(TwPropertyName)
TW_REMOTE_STRUCT(TwPropertyValue)
TW_REMOTE_STRUCT(TwPropertySetUpdate)
TW_REMOTE_STRUCT(TwPropertyInfo)
TW_REMOTE_STRUCT(TwPropertyQuery)
TW_REMOTE_STRUCT(TwPropertySetQuery)
#undef TW_REMOTE_STRUCT

// The named sequence types.
const ZepTypeRecord* ZEP_TwPropertyValueSequence_getTypeInfo();
const ZepTypeRecord* ZEP_TwPropertySetUpdateSequence_getTypeInfo();
const ZepTypeRecord* ZEP_TwPropertyInfoSequence_getTypeInfo();
const ZepTypeRecord* ZEP_TwPropertyQuerySequence_getTypeInfo();
const ZepTypeRecord* ZEP_TwPropertyNameSequence_getTypeInfo();
