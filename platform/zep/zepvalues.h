// Component-model values: what crosses the remote component model (ZEP) and how the runtime
// describes it. Strings and sequences are counted handles made and released through the
// functions below; structures are plain member blocks laid out by their member tables;
// interface references are {object, method table} pairs.
//
// A type record (ZepTypeRecord) tells the runtime how to make, copy, destroy and marshal a
// value of one registered type; a parameter table (ZepParamDescriptor[]) tells it which values
// a call carries, of which wire type and in which direction.
//
//   ZepStringHandle s = pzep::StringFromChars("Events", 6);
//   ZepSequenceHandle bytes = pzep::SequenceNew(pzep::ByteTypeRecord(), 3);
//   pzep::ValueRelease(s);
//   pzep::SequenceRelease(bytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Wire type codes of the parameter and member tables.
inline constexpr uint32_t kZepTypeByte = 0x03;  // element of byte sequences
inline constexpr uint32_t kZepTypeInt16 = 0x07;
inline constexpr uint32_t kZepTypeUInt16 = 0x08;
inline constexpr uint32_t kZepTypeInt32 = 0x09;
inline constexpr uint32_t kZepTypeBool = 0x0f;
inline constexpr uint32_t kZepTypeStruct = 0x11;
inline constexpr uint32_t kZepTypeString = 0x12;
inline constexpr uint32_t kZepTypeSequence = 0x13;
inline constexpr uint32_t kZepTypeInterface = 0x14;
inline constexpr uint32_t kZepTypeObjectId = 0x15;
inline constexpr uint32_t kZepTypeException = 0x17;

// Direction bits of a table entry, seen from the side that uses the table.
inline constexpr uint32_t kZepWrite = 1;
inline constexpr uint32_t kZepRead = 2;

// Marshal function modes.
inline constexpr int kZepUnmarshal = 0;
inline constexpr int kZepMarshal = 1;
// Init function modes.
inline constexpr int kZepDestroy = 0;
inline constexpr int kZepConstruct = 1;

struct ZepRtString;
struct ZepRtSequence;
using ZepStringHandle = ZepRtString*;
using ZepSequenceHandle = ZepRtSequence*;

class ZepStream;

// mode kZepDestroy destroys the value; kZepConstruct copies `source`, or makes the default
// value when it is null.
using ZepInitFunction = void (*)(void* value, const void* source, int mode);
// Writes (kZepMarshal) or reads (kZepUnmarshal) the value; failures are recorded in the stream.
using ZepMarshalFunction = void (*)(void* value, ZepStream& stream, int mode);
// Called with the pending exception value of its type; never returns.
using ZepExceptionHandler = void (*)(void* exceptionValue);

struct ZepTypeRecord {
    uint32_t valueSize;
    uint32_t typeCode;
    const char* name;
    const char* module;
    ZepInitFunction init;
    ZepMarshalFunction marshal;            // none for sequences: their element's is used
    const ZepTypeRecord* element;          // sequences: the element's record
    ZepExceptionHandler exceptionHandler;  // exceptions
    uint32_t reserved;
};

struct ZepParamDescriptor {
    uint32_t typeCode;
    uint32_t direction;
    ZepMarshalFunction marshal;  // structures, interfaces, exceptions; else null
};

// 128-bit interface identifier.
struct ZepUik {
    uint8_t bytes[16];
    friend bool operator==(const ZepUik&, const ZepUik&) = default;
};

struct ZepInterfacePair;
using ZepQueryInterfaceFn = void (*)(void* object, const ZepUik& uik, ZepInterfacePair* out);
using ZepAcquireFn = void (*)(void* object);
using ZepReleaseFn = void (*)(void* object);
// Every method slot takes the object and the addresses of the call's values in table order,
// the result last.
using ZepMethodSlot = void (*)(void* object, void** values);

// The method table of a component-model object: slots 0-2, then the methods; wire method
// index k (k >= 4) uses methods[k - 4].
struct ZepMethodTable {
    ZepQueryInterfaceFn queryInterface;
    ZepAcquireFn acquire;
    ZepReleaseFn release;
    const ZepMethodSlot* methods;
    uint32_t methodCount;
};

struct ZepInterfacePair {
    void* object = nullptr;
    const ZepMethodTable* vmt = nullptr;
    bool IsNull() const { return object == nullptr; }
};

// The wire form of an interface reference, scoped to one connection. words[0] is the object
// number (0xffffffff: null); words[1] says whose number it is (kZepIdSender: an object the
// sender exports, kZepIdReceiver: one the receiver exported).
struct ZepObjectId {
    uint32_t words[3] = {0xffffffffu, 1, 0};
    bool IsNull() const { return words[0] == 0xffffffffu; }
};
inline constexpr uint32_t kZepIdSender = 1;
inline constexpr uint32_t kZepIdReceiver = 2;

// Handles an incoming call of one interface: 1 when the method index was handled.
using ZepDispatchFunction = int (*)(ZepInterfacePair* pair, uint16_t methodIndex,
                                    ZepStream& stream);

namespace pzep {

ZepStringHandle StringNew();
ZepStringHandle StringFromChars(const char* chars, size_t length);
inline ZepStringHandle StringFromChars(std::string_view text) {
    return StringFromChars(text.data(), text.size());
}
std::string_view StringChars(ZepStringHandle string);
void StringAcquire(ZepStringHandle string);
// Releases a string handle; null does nothing.
void ValueRelease(ZepStringHandle string);

// A new sequence of `length` default elements of `element`.
ZepSequenceHandle SequenceNew(const ZepTypeRecord* element, size_t length = 0);
// A new sequence of `length` all-zero elements: null handles, which read as empty strings and
// sequences. For a sequence whose elements are all assigned at once; not for reading into.
ZepSequenceHandle SequenceNewZeroed(const ZepTypeRecord* element, size_t length);
ZepSequenceHandle SequenceFromBytes(std::span<const uint8_t> bytes);
// Replaces the elements of a byte sequence handle: in place when it is not shared, else by a
// new handle.
void SequenceAssignBytes(ZepSequenceHandle& sequence, std::span<const uint8_t> bytes);
// Replaces the characters of a string handle: in place when it is not shared, else by a new
// handle.
void StringAssign(ZepStringHandle& string, std::string_view chars);
void SequenceAcquire(ZepSequenceHandle sequence);
// Releases a sequence handle, destroying the elements with the last one; null does nothing.
void SequenceRelease(ZepSequenceHandle sequence);
size_t SequenceLength(ZepSequenceHandle sequence);
const ZepTypeRecord* SequenceElementType(ZepSequenceHandle sequence);
void* SequenceElement(ZepSequenceHandle sequence, size_t index);
// Truncates (destroying) or appends default elements. The sequence must not be shared.
void SequenceResize(ZepSequenceHandle sequence, size_t length);
// The elements of a byte sequence.
std::span<const uint8_t> SequenceBytes(ZepSequenceHandle sequence);

// Records of the runtime's own element types.
const ZepTypeRecord* ByteTypeRecord();
const ZepTypeRecord* StringTypeRecord();
const ZepTypeRecord* Int16TypeRecord();
const ZepTypeRecord* UInt16TypeRecord();
const ZepTypeRecord* Int32TypeRecord();
const ZepTypeRecord* BoolTypeRecord();

}  // namespace pzep
